#include "views/KestrinView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cairo.h>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "doc/KestrinDoc.h"
#include "gfx/CairoDeviceContext.h"
#include "gfx/CairoHandles.h"
#include "model/Constants.h"
#include "model/Form.h"
#include "model/FormPage.h"
#include "model/RenderContext.h"
#include "model/Scale.h"
#include "res/Strings.h"
#include "views/PageTextSelection.h"

namespace {

constexpr double ZOOM_STEP = 0.25;
constexpr double ZOOM_MIN = 0.25;
constexpr double ZOOM_MAX = 16.0;
// What an arrow key scrolls, in millimetres of the page.
constexpr double ARROW_LINE_MM = 5.0;

QString Text(int nId) { return QString::fromStdString(LoadString(nId)); }

// Sheet coordinates (pixels and logical units) are 64-bit. Every value is
// saturated at LIMIT, so that the difference of two stays in range; pixel
// extents stop at POS_LIMIT, where doubles still hold every whole number.
constexpr long long LIMIT = 1LL << 62;
constexpr long long POS_LIMIT = 1LL << 53;
constexpr int BAR_MAX = std::numeric_limits<int>::max();
// The desk around the paper, and the paper's shadow in pixels.
const QColor DESK_COLOUR(128, 128, 128);
constexpr double SHADOW = 3.0;
// Client coordinates of a search mark are cut to +-MARK_FAR.
constexpr long long MARK_FAR = 1LL << 28;

// trunc(d), saturated; NaN is 0.
long long Trunc64(double d) {
    if (std::isnan(d)) return 0;
    d = std::trunc(d);
    if (d >= static_cast<double>(LIMIT)) return LIMIT;
    if (d <= -static_cast<double>(LIMIT)) return -LIMIT;
    return static_cast<long long>(d);
}

// A vertical distance of d mm below the sheet's top in logical units, as
// MmToLogicalY gives it within the int range.
long long LogicalY64(double d) { return Trunc64(-(d * 10.0 * g_dScale)); }
long long LogicalX64(double d) { return Trunc64(d * 10.0 * g_dScale); }

int ClampToInt(long long n) {
    return static_cast<int>(std::clamp<long long>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

int Axis(Qt::Orientation orientation) { return orientation == Qt::Horizontal ? 0 : 1; }

long long& Stored(CForm& form, Qt::Orientation orientation) {
    return orientation == Qt::Horizontal ? form.m_nScrollX : form.m_nScrollY;
}

}  // namespace

CKestrinView::CKestrinView(CKestrinDoc* pDoc, QWidget* pParent) : QAbstractScrollArea(pParent), m_pDoc(pDoc) {
    setObjectName(QStringLiteral("FormView"));
    const QScreen* pScreen = QGuiApplication::primaryScreen();
    const double dDpiX = pScreen ? pScreen->logicalDotsPerInchX() : 96.0;
    const double dDpiY = pScreen ? pScreen->logicalDotsPerInchY() : 96.0;
    m_dKx = dDpiX / 254.0;
    m_dKy = dDpiY / 254.0;
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The view paints every pixel of its image itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // The scroll bars belong to the view: a wheel turned over them zooms or
    // scrolls as over the pages, not by the bars' own steps.
    horizontalScrollBar()->installEventFilter(this);
    verticalScrollBar()->installEventFilter(this);
    connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int nAction) { OnBarAction(Qt::Horizontal, nAction); });
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int nAction) { OnBarAction(Qt::Vertical, nAction); });
    if (m_pDoc) {
        connect(m_pDoc, &CKestrinDoc::CurrentFormChanged, this, &CKestrinView::RefreshLayout);
        connect(m_pDoc, &CKestrinDoc::UpdateViews, this, &CKestrinView::OnInitialUpdate);
        connect(m_pDoc, &CKestrinDoc::FormsReset, this, &CKestrinView::ClearSearchMark);
        connect(m_pDoc, &CKestrinDoc::CurrentFormChanged, this, &CKestrinView::ClearSelection);
        connect(m_pDoc, &CKestrinDoc::FormsReset, this, &CKestrinView::ClearSelection);
    }
}

CKestrinView::~CKestrinView() = default;

CForm* CKestrinView::CurrentForm() const { return m_pDoc ? m_pDoc->GetCurrentForm() : nullptr; }

void CKestrinView::SetPixelsPerLogical(double dKx, double dKy) {
    if (!(dKx > 0.0) || !(dKy > 0.0)) return;
    m_dKx = dKx;
    m_dKy = dKy;
    RefreshLayout();
}

CKestrinView::CExtent64 CKestrinView::GetContentExtent64() const {
    const CForm* pForm = CurrentForm();
    if (!pForm || pForm->GetPageCount() == 0) return {};
    double dMaxWidth = 0.0;
    double dSumHeight = 0.0;
    for (int i = 0; i < pForm->GetPageCount(); ++i) {
        const CFormPage* pPage = pForm->GetPage(i);
        if (pPage->GetPaperWidth() > dMaxWidth) dMaxWidth = pPage->GetPaperWidth();
        dSumHeight += pPage->GetPaperHeight();
    }
    return {std::clamp(Trunc64(g_dScale * 10.0 * m_dKx * dMaxWidth), 0LL, POS_LIMIT),
            std::clamp(Trunc64(g_dScale * 10.0 * m_dKy * dSumHeight), 0LL, POS_LIMIT)};
}

CSize CKestrinView::GetContentExtent() const {
    const CExtent64 extent = GetContentExtent64();
    return {ClampToInt(extent.cx), ClampToInt(extent.cy)};
}

long long CKestrinView::GetScrollMaximum(Qt::Orientation orientation) const { return m_nScrollMax[Axis(orientation)]; }

long long CKestrinView::GetScrollPosition(Qt::Orientation orientation) const {
    CForm* pForm = CurrentForm();
    if (!pForm) return 0;
    return std::clamp(Stored(*pForm, orientation), 0LL, m_nScrollMax[Axis(orientation)]);
}

