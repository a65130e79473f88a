#include "model/TableItem.h"

#include <algorithm>
#include <utility>
#include <cstdint>
#include <limits>

#include "model/CellGrid.h"
#include "model/Constants.h"
#include "gfx/DeviceContext.h"
#include "model/FormPage.h"
#include "model/RenderContext.h"
#include "model/Scale.h"
#include "model/TableCaption.h"
#include "model/TableCell.h"

CTableItem::CTableItem(CFormPage* pPage)
    : m_pPage(pPage),
      m_nCols(1),
      m_nRows(1),
      m_pGrid(std::make_unique<CCellGrid>(this, 1, 1)),
      m_bBorder(false),
      m_dLeft(0.0),
      m_dTop(0.0),
      m_dWidth(1.0),
      m_nCurCol(-1),
      m_nCurRow(-1) {}

CTableItem::~CTableItem() = default;

namespace {

template <typename T>
void ResizeRecords(std::vector<std::unique_ptr<T>>& records, int nCount) {
    const std::size_t n = static_cast<std::size_t>(nCount);
    if (records.size() > n) {
        records.resize(n);
    }
    while (records.size() < n) {
        records.push_back(std::make_unique<T>());
    }
}

// Value i of a size list, the last one standing in for missing ones.
double SizeAt(const std::vector<unsigned>& values, std::size_t i) {
    return static_cast<double>(i < values.size() ? values[i] : values.back());
}

}  // namespace

void CTableItem::SetGridSize(int nCols, int nRows) {
    m_nCols = std::max(nCols, 0);
    m_nRows = std::max(nRows, 0);
    ResizeRecords(m_columns, m_nCols);
    ResizeRecords(m_rows, m_nRows);
    m_pGrid->Resize(m_nCols, m_nRows);
}

void CTableItem::SetCaption(int nAlign, const CFontSpec& font, const std::string& strText) {
    m_pCaption = std::make_unique<CTableCaption>(this, nAlign, font, strText);
}

void CTableItem::SetRowHeights(const std::vector<unsigned>& values) {
    if (values.empty()) {
        return;
    }
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        m_rows[i]->m_dHeight = SizeAt(values, i);
    }
}

void CTableItem::SetColumnWidths(const std::vector<unsigned>& values) {
    if (values.empty()) {
        return;
    }
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        m_columns[i]->m_dWidth = SizeAt(values, i);
    }
}

int CTableItem::NextRow(int nTopLine, int nBottomLine) {
    // Stays at the row count once past it, so extra TRs cannot overflow it.
    if (m_nCurRow < static_cast<int>(m_rows.size())) {
        ++m_nCurRow;
    }
    if (m_nCurRow >= static_cast<int>(m_rows.size())) {
        m_nCurCol = -1;
        return 1;
    }
    m_nCurCol = 0;
    CTableRow& row = *m_rows[static_cast<std::size_t>(m_nCurRow)];
    row.m_nTopLine = nTopLine;
    row.m_nBottomLine = nBottomLine;
    return 0;
}

int CTableItem::AddCell(int nColSpan, int nRowSpan, int nAlign, int nVAlign, const CFontSpec& font, int nTopLine,
                        int nBottomLine, int nLeftLine, int nRightLine, std::string strText) {
    const int C = static_cast<int>(m_columns.size());
    const int R = static_cast<int>(m_rows.size());
    const int r = m_nCurRow;
    int c = m_nCurCol;
    if (c == -1 || c >= C || r < 0 || r >= R) {
        return 2;
    }
    while (c < C && m_pGrid->GetCell(c, r)->m_bCovered) {
        m_nCurCol = ++c;
    }
    if (c >= C) {
        return 2;
    }
    // Spans below 1 never come from the parser; as 1 they keep every index
    // below inside the grid.
    const int sc = std::max(nColSpan, 1);
    const int sr = std::max(nRowSpan, 1);
    if (static_cast<std::int64_t>(c) + sc > C || static_cast<std::int64_t>(r) + sr > R) {
        return 3;
    }

    CTableCell& origin = *m_pGrid->GetCell(c, r);
    origin.m_bDefined = true;
    origin.m_nColSpan = sc;
    origin.m_nRowSpan = sr;
    origin.m_nAlign = nAlign;
    origin.m_nVAlign = nVAlign;
    origin.m_font.Assign(font);
    origin.m_strText = std::move(strText);
    for (int j = 0; j < sr; ++j) {
        for (int i = 0; i < sc; ++i) {
            if (i != 0 || j != 0) {
                m_pGrid->GetCell(c + i, r + j)->m_bCovered = true;
            }
        }
    }

    const int D = GetDefaultLine();

    // Top edge: an imposed value is written into the slots above; otherwise
    // each slot above hands its bottom line on, carried to the next slot.
    {
        int v = D;
        bool bImposed = false;
        if (nTopLine != LINE_UNSET) {
            v = nTopLine;
            bImposed = true;
        } else if (m_rows[static_cast<std::size_t>(r)]->m_nTopLine != LINE_UNSET) {
            v = m_rows[static_cast<std::size_t>(r)]->m_nTopLine;
            bImposed = true;
        }
        for (int i = 0; i < sc; ++i) {
            if (CTableCell* pAbove = m_pGrid->GetCell(c + i, r - 1)) {
                if (bImposed) {
                    pAbove->m_nBottomLine = v;
                } else {
                    v = pAbove->m_nBottomLine;
                }
            }
            m_pGrid->GetCell(c + i, r)->m_nTopLine = v;
        }
    }

    // Bottom edge; edges inside the span draw nothing.
    {
        int v = D;
        const int nLastRowLine = m_rows[static_cast<std::size_t>(r + sr - 1)]->m_nBottomLine;
        if (nBottomLine != LINE_UNSET) {
            v = nBottomLine;
        } else if (nLastRowLine != LINE_UNSET) {
            v = nLastRowLine;
        }
        for (int i = 0; i < sc; ++i) {
            if (CTableCell* pBelow = m_pGrid->GetCell(c + i, r + sr)) {
                pBelow->m_nTopLine = v;
            }
            for (int j = 0; j < sr; ++j) {
                m_pGrid->GetCell(c + i, r + j)->m_nBottomLine = j < sr - 1 ? LINE_NULL : v;
            }
        }
    }

    // Left edge, resolved like the top edge against the slots to the left.
    {
        int v = D;
        bool bImposed = false;
        if (nLeftLine != LINE_UNSET) {
            v = nLeftLine;
            bImposed = true;
        } else if (origin.m_nLeftLine != LINE_UNSET) {
            v = origin.m_nLeftLine;
        }
        for (int j = 0; j < sr; ++j) {
            if (CTableCell* pLeft = m_pGrid->GetCell(c - 1, r + j)) {
                if (bImposed) {
                    pLeft->m_nRightLine = v;
                } else {
                    v = pLeft->m_nRightLine;
                }
            }
            m_pGrid->GetCell(c, r + j)->m_nLeftLine = v;
        }
    }

    // Right edge, resolved like the bottom edge.
    {
        int v = D;
        if (nRightLine != LINE_UNSET) {
            v = nRightLine;
        } else if (origin.m_nRightLine != LINE_UNSET) {
            v = origin.m_nRightLine;
        }
        for (int j = 0; j < sr; ++j) {
            if (CTableCell* pRight = m_pGrid->GetCell(c + sc, r + j)) {
                pRight->m_nLeftLine = v;
            }
            for (int i = 0; i < sc; ++i) {
                m_pGrid->GetCell(c + i, r + j)->m_nRightLine = i < sc - 1 ? LINE_NULL : v;
            }
        }
    }

    // One column whatever the span: the next call skips the covered slots.
    m_nCurCol = c + 1;
    return 0;
}

