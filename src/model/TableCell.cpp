#include "model/TableCell.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "gfx/DeviceContext.h"
#include "model/Constants.h"
#include "model/FormPage.h"
#include "model/RenderContext.h"
#include "model/Scale.h"
#include "model/CellGrid.h"
#include "model/TableItem.h"

namespace {

// Fixed logical distances that do not follow the zoom.
constexpr int CELL_INSET = 5;
constexpr std::int64_t DASH_LENGTH = 20;
constexpr std::int64_t DASH_GAP = 10;
constexpr std::int64_t DASH_PERIOD = DASH_LENGTH + DASH_GAP;

// The pens of one cell drawing; the pen selected before is put back when the
// drawing ends.
class CEdgePainter {
public:
    CEdgePainter(CDeviceContext* pDC, const CTableItem& table, const CRenderContext& rc)
        : m_pDC(pDC), m_bPrinting(pDC->IsPrinting()) {
        const COLORREF color = pDC->GetTextColor();
        if (m_bPrinting) {
            m_solid = CPen{PS_SOLID, 2, color, true};
            m_dash = m_solid;
        } else {
            m_solid = CPen{PS_SOLID, 0, color, true};
            m_dash = CPen{PS_DASH, 0, color, true};
        }
        // Printer dashes outside the drawable area (never larger than the
        // paper) are never on paper; they are left out so that a huge table
        // cannot flood the device.
        if (m_bPrinting && table.m_pPage != nullptr) {
            const CFormPage& page = *table.m_pPage;
            m_nLimitX = MmToLogicalX(std::min(page.GetDrawableWidth(rc), page.GetPaperWidth()), rc.dScale);
            m_nLimitY = -static_cast<std::int64_t>(
                MmToLogicalY(std::min(page.GetDrawableHeight(rc), page.GetPaperHeight()), rc.dScale));
            m_bLimited = true;
        }
    }
    ~CEdgePainter() {
        if (m_bSelected) {
            m_pDC->SelectPen(m_previous);
        }
    }
    CEdgePainter(const CEdgePainter&) = delete;
    CEdgePainter& operator=(const CEdgePainter&) = delete;

    void Edge(int nStyle, int xStart, int yStart, int xEnd, int yEnd) {
        if (nStyle == LINE_SOLID) {
            Select(m_solid);
            m_pDC->MoveTo(xStart, yStart);
            m_pDC->LineTo(xEnd, yEnd);
        } else if (nStyle == LINE_DASH) {
            Select(m_dash);
            if (m_bPrinting) {
                PrinterDashes(xStart, yStart, xEnd, yEnd);
            } else {
                m_pDC->MoveTo(xStart, yStart);
                m_pDC->LineTo(xEnd, yEnd);
            }
        }
    }

private:
    void Select(const CPen& pen) {
        const CPen previous = m_pDC->SelectPen(pen);
        if (!m_bSelected) {
            m_previous = previous;
            m_bSelected = true;
        }
    }

    // Dashes anchored at multiples of the period from the logical origin, so
    // that the dashes of neighbouring edges line up. Positions are distances
    // along the edge: x for a horizontal edge, -y for a vertical one.
    void PrinterDashes(int xStart, int yStart, int xEnd, int yEnd) {
        bool bVertical;
        std::int64_t s;
        std::int64_t e;
        if (xStart == xEnd) {
            bVertical = true;
            s = -static_cast<std::int64_t>(yStart);
            e = -static_cast<std::int64_t>(yEnd);
        } else if (yStart == yEnd) {
            bVertical = false;
            s = xStart;
            e = xEnd;
        } else {
            return;
        }
        if (m_bLimited) {
            // Cut at whole periods, which keeps the pattern where it was.
            const std::int64_t nLow = -2 * DASH_PERIOD;
            const std::int64_t nHigh = (bVertical ? m_nLimitY : m_nLimitX) + DASH_PERIOD;
            const std::int64_t nAcross = bVertical ? xStart : -static_cast<std::int64_t>(yStart);
            const std::int64_t nAcrossHigh = (bVertical ? m_nLimitX : m_nLimitY) + DASH_PERIOD;
            if (nAcross < nLow || nAcross > nAcrossHigh) {
                return;
            }
            if (s < nLow) {
                s = nLow;
            }
            e = std::min(e, nHigh);
        }
        const std::int64_t m = s % DASH_PERIOD;
        if (m >= DASH_LENGTH) {
            s += DASH_PERIOD - m;
        }
        while (s < e) {
            MoveAlong(bVertical, s, xStart, yStart, false);
            s += DASH_LENGTH - (s % DASH_PERIOD);
            if (s > e) {
                s = e;
            }
            MoveAlong(bVertical, s, xStart, yStart, true);
            s += DASH_GAP;
        }
    }

    void MoveAlong(bool bVertical, std::int64_t s, int x, int y, bool bDraw) {
        // s lies between the edge's own ends here, so it fits an int.
        const int v = static_cast<int>(bVertical ? -s : s);
        const int px = bVertical ? x : v;
        const int py = bVertical ? v : y;
        if (bDraw) {
            m_pDC->LineTo(px, py);
        } else {
            m_pDC->MoveTo(px, py);
        }
    }