int CKestrinView::ToBar(Qt::Orientation orientation, long long nPos) const {
    const long long nMax = m_nScrollMax[Axis(orientation)];
    nPos = std::clamp(nPos, 0LL, nMax);
    if (nMax <= BAR_MAX) return static_cast<int>(nPos);
    // Rounded to the nearest value; exact in 128 bits.
    const unsigned __int128 n = static_cast<unsigned __int128>(nPos) * BAR_MAX + static_cast<unsigned long long>(nMax) / 2;
    return static_cast<int>(n / static_cast<unsigned long long>(nMax));
}

long long CKestrinView::FromBar(Qt::Orientation orientation, int nValue) const {
    const long long nMax = m_nScrollMax[Axis(orientation)];
    if (nMax <= BAR_MAX) return std::clamp<long long>(nValue, 0, nMax);
    nValue = std::clamp(nValue, 0, BAR_MAX);
    const unsigned __int128 n = static_cast<unsigned __int128>(nValue) * static_cast<unsigned long long>(nMax) + BAR_MAX / 2;
    return static_cast<long long>(n / BAR_MAX);
}

void CKestrinView::ApplyScrollBar(Qt::Orientation orientation, long long nContent, int nClient, long long nStored) {
    QScrollBar* pBar = orientation == Qt::Horizontal ? horizontalScrollBar() : verticalScrollBar();
    const long long nMax = nContent > nClient ? nContent - nClient : 0;
    m_nScrollMax[Axis(orientation)] = nMax;
    // A line is half the visible extent.
    const int nPage = std::max(1, nClient);
    const int nLine = std::max(1, static_cast<int>(static_cast<unsigned>(std::max(0, nClient)) / 2u));
    pBar->setRange(0, static_cast<int>(std::min<long long>(nMax, BAR_MAX)));
    // A bar standing for a wider range steps by the same pixels in its own
    // units: the thumb keeps the size of the visible part.
    const auto BarLength = [nMax](int n) {
        if (nMax <= BAR_MAX) return n;
        return std::max(1, static_cast<int>(static_cast<long long>(n) * BAR_MAX / nMax));
    };
    pBar->setPageStep(BarLength(nPage));
    pBar->setSingleStep(BarLength(nLine));
    // The bar shows the stored position clamped; the form keeps its value.
    pBar->setValue(ToBar(orientation, nStored));
}

void CKestrinView::RefreshLayout() {
    CForm* pForm = CurrentForm();
    // A fit mode holds across forms, sizes and papers: the zoom follows
    // (and lays the form out itself).
    if (pForm && pForm->GetPageCount() > 0 && m_nFitMode != FIT_NONE && !m_bFitting) {
        const double dFit = m_nFitMode == FIT_WIDTH ? GetFitWidthScale() : GetFitPageScale();
        if (dFit != g_dScale) {
            m_bFitting = true;
            ZoomTo(dFit);
            m_bFitting = false;
            return;
        }
    }
    m_bLayingOut = true;
    m_nDeskX = 0;
    if (!pForm || pForm->GetPageCount() == 0) {
        ApplyScrollBar(Qt::Horizontal, 0, 0, 0);
        ApplyScrollBar(Qt::Vertical, 0, 0, 0);
    } else {
        // The last page's right and bottom paper edges are drawn on the
        // pixel just past the extent: the range takes it in.
        const CExtent64 extent = GetContentExtent64();
        ApplyScrollBar(Qt::Horizontal, extent.cx + 1, viewport()->width(), pForm->m_nScrollX);
        ApplyScrollBar(Qt::Vertical, extent.cy + 1, viewport()->height(), pForm->m_nScrollY);
        // A sheet narrower than the view lies in the middle of the desk.
        const long long nSpare = viewport()->width() - (extent.cx + 1);
        if (nSpare > 0) m_nDeskX = static_cast<int>(nSpare / 2);
    }
    m_bLayingOut = false;
    m_nShown[0] = GetScrollPosition(Qt::Horizontal);
    m_nShown[1] = GetScrollPosition(Qt::Vertical);
    // Also without a form: the previous form's picture must go.
    viewport()->update();
    emit StateChanged();
}

void CKestrinView::OnInitialUpdate() {
    RefreshLayout();
}

void CKestrinView::ChangeZoom(double dDelta) {
    CForm* pForm = CurrentForm();
    if (!pForm) return;
    // A zoom by hand ends a fit mode; the selection's pixels go with the
    // zoom they were taken at.
    if (!m_bFitting) m_nFitMode = FIT_NONE;
    ClearSelection();
    const double dOld = g_dScale;
    double dNew = dOld + dDelta;
    if (dNew > ZOOM_MAX) {
        dNew = ZOOM_MAX;
    } else if (dNew < ZOOM_MIN) {
        dNew = ZOOM_MIN;
    }
    if (std::isnan(dNew)) dNew = dOld;
    g_dScale = dNew;

    const double r = dNew / dOld;
    const int w = viewport()->width();
    const int h = viewport()->height();
    // Positions are far inside the double's exact range.
    const auto Keep = [r](int nClient, long long nPos) {
        const long long nGrowth = (Trunc64(r * nClient) - nClient) / 2;
        return std::clamp(Trunc64(static_cast<double>(nGrowth) + r * static_cast<double>(nPos)), -POS_LIMIT, POS_LIMIT);
    };
    pForm->m_nScrollX = Keep(w, pForm->m_nScrollX);
    pForm->m_nScrollY = Keep(h, pForm->m_nScrollY);
    RefreshLayout();
}

void CKestrinView::OnZoomIn() {
    if (OnUpdateZoom().m_bEnabled) ChangeZoom(ZOOM_STEP);
}

void CKestrinView::OnZoomOut() {
    if (OnUpdateZoom().m_bEnabled) ChangeZoom(-ZOOM_STEP);
}

