/*
 * Holds a face and size but no scale: the height is worked out on each call, so one spec serves
 * any scale.
 */
#include "model/FontSpec.h"

#include "model/Constants.h"
#include "model/RenderContext.h"
#include "model/Scale.h"

CFontSpec::CFontSpec() : m_dSize(5.0), m_nFace(FACE_MINCHO) {}

CFontSpec::CFontSpec(int nFace, double dSize) : m_dSize(dSize), m_nFace(nFace) {}

int CFontSpec::GetHeight(double dScale) const {
    return CeilToLogical(dScale * 10.0 * m_dSize);
}

CFont* CFontSpec::GetFont(const CRenderContext& rc) const {
    // Null too when the context has no fonts.
    return rc.pFonts != nullptr ? rc.pFonts->GetFont(m_nFace, GetHeight(rc.dScale)) : nullptr;
}
