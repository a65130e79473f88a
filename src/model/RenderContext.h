#pragma once
// CRenderContext: what one drawing of a page needs besides the device: the
// scale, the printer offset rectangle and where fonts come from. Drawing
// reads these and nothing process-wide, and writes nothing into the model,
// so that pages can be drawn on several threads at once, each with its own
// context and font source.

#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "gfx/Font.h"
#include "gfx/Types.h"

// Fonts for one drawing thread: a font of a face kind and character cell
// height in logical units, valid until the next GetFont.
class CFontSource {
public:
    virtual ~CFontSource() = default;
    virtual CFont* GetFont(int nFace, int nHeight) = 0;
};

// A font source that keeps the fonts a factory made, one per face kind and
// height, for as long as it lives (or until it holds MAX_FONTS of them).
class CFontTable : public CFontSource {
public:
    static constexpr std::size_t MAX_FONTS = 1024;
    // pFactory is not owned; null makes every GetFont fail.
    explicit CFontTable(CFontFactory* pFactory) : m_pFactory(pFactory) {}
    CFont* GetFont(int nFace, int nHeight) override;

private:
    CFontFactory* m_pFactory;
    std::map<std::pair<int, int>, std::unique_ptr<CFont>> m_fonts;
};

struct CRenderContext {
    // One millimetre of the model is 10 * dScale logical units.
    double dScale = 1.0;
    // The printer offset rectangle of the page drawn; none: the page's own
    // m_rcPrinterOffset.
    std::optional<CRect> rcPrinterOffset;
    // Where titles, captions and cells get their fonts; null: none, and text
    // is drawn in the device's current font.
    CFontSource* pFonts = nullptr;
};
