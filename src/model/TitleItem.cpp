/*
 * Draws one line of text between the page margins: millimetre positions become logical units, the
 * text is measured in its own font, and its alignment then shifts the left edge before the real
 * drawing.
 */
#include "model/TitleItem.h"

#include "gfx/DeviceContext.h"
#include "model/Constants.h"
#include "model/FormPage.h"
#include "model/RenderContext.h"
#include "model/Scale.h"

CTitleItem::CTitleItem(CFormPage* pPage, int nAlign, double dY, const CFontSpec& font, const std::string& strText)
    : m_pPage(pPage), m_nAlign(nAlign), m_dY(dY), m_font(font), m_strText(strText) {}

void CTitleItem::Draw(CDeviceContext* pDC, const CRenderContext& rcx) {
    if (pDC == nullptr || m_pPage == nullptr) {
        return;
    }
    const CFormPage& p = *m_pPage;
    const double s = 10.0 * rcx.dScale;
    const double dMarginLeft = p.GetEffectiveMargin(MARGIN_LEFT, rcx);
    const double W = (p.GetDrawableWidth(rcx) - dMarginLeft - p.GetEffectiveMargin(MARGIN_RIGHT, rcx)) * s;
    // Negative because y grows upwards from the page top: at scale 1, a top margin of 20 and m_dY
    // of 5 give -250.
    const double Y = -(p.GetEffectiveMargin(MARGIN_TOP, rcx) + m_dY) * s;

    // A title wholly above or below what can show is not laid out at all;
    // its line is never more than twice its font's cell high.
    CRect rcClip;
    if (pDC->GetClipBox(rcClip)) {
        const double dBand = 2.0 * s * m_font.m_dSize;
        if (!(Y >= rcClip.bottom && Y - dBand <= rcClip.top)) {
            return;
        }
    }

    // Without a font the text goes out in the device's current one.
    CFont* pFont = m_font.GetFont(rcx);
    CFont* pPrevFont = pFont != nullptr ? pDC->SelectFont(pFont) : nullptr;

    CRect rcMeasure;
    // DT_CALCRECT only measures, and the font must already be selected or the extent would be
    // another font's.
    pDC->DrawText(m_strText, rcMeasure, DT_SINGLELINE | DT_NOCLIP | DT_NOPREFIX | DT_CALCRECT);
    const double tw = static_cast<double>(rcMeasure.right) - rcMeasure.left;
    const double th = static_cast<double>(rcMeasure.top) - rcMeasure.bottom;

    double X = dMarginLeft * s;
    if (m_nAlign == ALIGN_CENTER) {
        // Text wider than W overhangs both margins equally: W 1000 and tw 1200 shift X by -100.
        X += (W - tw) * 0.5;
    } else if (m_nAlign == ALIGN_RIGHT) {
        X += (W - tw) - 1.0;
    }

    pDC->SetBkMode(TRANSPARENT);
    const int x = TruncToLogical(X);
    const int y = TruncToLogical(Y);
    CRect rc{x, y, TruncToLogical(x + tw), TruncToLogical(y - th)};
    // DT_LEFT suits every alignment, since x already includes the shift.
    pDC->DrawText(m_strText, rc, DT_SINGLELINE | DT_NOCLIP | DT_NOPREFIX | DT_LEFT | DT_TOP);

    if (pFont != nullptr) {
        pDC->SelectFont(pPrevFont);
    }
}
