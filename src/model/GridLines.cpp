#include "model/GridLines.h"

#include <algorithm>
#include <tuple>

#include "gfx/DeviceContext.h"
#include "model/Constants.h"
#include "model/FormPage.h"
#include "model/RenderContext.h"
#include "model/Scale.h"

namespace {

// The printer's dashes, in logical units that do not follow the zoom.
constexpr int DASH_LENGTH = 20;
constexpr int DASH_GAP = 10;
constexpr std::int64_t DASH_PERIOD = DASH_LENGTH + DASH_GAP;

}  // namespace

void CGridLines::Add(std::vector<CEdge>& edges, int nStyle, std::int64_t nAt, std::int64_t nFrom, std::int64_t nTo) {
    // An edge of no length shows nothing.
    if ((nStyle == LINE_SOLID || nStyle == LINE_DASH) && nFrom < nTo) {
        edges.push_back(CEdge{nAt, nFrom, nTo, nStyle});
    }
}

void CGridLines::AddHorizontal(int nStyle, int y, int x1, int x2) {
    Add(m_horizontal, nStyle, -static_cast<std::int64_t>(y), x1, x2);
}

void CGridLines::AddVertical(int nStyle, int x, int y1, int y2) {
    Add(m_vertical, nStyle, x, -static_cast<std::int64_t>(y1), -static_cast<std::int64_t>(y2));
}

void CGridLines::Resolve(std::vector<CEdge>& edges, bool bJoinDashes, std::vector<CLine>& solid,
                         std::vector<CLine>& dashed) {
    std::sort(edges.begin(), edges.end(), [](const CEdge& a, const CEdge& b) {
        return std::tie(a.nAt, a.nStyle, a.nFrom, a.nTo) < std::tie(b.nAt, b.nStyle, b.nFrom, b.nTo);
    });
    // LINE_SOLID sorts before LINE_DASH: each grid line's solid edges come
    // first, then its dashed ones.
    static_assert(LINE_SOLID < LINE_DASH);
    std::size_t i = 0;
    while (i < edges.size()) {
        const std::int64_t nAt = edges[i].nAt;
        const std::size_t nFirstSolid = solid.size();
        for (; i < edges.size() && edges[i].nAt == nAt && edges[i].nStyle == LINE_SOLID; ++i) {
            if (solid.size() > nFirstSolid && edges[i].nFrom <= solid.back().nTo) {
                solid.back().nTo = std::max(solid.back().nTo, edges[i].nTo);
            } else {
                solid.push_back(CLine{nAt, edges[i].nFrom, edges[i].nTo});
            }
        }
        // The solid lines of this grid line, in order: what they cover needs
        // no dash.
        const auto solidBegin = solid.begin() + static_cast<std::ptrdiff_t>(nFirstSolid);
        auto covering = solidBegin;
        const auto solidEnd = solid.end();
        auto addDash = [&](std::int64_t nFrom, std::int64_t nTo) {
            if (!bJoinDashes) {
                // Drawn whole, since its dashes start at its start, unless
                // the one solid line that may hold its start covers it.
                while (covering != solidEnd && covering->nTo < nFrom) ++covering;
                if (covering == solidEnd || covering->nFrom > nFrom || covering->nTo < nTo) {
                    dashed.push_back(CLine{nAt, nFrom, nTo});
                }
                return;
            }
            // The parts no solid line covers.
            while (covering != solidEnd && covering->nTo <= nFrom) ++covering;
            for (auto s = covering; s != solidEnd && s->nFrom < nTo; ++s) {
                if (s->nFrom > nFrom) dashed.push_back(CLine{nAt, nFrom, s->nFrom});
                nFrom = std::max(nFrom, s->nTo);
            }
            if (nFrom < nTo) dashed.push_back(CLine{nAt, nFrom, nTo});
        };
        bool bOpen = false;
        CLine run{};
        for (; i < edges.size() && edges[i].nAt == nAt; ++i) {
            const CEdge& e = edges[i];
            if (!bJoinDashes) {
                if (!bOpen || e.nFrom != run.nFrom || e.nTo != run.nTo) addDash(e.nFrom, e.nTo);
                run = CLine{nAt, e.nFrom, e.nTo};
                bOpen = true;
            } else if (bOpen && e.nFrom <= run.nTo) {
                run.nTo = std::max(run.nTo, e.nTo);
            } else {
                if (bOpen) addDash(run.nFrom, run.nTo);
                run = CLine{nAt, e.nFrom, e.nTo};
                bOpen = true;
            }
        }
        if (bOpen && bJoinDashes) addDash(run.nFrom, run.nTo);
    }
}

