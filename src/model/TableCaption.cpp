#include "model/TableCaption.h"

#include "gfx/DeviceContext.h"
#include "model/Constants.h"
#include "model/RenderContext.h"
#include "model/Scale.h"

namespace {
// Logical units between the bottom of the caption text and the table's top
// edge, whatever the scale.
constexpr int CAPTION_GAP = 10;
}  // namespace

CTableCaption::CTableCaption(int nAlign, const CFontSpec& font, const std::string& strText)
    : m_nAlign(nAlign), m_font(font), m_strText(strText) {}

void CTableCaption::Draw(CDeviceContext* pDC, const CRenderContext& rcx, CPoint corner, double dTableWidth) {
    if (pDC == nullptr) {
        return;
    }
    const double s = 10.0 * rcx.dScale;

    // A caption wholly above or below what can show is not laid out at all;
    // it sits on the table's top edge and is never more than twice its
    // font's cell high.
    CRect rcClip;
    if (pDC->GetClipBox(rcClip)) {
        const double dTop = static_cast<double>(corner.y) + CAPTION_GAP + 2.0 * s * m_font.m_dSize;
        if (!(dTop >= rcClip.bottom && corner.y <= rcClip.top)) {
            return;
        }
    }

    CFont* pFont = m_font.GetFont(rcx);
    CFont* pPrevFont = pFont != nullptr ? pDC->SelectFont(pFont) : nullptr;

    CRect rcMeasure;
    pDC->DrawText(m_strText, rcMeasure, DT_SINGLELINE | DT_NOCLIP | DT_NOPREFIX | DT_CALCRECT);
    const int tw = SatSub(rcMeasure.right, rcMeasure.left);
    const int th = SatSub(rcMeasure.top, rcMeasure.bottom);

    int x = corner.x;
    if (m_nAlign == ALIGN_CENTER) {
        x = SatAdd(corner.x, TruncToLogical((s * dTableWidth - tw) / 2));
    } else if (m_nAlign == ALIGN_RIGHT) {
        x = SatSub(SatAdd(corner.x, TruncToLogical(s * dTableWidth)), tw);
    }
    const int y = SatAdd(SatAdd(corner.y, th), CAPTION_GAP);

    pDC->SetBkMode(TRANSPARENT);
    CRect rc{x, y, SatAdd(x, tw), SatSub(y, th)};
    pDC->DrawText(m_strText, rc, DT_SINGLELINE | DT_NOCLIP | DT_NOPREFIX | DT_LEFT | DT_TOP);

    if (pFont != nullptr) {
        pDC->SelectFont(pPrevFont);
    }
}