    CDeviceContext* m_pDC;
    bool m_bPrinting;
    CPen m_solid;
    CPen m_dash;
    CPen m_previous;
    bool m_bSelected = false;
    bool m_bLimited = false;
    std::int64_t m_nLimitX = 0;
    std::int64_t m_nLimitY = 0;
};

unsigned AlignFlag(int nAlign) {
    if (nAlign == ALIGN_CENTER) {
        return DT_CENTER;
    }
    if (nAlign == ALIGN_RIGHT) {
        return DT_RIGHT;
    }
    return DT_LEFT;
}

std::int64_t FloorHalf(std::int64_t n) {
    return n >= 0 ? n / 2 : -((-n + 1) / 2);
}

}  // namespace

namespace {

// Whether the rectangle from (x1, y1) to (x2, y2), y up, reaches into the clip.
bool Touches(const CRect& clip, int x1, int y1, int x2, int y2) {
    return std::min(x1, x2) <= clip.right && std::max(x1, x2) >= clip.left && std::max(y1, y2) >= clip.bottom &&
           std::min(y1, y2) <= clip.top;
}

}  // namespace

void CTableItem::DrawCell(CDeviceContext* pDC, const CRenderContext& rc, int c, int r, const CRect* pClip) {
    const CTableCell* pCell = m_pGrid->GetCell(c, r);
    if (pDC == nullptr || pCell == nullptr) {
        return;
    }
    const CTableCell& cell = *pCell;
    // An empty slot has no extent (Layout does not advance over it); its
    // edges would only be points.
    if (!cell.m_bDefined && !cell.m_bCovered) {
        return;
    }
    const CTableItem& t = *this;
    const CCellBox box = GetCellBox(c, r);
    const CPoint p1 = t.ToDevice(box.m_dLeft, box.m_dTop, rc);
    const CPoint p2 = t.ToDevice(box.m_dRight, box.m_dBottom, rc);
    // The text of a span stays inside the span, the edges on the slot: a
    // slot wholly outside the clip shows nothing.
    const CPoint p3 = cell.m_bCovered ? p2 : t.ToDevice(box.m_dSpanRight, box.m_dSpanBottom, rc);
    if (pClip != nullptr && !Touches(*pClip, p1.x, p1.y, std::max(p2.x, p3.x), std::min(p2.y, p3.y))) {
        return;
    }
    {
        CEdgePainter painter(pDC, t, rc);
        painter.Edge(cell.m_nTopLine, p1.x, p1.y, p2.x, p1.y);
        painter.Edge(cell.m_nBottomLine, p1.x, p2.y, p2.x, p2.y);
        painter.Edge(cell.m_nLeftLine, p1.x, p1.y, p1.x, p2.y);
        painter.Edge(cell.m_nRightLine, p2.x, p1.y, p2.x, p2.y);
    }
    if (cell.m_bCovered) {
        return;
    }

    // A span narrower or lower than 1 mm shows no text; an empty slot, whose
    // span ends where it starts, never does.
    const std::int64_t nMinSpan = TruncToLogical(10.0 * rc.dScale);
    if (static_cast<std::int64_t>(p3.x) - p1.x < nMinSpan ||
        static_cast<std::int64_t>(p3.y) - p1.y > TruncToLogical(-10.0 * rc.dScale)) {
        return;
    }

    // A stray font index draws with the default spec, as GetCellFont reads.
    CFontSpec defaultSpec;
    const std::size_t nFont = FontIndexOf(cell);
    CFontSpec& spec = nFont < m_cellFonts.size() ? m_cellFonts[nFont] : defaultSpec;
    CFont* pFont = spec.GetFont(rc);
    CFont* pPrevFont = pFont != nullptr ? pDC->SelectFont(pFont) : nullptr;

    const int left = SatAdd(p1.x, CELL_INSET);
    const int top = SatSub(p1.y, CELL_INSET);
    const int right = SatSub(p3.x, CELL_INSET);
    const int bottom = SatAdd(p3.y, CELL_INSET);
    const unsigned nFormat = DT_WORDBREAK | DT_NOPREFIX | AlignFlag(cell.m_nAlign);

    // The device takes a string of its own.
    const std::string strText(GetCellText(cell));
    CRect rcMeasure{left, top, right, bottom};
    const std::int64_t H = pDC->DrawText(strText, rcMeasure, nFormat | DT_CALCRECT);

    // y grows upwards: the text block runs from T down to B.
    std::int64_t T;
    if (cell.m_nVAlign == VALIGN_CENTER) {
        T = top + FloorHalf(H - (static_cast<std::int64_t>(top) - bottom));
    } else if (cell.m_nVAlign == VALIGN_BOTTOM) {
        T = bottom + H;
    } else {
        T = top;
    }
    std::int64_t B = T - H - 1;
    if (T > top) {
        T = top;
        B = bottom;
    } else if (B < bottom) {
        B = bottom;
    }

    pDC->SetBkMode(TRANSPARENT);
    CRect rcText{left, TruncToLogical(static_cast<double>(T)), right, TruncToLogical(static_cast<double>(B))};
    pDC->DrawText(strText, rcText, nFormat);

    if (pFont != nullptr) {
        pDC->SelectFont(pPrevFont);
    }
}
