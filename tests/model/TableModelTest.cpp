/*
 * Checks the table model from building to lookup: a grid size is set, NextRow opens each row,
 * AddCell fills its free slots from the left, and Layout then fixes the positions that GetCellBox
 * reports. Cells refer to texts and fonts held by the table, so both are read through the table
 * and not from the cell alone. Spans mark further slots as covered, and much of the checking
 * concerns how covered, filled and empty slots differ. Box results are also compared with a
 * second, simpler calculation written here, and ToDevice is checked for the last step to logical
 * coordinates.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/CellGrid.h"
#include "model/Constants.h"
#include "model/FormPage.h"
#include "model/TableCell.h"
#include "model/TableItem.h"
#include "ModelFixture.h"

namespace {

// One-letter names keep the case tables below readable; they match the letters LineLetter returns,
// so specs and expected strings can be compared directly.
constexpr int U = LINE_UNSET;
constexpr int S = LINE_SOLID;
constexpr int N = LINE_NULL;
constexpr int D = LINE_DASH;

// One cell of a case table. The field order matters, as the cases use positional braces: {1, 1, U,
// U, D, U} is a single slot with a dashed left line, and {} is a single slot with no line of its
// own.
struct CellSpec {
    int nColSpan = 1;
    int nRowSpan = 1;
    int nTop = U;
    int nBottom = U;
    int nLeft = U;
    int nRight = U;
};

// The lines given here apply to the row's cells that leave their own unset. An empty cell list
// still opens the row, which matters for rows filled by spans from above.
struct RowSpec {
    int nTop = U;
    int nBottom = U;
    std::vector<CellSpec> cells;
};

// Builds a table as the parser does: size, border, then rows and cells. Every
// AddCell must succeed.
std::unique_ptr<CTableItem> BuildTable(CFormPage* pPage, int nCols, int nRows, bool bBorder,
                                       const std::vector<RowSpec>& rows) {
    auto pTable = std::make_unique<CTableItem>(pPage);
    pTable->SetGridSize(nCols, nRows);
    pTable->m_bBorder = bBorder;
    for (const RowSpec& row : rows) {
        EXPECT_EQ(pTable->NextRow(row.nTop, row.nBottom), 0);
        for (const CellSpec& c : row.cells) {
            EXPECT_EQ(pTable->AddCell(c.nColSpan, c.nRowSpan, ALIGN_LEFT, VALIGN_CENTER, CFontSpec(), c.nTop,
                                      c.nBottom, c.nLeft, c.nRight, "x"),
                      0);
        }
    }
    // Run once all cells are in, because before it every box is zero.
    pTable->Layout();
    return pTable;
}

char LineLetter(int nLine) {
    switch (nLine) {
    case LINE_SOLID:
        return 'S';
    case LINE_NULL:
        return 'N';
    case LINE_DASH:
        return 'D';
    case LINE_UNSET:
        return 'U';
    // A value outside the four known styles shows up as a mismatch in the compared strings and not
    // as a crash.
    default:
        return '?';
    }
}

// Each slot as "TBLR" (top, bottom, left, right), row-major.
std::vector<std::string> SlotLines(const CTableItem& table) {
    std::vector<std::string> result;
    for (int r = 0; r < table.GetRowCount(); ++r) {
        for (int c = 0; c < table.GetColumnCount(); ++c) {
            // Covered and empty slots are read too, since edges are stored per slot and a span's
            // outline is spread over the slots it covers.
            const CTableCell& cell = *table.m_pGrid->GetCell(c, r);
            result.push_back({LineLetter(cell.m_nTopLine), LineLetter(cell.m_nBottomLine),
                              LineLetter(cell.m_nLeftLine), LineLetter(cell.m_nRightLine)});
        }
    }
    return result;
}

using TableModelTest = CModelTest;

// Covers the order in which an edge gets its style: the cell's own line first, then the row's line
// or what the neighbour already settled, then the table border. Neighbours share an edge, so a
// later cell also rewrites the touching side of the earlier one.
TEST_F(TableModelTest, EdgeStylesResolveFromCellRowAndBorder) {
    struct Case {
        const char* pszName;
        int nCols;
        int nRows;
        bool bBorder;
        std::vector<RowSpec> rows;
        std::vector<std::string> expected;
    };
    // Expected strings run (0,0), (1,0), (0,1), (1,1) in a 2 x 2 grid. In the third case the left
    // cell asks for a solid right line and the right cell for a dashed left one; the later cell
    // wins and both sides become D, giving "SSSD" and "SSDS". Within a 2 x 2 span the first slot's
    // inner sides are N while the facing sides of the covered slots stay U. A cell below an empty
    // slot keeps its top unset even with a border, hence "USSS".
    const std::vector<Case> cases = {
        {"border, no attributes", 2, 2, true, {{U, U, {{}, {}}}, {U, U, {{}, {}}}},
         {"SSSS", "SSSS", "SSSS", "SSSS"}},
        {"no border", 2, 1, false, {{U, U, {{}, {}}}}, {"NNNN", "NNNN"}},
        {"left line of the right cell wins", 2, 1, true,
         {{U, U, {{1, 1, U, U, U, S}, {1, 1, U, U, D, U}}}}, {"SSSD", "SSDS"}},
        {"right cell takes what the left one resolved", 2, 1, true,
         {{U, U, {{1, 1, U, U, U, D}, {}}}}, {"SSSD", "SSDS"}},
        {"row top line, overridden by the cell", 2, 2, true,
         {{U, U, {{}, {}}}, {D, U, {{}, {1, 1, S, U, U, U}}}},
         {"SDSS", "SSSS", "DSSS", "SSSS"}},
        {"lower cell takes the upper one's bottom", 1, 2, true,
         {{U, U, {{1, 1, U, D, U, U}}}, {U, U, {{}}}}, {"SDSS", "DSSS"}},
        {"row bottom line", 1, 2, true, {{U, N, {{}}}, {U, U, {{}}}}, {"SNSS", "NSSS"}},
        {"edges inside a span draw nothing", 2, 2, true, {{U, U, {{2, 2}}}, {U, U, {}}},
         {"SNSN", "SNUS", "USSN", "USUS"}},
        {"each slot above hands on its own bottom", 2, 2, true,
         {{U, U, {{1, 1, U, D, U, U}, {1, 1, U, N, U, U}}}, {U, U, {{2, 1}}}},
         {"SDSS", "SNSS", "DSSN", "NSUS"}},
        {"an empty slot above hands on nothing", 2, 2, true, {{U, U, {{}}}, {U, U, {{}, {}}}},
         {"SSSS", "UUSU", "SSSS", "USSS"}},
    };
    for (const Case& c : cases) {
        // The table keeps a pointer to its page, so the page is declared first and outlives it.
        CFormPage page;
        auto pTable = BuildTable(&page, c.nCols, c.nRows, c.bBorder, c.rows);
        EXPECT_EQ(SlotLines(*pTable), c.expected) << c.pszName;
    }
}

// Pins the result codes. NextRow gives 0, or 1 when no row is left. AddCell gives 0 on success, 2
// when there is no open row or no free slot in it, and 3 when the span would leave the grid.
TEST_F(TableModelTest, CellsFillFreeSlotsAndReportWhatDoesNotFit) {
    CFormPage page;
    CTableItem table(&page);
    table.SetGridSize(2, 2);
    auto add = [&table](int nColSpan, int nRowSpan) {
        return table.AddCell(nColSpan, nRowSpan, ALIGN_RIGHT, VALIGN_BOTTOM, CFontSpec(FACE_GOTHIC, 3.0), U, U, U, U,
                             "t");
    };
    EXPECT_EQ(add(1, 1), 2);  // no row yet
    EXPECT_EQ(table.NextRow(U, U), 0);
    // Takes (0, 0) and covers (0, 1), which is why the first cell of the next row lands in column
    // 1.
    EXPECT_EQ(add(1, 2), 0);
    EXPECT_EQ(add(1, 1), 0);
    EXPECT_EQ(add(1, 1), 2);  // row full
    EXPECT_EQ(table.NextRow(U, U), 0);
    EXPECT_EQ(add(1, 1), 0);  // skips the covered slot (0, 1)
    EXPECT_EQ(table.NextRow(U, U), 1);
    // Asking again past the last row gives the same answer; it does not wrap round to the first
    // row.
    EXPECT_EQ(table.NextRow(U, U), 1);
    EXPECT_EQ(add(1, 1), 2);

    const CTableCell& first = *table.m_pGrid->GetCell(0, 0);
    EXPECT_TRUE(first.m_bDefined);
    EXPECT_EQ(first.m_nRowSpan, 2);
    EXPECT_EQ(first.m_nAlign, ALIGN_RIGHT);
    EXPECT_EQ(first.m_nVAlign, VALIGN_BOTTOM);
    EXPECT_EQ(table.GetCellFont(first).m_nFace, FACE_GOTHIC);
    EXPECT_EQ(table.GetCellText(first), "t");
    EXPECT_TRUE(table.m_pGrid->GetCell(0, 1)->m_bCovered);
    // Covered and defined are separate flags: only the slot where a cell starts is defined, so
    // code that looks for cell content must not take a covered slot for a cell.
    EXPECT_FALSE(table.m_pGrid->GetCell(0, 1)->m_bDefined);
    EXPECT_TRUE(table.m_pGrid->GetCell(1, 1)->m_bDefined);

    // A span past the edge changes nothing.
    CTableItem other(&page);
    other.SetGridSize(2, 2);
    other.NextRow(U, U);
    EXPECT_EQ(other.AddCell(3, 1, 0, 0, CFontSpec(), U, U, U, U, ""), 3);
    // The largest int must be refused like any other span that is too long, without overflowing
    // when the end row is worked out.
    EXPECT_EQ(other.AddCell(1, std::numeric_limits<int>::max(), 0, 0, CFontSpec(), U, U, U, U, ""), 3);
    EXPECT_EQ(other.AddCell(2, 1, 0, 0, CFontSpec(), U, U, U, U, ""), 0);
    EXPECT_EQ(other.AddCell(1, 1, 0, 0, CFontSpec(), U, U, U, U, ""), 2);
    other.NextRow(U, U);
    // Slot (0, 1) is free, but row 1 plus a span of 2 ends beyond the 2 rows. The checks after it
    // show that a refused cell leaves its slot untouched, lines included.
    EXPECT_EQ(other.AddCell(1, 2, 0, 0, CFontSpec(), U, U, U, U, ""), 3);
    EXPECT_FALSE(other.m_pGrid->GetCell(0, 1)->m_bDefined);
    EXPECT_EQ(other.m_pGrid->GetCell(0, 1)->m_nLeftLine, U);
}

TEST_F(TableModelTest, GridSizesAndSizeLists) {
    CFormPage page;
    CTableItem table(&page);
    EXPECT_EQ(table.GetColumnCount(), 1);
    // A new table reports one column but holds no column entries yet, so code that reads widths
    // has to cope with a list shorter than the grid.
    EXPECT_TRUE(table.m_columns.empty());
    table.SetGridSize(3, 2);
    // Two widths for three columns: the last value repeats, giving 10, 20, 20. The single row
    // height below serves both rows in the same way.
    table.SetColumnWidths({10, 20});
    table.SetRowHeights({8});
    ASSERT_EQ(table.m_columns.size(), 3u);
    EXPECT_EQ(table.m_columns[0].m_dWidth, 10.0);
    EXPECT_EQ(table.m_columns[1].m_dWidth, 20.0);
    EXPECT_EQ(table.m_columns[2].m_dWidth, 20.0);
    EXPECT_EQ(table.m_rows[0].m_dHeight, 8.0);
    EXPECT_EQ(table.m_rows[1].m_dHeight, 8.0);
    // The largest 32-bit unsigned value must arrive in the double unchanged, which a detour
    // through int would spoil.
    table.SetColumnWidths({4294967295u});
    EXPECT_EQ(table.m_columns[2].m_dWidth, 4294967295.0);

    // Shrinking and growing keep the cells inside both sizes.
    table.NextRow(U, U);
    table.AddCell(1, 1, 0, 0, CFontSpec(), U, U, U, U, "kept");
    // Only slot (0, 0) lies in both the old and the new grid, so its cell survives the shrinking.
    // Columns cut off here lose their widths and come back with the default of 1.0.
    table.SetGridSize(1, 1);
    table.SetGridSize(4, 5);
    EXPECT_EQ(table.GetCellText(*table.m_pGrid->GetCell(0, 0)), "kept");
    EXPECT_TRUE(table.m_pGrid->GetCell(0, 0)->m_bDefined);
    EXPECT_EQ(table.m_columns[1].m_dWidth, 1.0);  // made anew
    EXPECT_EQ(table.m_pGrid->m_cells.size(), 20u);
    EXPECT_EQ(table.GetCellText(*table.m_pGrid->GetCell(3, 4)), "");
    // Columns are 0 to 3 here. An index past the end must give null and not slip into a slot of
    // the next row.
    EXPECT_EQ(table.m_pGrid->GetCell(4, 0), nullptr);
    EXPECT_EQ(table.m_pGrid->GetCell(0, -1), nullptr);

    // Negative sizes count as none.
    CTableItem empty(&page);
    empty.SetGridSize(-3, -1);
    EXPECT_EQ(empty.GetColumnCount(), 0);
    EXPECT_EQ(empty.GetRowCount(), 0);
    EXPECT_TRUE(empty.m_pGrid->m_cells.empty());
    EXPECT_EQ(empty.NextRow(U, U), 1);
    CTableItem noColumns(&page);
    noColumns.SetGridSize(0, 2);
    // With two rows but no columns a row can still be opened; it just has no slot to offer, so
    // AddCell reports 2, and Layout must cope with the empty rows.
    EXPECT_EQ(noColumns.NextRow(U, U), 0);
    EXPECT_EQ(noColumns.AddCell(1, 1, 0, 0, CFontSpec(), U, U, U, U, ""), 2);
    noColumns.Layout();
    EXPECT_EQ(noColumns.m_dWidth, 0.0);
}

TEST_F(TableModelTest, LayoutPlacesSlotsAndSpans) {
    CFormPage page;
    // 3 x 4: a row span in column 2, a short row, an empty row, and a column
    // span that overlaps the row span.
    CTableItem table(&page);
    table.SetGridSize(3, 4);
    table.SetColumnWidths({10, 20, 30});
    table.SetRowHeights({5, 6, 7, 8});
    table.m_bBorder = true;
    auto add = [&table](int nColSpan, int nRowSpan) {
        return table.AddCell(nColSpan, nRowSpan, 0, 0, CFontSpec(), U, U, U, U, "");
    };
    table.NextRow(U, U);
    add(1, 1);
    add(1, 1);
    // Reaches down all four rows, so column 2 is covered in rows 1 to 3 and the later rows find it
    // taken.
    add(1, 4);
    table.NextRow(U, U);
    add(1, 1);
    table.NextRow(U, U);  // nothing but the covered slot in column 2
    table.NextRow(U, U);
    // Only the starting slot has to be free: (2, 3) is already covered by the row span, and the
    // overlap is accepted.
    EXPECT_EQ(add(3, 1), 0);
    table.Layout();

    // Column 2 starts at 10 + 20 = 30 and is 30 wide. The span is 5 + 6 + 7 + 8 = 26 high.
    const CCellBox spanned = table.GetCellBox(2, 0);
    EXPECT_EQ(spanned.m_dLeft, 30.0);
    EXPECT_EQ(spanned.m_dRight, 60.0);
    EXPECT_EQ(spanned.m_dSpanRight, 60.0);
    EXPECT_EQ(spanned.m_dSpanBottom, 26.0);  // includes the slot the last row's span reaches

    // Row 1: one cell, one empty slot that does not advance x, then the
    // covered slot of column 2, which stays under its span.
    const CCellBox short1 = table.GetCellBox(0, 1);
    EXPECT_EQ(short1.m_dTop, 5.0);
    EXPECT_EQ(short1.m_dBottom, 11.0);
    // The empty slot sits where the last filled one ended, at x = 10, and has no size, so its
    // bottom equals its top of 5.
    const CCellBox empty = table.GetCellBox(1, 1);
    EXPECT_EQ(empty.m_dLeft, 10.0);
    EXPECT_EQ(empty.m_dRight, 10.0);
    EXPECT_EQ(empty.m_dBottom, 5.0);
    EXPECT_EQ(table.GetCellBox(2, 1).m_dLeft, 30.0);
    EXPECT_EQ(table.GetCellBox(2, 1).m_dRight, 60.0);

    // Row 2 holds only a covered slot, so it still takes its height.
    EXPECT_EQ(table.GetCellBox(2, 2).m_dTop, 11.0);
    EXPECT_EQ(table.GetCellBox(2, 2).m_dLeft, 30.0);
    EXPECT_EQ(table.GetCellBox(0, 2).m_dLeft, 0.0);
    const CCellBox wide = table.GetCellBox(0, 3);
    // Rows 0 to 2 add up to 5 + 6 + 7 = 18, which includes row 2 although no cell starts in it.
    EXPECT_EQ(wide.m_dTop, 18.0);
    EXPECT_TRUE(table.m_pGrid->GetCell(2, 3)->m_bCovered);
    EXPECT_EQ(wide.m_dSpanRight, 60.0);
    EXPECT_EQ(wide.m_dSpanBottom, 26.0);
    EXPECT_EQ(table.m_dWidth, 60.0);

    // A row without any cell or covered slot takes no height.
    CTableItem gaps(&page);
    gaps.SetGridSize(2, 3);
    gaps.SetRowHeights({4});
    gaps.NextRow(U, U);
    gaps.AddCell(1, 1, 0, 0, CFontSpec(), U, U, U, U, "");
    gaps.NextRow(U, U);
    gaps.NextRow(U, U);
    gaps.AddCell(1, 1, 0, 0, CFontSpec(), U, U, U, U, "");
    gaps.Layout();
    // Row 0 takes 4 and the empty row 1 nothing, so row 2 starts at 4 and not at 8.
    EXPECT_EQ(gaps.GetCellBox(0, 2).m_dTop, 4.0);
    // Two columns of the default width 1.0 exist, but only the first is used, and the table is no
    // wider than its widest filled row.
    EXPECT_EQ(gaps.m_dWidth, 1.0);
}

// The boxes as a slot that kept its own geometry held them: Layout's walk
// over the grid, writing every slot's edges as it goes.
std::vector<CCellBox> BoxesOfTheirOwn(const CTableItem& table) {
    // Falls back to 1.0 for a column without an entry, the same default the table uses; the height
    // below does likewise.
    auto width = [&](int c) { return static_cast<std::size_t>(c) < table.m_columns.size() ? table.m_columns[c].m_dWidth : 1.0; };
    auto height = [&](int r) { return static_cast<std::size_t>(r) < table.m_rows.size() ? table.m_rows[r].m_dHeight : 1.0; };
    const int nCols = table.m_pGrid->m_nCols;
    const int nRows = table.m_pGrid->m_nRows;
    // Every box starts out all zero, so covered and empty slots keep zero span edges unless
    // something below writes them.
    std::vector<CCellBox> boxes(static_cast<std::size_t>(nCols) * nRows);
    double y = 0.0;
    for (int r = 0; r < nRows; ++r) {
        double x = 0.0;
        // The true left edge of column c, advanced for every slot. In contrast, x advances only
        // past filled or covered slots, so it can lag behind after an empty one.
        double xColumn = 0.0;
        for (int c = 0; c < nCols; ++c) {
            // Within this loop S is the slot and hides the line constant of the same name.
            const CTableCell& S = *table.m_pGrid->GetCell(c, r);
            CCellBox& box = boxes[c + static_cast<std::size_t>(r) * nCols];
            // A filled or covered slot jumps back to its column's edge. With widths 10, 20, 30 and
            // column 1 empty, x is still 10 when column 2 is reached and is set to 30 here.
            if (S.m_bCovered || S.m_bDefined) x = xColumn;
            xColumn += width(c);
            box.m_dLeft = x;
            box.m_dTop = y;
            box.m_dRight = x;
            box.m_dBottom = y;
            if (S.m_bCovered || S.m_bDefined) {
                box.m_dRight = x + width(c);
                box.m_dBottom = y + height(r);
            }
            // A slot that starts a cell may later be covered by none, but a covered slot belongs
            // to another cell, so only uncovered starts get span edges.
            if (S.m_bDefined && !S.m_bCovered) {
                double w = 0.0;
                // The widths are summed from zero before x is added. The result is compared bit
                // for bit, so the order of the additions is part of what is expected.
                for (int i = c; i < c + S.m_nColSpan && i < nCols; ++i) w += width(i);
                double h = 0.0;
                for (int j = r; j < r + S.m_nRowSpan && j < nRows; ++j) h += height(j);
                box.m_dSpanRight = x + w;
                box.m_dSpanBottom = y + h;
            }
            if (S.m_bCovered || S.m_bDefined) x += width(c);
        }
        // Tests the width reached, not whether the row has cells. In the zero-width case below,
        // row 1 holds a single cell in a column of width 0, so x stays 0, its height of 2 is not
        // added, and row 2 starts at the same y.
        if (x > 0) y += height(r);
    }
    return boxes;
}

// Compares GetCellBox with the walk above for every slot. The cases lean on grid edges,
// overlapping spans, empty rows and extreme sizes, where deriving a box from shared offsets could
// most easily go astray.
TEST_F(TableModelTest, BoxesFromOffsetsAreThoseOfSlotsOfTheirOwn) {
    struct Case {
        const char* pszName;
        int nCols;
        int nRows;
        std::vector<unsigned> widths;
        std::vector<unsigned> heights;
        std::vector<RowSpec> rows;
    };
    // The largest 32-bit unsigned value. Two such columns already exceed 32 bits, so the sums have
    // to be made in double, which holds them exactly.
    const unsigned M = 4294967295u;
    const std::vector<Case> cases = {
        {"spans to the right and bottom edges", 4, 3, {7, 11, 13}, {3, 5},
         {{U, U, {{1, 3}, {3, 1}}}, {U, U, {{1, 1}, {2, 2}}}, {U, U, {{1, 1}}}}},
        {"whole table one span", 3, 3, {2}, {9}, {{U, U, {{3, 3}}}, {U, U, {}}, {U, U, {}}}},
        {"short rows, an empty row, covered after empty", 3, 4, {10, 20, 30}, {5, 6, 7, 8},
         {{U, U, {{1, 1}, {1, 1}, {1, 4}}}, {U, U, {{1, 1}}}, {U, U, {}}, {U, U, {{3, 1}}}}},
        {"nothing at all", 2, 2, {}, {}, {}},
        {"only the last slot", 3, 2, {1, 2, 3}, {4}, {{U, U, {}}, {U, U, {{1, 1}, {1, 1}, {1, 1}}}}},
        {"the widest widths and heights", 3, 2, {M, M, 1}, {M, 3},
         {{U, U, {{2, 2}, {1, 1}}}, {U, U, {{1, 1}}}}},
        {"zero widths and heights", 3, 3, {0, 5, 0}, {0, 2, 0},
         {{U, U, {{1, 1}, {2, 1}}}, {U, U, {{1, 2}}}, {U, U, {{2, 1}}}}},
    };
    for (const Case& c : cases) {
        CFormPage page;
        auto pTable = std::make_unique<CTableItem>(&page);
        pTable->SetGridSize(c.nCols, c.nRows);
        // An empty list stands for a setter that is not called, so that case runs on the default
        // sizes.
        if (!c.widths.empty()) pTable->SetColumnWidths(c.widths);
        if (!c.heights.empty()) pTable->SetRowHeights(c.heights);
        for (const RowSpec& row : c.rows) {
            pTable->NextRow(row.nTop, row.nBottom);
            for (const CellSpec& cell : row.cells)
                ASSERT_EQ(pTable->AddCell(cell.nColSpan, cell.nRowSpan, 0, 0, CFontSpec(), U, U, U, U, "t"), 0)
                    << c.pszName;
        }
        pTable->Layout();
        const std::vector<CCellBox> expected = BoxesOfTheirOwn(*pTable);
        for (int r = 0; r < c.nRows; ++r) {
            for (int col = 0; col < c.nCols; ++col) {
                // The comparison is by raw bytes, which also tells 0.0 from -0.0; == would treat
                // them as equal.
                const CCellBox a = pTable->GetCellBox(col, r);
                const CCellBox& b = expected[col + static_cast<std::size_t>(r) * c.nCols];
                // Bit for bit: the dump writes the shortest form of each.
                EXPECT_TRUE(std::memcmp(&a, &b, sizeof a) == 0)
                    << c.pszName << " slot (" << col << ", " << r << "): " << a.m_dLeft << " " << a.m_dTop << " "
                    << a.m_dRight << " " << a.m_dBottom << " " << a.m_dSpanRight << " " << a.m_dSpanBottom
                    << " instead of " << b.m_dLeft << " " << b.m_dTop << " " << b.m_dRight << " " << b.m_dBottom
                    << " " << b.m_dSpanRight << " " << b.m_dSpanBottom;
            }
        }
    }
    // Before Layout and outside the grid every box is all zero.
    CFormPage page;
    CTableItem table(&page);
    table.SetGridSize(2, 2);
    table.NextRow(U, U);
    table.AddCell(2, 1, 0, 0, CFontSpec(), U, U, U, U, "");
    // The cell with its span of 2 is in place, but its box stays zero until Layout runs.
    // Afterwards it spans two default columns, 1.0 + 1.0 = 2.0.
    EXPECT_EQ(table.GetCellBox(0, 0).m_dSpanRight, 0.0);
    table.Layout();
    EXPECT_EQ(table.GetCellBox(0, 0).m_dSpanRight, 2.0);
    EXPECT_EQ(table.GetCellBox(2, 0).m_dRight, 0.0);
    EXPECT_EQ(table.GetCellBox(0, -1).m_dBottom, 0.0);
}

TEST_F(TableModelTest, TextStoreKeepsEveryCellsText) {
    CFormPage page;
    CTableItem table(&page);
    const int nCols = 100;
    const int nRows = 30;
    table.SetGridSize(nCols, nRows);
    const std::string strLong(100000, 'x');
    std::vector<std::string> texts;
    for (int r = 0; r < nRows; ++r) {
        table.NextRow(U, U);
        for (int c = 0; c < nCols; ++c) {
            // Empty ones, one long one, and short ones with line feeds and
            // bytes of any value.
            std::string strText;
            if (r == 7 && c == 3) {
                strText = strLong;
            } else if ((r + c) % 3 != 0) {
                // The last byte is r * c cut to a char, so it is zero in row 0 and column 0. Texts
                // therefore cannot be ended by a zero byte, and their stored length has to count.
                strText = std::to_string(r) + "\n" + std::to_string(c) + std::string(1, static_cast<char>(r * c));
            }
            texts.push_back(strText);
            ASSERT_EQ(table.AddCell(1, 1, 0, 0, CFontSpec(), U, U, U, U, strText), 0);
        }
    }
    // Cells placed later do not move the texts of the earlier ones.
    table.Layout();
    for (int r = 0; r < nRows; ++r) {
        for (int c = 0; c < nCols; ++c) {
            ASSERT_EQ(table.GetCellText(*table.m_pGrid->GetCell(c, r)), texts[c + static_cast<std::size_t>(r) * nCols])
                << c << ", " << r;
        }
    }
    // The store holds each text once after its length (one byte, three
    // for the long one), with nothing spare.
    std::size_t nTotal = 0;
    // One length byte per text, empty ones included. The text of 100000 characters needs two more,
    // hence the + 2 below.
    for (const std::string& strText : texts) nTotal += strText.size() + 1;
    EXPECT_EQ(table.m_strCellText.size(), nTotal + 2);
    EXPECT_EQ(table.m_strCellText.capacity(), nTotal + 2);

    // A slot that never got a TD reads as empty, and so does one whose text
    // would run past the store.
    CTableItem other(&page);
    other.SetGridSize(2, 1);
    other.NextRow(U, U);
    other.AddCell(1, 1, 0, 0, CFontSpec(), U, U, U, U, "ab");
    EXPECT_EQ(other.GetCellText(*other.m_pGrid->GetCell(0, 0)), "ab");
    EXPECT_EQ(other.GetCellText(*other.m_pGrid->GetCell(1, 0)), "");
    // A copy, so that a wrong start can be tried without disturbing the table's own slot.
    CTableCell stray = *other.m_pGrid->GetCell(0, 0);
    // The store is three bytes long: the length and "ab". Starts 1 and 2 take a letter for a
    // length, while 3 and 1000 leave nothing to read; none may reach past the store.
    for (std::uint32_t nStart : {1u, 2u, 3u, 1000u}) {
        stray.m_nTextStart = nStart;
        EXPECT_LE(other.GetCellText(stray).size(), 1u);
    }
    // Two bytes of 0xFF cannot describe a text that lies within the store, so the read has to end
    // at the store's edge and give an empty text.
    other.m_strCellText = "\xff\xff";
    stray.m_nTextStart = 0;
    EXPECT_EQ(other.GetCellText(stray), "");
}

TEST_F(TableModelTest, CellFontsAreSharedPerTable) {
    // More distinct fonts than a slot's index holds: the later ones are
    // found through the table's list of wide fonts.
    const int nCols = 5000;
    CFormPage page;
    CTableItem table(&page);
    table.SetGridSize(nCols, 2);
    table.NextRow(U, U);
    // Entry 2 repeats entry 0, and the last one is the default spec, so these six add four specs
    // to the list. The two zeros differ only in sign and count as two.
    const std::vector<CFontSpec> fonts = {CFontSpec(FACE_GOTHIC, 3.5), CFontSpec(FACE_MINCHO, 3.5),
                                          CFontSpec(FACE_GOTHIC, 3.5), CFontSpec(FACE_MINCHO, 0.0),
                                          CFontSpec(FACE_MINCHO, -0.0), CFontSpec()};
    std::vector<CFontSpec> placed;
    for (int c = 0; c < nCols; ++c) {
        // After the first few, ever new sizes; the last one a known one
        // again, and every tenth cell spans both rows.
        CFontSpec font = c < static_cast<int>(fonts.size()) ? fonts[c] : CFontSpec(FACE_MINCHO, 10.0 + c);
        // Looks up a known font after thousands of others, so sharing must still find the early
        // entry and not add a new one.
        if (c == nCols - 1) font = fonts[0];
        placed.push_back(font);
        ASSERT_EQ(table.AddCell(1, c % 10 == 0 ? 2 : 1, 0, 0, font, U, U, U, U, ""), 0);
    }
    table.Layout();
    for (int c = 0; c < nCols; ++c) {
        const CFontSpec& font = table.GetCellFont(*table.m_pGrid->GetCell(c, 0));
        ASSERT_EQ(font.m_nFace, placed[c].m_nFace) << c;
        // 0.0 and -0.0 stay apart: the dump writes them differently.
        ASSERT_EQ(std::signbit(font.m_dSize), std::signbit(placed[c].m_dSize)) << c;
        ASSERT_EQ(font.m_dSize, placed[c].m_dSize) << c;
        // Covered and empty slots have the default spec.
        ASSERT_EQ(table.GetCellFont(*table.m_pGrid->GetCell(c, 1)).m_dSize, 5.0) << c;
    }
    // The default spec, the four distinct ones and one per new size.
    EXPECT_EQ(table.m_cellFonts.size(), 1u + 4u + (nCols - 7u));
    EXPECT_FALSE(table.m_wideFonts.empty());
}

// A point is the page's effective margin plus the table's position plus the offset within the
// table, all in millimetres, converted once at the end.
TEST_F(TableModelTest, ToDeviceSumsBeforeScaling) {
    CFormPage page;
    CTableItem table(&page);
    table.m_dLeft = 10.0;
    table.m_dTop = 5.0;
    // x is (20 + 10) * 10 = 300 and y is -(20 + 5) * 10 = -250; at scale 2 both double.
    EXPECT_EQ(table.ToDevice(0, 0, Context()), (CPoint{300, -250}));
    EXPECT_EQ(table.ToDevice(0, 0, Context(2.0)), (CPoint{600, -500}));
    // 20 + 0.04 + 0.04 mm: each alone truncates away, the sum does not.
    table.m_dLeft = 0.04;
    table.m_dTop = 0.0;
    // 20 + 0.04 + 0.07 = 20.11 mm gives 201.1 units, cut to 201. Converting each part first would
    // give 200 + 0 + 0.
    EXPECT_EQ(table.ToDevice(0.07, 0.0, Context()).x, 201);
    // The offset takes 5 mm from the left margin and 3 mm from the top, so the point moves to 15
    // mm and 17 mm.
    page.m_rcPrinterOffset = CRect{50, 30, 0, 0};
    EXPECT_EQ(table.ToDevice(0.0, 0.0, Context()), (CPoint{150, -170}));
    // Out-of-range positions saturate. Both coordinates end at the largest int, because the
    // negative top changes sign when y is flipped.
    table.m_dLeft = 1e308;
    table.m_dTop = -1e308;
    EXPECT_EQ(table.ToDevice(0, 0, Context()), (CPoint{std::numeric_limits<int>::max(), std::numeric_limits<int>::max()}));
    table.m_dLeft = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(table.ToDevice(0, 0, Context()).x, 0);
}

}  // namespace
