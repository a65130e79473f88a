#pragma once
// Platform fonts as the model sees them: created by a factory from a face
// kind and a character cell height in logical units, selected into a device
// context, deleted. What stands behind them (Pango, a test fake) is the
// factory's business.

#include <memory>

// Face kinds of a font.
enum : int { FACE_MINCHO = 0, FACE_GOTHIC = 1 };

class CFont {
public:
    virtual ~CFont() = default;
    // Face kind the font was made for (FACE_MINCHO, FACE_GOTHIC, ...).
    virtual int GetFace() const = 0;
    // Character cell height in logical units (0.1 mm at the scale in force
    // when the font was created).
    virtual int GetHeight() const = 0;
};

class CFontFactory {
public:
    virtual ~CFontFactory() = default;
    // Creates a font of the face kind (any value other than FACE_MINCHO
    // means Gothic) whose character cell is nHeight logical units high.
    // Returns null when no such font can be made.
    virtual std::unique_ptr<CFont> CreateFont(int nFace, int nHeight) = 0;
};
