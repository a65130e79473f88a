#include "model/TableItem.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <utility>

#include "model/CellGrid.h"
#include "model/Constants.h"
#include "gfx/DeviceContext.h"
#include "model/FormPage.h"
#include "model/GridLines.h"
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
      m_nCurRow(-1),
      m_cellFonts(1) {}

CTableItem::~CTableItem() = default;

namespace {

// Fonts a table's cells are compared with before one is added: the few a
// real table uses are all found; a table of ever new sizes gets an entry
// per cell instead of a search through all of them.
constexpr std::size_t FONT_SEARCH = 16;

// A text's length leads it in the store, seven bits a byte, the low ones
// first, the high bit set on every byte but the last: one byte for the
// texts of real forms.
constexpr std::size_t MAX_LENGTH_BYTES = 10;

void AppendLength(std::string& strStore, std::size_t nLength) {
    while (nLength >= 0x80) {
        strStore.push_back(static_cast<char>(0x80 | (nLength & 0x7F)));
        nLength >>= 7;
    }
    strStore.push_back(static_cast<char>(nLength));
}

bool ReadLength(const std::string& strStore, std::size_t& nPos, std::size_t& nLength) {
    nLength = 0;
    for (unsigned nShift = 0; nShift < 7 * MAX_LENGTH_BYTES && nPos < strStore.size(); nShift += 7) {
        const auto b = static_cast<unsigned char>(strStore[nPos++]);
        nLength |= static_cast<std::size_t>(b & 0x7F) << nShift;
        if ((b & 0x80) == 0) {
            return true;
        }
    }
    return false;
}

bool SameSpec(const CFontSpec& a, const CFontSpec& b) {
    // Bit for bit, so that 0.0 and -0.0 (or two NaNs) stay what they were.
    return a.m_nFace == b.m_nFace && std::bit_cast<std::uint64_t>(a.m_dSize) == std::bit_cast<std::uint64_t>(b.m_dSize);
}

// Value i of a size list, the last one standing in for missing ones.
double SizeAt(const std::vector<unsigned>& values, std::size_t i) {
    return static_cast<double>(i < values.size() ? values[i] : values.back());
}

}  // namespace

void CTableItem::SetGridSize(int nCols, int nRows) {
    m_nCols = std::max(nCols, 0);
    m_nRows = std::max(nRows, 0);
    m_columns.resize(static_cast<std::size_t>(m_nCols));
    m_rows.resize(static_cast<std::size_t>(m_nRows));
    m_pGrid->Resize(m_nCols, m_nRows);
}

void CTableItem::SetCaption(int nAlign, const CFontSpec& font, const std::string& strText) {
    m_pCaption = std::make_unique<CTableCaption>(nAlign, font, strText);
}

void CTableItem::SetRowHeights(const std::vector<unsigned>& values) {
    if (values.empty()) {
        return;
    }
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        m_rows[i].m_dHeight = SizeAt(values, i);
    }
}

void CTableItem::SetColumnWidths(const std::vector<unsigned>& values) {
    if (values.empty()) {
        return;
    }
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        m_columns[i].m_dWidth = SizeAt(values, i);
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
    CTableRow& row = m_rows[static_cast<std::size_t>(m_nCurRow)];
    row.m_nTopLine = CTableCell::Narrow(nTopLine, LINE_UNSET);
    row.m_nBottomLine = CTableCell::Narrow(nBottomLine, LINE_UNSET);
    return 0;
}

std::uint32_t CTableItem::CellFontIndex(const CFontSpec& font) {
    const std::size_t nLast = m_cellFonts.size() - 1;
    if (SameSpec(m_cellFonts[nLast], font)) return static_cast<std::uint32_t>(nLast);
    for (std::size_t i = 0; i < std::min(nLast, FONT_SEARCH); ++i) {
        if (SameSpec(m_cellFonts[i], font)) return static_cast<std::uint32_t>(i);
    }
    m_cellFonts.emplace_back(font);
    return static_cast<std::uint32_t>(nLast + 1);
}