void CKestrinView::OnZoomActual() {
    if (OnUpdateZoomActual().m_bEnabled) ChangeZoom(1.0 - g_dScale);
}

void CKestrinView::ZoomTo(double dScale) {
    if (!(dScale > 0.0)) return;
    ChangeZoom(std::clamp(dScale, ZOOM_MIN, ZOOM_MAX) - g_dScale);
}

QSize CKestrinView::ClientSizeFor(double dContentWidth, double dContentHeight) const {
    // The whole area inside the frame, less a bar wherever the content
    // (with the pixel of its last edges) would overflow: a bar on one axis
    // narrows the other.
    const QRect rcFrame = contentsRect();
    int w = rcFrame.width();
    int h = rcFrame.height();
    const int nBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const double dWidth = dContentWidth + 1.0;
    const double dHeight = dContentHeight + 1.0;
    bool bVBar = dHeight > h;
    bool bHBar = dWidth > (bVBar ? w - nBar : w);
    if (bHBar && !bVBar) bVBar = dHeight > h - nBar;
    if (bVBar) w -= nBar;
    if (bHBar) h -= nBar;
    return {std::max(1, w), std::max(1, h)};
}

double CKestrinView::GetFitWidthScale() const {
    const CForm* pForm = CurrentForm();
    if (!pForm || pForm->GetPageCount() == 0) return g_dScale;
    double dMaxWidth = 0.0;
    double dSumHeight = 0.0;
    for (int i = 0; i < pForm->GetPageCount(); ++i) {
        dMaxWidth = std::max(dMaxWidth, pForm->GetPage(i)->GetPaperWidth());
        dSumHeight += pForm->GetPage(i)->GetPaperHeight();
    }
    if (!(dMaxWidth > 0.0)) return g_dScale;
    // Widths of the sheet scale with the zoom; try without a vertical bar
    // first, then with the bar that the taller sheet brings. The sheet's
    // right edge takes the pixel after its width.
    const QRect rcFrame = contentsRect();
    double dScale = (rcFrame.width() - 1) / (10.0 * m_dKx * dMaxWidth);
    const QSize client = ClientSizeFor(dScale * 10.0 * m_dKx * dMaxWidth, dScale * 10.0 * m_dKy * dSumHeight);
    dScale = (client.width() - 1) / (10.0 * m_dKx * dMaxWidth);
    return std::clamp(dScale, ZOOM_MIN, ZOOM_MAX);
}

double CKestrinView::GetFitPageScale() const {
    const CForm* pForm = CurrentForm();
    if (!pForm || pForm->GetPageCount() == 0) return g_dScale;
    const CFormPage* pPage = pForm->GetPage(std::clamp(pForm->m_nViewPage, 0, pForm->GetPageCount() - 1));
    const double dWidth = pPage->GetPaperWidth();
    const double dHeight = pPage->GetPaperHeight();
    if (!(dWidth > 0.0) || !(dHeight > 0.0)) return g_dScale;
    // A form of several pages scrolls: its vertical bar is always there.
    const QRect rcFrame = contentsRect();
    const int nBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // The paper's right and bottom edges take the pixel after the page.
    const int w = std::max(1, rcFrame.width() - (pForm->GetPageCount() > 1 ? nBar : 0) - 1);
    const int h = std::max(1, rcFrame.height() - 1);
    const double dScale = std::min(w / (10.0 * m_dKx * dWidth), h / (10.0 * m_dKy * dHeight));
    return std::clamp(dScale, ZOOM_MIN, ZOOM_MAX);
}

void CKestrinView::OnZoomFitWidth() {
    if (!OnUpdateZoom().m_bEnabled) return;
    m_bFitting = true;
    ZoomTo(GetFitWidthScale());
    m_bFitting = false;
    m_nFitMode = FIT_WIDTH;
    CForm* pForm = CurrentForm();
    pForm->m_nScrollX = 0;
    RefreshLayout();
}

void CKestrinView::OnZoomFitPage() {
    if (!OnUpdateZoom().m_bEnabled) return;
    m_bFitting = true;
    ZoomTo(GetFitPageScale());
    m_bFitting = false;
    m_nFitMode = FIT_PAGE;
    CForm* pForm = CurrentForm();
    pForm->m_nScrollX = 0;
    GoToPage(pForm->m_nViewPage);
}

long long CKestrinView::GetPageTop(int nPage) const {
    const CForm* pForm = CurrentForm();
    if (!pForm || nPage <= 0) return 0;
    double dAbove = 0.0;
    for (int i = 0; i < std::min(nPage, pForm->GetPageCount()); ++i) dAbove += pForm->GetPage(i)->GetPaperHeight();
    // The sheet's line between two pages belongs to the page above it: the
    // first pixel row whose logical y lies below that line is this page's.
    // The estimate is off by a row at most; the steps are bounded, so that
    // saturated values end the search.
    const long long nEdge = -LogicalY64(dAbove);
    long long p = std::clamp(Trunc64(std::ceil((static_cast<double>(nEdge) + 1.0) * m_dKy)), 0LL, POS_LIMIT);
    for (int i = 0; i < 8 && p > 0 && Trunc64(static_cast<double>(p - 1) / m_dKy) > nEdge; ++i) --p;
    for (int i = 0; i < 8 && p < POS_LIMIT && Trunc64(static_cast<double>(p) / m_dKy) <= nEdge; ++i) ++p;
    return p;
}

void CKestrinView::GoToPage(int nPage) {
    CForm* pForm = CurrentForm();
    if (!pForm || pForm->GetPageCount() == 0) return;
    nPage = std::clamp(nPage, 0, pForm->GetPageCount() - 1);
    pForm->m_nViewPage = nPage;
    pForm->m_nScrollY = GetPageTop(nPage);
    RefreshLayout();
    // The stored position may lie past the end of the range; the form keeps
    // what the bar shows.
    pForm->m_nScrollY = GetScrollPosition(Qt::Vertical);
    SetStatusText(*pForm, nPage + 1);
}

