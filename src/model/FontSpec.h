#pragma once
// CFontSpec: a font request (face kind and character cell height in mm)
// held by a title, caption or cell. At drawing time the drawing's font
// source makes the font; the spec itself keeps nothing of it.

class CFont;
struct CRenderContext;

class CFontSpec {
public:
    CFontSpec();
    CFontSpec(int nFace, double dSize);

    void SetFace(int nFace) { m_nFace = nFace; }
    void SetSize(double dSize) { m_dSize = dSize; }
    void Assign(const CFontSpec& other) { *this = other; }

    // Character cell height in logical units at a drawing scale:
    // ceil(dScale * 10 * size), saturated.
    int GetHeight(double dScale) const;
    // The font for a drawing with the context, from its font source at its
    // scale; null without a source or when none could be made. Valid until
    // the source's next GetFont.
    CFont* GetFont(const CRenderContext& rc) const;

    // The size comes first so that a spec packs into 16 bytes: tables hold
    // one per grid slot.
    double m_dSize;
    int m_nFace;
};