int CTableItem::AddCell(int nColSpan, int nRowSpan, int nAlign, int nVAlign, const CFontSpec& font, int nTopLine,
                        int nBottomLine, int nLeftLine, int nRightLine, std::string_view strText) {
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
    // A span wider than a slot holds reaches past any grid the parser
    // makes.
    if (static_cast<std::int64_t>(c) + sc > C || static_cast<std::int64_t>(r) + sr > R ||
        sc > CTableCell::MAX_SPAN || sr > CTableCell::MAX_SPAN) {
        return 3;
    }

    // Offsets into the text store are 32 bits wide.
    if (strText.size() > std::numeric_limits<std::uint32_t>::max() - MAX_LENGTH_BYTES - m_strCellText.size()) {
        throw std::bad_alloc();
    }
    nTopLine = CTableCell::Narrow(nTopLine, LINE_UNSET);
    nBottomLine = CTableCell::Narrow(nBottomLine, LINE_UNSET);
    nLeftLine = CTableCell::Narrow(nLeftLine, LINE_UNSET);
    nRightLine = CTableCell::Narrow(nRightLine, LINE_UNSET);

    CTableCell& origin = *m_pGrid->GetCell(c, r);
    origin.m_bDefined = true;
    origin.m_nColSpan = static_cast<std::uint16_t>(sc);
    origin.m_nRowSpan = static_cast<std::uint16_t>(sr);
    origin.m_nAlign = CTableCell::Narrow(nAlign, ALIGN_RIGHT);
    origin.m_nVAlign = CTableCell::Narrow(nVAlign, VALIGN_BOTTOM);
    origin.m_nTextStart = static_cast<std::uint32_t>(m_strCellText.size());
    const std::uint32_t nFont = CellFontIndex(font);
    if (nFont < CTableCell::WIDE_FONT) {
        origin.m_nFont = nFont;
    } else {
        origin.m_nFont = CTableCell::WIDE_FONT;
        m_wideFonts.emplace_back(origin.m_nTextStart, nFont);
    }
    AppendLength(m_strCellText, strText.size());
    m_strCellText.append(strText);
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
        } else if (m_rows[static_cast<std::size_t>(r)].m_nTopLine != LINE_UNSET) {
            v = m_rows[static_cast<std::size_t>(r)].m_nTopLine;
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
        const int nLastRowLine = m_rows[static_cast<std::size_t>(r + sr - 1)].m_nBottomLine;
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

// Rows and columns without a record (no SetGridSize) count as 1 mm, the
// records' initial size.
double CTableItem::ColumnWidth(int c) const {
    return static_cast<std::size_t>(c) < m_columns.size() ? m_columns[static_cast<std::size_t>(c)].m_dWidth : 1.0;
}

double CTableItem::RowHeight(int r) const {
    return static_cast<std::size_t>(r) < m_rows.size() ? m_rows[static_cast<std::size_t>(r)].m_dHeight : 1.0;
}

// Where the columns and rows start once Layout has run; only the one slot
// of a table without records (no SetGridSize) has none, and it starts at
// the corner.
double CTableItem::ColumnLeft(int c) const {
    return static_cast<std::size_t>(c) < m_columns.size() ? m_columns[static_cast<std::size_t>(c)].m_dLeft : 0.0;
}

double CTableItem::RowTop(int r) const {
    return static_cast<std::size_t>(r) < m_rows.size() ? m_rows[static_cast<std::size_t>(r)].m_dTop : 0.0;
}

void CTableItem::Layout() {
    const int nCols = std::min(m_nCols, m_pGrid->m_nCols);
    const int nRows = std::min(m_nRows, m_pGrid->m_nRows);
    m_nLayoutCols = nCols;
    m_nLayoutRows = nRows;
    double xColumn = 0.0;
    for (int c = 0; c < nCols; ++c) {
        if (static_cast<std::size_t>(c) < m_columns.size()) {
            m_columns[static_cast<std::size_t>(c)].m_dLeft = xColumn;
        }
        xColumn += ColumnWidth(c);
    }

    double y = 0.0;
    double W = 0.0;
    for (int r = 0; r < nRows; ++r) {
        if (static_cast<std::size_t>(r) < m_rows.size()) {
            m_rows[static_cast<std::size_t>(r)].m_dTop = y;
        }
        // x stops at empty slots so that trailing ones do not widen the
        // table: an empty slot sits where the last slot before it ended, at
        // the left edge of column nEmptyColumn. A covered slot after an
        // empty one still belongs to its span's column and starts there.
        double x = 0.0;
        int nEmptyColumn = 0;
        for (int c = 0; c < nCols; ++c) {
            CTableCell& S = *m_pGrid->GetCell(c, r);
            if (S.m_bCovered || S.m_bDefined) {
                x = ColumnLeft(c) + ColumnWidth(c);
                nEmptyColumn = c + 1;
            } else {
                S.m_nTextStart = static_cast<std::uint32_t>(nEmptyColumn);
            }
        }
        W = std::max(W, x);
        if (x > 0) {
            y += RowHeight(r);
        }
    }
    m_dWidth = W;

    // The table is complete: what was reserved for more is given back.
    m_strCellText.shrink_to_fit();
    m_cellFonts.shrink_to_fit();
    m_wideFonts.shrink_to_fit();
}

std::string_view CTableItem::GetCellText(const CTableCell& cell) const {
    if (!cell.m_bDefined) {
        return {};
    }
    std::size_t nPos = cell.m_nTextStart;
    std::size_t nLength = 0;
    if (!ReadLength(m_strCellText, nPos, nLength) || nLength > m_strCellText.size() - nPos) {
        return {};
    }
    return std::string_view(m_strCellText).substr(nPos, nLength);
}

const CFontSpec& CTableItem::GetCellFont(const CTableCell& cell) const {
    static const CFontSpec defaultSpec;
    const std::size_t nFont = FontIndexOf(cell);
    return nFont < m_cellFonts.size() ? m_cellFonts[nFont] : defaultSpec;
}

std::size_t CTableItem::FontIndexOf(const CTableCell& cell) const {
    if (cell.m_nFont != CTableCell::WIDE_FONT) {
        return cell.m_nFont;
    }
    // Defined slots only: the others never leave the default spec.
    const auto it = std::lower_bound(m_wideFonts.begin(), m_wideFonts.end(), cell.m_nTextStart,
                                     [](const auto& entry, std::uint32_t nStart) { return entry.first < nStart; });
    if (!cell.m_bDefined || it == m_wideFonts.end() || it->first != cell.m_nTextStart) {
        return 0;
    }
    return it->second;
}

CCellBox CTableItem::GetCellBox(int c, int r) const {
    CCellBox box;
    const CTableCell* pCell = m_pGrid->GetCell(c, r);
    if (pCell == nullptr || c >= m_nLayoutCols || r >= m_nLayoutRows) {
        return box;
    }
    const CTableCell& S = *pCell;
    const double y = RowTop(r);
    box.m_dTop = y;
    box.m_dBottom = y;
    if (!S.m_bCovered && !S.m_bDefined) {
        // Column 0 starts at 0.0, where x starts.
        box.m_dLeft = ColumnLeft(static_cast<int>(std::min<std::uint32_t>(S.m_nTextStart, static_cast<std::uint32_t>(c))));
        box.m_dRight = box.m_dLeft;
        return box;
    }
    const double x = ColumnLeft(c);
    box.m_dLeft = x;
    box.m_dRight = x + ColumnWidth(c);
    box.m_dBottom = y + RowHeight(r);
    if (S.m_bCovered) {
        return box;
    }
    // The sums as a slot of its own kept them: formed from 0.0 in column and
    // row order, then added to the slot's corner.
    const int nCols = m_nLayoutCols;
    const int nRows = m_nLayoutRows;
    double dSpanWidth = 0.0;
    for (int i = c; i < c + S.m_nColSpan && i < nCols; ++i) {
        dSpanWidth += ColumnWidth(i);
    }
    double dSpanHeight = 0.0;
    for (int j = r; j < r + S.m_nRowSpan && j < nRows; ++j) {
        dSpanHeight += RowHeight(j);
    }
    box.m_dSpanRight = x + dSpanWidth;
    box.m_dSpanBottom = y + dSpanHeight;
    return box;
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

namespace {

// A fixed logical distance that does not follow the zoom.
constexpr int CELL_INSET = 5;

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
    CGridLines lines;
    DrawSlot(pDC, rc, c, r, pClip, lines);
    lines.Draw(pDC, m_pPage, rc);
}

void CTableItem::DrawSlot(CDeviceContext* pDC, const CRenderContext& rc, int c, int r, const CRect* pClip,
                          CGridLines& lines) {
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
    lines.AddHorizontal(cell.m_nTopLine, p1.y, p1.x, p2.x);
    lines.AddHorizontal(cell.m_nBottomLine, p2.y, p1.x, p2.x);
    lines.AddVertical(cell.m_nLeftLine, p1.x, p1.y, p2.y);
    lines.AddVertical(cell.m_nRightLine, p2.x, p1.y, p2.y);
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

void CTableItem::Draw(CDeviceContext* pDC, const CRenderContext& rc) {
    if (pDC == nullptr) {
        return;
    }
    CRect rcClip;
    const bool bClipped = pDC->GetClipBox(rcClip);
    CGridLines lines;
    for (int r = 0; r < m_pGrid->m_nRows; ++r) {
        for (int c = 0; c < m_pGrid->m_nCols; ++c) {
            DrawSlot(pDC, rc, c, r, bClipped ? &rcClip : nullptr, lines);
        }
    }
    lines.Draw(pDC, m_pPage, rc);
    if (m_pCaption) {
        m_pCaption->Draw(pDC, rc, ToDevice(0.0, 0.0, rc), m_dWidth);
    }
}