void CKestrinView::ClearSearchMark() {
    if (!m_pMarkForm) return;
    m_pMarkForm = nullptr;
    viewport()->update();
}

bool CKestrinView::GetSheetMarkRect(long long& x0, long long& y0, long long& x1, long long& y1) const {
    const CForm* pForm = CurrentForm();
    if (!pForm || pForm != m_pMarkForm || m_markHit.m_nPage >= pForm->GetPageCount()) return false;
    const CRect rc = SearchHitRect(*pForm, m_markHit);
    if (rc == CRect{}) return false;
    // Page coordinates to the sheet's (the page's top lies below the pages
    // before it), in pixels.
    double dAbove = 0.0;
    for (int i = 0; i < m_markHit.m_nPage; ++i) dAbove += pForm->GetPage(i)->GetPaperHeight();
    const double dTop = -static_cast<double>(LogicalY64(dAbove));
    const long long nLeft = Trunc64(std::floor(rc.left * m_dKx));
    const long long nRight = Trunc64(std::ceil(rc.right * m_dKx));
    const long long nTop = Trunc64(std::floor((dTop - rc.top) * m_dKy));
    const long long nBottom = Trunc64(std::ceil((dTop - rc.bottom) * m_dKy));
    x0 = std::min(nLeft, nRight);
    x1 = std::max(nLeft, nRight);
    y0 = std::min(nTop, nBottom);
    y1 = std::max(nTop, nBottom);
    return true;
}

QRect CKestrinView::GetSearchMarkRect() const {
    long long x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (!GetSheetMarkRect(x0, y0, x1, y1)) return {};
    // To client pixels; a mark far outside the view is cut to a range that
    // QRect's arithmetic holds.
    const long long hp = GetScrollPosition(Qt::Horizontal);
    const long long vp = GetScrollPosition(Qt::Vertical);
    const auto Client = [](long long n, long long nPos) { return static_cast<int>(std::clamp(n - nPos, -MARK_FAR, MARK_FAR)); };
    const int nLeft = Client(x0, hp);
    const int nTop = Client(y0, vp);
    return QRect(QPoint(nLeft + m_nDeskX, nTop), QSize(Client(x1, hp) - nLeft, Client(y1, vp) - nTop));
}

void CKestrinView::ShowSearchHit(const CSearchHit& hit) {
    CForm* pForm = CurrentForm();
    if (!pForm) return;
    m_pMarkForm = pForm;
    m_markHit = hit;
    long long x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (!GetSheetMarkRect(x0, y0, x1, y1) || x0 == x1 || y0 == y1) {
        viewport()->update();
        return;
    }
    // Bring the mark into view: a third of the way down, and its left edge
    // in view when it is not. Its last row and column are the ones before
    // x1 and y1.
    const QSize client = viewport()->size();
    const long long nX = GetScrollPosition(Qt::Horizontal);
    const long long nY = GetScrollPosition(Qt::Vertical);
    if (y0 < nY || y1 - 1 - nY > client.height()) pForm->m_nScrollY = std::max(0LL, y0 - client.height() / 3);
    else pForm->m_nScrollY = nY;
    if (x0 < nX || x1 - 1 - nX > client.width()) pForm->m_nScrollX = std::max(0LL, x0 - client.width() / 10);
    else pForm->m_nScrollX = nX;
    if (hit.m_nPage < pForm->GetPageCount()) pForm->m_nViewPage = hit.m_nPage;
    RefreshLayout();
    pForm->m_nScrollX = GetScrollPosition(Qt::Horizontal);
    pForm->m_nScrollY = GetScrollPosition(Qt::Vertical);
}

CCommandState CKestrinView::OnUpdateZoom() const {
    CCommandState state;
    state.m_bEnabled = CurrentForm() != nullptr;
    return state;
}

CCommandState CKestrinView::OnUpdateZoomActual() const {
    CCommandState state;
    state.m_bEnabled = CurrentForm() != nullptr;
    if (state.m_bEnabled) {
        state.m_bCheckable = true;
        state.m_bChecked = g_dScale == 1.0;
    }
    return state;
}

void CKestrinView::SetStatusText(const CForm& form, int nPage) {
    emit StatusText(QString::fromStdString(form.GetTitleText()), nPage, form.GetPageCount());
}

void CKestrinView::DrawPages(CDeviceContext* pDC) { WalkPages(pDC, pDC != nullptr); }

