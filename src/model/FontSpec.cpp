#include "model/FontSpec.h"

#include "model/Constants.h"
#include "model/FontCache.h"
#include "model/RenderContext.h"
#include "model/Scale.h"

CFontSpec::CFontSpec() : m_dSize(5.0), m_nFace(FACE_MINCHO), m_bAcquired(false) {}

CFontSpec::CFontSpec(int nFace, double dSize) : m_dSize(dSize), m_nFace(nFace), m_bAcquired(false) {}

CFontSpec::CFontSpec(const CFontSpec& other)
    : m_dSize(other.m_dSize), m_nFace(other.m_nFace), m_bAcquired(false) {}

CFontSpec& CFontSpec::operator=(const CFontSpec& other) {
    Assign(other);
    return *this;
}

CFontSpec::~CFontSpec() {
    ReleaseIfAcquired();
}

void CFontSpec::ReleaseIfAcquired() {
    if (m_bAcquired) {
        g_fontCache.Release(m_nFace, m_dSize);
        m_bAcquired = false;
    }
}

void CFontSpec::SetFace(int nFace) {
    ReleaseIfAcquired();
    m_nFace = nFace;
}

void CFontSpec::SetSize(double dSize) {
    ReleaseIfAcquired();
    m_dSize = dSize;
}

void CFontSpec::Assign(const CFontSpec& other) {
    // Read first: other may be this spec.
    const int nFace = other.m_nFace;
    const double dSize = other.m_dSize;
    ReleaseIfAcquired();
    m_nFace = nFace;
    m_dSize = dSize;
}

CFont* CFontSpec::GetFont() {
    // Releasing unconditionally lets the entry of the previous drawing at this
    // key fall to zero, so the font below is made anew at the scale in force.
    g_fontCache.Release(m_nFace, m_dSize);
    m_bAcquired = false;
    CFont* pFont = g_fontCache.Acquire(m_nFace, m_dSize);
    m_bAcquired = true;
    return pFont;
}

CFont* CFontSpec::GetFont(const CRenderContext& rc) {
    if (rc.pFonts == nullptr) {
        return GetFont();
    }
    // The height the font cache gives a new font, at the context's scale.
    return rc.pFonts->GetFont(m_nFace, CeilToLogical(rc.dScale * 10.0 * m_dSize));
}