namespace {

// Selects the pens of the lines, and puts the pen selected before back.
class CLinePens {
public:
    explicit CLinePens(CDeviceContext* pDC) : m_pDC(pDC) {}
    ~CLinePens() {
        if (m_bSelected) m_pDC->SelectPen(m_previous);
    }
    CLinePens(const CLinePens&) = delete;
    CLinePens& operator=(const CLinePens&) = delete;

    void Select(const CPen& pen) {
        const CPen previous = m_pDC->SelectPen(pen);
        if (!m_bSelected) {
            m_previous = previous;
            m_bSelected = true;
        }
    }

private:
    CDeviceContext* m_pDC;
    CPen m_previous;
    bool m_bSelected = false;
};

}  // namespace

void CGridLines::Draw(CDeviceContext* pDC, const CFormPage* pPage, const CRenderContext& rc) {
    if (pDC == nullptr || (m_horizontal.empty() && m_vertical.empty())) {
        return;
    }
    const bool bPrinting = pDC->IsPrinting();
    std::vector<CLine> solidRows, dashedRows, solidColumns, dashedColumns;
    Resolve(m_horizontal, bPrinting, solidRows, dashedRows);
    Resolve(m_vertical, bPrinting, solidColumns, dashedColumns);

    const COLORREF color = pDC->GetTextColor();
    CLinePens pens(pDC);
    // Values come from ints and stay between them.
    auto row = [pDC](const CLine& line) {
        const int y = static_cast<int>(-line.nAt);
        pDC->MoveTo(static_cast<int>(line.nFrom), y);
        pDC->LineTo(static_cast<int>(line.nTo), y);
    };
    auto column = [pDC](const CLine& line) {
        const int x = static_cast<int>(line.nAt);
        pDC->MoveTo(x, static_cast<int>(-line.nFrom));
        pDC->LineTo(x, static_cast<int>(-line.nTo));
    };
    if (!solidRows.empty() || !solidColumns.empty()) {
        pens.Select(CPen{PS_SOLID, bPrinting ? 2 : 0, color, true});
        std::for_each(solidRows.begin(), solidRows.end(), row);
        std::for_each(solidColumns.begin(), solidColumns.end(), column);
    }
    if (dashedRows.empty() && dashedColumns.empty()) {
        return;
    }
    if (!bPrinting) {
        pens.Select(CPen{PS_DASH, 0, color, true});
        std::for_each(dashedRows.begin(), dashedRows.end(), row);
        std::for_each(dashedColumns.begin(), dashedColumns.end(), column);
        return;
    }
    // Anchored at the logical origin, so that the dashes of lines that meet
    // line up.
    pens.Select(CPen{PS_DASH, 2, color, true, DASH_LENGTH, DASH_GAP, 0});
    // Printer dashes outside the drawable area (never larger than the paper)
    // are never on paper: a dashed line is cut a little beyond it, so that a
    // huge table hands the device no dashes it would only walk past. The
    // pattern is anchored, so the cut moves no dash.
    std::int64_t nLimitRight = 0;
    std::int64_t nLimitDown = 0;
    if (pPage != nullptr) {
        nLimitRight = MmToLogicalX(std::min(pPage->GetDrawableWidth(rc), pPage->GetPaperWidth()), rc.dScale);
        nLimitDown = -static_cast<std::int64_t>(
            MmToLogicalY(std::min(pPage->GetDrawableHeight(rc), pPage->GetPaperHeight()), rc.dScale));
    }
    auto cut = [pPage](CLine& line, std::int64_t nAlongLimit, std::int64_t nAcrossLimit) {
        if (pPage == nullptr) return true;
        const std::int64_t nLow = -2 * DASH_PERIOD;
        if (line.nAt < nLow || line.nAt > nAcrossLimit + DASH_PERIOD) return false;
        line.nFrom = std::max(line.nFrom, nLow);
        line.nTo = std::min(line.nTo, nAlongLimit + DASH_PERIOD);
        return line.nFrom < line.nTo;
    };
    for (CLine& line : dashedRows) {
        if (cut(line, nLimitRight, nLimitDown)) row(line);
    }
    for (CLine& line : dashedColumns) {
        if (cut(line, nLimitDown, nLimitRight)) column(line);
    }
}