void CKestrinView::WalkPages(CDeviceContext* pDC, bool bPainting) {
    CForm* pForm = CurrentForm();
    if (!pForm) return;
    SetStatusText(*pForm, pForm->m_nViewPage + 1);

    // The visible rectangle in the sheet's logical units, 64-bit: the sheet
    // of a long form at a high zoom passes the int range.
    const double hp = static_cast<double>(GetScrollPosition(Qt::Horizontal));
    const double hP = viewport()->width();
    const double vp = static_cast<double>(GetScrollPosition(Qt::Vertical));
    const double vP = viewport()->height();
    const long long xL = Trunc64(hp / m_dKx);
    const long long xR = Trunc64((hp + hP + 1) / m_dKx);
    const long long yT = -Trunc64(vp / m_dKy);
    const long long yB = -Trunc64((vp + vP + 1) / m_dKy);

    // The probe is a point of the client area; the sheet begins m_nDeskX
    // pixels from its left edge.
    const int px = bPainting ? 0 : TruncToLogical((m_ptPageProbe.x - m_nDeskX) / m_dKx);
    const int py = -TruncToLogical(m_ptPageProbe.y / m_dKy);

    const CPen penPaper{PS_DOT, 0, RGB(255, 0, 0)};
    const CPen penMargin{PS_DOT, 0, RGB(0, 0, 255)};
    CPoint ptOrgSaved;
    CPen penSaved;
    if (pDC) {
        ptOrgSaved = pDC->GetWindowOrg();
        penSaved = pDC->SelectPen(penPaper);
    }

    double dAbove = 0.0;  // A: the paper heights of the pages before
    const int nPages = pForm->GetPageCount();
    for (int i = 0; i < nPages; ++i) {
        CFormPage* pPage = pForm->GetPage(i);
        const double dHeight = pPage->GetPaperHeight();
        const long long Ri = LogicalX64(pPage->GetPaperWidth());
        const long long Ti = LogicalY64(dAbove);
        const long long Bi = LogicalY64(dAbove + dHeight);
        dAbove += dHeight;

        if (!(0 <= xR && Ri >= xL && Ti >= yB && Bi <= yT)) continue;

        const long long nProbeX = xL + px;
        const long long nProbeY = yT + py;
        if (0 <= nProbeX && nProbeX < Ri && Bi <= nProbeY && nProbeY < Ti) {
            pForm->m_nViewPage = i;
            SetStatusText(*pForm, i + 1);
        }

        if (!pDC) continue;
        // A visible page lies within a page's height of the visible
        // rectangle, so the offsets relative to it are ints.
        pDC->SetWindowOrg(CPoint{ClampToInt(xL), ClampToInt(yT - Ti)});
        // The screen has no unprintable strips: every page is drawn with a
        // zero printer offset, whatever the page holds.
        CRenderContext rc = CRenderContext::Current();
        rc.rcPrinterOffset = CRect{};
        pPage->Draw(pDC, rc);
        pDC->SetWindowOrg(ptOrgSaved);

        // Outlines are drawn in sheet coordinates relative to the visible
        // rectangle's top-left corner.
        const int dx = ClampToInt(-xL);
        const int dy = ClampToInt(Ti - yT);
        pDC->SelectPen(penMargin);
        const CRect rcMargin = pPage->GetMarginRect();
        const int nLeft = SatAdd(rcMargin.left, dx);
        const int nTop = SatAdd(rcMargin.top, dy);
        const int nRight = SatAdd(rcMargin.right, dx);
        const int nBottom = SatAdd(rcMargin.bottom, dy);
        pDC->MoveTo(nLeft, nTop);
        pDC->LineTo(nRight, nTop);
        pDC->LineTo(nRight, nBottom);
        pDC->LineTo(nLeft, nBottom);
        pDC->LineTo(nLeft, nTop);

        pDC->SelectPen(penPaper);
        const int nPaperRight = ClampToInt(Ri - xL);
        const int nPaperTop = dy;
        const int nPaperBottom = SatAdd(MmToLogicalY(dHeight), dy);
        pDC->MoveTo(nPaperRight, nPaperTop);
        pDC->LineTo(nPaperRight, nPaperBottom);
        pDC->LineTo(dx, nPaperBottom);
    }

    if (pDC) {
        pDC->SelectPen(penSaved);
        pDC->SetWindowOrg(ptOrgSaved);
    }
}

void CKestrinView::paintEvent(QPaintEvent* pEvent) {
    QPainter painter(viewport());
    const QRect rc = pEvent->rect();
    const QColor crBack = DESK_COLOUR;
    CForm* pForm = CurrentForm();
    if (!pForm || rc.isEmpty()) {
        painter.fillRect(rc, crBack);
        if (pForm) WalkPages(nullptr, true);
        return;
    }

    const double dRatio = viewport()->devicePixelRatioF();
    const int nWidth = std::max(1, static_cast<int>(std::ceil(rc.width() * dRatio)));
    const int nHeight = std::max(1, static_cast<int>(std::ceil(rc.height() * dRatio)));
    const CSurfacePtr pSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, nWidth, nHeight));
    if (cairo_surface_status(pSurface.get()) != CAIRO_STATUS_SUCCESS) {
        painter.fillRect(rc, crBack);
        return;
    }
    CContextPtr pContext(cairo_create(pSurface.get()));
    cairo_t* cr = pContext.get();
    cairo_set_source_rgb(cr, crBack.redF(), crBack.greenF(), crBack.blueF());
    cairo_paint(cr);
    // The image covers only the exposed part; the sheet is placed for the
    // whole client area so that exposed strips join the pixels around them.
    cairo_translate(cr, (m_nDeskX - rc.x()) * dRatio, -rc.y() * dRatio);
    PaintPaper(cr, dRatio);
    if (m_dKy != m_dKx) cairo_scale(cr, 1.0, m_dKy / m_dKx);
    {
        CCairoDeviceContext dc(cr, m_dKx * dRatio, false, &m_layouts);
        DrawPages(&dc);
    }
    pContext.reset();
    cairo_surface_flush(pSurface.get());
    // Wraps cairo's pixels without copying them: the image is the only user
    // of its data, so setting the ratio does not detach it.
    QImage image(cairo_image_surface_get_data(pSurface.get()), nWidth, nHeight,
                 cairo_image_surface_get_stride(pSurface.get()), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dRatio);
    painter.drawImage(rc.topLeft(), image);
    PaintSearchMark(painter);
    PaintSelection(painter);
}

void CKestrinView::PaintPaper(cairo_t* cr, double dRatio) const {
    const CForm* pForm = CurrentForm();
    if (!pForm) return;
    const double hp = static_cast<double>(GetScrollPosition(Qt::Horizontal));
    const double vp = static_cast<double>(GetScrollPosition(Qt::Vertical));
    const double dHeight = viewport()->height();
    // Each visible page's paper in client pixels (from the sheet's left
    // edge), the pixel of its paper edges included.
    std::vector<std::array<double, 4>> papers;
    double dAbove = 0.0;
    for (int i = 0; i < pForm->GetPageCount(); ++i) {
        const CFormPage* pPage = pForm->GetPage(i);
        const double y0 = -static_cast<double>(LogicalY64(dAbove)) * m_dKy - vp;
        dAbove += pPage->GetPaperHeight();
        const double y1 = -static_cast<double>(LogicalY64(dAbove)) * m_dKy - vp + 1.0;
        if (y1 < 0.0) continue;
        if (y0 > dHeight) break;
        const double x1 = static_cast<double>(LogicalX64(pPage->GetPaperWidth())) * m_dKx - hp + 1.0;
        papers.push_back({-hp, y0, x1, y1});
    }
    cairo_save(cr);
    cairo_scale(cr, dRatio, dRatio);
    // A thin shadow below and to the right of the paper, then the paper.
    cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, 0.35);
    for (const auto& rc : papers) cairo_rectangle(cr, rc[0] + SHADOW, rc[1] + SHADOW, rc[2] - rc[0], rc[3] - rc[1]);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
    for (const auto& rc : papers) cairo_rectangle(cr, rc[0], rc[1], rc[2] - rc[0], rc[3] - rc[1]);
    cairo_fill(cr);
    cairo_restore(cr);
}

