/*
 * Draws titles, tables and whole pages into a recording device context and compares the recorded
 * texts, lines, pens and fonts with values worked out by hand. Device units are tenths of a
 * millimetre at scale 1 and y grows more negative down the page, so a table's corner at 20 mm from
 * the left and the top becomes (200, -200). Draw(&dc) without a context uses the global g_dScale
 * in force when it runs, so a test sets the scale before drawing. One helper builds a laid-out
 * table of a single cell; tests that need several slots build their own grid and call Layout
 * before drawing.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/RecordingDeviceContext.h"
#include "model/CellGrid.h"
#include "model/Constants.h"
#include "model/Form.h"
#include "model/RenderContext.h"
#include "model/TableCaption.h"
#include "model/TableCell.h"
#include "model/TableItem.h"
#include "model/TitleItem.h"
#include "ModelFixture.h"

namespace {

// An edge given as LINE_UNSET is left to the table: with m_bBorder set it is drawn as a solid
// line, so tables built with U still record edges.
constexpr int U = LINE_UNSET;

using DrawTest = CModelTest;

// The defaulted comparison lets EXPECT_EQ compare whole vectors, so the number and the order of
// the lines count as well as their ends.
struct Segment {
    int x1, y1, x2, y2;
    friend bool operator==(const Segment&, const Segment&) = default;
};

// Keeps the order of drawing but drops the pen; tests that care about pens read GetLines() at the
// same index.
std::vector<Segment> Segments(const CRecordingDeviceContext& dc) {
    std::vector<Segment> result;
    for (const CRecordedLine& line : dc.GetLines()) {
        result.push_back({line.from.x, line.from.y, line.to.x, line.to.y});
    }
    return result;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Segment; without it a failed comparison would show raw bytes.
void PrintTo(const Segment& s, std::ostream* os) {
    *os << "(" << s.x1 << "," << s.y1 << ")-(" << s.x2 << "," << s.y2 << ")";
}

// A one-cell table on the page with the given column width and row height
// in mm and the given edge styles.
CTableItem* AddOneCellTable(CFormPage& page, double dWidth, double dHeight, int nTop, int nBottom, int nLeft,
                            int nRight, int nVAlign = VALIGN_CENTER, const std::string& strText = "A",
                            double dFontSize = 4.0) {
    auto pTable = std::make_unique<CTableItem>(&page);
    // The grid size is set and a row opened before the cell is added. Width and height are then
    // written straight into column 0 and row 0, and Layout comes last so that it works on the
    // final sizes.
    pTable->SetGridSize(1, 1);
    pTable->m_bBorder = true;
    pTable->NextRow(U, U);
    pTable->AddCell(1, 1, ALIGN_LEFT, nVAlign, CFontSpec(FACE_MINCHO, dFontSize), nTop, nBottom, nLeft, nRight,
                    strText);
    pTable->m_columns[0].m_dWidth = dWidth;
    pTable->m_rows[0].m_dHeight = dHeight;
    pTable->Layout();
    // Taken before the move, which hands ownership to the page and leaves pTable null. The
    // returned pointer is valid only while the page lives.
    CTableItem* pResult = pTable.get();
    page.AddItem(std::move(pTable));
    return pResult;
}

TEST_F(DrawTest, TitlePositionAcrossMarginsAndScales) {
    // Six full-width characters at 5 mm: 300 units wide at scale 1.
    const std::string strText = "請求書明細表";
    struct Case {
        double dScale;
        int nAlign;
        double dLeftMargin;
        int nOffsetLeft;
        CPoint expected;
    };
    // With 20 mm margins the usable width is 1700: centred text starts at 200 + (1700 - 300) / 2 =
    // 900, right-aligned text at 200 + 1700 - 300 - 1 = 1599. A left margin of 30 mm leaves 1600,
    // so centring gives 300 + 650 = 950. The printer offset of 50 shifts the result left without
    // changing the width used for alignment. The value 9 is placed like left. The title lies 10 mm
    // below the top margin, hence y = -(200 + 100).
    const Case cases[] = {
        {1.0, ALIGN_CENTER, 20.0, 0, {900, -300}},
        {1.0, ALIGN_RIGHT, 20.0, 0, {1599, -300}},
        {1.0, ALIGN_LEFT, 20.0, 0, {200, -300}},
        {1.0, 9, 20.0, 0, {200, -300}},
        {1.0, ALIGN_LEFT, 30.0, 0, {300, -300}},
        {1.0, ALIGN_CENTER, 30.0, 0, {950, -300}},
        {1.0, ALIGN_LEFT, 20.0, 50, {150, -300}},
        {1.0, ALIGN_RIGHT, 20.0, 50, {1549, -300}},
        {2.0, ALIGN_LEFT, 20.0, 0, {400, -600}},
        {2.0, ALIGN_CENTER, 20.0, 0, {1800, -600}},
        {1.25, ALIGN_CENTER, 20.0, 0, {1123, -375}},  // font 63: 250 + (2125 - 378) / 2
    };
    for (const Case& c : cases) {
        g_dScale = c.dScale;
        CFormPage page;
        page.SetMargin(MARGIN_LEFT, c.dLeftMargin);
        page.m_rcPrinterOffset.left = c.nOffsetLeft;
        CTitleItem title(&page, c.nAlign, 10.0, CFontSpec(FACE_MINCHO, 5.0), strText);
        CRecordingDeviceContext dc;
        title.Draw(&dc);
        ASSERT_EQ(dc.GetTexts().size(), 1u);
        const CRecordedText& text = dc.GetTexts()[0];
        EXPECT_EQ((CPoint{text.rc.left, text.rc.top}), c.expected)
            << "scale " << c.dScale << " align " << c.nAlign << " margin " << c.dLeftMargin;
        // Heights round up: at scale 1.25 the font is 62.5 units high and becomes 63, which is why
        // that text is 378 wide and not 375.
        EXPECT_EQ(text.nFontHeight, static_cast<int>(std::ceil(50 * c.dScale)));
        EXPECT_EQ(text.nFormat, DT_SINGLELINE | DT_NOCLIP | DT_NOPREFIX);
        EXPECT_EQ(text.nBkMode, TRANSPARENT);
        // The font found in the context has to be selected again after drawing, or the title's own
        // font would stay in use there after the title has given it up.
        EXPECT_EQ(dc.GetFont(), dc.GetStockFont());
    }
}

TEST_F(DrawTest, TitleWithoutFontDrawsInTheCurrentFont) {
    m_factory.m_bFail = true;
    CFormPage page;
    CTitleItem title(&page, ALIGN_CENTER, 0.0, CFontSpec(), "AB");
    // In this context's own font the two half-width letters measure 40 units, so centring starts
    // them at 200 + 1660 / 2 = 1030. The recorded face of -1 shows that no font from the model was
    // selected.
    CRecordingDeviceContext dc(false, 40);
    title.Draw(&dc);
    ASSERT_EQ(dc.GetTexts().size(), 1u);
    EXPECT_EQ(dc.GetTexts()[0].nFontFace, -1);
    EXPECT_EQ(dc.GetTexts()[0].rc.left, 200 + (1700 - 40) / 2);
    EXPECT_EQ(dc.GetFont(), dc.GetStockFont());
}

TEST_F(DrawTest, CellTextVerticalPlacement) {
    // Row of 11 mm: a box of 100 units once the inset of 5 is taken off each
    // side; one line at 4.1 mm is 41 units high.
    struct Case {
        int nVAlign;
        std::string strText;
        int nTop;
        int nBottom;
    };
    const int nBoxTop = -205;
    const int nBoxBottom = -305;
    // One line takes 41 of the 100 units; centred, the 59 spare units put it 30 down, at -235. The
    // rectangle reaches one unit past the text, 42 below its top, but never past the box: bottom
    // alignment gives -264 to -305, not -306. Three lines need 123 units, so both of those cases
    // start at -205. The value 7 is placed like top.
    const Case cases[] = {
        {VALIGN_CENTER, "A", nBoxTop - 30, nBoxTop - 30 - 42},
        {VALIGN_TOP, "A", nBoxTop, nBoxTop - 42},
        {VALIGN_BOTTOM, "A", nBoxBottom + 41, nBoxBottom},
        {7, "A", nBoxTop, nBoxTop - 42},
        // Taller than the box: from the top, cut at the bottom, whatever the
        // alignment says.
        {VALIGN_CENTER, "A\nB\nC", nBoxTop, nBoxBottom},
        {VALIGN_BOTTOM, "A\nB\nC", nBoxTop, nBoxBottom},
        // Empty text still measures as one line.
        {VALIGN_TOP, "", nBoxTop, nBoxTop - 42},
    };
    for (const Case& c : cases) {
        CFormPage page;
        CTableItem* pTable = AddOneCellTable(page, 30.0, 11.0, U, U, U, U, c.nVAlign, c.strText, 4.1);
        CRecordingDeviceContext dc;
        pTable->Draw(&dc);
        ASSERT_EQ(dc.GetTexts().size(), 1u) << c.strText;
        const CRecordedText& text = dc.GetTexts()[0];
        EXPECT_EQ(text.nFontHeight, 41);
        // The left and right sides depend on the column alone: 30 mm runs from 200 to 500, less 5
        // on each side.
        EXPECT_EQ(text.rc, (CRect{205, c.nTop, 495, c.nBottom})) << "valign " << c.nVAlign << " " << c.strText;
        EXPECT_EQ(text.nFormat, DT_WORDBREAK | DT_NOPREFIX | DT_LEFT);
        // Titles pass DT_NOCLIP, cells do not; the clipping is what cuts the three-line cases off
        // at the bottom of the box.
        EXPECT_TRUE(text.bClipped);
    }
}

TEST_F(DrawTest, CellTextWrapsAndAligns) {
    CFormPage page;
    auto pTable = std::make_unique<CTableItem>(&page);
    pTable->SetGridSize(2, 1);
    pTable->SetColumnWidths({5, 20});
    pTable->SetRowHeights({30});
    pTable->NextRow(U, U);
    // The ampersand matters here: without DT_NOPREFIX the text call would take it as a mark to
    // underline the next letter instead of showing it.
    pTable->AddCell(1, 1, ALIGN_RIGHT, VALIGN_TOP, CFontSpec(FACE_GOTHIC, 2.0), U, U, U, U, "A&B");
    pTable->AddCell(1, 1, ALIGN_CENTER, VALIGN_TOP, CFontSpec(FACE_MINCHO, 4.0), U, U, U, U, "品番\nABCDEFGHIJ");
    pTable->Layout();
    CRecordingDeviceContext dc;
    pTable->Draw(&dc);
    ASSERT_EQ(dc.GetTexts().size(), 2u);
    EXPECT_EQ(dc.GetTexts()[0].nFormat, DT_WORDBREAK | DT_NOPREFIX | DT_RIGHT);
    EXPECT_EQ(dc.GetTexts()[0].nFontFace, FACE_GOTHIC);
    const CRecordedText& text = dc.GetTexts()[1];
    EXPECT_EQ(text.nFormat, DT_WORDBREAK | DT_NOPREFIX | DT_CENTER);
    // Box 255..445 (190 wide): a line feed, then 9 half-width letters of 20.
    ASSERT_EQ(text.lines.size(), 3u);
    EXPECT_EQ(text.lines[0].strText, "品番");
    EXPECT_EQ(text.lines[1].strText, "ABCDEFGHI");
    EXPECT_EQ(text.lines[2].strText, "J");
    EXPECT_EQ(text.nHeight, 120);
    // The first column takes 50 units, so the second cell's box starts at 200 + 50 + 5. Three
    // lines of 40 make 120, and the rectangle ends one unit lower, at -205 - 120 - 1 = -326.
    EXPECT_EQ(text.rc, (CRect{255, -205, 445, -326}));
}

TEST_F(DrawTest, SpansBelowOneMillimetreShowNoText) {
    struct Case {
        double dScale;
        double dWidth;
        double dHeight;
        bool bText;
    };
    // The limit is measured in millimetres before scaling: 0.9 mm at scale 2 is 18 units wide and
    // still shows no text. Exactly 1 mm at scale 1 is 10 units, which the inset of 5 on each side
    // uses up entirely, and yet the text is drawn.
    const Case cases[] = {
        {1.0, 0.9, 10.0, false},
        {1.0, 10.0, 0.9, false},
        {1.0, 1.0, 1.0, true},
        {2.0, 0.9, 10.0, false},
        {2.0, 1.0, 10.0, true},
    };
    for (const Case& c : cases) {
        g_dScale = c.dScale;
        CFormPage page;
        CTableItem* pTable = AddOneCellTable(page, c.dWidth, c.dHeight, U, U, U, U);
        CRecordingDeviceContext dc;
        pTable->Draw(&dc);
        EXPECT_EQ(dc.GetTexts().size(), c.bText ? 1u : 0u) << c.dWidth << " x " << c.dHeight << " at " << c.dScale;
        EXPECT_EQ(dc.GetLines().size(), 4u);  // the edges are drawn all the same
    }
}

TEST_F(DrawTest, ScreenPens) {
    CFormPage page;
    // Top and right are solid, the bottom is dashed, and the left edge is LINE_NULL and leaves no
    // line. The mix shows that lines are grouped by style and not drawn side by side around the
    // cell.
    CTableItem* pTable = AddOneCellTable(page, 10.0, 5.0, LINE_SOLID, LINE_DASH, LINE_NULL, LINE_SOLID);
    CRecordingDeviceContext dc;
    dc.SetTextColor(RGB(10, 20, 30));
    // Differs from both pens the table uses, so the later comparison proves that drawing selected
    // it again.
    const CPen original{PS_DOT, 7, RGB(1, 2, 3), false};
    dc.SelectPen(original);
    pTable->Draw(&dc);
    // The solid lines first, then the dashed ones; left to right and down.
    EXPECT_EQ(Segments(dc), (std::vector<Segment>{{200, -200, 300, -200}, {300, -200, 300, -250}, {200, -250, 300, -250}}));
    // Screen pens have width 0, which draws one pixel wide at any scale, and take the text colour
    // set on the context before Draw.
    const CPen solid{PS_SOLID, 0, RGB(10, 20, 30), true};
    const CPen dash{PS_DASH, 0, RGB(10, 20, 30), true};
    EXPECT_EQ(dc.GetLines()[0].pen, solid);
    EXPECT_EQ(dc.GetLines()[1].pen, solid);
    EXPECT_EQ(dc.GetLines()[2].pen, dash);
    EXPECT_EQ(dc.GetPen(), original);
    EXPECT_EQ(dc.GetFont(), dc.GetStockFont());
    EXPECT_EQ(dc.GetBkMode(), TRANSPARENT);
}

TEST_F(DrawTest, PrinterDashesAreOneLineOfADashedPenAnchoredAtTheOrigin) {
    // Left margin 3.5 mm and a column of 8.5 mm: the top edge runs from x = 35
    // to x = 120; the row of 8.5 mm puts the left edge from y = -200 to -285.
    // The pen puts its dashes at 35 to 50, 60 to 80 and 90 to 110.
    CFormPage page;
    page.SetMargin(MARGIN_LEFT, 3.5);
    CTableItem* pTable = AddOneCellTable(page, 8.5, 8.5, LINE_DASH, LINE_NULL, LINE_DASH, LINE_NULL);
    CRecordingDeviceContext dc(true);
    pTable->Draw(&dc);
    // Each edge is recorded once at its full length, although the top one ends in a gap: its last
    // dash stops at 110 and the line goes on to 120. Breaking the line into dashes is left to the
    // pen.
    EXPECT_EQ(Segments(dc), (std::vector<Segment>{{35, -200, 120, -200}, {35, -200, 35, -285}}));
    for (const CRecordedLine& line : dc.GetLines()) {
        EXPECT_EQ(line.pen.nStyle, PS_DASH);
        EXPECT_EQ(line.pen.nWidth, 2);
        EXPECT_TRUE(line.pen.bUseTextColor);
        // A dash of 20 in a period of 30 leaves a gap of 10. With phase 0 the pattern counts from
        // coordinate 0 and not from the start of the line, so an edge starting at 35 enters the
        // dash from 30 to 50 partway through.
        EXPECT_EQ(line.pen.nDash, 20);
        EXPECT_EQ(line.pen.DashPeriod(), 30);
        EXPECT_EQ(line.pen.nDashPhase, 0);
    }

    // Solid edges on a printer: one segment with a solid pen as wide.
    dc.ClearRecords();
    // Styles are changed in the laid-out grid itself, and Draw picks them up from there without
    // another Layout.
    pTable->m_pGrid->GetCell(0, 0)->m_nTopLine = LINE_SOLID;
    pTable->m_pGrid->GetCell(0, 0)->m_nLeftLine = LINE_NULL;
    pTable->Draw(&dc);
    EXPECT_EQ(Segments(dc), (std::vector<Segment>{{35, -200, 120, -200}}));
    EXPECT_EQ(dc.GetLines()[0].pen, (CPen{PS_SOLID, 2, dc.GetTextColor(), true}));
}

TEST_F(DrawTest, HugePrinterDashesStayOnThePage) {
    CFormPage page;
    // At ten units per millimetre this size is about 4.3e10, far more than a 32-bit int holds, so
    // ends must be limited before they become device coordinates. The expected ends 2130 and 3000
    // lie one dash period of 30 past the page's 2100 and 2970.
    CTableItem* pTable = AddOneCellTable(page, 4294967295.0, 4294967295.0, LINE_DASH, LINE_DASH, LINE_DASH, LINE_DASH);
    CRecordingDeviceContext dc(true);
    pTable->Draw(&dc);
    // Only the top and left edges cross the page, cut a period or two
    // beyond it (A4: 2100 x 2970); the bottom and right ones lie far beyond.
    EXPECT_EQ(Segments(dc), (std::vector<Segment>{{200, -200, 2130, -200}, {200, -200, 200, -3000}}));
}

// Each grid line of a 2 x 2 table (columns 10 mm, rows 5 mm: x = 200, 300,
// 400 and y = -200, -250, -300) is drawn once, whatever the slots on either
// side of it say: where their edges lie on one another the solid one covers
// the dashed one, as if each slot drew its own four edges. The screen's
// dashes start afresh at every line, so its dashed edges stay lines of
// their own; a printer's are anchored at the origin and join.
TEST_F(DrawTest, EachGridLineIsDrawnOnce) {
    constexpr int S = LINE_SOLID;
    constexpr int D = LINE_DASH;
    constexpr int N = LINE_NULL;
    // Styles to overwrite in one slot after layout, addressed by column c and row r in the order
    // GetCell takes them.
    struct CEdges {
        int c, r, nTop, nBottom, nLeft, nRight;  // U: as the table resolved it
    };
    // The style takes part in the comparison, so a line in the right place with the wrong pen
    // fails. The defaulted ordering is what std::sort uses below.
    struct CLine {
        int x1, y1, x2, y2, nStyle;
        auto operator<=>(const CLine&) const = default;
    };
    // Shared by the cases that change only inner edges; the case with a dashed top has to spell
    // out its whole list.
    const std::vector<CLine> outline = {{200, -200, 400, -200, PS_SOLID}, {200, -300, 400, -300, PS_SOLID},
                                        {200, -200, 200, -300, PS_SOLID}, {400, -200, 400, -300, PS_SOLID}};
    auto with = [&outline](std::vector<CLine> lines) {
        lines.insert(lines.end(), outline.begin(), outline.end());
        return lines;
    };
    struct CCase {
        const char* pszName;
        std::vector<CEdges> edges;
        std::vector<CLine> screen;
        std::vector<CLine> printer;
    };
    const std::vector<CLine> grid =
        with({{200, -250, 400, -250, PS_SOLID}, {300, -200, 300, -300, PS_SOLID}});
    // Overriding one slot's edge leaves its neighbour's edge on the same grid line solid. In the
    // third case column 1 still says solid at x = 300, so nothing changes. In the fourth the
    // neighbour in row 0 says none, so x = 300 is dashed from -200 to -250 and solid below. In the
    // last, only slot (0, 0) says solid at y = -250, so the left half is solid and the right half
    // dashed.
    const CCase cases[] = {
        {"shared borders", {}, grid, grid},
        {"a dashed top", {{0, 0, D, U, U, U}, {1, 0, D, U, U, U}},
         {{200, -200, 300, -200, PS_DASH}, {300, -200, 400, -200, PS_DASH}, {200, -250, 400, -250, PS_SOLID},
          {300, -200, 300, -300, PS_SOLID}, {200, -300, 400, -300, PS_SOLID}, {200, -200, 200, -300, PS_SOLID},
          {400, -200, 400, -300, PS_SOLID}},
         {{200, -200, 400, -200, PS_DASH}, {200, -250, 400, -250, PS_SOLID}, {300, -200, 300, -300, PS_SOLID},
          {200, -300, 400, -300, PS_SOLID}, {200, -200, 200, -300, PS_SOLID}, {400, -200, 400, -300, PS_SOLID}}},
        {"solid over dashed", {{0, 0, U, U, U, D}, {0, 1, U, U, U, D}}, grid, grid},
        {"dashed against none", {{0, 0, U, U, U, D}, {1, 0, U, U, N, U}},
         with({{200, -250, 400, -250, PS_SOLID}, {300, -250, 300, -300, PS_SOLID}, {300, -200, 300, -250, PS_DASH}}),
         with({{200, -250, 400, -250, PS_SOLID}, {300, -250, 300, -300, PS_SOLID}, {300, -200, 300, -250, PS_DASH}})},
        {"solid over part of a dashed row",
         {{0, 0, U, S, U, U}, {1, 0, U, D, U, U}, {0, 1, D, U, U, U}, {1, 1, D, U, U, U}},
         with({{200, -250, 300, -250, PS_SOLID}, {300, -200, 300, -300, PS_SOLID}, {300, -250, 400, -250, PS_DASH}}),
         with({{200, -250, 300, -250, PS_SOLID}, {300, -200, 300, -300, PS_SOLID}, {300, -250, 400, -250, PS_DASH}})},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CFormPage page;
        auto pTable = std::make_unique<CTableItem>(&page);
        pTable->SetGridSize(2, 2);
        pTable->m_bBorder = true;
        // A single width serves both columns and a single height both rows, as the expected ends x
        // = 400 and y = -300 show.
        pTable->SetColumnWidths({10});
        pTable->SetRowHeights({5});
        for (int r = 0; r < 2; ++r) {
            pTable->NextRow(U, U);
            for (int col = 0; col < 2; ++col) {
                pTable->AddCell(1, 1, ALIGN_LEFT, VALIGN_TOP, CFontSpec(), U, U, U, U, "");
            }
        }
        pTable->Layout();
        // Applied after Layout and to single slots, so that two neighbours can disagree about the
        // edge they share.
        for (const CEdges& e : c.edges) {
            CTableCell& cell = *pTable->m_pGrid->GetCell(e.c, e.r);
            if (e.nTop != U) cell.m_nTopLine = e.nTop;
            if (e.nBottom != U) cell.m_nBottomLine = e.nBottom;
            if (e.nLeft != U) cell.m_nLeftLine = e.nLeft;
            if (e.nRight != U) cell.m_nRightLine = e.nRight;
        }
        for (bool bPrinting : {false, true}) {
            CRecordingDeviceContext dc(bPrinting);
            pTable->Draw(&dc, CRenderContext::Current());
            std::vector<CLine> drawn;
            for (const CRecordedLine& line : dc.GetLines()) {
                drawn.push_back({line.from.x, line.from.y, line.to.x, line.to.y, line.pen.nStyle});
            }
            std::vector<CLine> expected = bPrinting ? c.printer : c.screen;
            // The order of drawing is not tested here, so both lists are sorted. Duplicates stay
            // in, so a grid line drawn twice still fails.
            std::sort(drawn.begin(), drawn.end());
            std::sort(expected.begin(), expected.end());
            // Comparing strings makes a failure show readable coordinates; a style other than
            // PS_DASH is written as solid.
            auto text = [](const std::vector<CLine>& lines) {
                std::string s;
                for (const CLine& l : lines) {
                    s += std::to_string(l.x1) + "," + std::to_string(l.y1) + "-" + std::to_string(l.x2) + "," +
                         std::to_string(l.y2) + (l.nStyle == PS_DASH ? " dash " : " solid ");
                }
                return s;
            };
            EXPECT_EQ(text(drawn), text(expected)) << (bPrinting ? "printer" : "screen");
        }
    }
}

TEST_F(DrawTest, EmptySlotsAndUnsetEdgesDrawNothing) {
    CFormPage page;
    auto pTable = std::make_unique<CTableItem>(&page);
    pTable->SetGridSize(3, 1);
    // The border is on, yet the cell's explicit LINE_NULL wins over it.
    pTable->m_bBorder = true;
    pTable->NextRow(U, U);
    pTable->AddCell(1, 1, 0, 0, CFontSpec(), LINE_NULL, LINE_NULL, LINE_NULL, LINE_NULL, "");
    pTable->Layout();
    for (bool bPrinting : {false, true}) {
        CRecordingDeviceContext dc(bPrinting);
        pTable->Draw(&dc);
        EXPECT_TRUE(dc.GetLines().empty());
        // Only the defined cell draws (its empty text); the empty slots,
        // although their left edge was set by the neighbour, do nothing.
        EXPECT_EQ(dc.GetTexts().size(), 1u);
    }
    // Unset edges of a covered slot (1 mm wide, its column's width) draw
    // nothing either.
    CTableCell& covered = *pTable->m_pGrid->GetCell(1, 0);
    covered.m_bCovered = true;
    covered.m_nLeftLine = U;
    // Column 1 runs from 1 mm to 2 mm, so the slot is just wide enough for text; if nothing is
    // drawn, its size is not the reason.
    ASSERT_EQ(pTable->GetCellBox(1, 0).m_dRight, 2.0);
    CRecordingDeviceContext dc;
    pTable->DrawCell(&dc, CRenderContext::Current(), 1, 0, nullptr);
    // Stricter than checking lines and texts: no call of any recorded kind may reach the context.
    EXPECT_TRUE(dc.GetCalls().empty());
}

TEST_F(DrawTest, CaptionSitsAboveItsTable) {
    // "ABCD" at 4 mm: 80 wide and 40 high at scale 1.
    struct Case {
        double dScale;
        int nAlign;
        CPoint expected;
    };
    // The table is 300 wide at scale 1: centred, the caption starts at 200 + (300 - 80) / 2 = 310,
    // right-aligned at 200 + 300 - 80 = 420. Its top is -200 + 10 + 40 = -150. At scale 2 the text
    // height doubles but the gap stays 10 units, giving -400 + 10 + 80 = -310.
    const Case cases[] = {
        {1.0, ALIGN_LEFT, {200, -150}},
        {1.0, ALIGN_CENTER, {310, -150}},
        {1.0, ALIGN_RIGHT, {420, -150}},
        {2.0, ALIGN_LEFT, {400, -310}},
        {2.0, ALIGN_CENTER, {620, -310}},
        {2.0, ALIGN_RIGHT, {840, -310}},
    };
    for (const Case& c : cases) {
        g_dScale = c.dScale;
        CFormPage page;
        CTableItem* pTable = AddOneCellTable(page, 30.0, 10.0, U, U, U, U);
        pTable->SetCaption(c.nAlign, CFontSpec(FACE_GOTHIC, 4.0), "ABCD");
        CRecordingDeviceContext dc;
        pTable->Draw(&dc);
        ASSERT_EQ(dc.GetTexts().size(), 2u);
        EXPECT_EQ(dc.GetTexts()[0].strText, "A");  // cells first
        const CRecordedText& caption = dc.GetTexts()[1];
        EXPECT_EQ((CPoint{caption.rc.left, caption.rc.top}), c.expected) << c.dScale << " / " << c.nAlign;
        EXPECT_EQ(caption.nFormat, DT_SINGLELINE | DT_NOCLIP | DT_NOPREFIX);
        EXPECT_EQ(caption.nFontFace, FACE_GOTHIC);
        // The text's bottom is 10 units above the table's top edge.
        EXPECT_EQ(caption.rc.top - caption.nHeight, pTable->ToDevice(0, 0).y + 10);
    }
}

TEST_F(DrawTest, InsetStaysFiveUnitsAtEveryScale) {
    for (double dScale : {0.25, 1.0, 2.0, 16.0}) {
        g_dScale = dScale;
        CFormPage page;
        CTableItem* pTable = AddOneCellTable(page, 30.0, 10.0, U, U, U, U, VALIGN_TOP);
        CRecordingDeviceContext dc;
        pTable->Draw(&dc);
        ASSERT_EQ(dc.GetTexts().size(), 1u);
        // At scale 0.25 the cell is only 75 by 25 units, and the inset still takes 5 from each
        // side, leaving 65 by 15. Top alignment makes rc.top the top of the box; the bottom
        // follows the text height and is therefore not compared.
        const CPoint corner = pTable->ToDevice(0, 0);
        const CPoint far = pTable->ToDevice(30.0, 10.0);
        const CRect& rc = dc.GetTexts()[0].rc;
        EXPECT_EQ(rc.left, corner.x + 5) << dScale;
        EXPECT_EQ(rc.top, corner.y - 5) << dScale;
        EXPECT_EQ(rc.right, far.x - 5) << dScale;
        EXPECT_EQ(dc.GetTexts()[0].nFontHeight, static_cast<int>(std::ceil(40 * dScale))) << dScale;
    }
}

TEST_F(DrawTest, PageDrawsItemsInOrderWithFreshFonts) {
    CForm form;
    CFormPage* pPage = form.NewPage();
    // The form adds its titles to the page just made, while the table goes to that page directly;
    // both end up in one sequence, which sets the drawing order.
    form.AddTitle(ALIGN_LEFT, 0.0, CFontSpec(FACE_MINCHO, 5.0), "first");
    AddOneCellTable(*pPage, 30.0, 10.0, LINE_SOLID, U, U, U, VALIGN_TOP, "cell");
    form.AddTitle(ALIGN_LEFT, 50.0, CFontSpec(FACE_MINCHO, 5.0), "last");
    CRecordingDeviceContext dc;
    pPage->Draw(&dc);
    ASSERT_EQ(dc.GetTexts().size(), 3u);
    EXPECT_EQ(dc.GetTexts()[0].strText, "first");
    EXPECT_EQ(dc.GetTexts()[1].strText, "cell");
    EXPECT_EQ(dc.GetTexts()[2].strText, "last");
    // The titles at 5 mm and the cell at 4 mm make two keys, yet three fonts are created: each
    // text drawn makes its font anew, even when an entry for the key exists.
    EXPECT_EQ(m_factory.GetCreateCount(), 3);
    g_dScale = 2.0;
    // Cleared so that index 2 below means the last title of the second drawing, 50 * 2 = 100 units
    // high.
    dc.ClearRecords();
    pPage->Draw(&dc);
    EXPECT_EQ(m_factory.GetCreateCount(), 6);
    EXPECT_EQ(dc.GetTexts()[2].nFontHeight, 100);
    // The two titles share a key: one entry, made for the last drawing.
    EXPECT_EQ(g_fontCache.GetEntries().size(), 2u);
    EXPECT_EQ(dc.GetFont(), dc.GetStockFont());
}

}  // namespace