void CTableItem::Layout() {
    // Rows and columns without a record (no SetGridSize) count as 1 mm, the
    // records' initial size.
    auto width = [this](int c) {
        return static_cast<std::size_t>(c) < m_columns.size() ? m_columns[static_cast<std::size_t>(c)]->m_dWidth : 1.0;
    };
    auto height = [this](int r) {
        return static_cast<std::size_t>(r) < m_rows.size() ? m_rows[static_cast<std::size_t>(r)]->m_dHeight : 1.0;
    };
    const int nCols = std::min(m_nCols, m_pGrid->m_nCols);
    const int nRows = std::min(m_nRows, m_pGrid->m_nRows);

    double y = 0.0;
    double W = 0.0;
    for (int r = 0; r < nRows; ++r) {
        double x = 0.0;
        // Where column c really starts. x stops at empty slots so that
        // trailing ones do not widen the table; a covered slot after an empty
        // one still belongs to its span's column and starts here.
        double xColumn = 0.0;
        for (int c = 0; c < nCols; ++c) {
            CTableCell& S = *m_pGrid->GetCell(c, r);
            if (S.m_bCovered || S.m_bDefined) {
                x = xColumn;
            }
            xColumn += width(c);
            S.m_dLeft = x;
            S.m_dTop = y;
            S.m_dRight = x;
            S.m_dBottom = y;
            if (S.m_bCovered) {
                S.m_dRight = x + width(c);
                S.m_dBottom = y + height(r);
                x += width(c);
            } else if (S.m_bDefined) {
                S.m_dRight = x + width(c);
                S.m_dBottom = y + height(r);
                double dSpanWidth = 0.0;
                for (int i = c; i < c + S.m_nColSpan && i < nCols; ++i) {
                    dSpanWidth += width(i);
                }
                double dSpanHeight = 0.0;
                for (int j = r; j < r + S.m_nRowSpan && j < nRows; ++j) {
                    dSpanHeight += height(j);
                }
                S.m_dSpanRight = x + dSpanWidth;
                S.m_dSpanBottom = y + dSpanHeight;
                x += width(c);
            }
        }
        W = std::max(W, x);
        if (x > 0) {
            y += height(r);
        }
    }
    m_dWidth = W;
}

CPoint CTableItem::ToDevice(double x, double y) const {
    return ToDevice(x, y, CRenderContext::Current());
}

CPoint CTableItem::ToDevice(double x, double y, const CRenderContext& rc) const {
    const double dMarginLeft = m_pPage != nullptr ? m_pPage->GetEffectiveMargin(MARGIN_LEFT, rc) : 0.0;
    const double dMarginTop = m_pPage != nullptr ? m_pPage->GetEffectiveMargin(MARGIN_TOP, rc) : 0.0;
    return CPoint{MmToLogicalX(dMarginLeft + m_dLeft + x, rc.dScale), MmToLogicalY(dMarginTop + m_dTop + y, rc.dScale)};
}

int CTableItem::GetDefaultLine() const {
    return m_bBorder ? LINE_SOLID : LINE_NULL;
}

void CTableItem::Draw(CDeviceContext* pDC, const CRenderContext& rc) {
    if (pDC == nullptr) {
        return;
    }
    CRect rcClip;
    const bool bClipped = pDC->GetClipBox(rcClip);
    for (int r = 0; r < m_pGrid->m_nRows; ++r) {
        for (int c = 0; c < m_pGrid->m_nCols; ++c) {
            m_pGrid->GetCell(c, r)->DrawIn(pDC, rc, bClipped ? &rcClip : nullptr);
        }
    }
    if (m_pCaption) {
        m_pCaption->Draw(pDC, rc);
    }
}