QRect CKestrinView::SelectionClientRect() const {
    const long long hp = GetScrollPosition(Qt::Horizontal) - m_nDeskX;
    const long long vp = GetScrollPosition(Qt::Vertical);
    const auto Client = [](long long n, long long nPos) { return static_cast<int>(std::clamp(n - nPos, -MARK_FAR, MARK_FAR)); };
    return QRect(QPoint(Client(std::min(m_nSel[0], m_nSel[2]), hp), Client(std::min(m_nSel[1], m_nSel[3]), vp)),
                 QPoint(Client(std::max(m_nSel[0], m_nSel[2]), hp), Client(std::max(m_nSel[1], m_nSel[3]), vp)));
}

void CKestrinView::PaintSelection(QPainter& painter) const {
    if (!m_bSelecting && m_strSelection.isEmpty()) return;
    const QRect rc = SelectionClientRect();
    const QColor crHighlight = palette().color(QPalette::Highlight);
    QColor crFill = crHighlight;
    crFill.setAlpha(60);
    painter.fillRect(rc, crFill);
    painter.setPen(QPen(crHighlight, 1));
    painter.drawRect(rc);
}

QString CKestrinView::TextInClientRect(const QRect& rc) const {
    const CForm* pForm = CurrentForm();
    if (!pForm) return {};
    // Client pixels to each page's logical units (y up from its top).
    const double hp = static_cast<double>(GetScrollPosition(Qt::Horizontal) - m_nDeskX);
    const double vp = static_cast<double>(GetScrollPosition(Qt::Vertical));
    const int nLeft = TruncToLogical((rc.left() + hp) / m_dKx);
    const int nRight = TruncToLogical((rc.right() + 1 + hp) / m_dKx);
    std::string strOut;
    double dAbove = 0.0;
    for (int i = 0; i < pForm->GetPageCount(); ++i) {
        const double dTop = -static_cast<double>(LogicalY64(dAbove));
        dAbove += pForm->GetPage(i)->GetPaperHeight();
        const CRect rcPage{nLeft, TruncToLogical(dTop - (rc.top() + vp) / m_dKy), nRight,
                           TruncToLogical(dTop - (rc.bottom() + 1 + vp) / m_dKy)};
        const std::string strPage = SelectedPageText(*pForm, i, rcPage);
        if (strPage.empty()) continue;
        if (!strOut.empty()) strOut += '\n';
        strOut += strPage;
    }
    return QString::fromStdString(strOut);
}

void CKestrinView::CopySelection() const {
    if (!HasSelection()) return;
    if (QClipboard* pClipboard = QGuiApplication::clipboard()) pClipboard->setText(m_strSelection);
}

void CKestrinView::ClearSelection() {
    if (!m_bSelecting && m_strSelection.isEmpty()) return;
    m_bSelecting = false;
    m_strSelection.clear();
    viewport()->update();
    emit StateChanged();
}

void CKestrinView::PaintSearchMark(QPainter& painter) const {
    const QRect rcMark = GetSearchMarkRect();
    if (rcMark.isEmpty()) return;
    // A highlighter over the text, and a frame that shows also on a
    // highlighted background.
    painter.fillRect(rcMark, QColor(255, 200, 0, 90));
    painter.setPen(QPen(QColor(230, 120, 0), 2));
    painter.drawRect(rcMark.adjusted(1, 1, -1, -1));
}

void CKestrinView::resizeEvent(QResizeEvent* pEvent) {
    QAbstractScrollArea::resizeEvent(pEvent);
    const QSize size = viewport()->size();
    if (size.width() <= m_ptPageProbe.x) m_ptPageProbe.x = size.width() - 1;
    if (size.height() <= m_ptPageProbe.y) m_ptPageProbe.y = size.height() - 1;
    RefreshLayout();
}

void CKestrinView::scrollContentsBy(int, int) {
    // Laying out sets the bars from the stored positions, which must stay as
    // they are even where the bar clamps them; the layout repaints anyway.
    // The view's own moves have set the position already.
    if (m_bLayingOut || m_bSyncingBar) return;
    if (CForm* pForm = CurrentForm()) {
        // The bar that moved gives its position; the other axis keeps its
        // exact one, as it shows.
        for (Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
            const QScrollBar* pBar = orientation == Qt::Horizontal ? horizontalScrollBar() : verticalScrollBar();
            const long long nShown = GetScrollPosition(orientation);
            Stored(*pForm, orientation) = pBar->value() != ToBar(orientation, nShown) ? FromBar(orientation, pBar->value()) : nShown;
        }
    }
    FollowPosition();
}

void CKestrinView::FollowPosition() {
    const long long nX = GetScrollPosition(Qt::Horizontal);
    const long long nY = GetScrollPosition(Qt::Vertical);
    const long long dx = m_nShown[0] - nX;
    const long long dy = m_nShown[1] - nY;
    m_nShown[0] = nX;
    m_nShown[1] = nY;
    const QSize size = viewport()->size();
    if (std::abs(dx) < size.width() && std::abs(dy) < size.height()) {
        viewport()->scroll(static_cast<int>(dx), static_cast<int>(dy));
    } else {
        viewport()->update();
    }
    // The repaint that follows takes the page at the probe's height on the
    // left edge as current; the status bar follows at once.
    WalkPages(nullptr, true);
}

