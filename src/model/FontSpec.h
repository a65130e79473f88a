#pragma once
// CFontSpec: a font request (face kind and character cell height in mm)
// held by a title, caption or cell. At drawing time it obtains a platform
// font from g_fontCache.

class CFont;
struct CRenderContext;

class CFontSpec {
public:
    CFontSpec();
    CFontSpec(int nFace, double dSize);
    // Copies face and size only; the copy holds no cache reference.
    CFontSpec(const CFontSpec& other);
    CFontSpec& operator=(const CFontSpec& other);  // as Assign
    ~CFontSpec();

    void SetFace(int nFace);
    void SetSize(double dSize);
    void Assign(const CFontSpec& other);

    // The font to select for drawing, or null when none could be made.
    // Valid until the next GetFont, SetFace, SetSize, Assign or destruction
    // of any spec with the same key.
    CFont* GetFont();
    // The font for a drawing with the context: from its font source at its
    // scale, or, without a source, GetFont above.
    CFont* GetFont(const CRenderContext& rc);

    // The size comes first so that a spec packs into 16 bytes: tables hold
    // one per grid slot.
    double m_dSize;
    int m_nFace;
    bool m_bAcquired;

private:
    void ReleaseIfAcquired();
};
