/*
 * Holds a page's paper, direction, margins and items, and works out its geometry for a drawing.
 * Paper sides and margins are in millimetres from the paper's edge, the printer offset in logical
 * units. The offset is turned into millimetres at the context's scale and taken off, so that
 * results count from the drawable area. GetMarginRect puts these steps together and goes back to
 * logical units.
 */
#include "model/FormPage.h"

#include "model/Constants.h"
#include "model/RenderContext.h"
#include "model/Scale.h"

CFormPage::CFormPage()
    : m_nPaperSize(PAPER_A4), m_nOrientation(DIR_PORTRAIT), m_pMargins{20.0, 20.0, 20.0, 20.0}, m_rcPrinterOffset{} {}

CFormPage::CFormPage(const CFormPage& settings)
    : m_nPaperSize(settings.m_nPaperSize),
      m_nOrientation(settings.m_nOrientation),
      m_pMargins{settings.m_pMargins[0], settings.m_pMargins[1], settings.m_pMargins[2], settings.m_pMargins[3]},
      m_rcPrinterOffset{} {}

CFormPage::~CFormPage() = default;

void CFormPage::AddItem(std::unique_ptr<CFormItem> pItem) {
    // A null item is dropped here, so that Draw can call the items without a test.
    if (pItem) {
        m_items.push_back(std::move(pItem));
    }
}

void CFormPage::Draw(CDeviceContext* pDC, const CRenderContext& rc) {
    for (auto& pItem : m_items) {
        pItem->Draw(pDC, rc);
    }
}

double CFormPage::SetMargin(int nIndex, double dMillimetres) {
    // An index outside the margins stores nothing and gives 0.0.
    if (nIndex < MARGIN_TOP || nIndex > MARGIN_RIGHT) {
        return 0.0;
    }
    const double dPrevious = m_pMargins[nIndex];
    m_pMargins[nIndex] = dMillimetres;
    return dPrevious;
}

int CFormPage::SetPaperSize(int nPaperSize) {
    const int nPrevious = m_nPaperSize;
    m_nPaperSize = nPaperSize;
    return nPrevious;
}

int CFormPage::SetOrientation(int nOrientation) {
    const int nPrevious = m_nOrientation;
    m_nOrientation = nOrientation;
    return nPrevious;
}

// Short and long side of the paper in mm; only A3 is told apart from A4.
namespace {
double ShortSide(int nPaperSize) {
    return nPaperSize == PAPER_A3 ? 297.0 : 210.0;
}
double LongSide(int nPaperSize) {
    return nPaperSize == PAPER_A3 ? 420.0 : 297.0;
}
}  // namespace

double CFormPage::GetPaperWidth() const {
    return m_nOrientation == DIR_LANDSCAPE ? LongSide(m_nPaperSize) : ShortSide(m_nPaperSize);
}

double CFormPage::GetPaperHeight() const {
    return m_nOrientation == DIR_LANDSCAPE ? ShortSide(m_nPaperSize) : LongSide(m_nPaperSize);
}

const CRect& CFormPage::GetPrinterOffset(const CRenderContext& rc) const {
    // The context's rectangle wins when there is one. The reference returned points into the
    // context's rectangle or this page and lives no longer than that.
    return rc.rcPrinterOffset ? *rc.rcPrinterOffset : m_rcPrinterOffset;
}

double CFormPage::GetDrawableWidth(const CRenderContext& rc) const {
    const CRect& o = GetPrinterOffset(rc);
    // One side is cast first so that the sum is made in double and two large offsets can't
    // overflow an int.
    return GetPaperWidth() - LogicalToMm(static_cast<double>(o.left) + o.right, rc.dScale);
}

double CFormPage::GetDrawableHeight(const CRenderContext& rc) const {
    const CRect& o = GetPrinterOffset(rc);
    return GetPaperHeight() - LogicalToMm(static_cast<double>(o.top) + o.bottom, rc.dScale);
}

double CFormPage::GetEffectiveMargin(int nIndex, const CRenderContext& rc) const {
    const CRect& o = GetPrinterOffset(rc);
    switch (nIndex) {
    case MARGIN_TOP:
        return m_pMargins[MARGIN_TOP] - LogicalToMm(o.top, rc.dScale);
    case MARGIN_LEFT:
        return m_pMargins[MARGIN_LEFT] - LogicalToMm(o.left, rc.dScale);
    case MARGIN_BOTTOM:
        return m_pMargins[MARGIN_BOTTOM] - LogicalToMm(o.bottom, rc.dScale);
    case MARGIN_RIGHT:
        return m_pMargins[MARGIN_RIGHT] - LogicalToMm(o.right, rc.dScale);
    default:
        return 0.0;
    }
}

CRect CFormPage::GetMarginRect(const CRenderContext& rc) const {
    CRect r;
    r.left = MmToLogicalX(GetEffectiveMargin(MARGIN_LEFT, rc), rc.dScale);
    r.top = MmToLogicalY(GetEffectiveMargin(MARGIN_TOP, rc), rc.dScale);
    // The right edge counts from the drawable area's left: on A4 portrait with 20 mm margins and 5
    // mm offsets on both sides it is 200 - 15 = 185 mm, which is 190 mm on the paper.
    r.right = MmToLogicalX(GetDrawableWidth(rc) - GetEffectiveMargin(MARGIN_RIGHT, rc), rc.dScale);
    r.bottom = MmToLogicalY(GetDrawableHeight(rc) - GetEffectiveMargin(MARGIN_BOTTOM, rc), rc.dScale);
    return r;
}