bool CKestrinView::ScrollAxisTo(Qt::Orientation orientation, long long nPos) {
    CForm* pForm = CurrentForm();
    if (!pForm) return false;
    const long long nOld = GetScrollPosition(orientation);
    const long long nNew = std::clamp(nPos, 0LL, m_nScrollMax[Axis(orientation)]);
    if (nNew == nOld) return false;
    // As a bar's move does: both axes go to the form as they show.
    pForm->m_nScrollX = GetScrollPosition(Qt::Horizontal);
    pForm->m_nScrollY = GetScrollPosition(Qt::Vertical);
    Stored(*pForm, orientation) = nNew;
    QScrollBar* pBar = orientation == Qt::Horizontal ? horizontalScrollBar() : verticalScrollBar();
    m_bSyncingBar = true;
    pBar->setValue(ToBar(orientation, nNew));
    m_bSyncingBar = false;
    FollowPosition();
    return true;
}

bool CKestrinView::ScrollAxisBy(Qt::Orientation orientation, long long d) {
    if (d == 0 || m_nScrollMax[Axis(orientation)] == 0) return false;
    const long long nOld = GetScrollPosition(orientation);
    return ScrollAxisTo(orientation, std::clamp(nOld + d, -LIMIT, LIMIT));
}

void CKestrinView::OnBarAction(Qt::Orientation orientation, int nAction) {
    QScrollBar* pBar = orientation == Qt::Horizontal ? horizontalScrollBar() : verticalScrollBar();
    const long long nPos = GetScrollPosition(orientation);
    const long long nLine = std::max(1, PageStep(orientation) / 2);
    long long nWanted = nPos;
    switch (nAction) {
    case QAbstractSlider::SliderSingleStepAdd: nWanted = nPos + nLine; break;
    case QAbstractSlider::SliderSingleStepSub: nWanted = nPos - nLine; break;
    case QAbstractSlider::SliderPageStepAdd: nWanted = nPos + PageStep(orientation); break;
    case QAbstractSlider::SliderPageStepSub: nWanted = nPos - PageStep(orientation); break;
    case QAbstractSlider::SliderToMinimum: nWanted = 0; break;
    case QAbstractSlider::SliderToMaximum: nWanted = m_nScrollMax[Axis(orientation)]; break;
    default: return;  // a drag: the bar's value is the position
    }
    ScrollAxisTo(orientation, nWanted);
    // The bar would go on to its own step; it stays at the position's value.
    m_bSyncingBar = true;
    pBar->setSliderPosition(ToBar(orientation, GetScrollPosition(orientation)));
    m_bSyncingBar = false;
}

void CKestrinView::wheelEvent(QWheelEvent* pEvent) {
    const QPoint delta = pEvent->angleDelta();
    const int nDelta = delta.y() != 0 ? delta.y() : delta.x();
    const int n = nDelta / 120;
    const Qt::KeyboardModifiers mods = pEvent->modifiers();
    const bool bControl = mods.testFlag(Qt::ControlModifier);
    const bool bShift = mods.testFlag(Qt::ShiftModifier);
    if (bControl && !bShift) {
        // As in every other viewer: the wheel turned away from the user
        // zooms in.
        ChangeZoom(ZOOM_STEP * n);
        pEvent->accept();
        return;
    }
    const Qt::Orientation orientation = bShift ? Qt::Horizontal : Qt::Vertical;
    const int nPage = orientation == Qt::Horizontal ? viewport()->width() : viewport()->height();
    const int nQuarter = static_cast<int>(static_cast<unsigned>(std::max(0, nPage)) / 4u);
    const bool bMoved = ScrollAxisBy(orientation, -static_cast<long long>(n) * nQuarter);
    pEvent->setAccepted(bMoved);
}

bool CKestrinView::eventFilter(QObject* pWatched, QEvent* pEvent) {
    if (pEvent->type() == QEvent::Wheel &&
        (pWatched == horizontalScrollBar() || pWatched == verticalScrollBar())) {
        wheelEvent(static_cast<QWheelEvent*>(pEvent));
        return true;
    }
    return QAbstractScrollArea::eventFilter(pWatched, pEvent);
}

void CKestrinView::mousePressEvent(QMouseEvent* pEvent) {
    if (pEvent->button() == Qt::LeftButton && pEvent->modifiers() == Qt::ShiftModifier && CurrentForm()) {
        const QPoint pt = pEvent->position().toPoint();
        m_bSelecting = true;
        m_strSelection.clear();
        m_nSel[0] = m_nSel[2] = pt.x() - m_nDeskX + GetScrollPosition(Qt::Horizontal);
        m_nSel[1] = m_nSel[3] = pt.y() + GetScrollPosition(Qt::Vertical);
        viewport()->update();
        pEvent->accept();
        return;
    }
    if (pEvent->button() == Qt::LeftButton && pEvent->modifiers() == Qt::NoModifier) {
        ClearSelection();
        m_bPanArmed = true;
        m_bPanning = false;
        m_ptPanStart = pEvent->position().toPoint();
        m_nPanStart[0] = GetScrollPosition(Qt::Horizontal);
        m_nPanStart[1] = GetScrollPosition(Qt::Vertical);
    }
    QAbstractScrollArea::mousePressEvent(pEvent);
}

void CKestrinView::mouseMoveEvent(QMouseEvent* pEvent) {
    if (m_bSelecting) {
        const QPoint pt = pEvent->position().toPoint();
        m_nSel[2] = pt.x() - m_nDeskX + GetScrollPosition(Qt::Horizontal);
        m_nSel[3] = pt.y() + GetScrollPosition(Qt::Vertical);
        viewport()->update();
        pEvent->accept();
        return;
    }
    if (m_bPanArmed && (pEvent->buttons() & Qt::LeftButton)) {
        const QPoint d = pEvent->position().toPoint() - m_ptPanStart;
        // A hand's tremor during a click is no drag.
        if (!m_bPanning && d.manhattanLength() >= QApplication::startDragDistance()) {
            m_bPanning = true;
            viewport()->setCursor(Qt::ClosedHandCursor);
        }
        if (m_bPanning) {
            // The page follows the pointer.
            ScrollAxisTo(Qt::Horizontal, m_nPanStart[0] - d.x());
            ScrollAxisTo(Qt::Vertical, m_nPanStart[1] - d.y());
        }
        pEvent->accept();
        return;
    }
    QAbstractScrollArea::mouseMoveEvent(pEvent);
}

void CKestrinView::mouseReleaseEvent(QMouseEvent* pEvent) {
    if (pEvent->button() == Qt::LeftButton && std::exchange(m_bSelecting, false)) {
        // The selection ends where the button comes up.
        const QPoint pt = pEvent->position().toPoint();
        m_nSel[2] = pt.x() - m_nDeskX + GetScrollPosition(Qt::Horizontal);
        m_nSel[3] = pt.y() + GetScrollPosition(Qt::Vertical);
        m_strSelection = TextInClientRect(SelectionClientRect());
        viewport()->update();
        emit StateChanged();
        pEvent->accept();
        return;
    }
    if (pEvent->button() == Qt::LeftButton && std::exchange(m_bPanArmed, false) && std::exchange(m_bPanning, false)) {
        // A drag moved the sheet; the page probe stays where it was.
        viewport()->unsetCursor();
        QAbstractScrollArea::mouseReleaseEvent(pEvent);
        return;
    }
    if (pEvent->button() == Qt::LeftButton) {
        const QPoint pt = pEvent->position().toPoint();
        const QSize size = viewport()->size();
        if (pt.x() >= 0 && pt.y() >= 0 && pt.x() <= size.width() && pt.y() <= size.height()) {
            m_ptPageProbe = CPoint{pt.x(), pt.y()};
            DrawPages(nullptr);
        }
    }
    QAbstractScrollArea::mouseReleaseEvent(pEvent);
}

std::unique_ptr<QMenu> CKestrinView::CreateContextMenu() {
    auto pMenu = std::make_unique<QMenu>(this);
    pMenu->setObjectName(QStringLiteral("MainViewMenu"));
    QAction* pZoomIn = pMenu->addAction(Text(IDS_POPUP_ZOOM_IN), this, &CKestrinView::OnZoomIn);
    QAction* pZoomOut = pMenu->addAction(Text(IDS_POPUP_ZOOM_OUT), this, &CKestrinView::OnZoomOut);
    pMenu->addSeparator();
    QAction* pActual = pMenu->addAction(Text(IDS_POPUP_ZOOM_ACTUAL), this, &CKestrinView::OnZoomActual);
    const CCommandState zoom = OnUpdateZoom();
    const CCommandState actual = OnUpdateZoomActual();
    pZoomIn->setEnabled(zoom.m_bEnabled);
    pZoomOut->setEnabled(zoom.m_bEnabled);
    pActual->setEnabled(actual.m_bEnabled);
    pActual->setCheckable(actual.m_bCheckable);
    pActual->setChecked(actual.m_bChecked);
    return pMenu;
}

void CKestrinView::contextMenuEvent(QContextMenuEvent* pEvent) {
    std::unique_ptr<QMenu> pMenu = CreateContextMenu();
    pMenu->exec(pEvent->globalPos());
    pEvent->accept();
}

void CKestrinView::keyPressEvent(QKeyEvent* pEvent) {
    // The frame's shortcuts have had the key first; what is left are the
    // keys of a page viewer.
    CForm* pForm = CurrentForm();
    const Qt::KeyboardModifiers mods = pEvent->modifiers() & ~Qt::KeypadModifier;
    if (!pForm || (mods != Qt::NoModifier && mods != Qt::ControlModifier)) {
        QWidget::keyPressEvent(pEvent);
        return;
    }
    const bool bControl = mods == Qt::ControlModifier;
    switch (pEvent->key()) {
    case Qt::Key_PageUp:
        if (bControl) {
            GoToPage(pForm->m_nViewPage - 1);
        } else {
            ScrollAxisBy(Qt::Vertical, -PageStep(Qt::Vertical));
        }
        break;
    case Qt::Key_PageDown:
        if (bControl) {
            GoToPage(pForm->m_nViewPage + 1);
        } else {
            ScrollAxisBy(Qt::Vertical, PageStep(Qt::Vertical));
        }
        break;
    case Qt::Key_Home:
        GoToPage(0);
        break;
    case Qt::Key_End:
        GoToPage(pForm->GetPageCount() - 1);
        break;
    case Qt::Key_Up:
        ScrollAxisBy(Qt::Vertical, -ArrowStep(Qt::Vertical));
        break;
    case Qt::Key_Down:
        ScrollAxisBy(Qt::Vertical, ArrowStep(Qt::Vertical));
        break;
    case Qt::Key_Left:
        ScrollAxisBy(Qt::Horizontal, -ArrowStep(Qt::Horizontal));
        break;
    case Qt::Key_Right:
        ScrollAxisBy(Qt::Horizontal, ArrowStep(Qt::Horizontal));
        break;
    default:
        QWidget::keyPressEvent(pEvent);
        return;
    }
    pEvent->accept();
}

int CKestrinView::ArrowStep(Qt::Orientation orientation) const {
    // A line of text: 5 mm of the page at the zoom, never less than a pixel.
    const double k = orientation == Qt::Horizontal ? m_dKx : m_dKy;
    return std::max(1, TruncToLogical(g_dScale * 10.0 * k * ARROW_LINE_MM));
}

int CKestrinView::PageStep(Qt::Orientation orientation) const {
    return std::max(1, orientation == Qt::Horizontal ? viewport()->width() : viewport()->height());
}
