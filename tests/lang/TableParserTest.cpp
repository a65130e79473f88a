// The TABLE element read into the table model: attributes, size lists,
// rows, cells and their text, and every table error with the token it
// quotes.

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "LangTestSupport.h"
#include "lang/KsfParserException.h"
#include "model/CellGrid.h"
#include "model/Constants.h"
#include "model/Form.h"
#include "model/FormPage.h"
#include "model/TableCaption.h"
#include "model/TableCell.h"
#include "model/TableItem.h"

using langtest::Form;
using langtest::Load;

namespace {

const std::string kOrderList =
    "[TABLE ROWS=3 COLS=3 TL=0,20 BORDER FONTSIZE=3.5]\n"
    "[CAPTION STR=\"Order list\" ALIGN=LEFT]\n"
    "[SIZE COL=20,60,30 ROW=8]\n"
    "[TR BOTTOMLINE=SOLID][TD ALIGN=CENTER]No.[/TD][TD ALIGN=CENTER]Item[/TD][TD ALIGN=CENTER]Amount[/TD][/TR]\n"
    "[TR][TD ROWSPAN=2]1[/TD][TD]Paper\\nA4[/TD][TD ALIGN=RIGHT]1,200[/TD][/TR]\n"
    "[TR][TD COLSPAN=2 RIGHTLINE=DASH]Total[BR](tax included)[/TD][/TR]\n"
    "[/TABLE]\n";

// The only table of a one-form file, or a failure naming the error.
struct CLoadedTable {
    // Holds the loaded forms and the error. pTable points into one of those forms, so it may be
    // used only while this struct is alive.
    CLoadResult result;
    const CTableItem* pTable = nullptr;
};

// Makes no assertion itself, so the same helper serves tests that expect an error. pTable stays
// null unless there is exactly one form whose first page holds exactly one item, and also when
// that item is not a table.
CLoadedTable LoadTable(const std::string& strTable) {
    CLoadedTable loaded{Load(Form(strTable))};
    // The form count is tested first because forms can be empty after an error, and forms[0] must
    // not be touched then.
    if (loaded.result.forms.size() == 1 && loaded.result.forms[0]->GetPage(0)->GetItemCount() == 1) {
        loaded.pTable = dynamic_cast<const CTableItem*>(loaded.result.forms[0]->GetPage(0)->GetItem(0));
    }
    return loaded;
}

// A macro and not a function, because ASSERT_* returns from the function it stands in: inside a
// helper it would leave only the helper and the test would go on with a null table. The error is
// checked first so that its message is what gets reported. Text streamed after the macro joins the
// second assertion only. The argument is evaluated more than once, so pass a variable, not a call.
#define ASSERT_TABLE(loaded)                                                                         \
    ASSERT_FALSE((loaded).result.error) << (loaded).result.error->BuildMessage();                   \
    ASSERT_NE((loaded).pTable, nullptr)

// Gathers the laid-out widths so that a test compares the number of columns and their values in
// one step.
std::vector<double> Widths(const CTableItem& table) {
    std::vector<double> v;
    for (const CTableColumn& column : table.m_columns) v.push_back(column.m_dWidth);
    return v;
}

std::vector<double> Heights(const CTableItem& table) {
    std::vector<double> v;
    for (const CTableRow& row : table.m_rows) v.push_back(row.m_dHeight);
    return v;
}

// Checks both what the list states and what it leaves to defaults or to inheritance from table and
// row.
TEST(TableParser, ReadsTheOrderListExample) {
    const CLoadedTable loaded = LoadTable(kOrderList);
    ASSERT_TABLE(loaded);
    const CTableItem& table = *loaded.pTable;
    EXPECT_EQ(table.GetColumnCount(), 3);
    EXPECT_EQ(table.GetRowCount(), 3);
    EXPECT_EQ(table.m_dLeft, 0.0);
    EXPECT_EQ(table.m_dTop, 20.0);
    EXPECT_TRUE(table.m_bBorder);
    // No FONTNAME is given, so this is the default face.
    EXPECT_EQ(table.m_font.m_nFace, FACE_MINCHO);
    EXPECT_EQ(table.m_font.m_dSize, 3.5);
    EXPECT_EQ(Widths(table), (std::vector<double>{20, 60, 30}));
    // ROW=8 names one height, which is repeated for the rows after it.
    EXPECT_EQ(Heights(table), (std::vector<double>{8, 8, 8}));
    // The sum of the columns: 20 + 60 + 30.
    EXPECT_EQ(table.m_dWidth, 110.0);
    ASSERT_NE(table.m_pCaption, nullptr);
    EXPECT_EQ(table.m_pCaption->m_strText, "Order list");
    EXPECT_EQ(table.m_pCaption->m_nAlign, ALIGN_LEFT);
    // The caption does not take over the table's FONTSIZE=3.5; it keeps the 4.0 that a table
    // without FONTSIZE has too.
    EXPECT_EQ(table.m_pCaption->m_font.m_dSize, 4.0);
    EXPECT_EQ(table.m_rows[0].m_nBottomLine, LINE_SOLID);
    EXPECT_EQ(table.m_rows[1].m_nBottomLine, LINE_UNSET);

    const CCellGrid& grid = *table.m_pGrid;
    // Slots are addressed column first, then row, both from 0.
    auto text = [&](int c, int r) { return table.GetCellText(*grid.GetCell(c, r)); };
    auto font = [&](int c, int r) { return table.GetCellFont(*grid.GetCell(c, r)); };
    EXPECT_EQ(text(1, 0), "Item");
    EXPECT_EQ(grid.GetCell(1, 0)->m_nAlign, ALIGN_CENTER);
    // A cell without font attributes of its own answers with the table's font.
    EXPECT_EQ(font(1, 0).m_dSize, 3.5);
    EXPECT_EQ(text(0, 1), "1");
    EXPECT_EQ(grid.GetCell(0, 1)->m_nRowSpan, 2);
    EXPECT_TRUE(grid.GetCell(0, 2)->m_bCovered);
    EXPECT_EQ(text(1, 1), "Paper\nA4");
    EXPECT_EQ(grid.GetCell(2, 1)->m_nAlign, ALIGN_RIGHT);
    EXPECT_EQ(grid.GetCell(2, 1)->m_nVAlign, VALIGN_CENTER);
    // The third row's only TD lands in column 1, since column 0 is covered by the ROWSPAN=2 cell
    // that began one row higher.
    const CTableCell& total = *grid.GetCell(1, 2);
    EXPECT_TRUE(total.m_bDefined);
    EXPECT_EQ(total.m_nColSpan, 2);
    EXPECT_EQ(table.GetCellText(total), "Total\n(tax included)");
    EXPECT_TRUE(grid.GetCell(2, 2)->m_bCovered);
    // RIGHTLINE was given on the cell that starts in column 1, but the line is kept in the slot at
    // the right edge of its span, column 2, although that slot is covered.
    EXPECT_EQ(grid.GetCell(2, 2)->m_nRightLine, LINE_DASH);
    // The line comes from BOTTOMLINE on the TR; the cell names none itself.
    EXPECT_EQ(grid.GetCell(0, 0)->m_nBottomLine, LINE_SOLID);
}

TEST(TableParser, TableAttributes) {
    {
        const CLoadedTable loaded = LoadTable("[TABLE][/TABLE]");
        ASSERT_TABLE(loaded);
        EXPECT_EQ(loaded.pTable->GetColumnCount(), 1);
        EXPECT_EQ(loaded.pTable->GetRowCount(), 1);
        EXPECT_EQ(loaded.pTable->m_pCaption, nullptr);
        EXPECT_FALSE(loaded.pTable->m_bBorder);
        EXPECT_EQ(loaded.pTable->m_dLeft, 0.0);
        EXPECT_EQ(loaded.pTable->m_dTop, 0.0);
        EXPECT_EQ(loaded.pTable->m_font.m_dSize, 4.0);
        // The slot exists without any TD, but counts as undefined until one fills it.
        EXPECT_FALSE(loaded.pTable->m_pGrid->GetCell(0, 0)->m_bDefined);
    }
    {
        // Attribute names and face names are accepted in lower case, numbers may be quoted, and a
        // fraction is cut off: 2.9 rows give 2.
        const CLoadedTable loaded = LoadTable("[TABLE border ROWS=2.9 COLS=\"4\" FONTNAME=gothic TL=\"7, 9\"][/TABLE]");
        ASSERT_TABLE(loaded);
        EXPECT_TRUE(loaded.pTable->m_bBorder);
        EXPECT_EQ(loaded.pTable->GetRowCount(), 2);
        EXPECT_EQ(loaded.pTable->GetColumnCount(), 4);
        EXPECT_EQ(loaded.pTable->m_font.m_nFace, FACE_GOTHIC);
        EXPECT_EQ(loaded.pTable->m_dLeft, 7.0);
        EXPECT_EQ(loaded.pTable->m_dTop, 9.0);
    }
    {
        // A quoted pair that leaves a side out keeps what that side held.
        const CLoadedTable loaded = LoadTable("[TABLE TL=3,4 TL=\" ,8\"][/TABLE]");
        ASSERT_TABLE(loaded);
        EXPECT_EQ(loaded.pTable->m_dLeft, 3.0);
        EXPECT_EQ(loaded.pTable->m_dTop, 8.0);
    }
}

// A list shorter than the table repeats its last value, and a later list replaces an earlier one
// completely, whether it is in the same tag or in another.
TEST(TableParser, SizeLists) {
    // An entry left out takes the value before it, so "10,,20" gives 10, 10, 20, 20. Without a
    // comma the second number overwrites the first, so "10 20" gives 20 throughout. Fractions are
    // cut toward zero, which turns 7.9 into 7 and lets -0.5 pass as 0, while real negatives are
    // errors in kTableErrors. Values too large are clamped to UINT_MAX.
    const struct {
        const char* pszSize;
        std::vector<double> widths;  // of a four-column table
    } kCases[] = {
        {"[SIZE COL=10,20]", {10, 20, 20, 20}},
        {"[SIZE COL=\"10, 20\"]", {10, 20, 20, 20}},
        {"[SIZE COL=8,]", {8, 8, 8, 8}},
        {"[SIZE COL=\"\"]", {0, 0, 0, 0}},
        {"[SIZE COL=\"10,,20\"]", {10, 10, 20, 20}},
        {"[SIZE COL=\"10,\"]", {10, 10, 10, 10}},
        {"[SIZE COL=\"10 20\"]", {20, 20, 20, 20}},
        {"[SIZE COL=7.9,0,-0.5]", {7, 0, 0, 0}},
        {"[SIZE COL=\"1e12\"]", {static_cast<double>(UINT_MAX), static_cast<double>(UINT_MAX),
                                 static_cast<double>(UINT_MAX), static_cast<double>(UINT_MAX)}},
        {"[SIZE COL=1,2,3,4][SIZE COL=5]", {5, 5, 5, 5}},
        {"[SIZE COL=1 COL=2,3]", {2, 3, 3, 3}},
    };
    for (const auto& c : kCases) {
        const CLoadedTable loaded = LoadTable(std::string("[TABLE COLS=4]") + c.pszSize + "[/TABLE]");
        ASSERT_TABLE(loaded) << c.pszSize;
        EXPECT_EQ(Widths(*loaded.pTable), c.widths) << c.pszSize;
        // ROWS is absent and no ROW list is given, so there is one row of the default height 1.
        EXPECT_EQ(Heights(*loaded.pTable), std::vector<double>{1.0}) << c.pszSize;
    }
    // A SIZE after the rows still applies: the layout runs at [/TABLE].
    const CLoadedTable late = LoadTable("[TABLE ROWS=3][TR][TD]a[/TD][/TR][SIZE ROW=5,6][/TABLE]");
    ASSERT_TABLE(late);
    EXPECT_EQ(Heights(*late.pTable), (std::vector<double>{5, 6, 6}));
    // The table's top is 0 by default, so the first row ends at its height of 5.
    EXPECT_EQ(late.pTable->GetCellBox(0, 0).m_dBottom, 5.0);
}

// Blanks and line breaks are trimmed at both ends, whether they come from spaces, [BR] or \n.
// Inside the text, a raw carriage return and line feed become one blank each, hence the two blanks
// in "a  b". In the double-byte case the last character ends in byte 0x5C, the code of a
// backslash, and must not be read as the start of an escape.
TEST(TableParser, CellText) {
    const struct {
        const char* pszCell;
        const char* pszText;
    } kCases[] = {
        {"[TD]  text  [/TD]", "text"},
        {"[TD][BR]x[BR][/TD]", "x"},
        {"[TD]a[BR]b[/TD]", "a\nb"},
        {"[TD]\\na\\n[/TD]", "a"},
        {"[TD]a\r\nb[/TD]", "a  b"},
        {"[TD]\\[x\\] \\\\[/TD]", "[x] \\"},
        {"[TD]\x93\xFA\x95\x74[BR]\x83\x5C[/TD]", "日付\nソ"},
        {"[TD][/TD]", ""},
    };
    for (const auto& c : kCases) {
        const CLoadedTable loaded = LoadTable(std::string("[TABLE][TR]") + c.pszCell + "[/TR][/TABLE]");
        ASSERT_TABLE(loaded) << c.pszCell;
        const CTableCell& cell = *loaded.pTable->m_pGrid->GetCell(0, 0);
        // Holds for [TD][/TD] too: an empty cell is defined, unlike a slot no TD has reached.
        EXPECT_TRUE(cell.m_bDefined) << c.pszCell;
        EXPECT_EQ(loaded.pTable->GetCellText(cell), c.pszText) << c.pszCell;
    }
}

// The nearest setting wins: a cell's own attribute over its row's, and its own font over the
// table's. BORDER is needed here because line attributes are refused without it.
TEST(TableParser, CellAttributesAndPlacement) {
    const CLoadedTable loaded = LoadTable(
        "[TABLE COLS=2 ROWS=2 FONTSIZE=3 BORDER]"
        "[TR TOPLINE=DASH][TD ROWSPAN=2 VALIGN=BOTTOM FONTNAME=GOTHIC FONTSIZE=6 LEFTLINE=NULL]a[/TD]"
        "[TD TOPLINE=SOLID]b[/TD][/TR]"
        "[TR][TD]c[/TD][/TR][/TABLE]");
    ASSERT_TABLE(loaded);
    const CCellGrid& grid = *loaded.pTable->m_pGrid;
    auto text = [&](int c, int r) { return loaded.pTable->GetCellText(*grid.GetCell(c, r)); };
    auto font = [&](int c, int r) { return loaded.pTable->GetCellFont(*grid.GetCell(c, r)); };
    const CTableCell& a = *grid.GetCell(0, 0);
    EXPECT_EQ(a.m_nVAlign, VALIGN_BOTTOM);
    EXPECT_EQ(loaded.pTable->GetCellFont(a).m_nFace, FACE_GOTHIC);
    EXPECT_EQ(loaded.pTable->GetCellFont(a).m_dSize, 6.0);
    // Inherited from the row's TOPLINE=DASH, while the next cell replaces it with its own SOLID.
    EXPECT_EQ(a.m_nTopLine, LINE_DASH);
    EXPECT_EQ(a.m_nLeftLine, LINE_NULL);
    EXPECT_EQ(grid.GetCell(1, 0)->m_nTopLine, LINE_SOLID);
    EXPECT_EQ(font(1, 0).m_dSize, 3.0);
    EXPECT_TRUE(grid.GetCell(0, 1)->m_bCovered);
    // The second row's only TD skips column 0, which the first cell's ROWSPAN=2 covers.
    EXPECT_EQ(text(1, 1), "c");
}

// A side of 0 is legal by itself; the error comes with the first TR that has no row to go to, or
// the first TD that has no column. With COLS=0 the TR is still accepted, as ROWS defaults to 1.
TEST(TableParser, ZeroSidedTablesRefuseRowsOrCells) {
    const CLoadedTable noRows = LoadTable("[TABLE ROWS=0][/TABLE]");
    ASSERT_TABLE(noRows);
    EXPECT_EQ(noRows.pTable->GetRowCount(), 0);
    EXPECT_EQ(LoadTable("[TABLE ROWS=0][TR][/TR][/TABLE]").result.error->m_nCode, PE_EXTRA_TR);
    EXPECT_EQ(LoadTable("[TABLE COLS=0][TR][TD][/TD][/TR][/TABLE]").result.error->m_nCode, PE_EXTRA_TD);
}

// Two limits apply together: a side of at most 32767 and at most 1,000,000 slots in all. The
// values just beyond them are in kTableErrors.
TEST(TableParser, GridLimits) {
    // The largest grids still load.
    for (const char* pszTable : {"[TABLE ROWS=1000 COLS=1000][/TABLE]", "[TABLE COLS=32767][/TABLE]"}) {
        const CLoadedTable loaded = LoadTable(pszTable);
        ASSERT_TABLE(loaded) << pszTable;
    }
    const CLoadedTable big = LoadTable("[TABLE ROWS=1000 COLS=1000][/TABLE]");
    ASSERT_TABLE(big);
    // Every slot gets its cell, even though no TD is present.
    EXPECT_EQ(big.pTable->m_pGrid->m_cells.size(), 1000000u);
}

// Calls Load directly, since LoadTable only finds a table that is the single item of the first
// page.
TEST(TableParser, TableOnLaterPageAfterTitle) {
    const CLoadResult result = Load(Form("[NEWPAGE][TITLE STR=t][TABLE][/TABLE]"));
    ASSERT_FALSE(result.error);
    EXPECT_EQ(result.forms[0]->GetPage(0)->GetItemCount(), 0);
    ASSERT_EQ(result.forms[0]->GetPage(1)->GetItemCount(), 2);
    const auto* pTable = dynamic_cast<const CTableItem*>(result.forms[0]->GetPage(1)->GetItem(1));
    ASSERT_NE(pTable, nullptr);
    // The table must point back to the page it was put on, not to the form's first one.
    EXPECT_EQ(pTable->m_pPage, result.forms[0]->GetPage(1));
}

struct TableErrorCase {
    const char* pszName;
    std::string strTable;  // placed on the first line of a form's body
    int nCode;
    // Counted from 1, while the error's m_nLine counts from 0. Cases where the input runs out
    // expect 0 here, which means an m_nLine of -1.
    int nShownLine;
    // The token the error quotes; empty where the input ended instead.
    std::string strText;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TableErrorCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const TableErrorCase& c, std::ostream* os) { *os << c.pszName; }

class TableErrors : public testing::TestWithParam<TableErrorCase> {};

TEST_P(TableErrors, RaiseTheCodeWithTheTokenAtFault) {
    const TableErrorCase& c = GetParam();
    // Cases that end the input early spell out the whole file.
    const bool bWholeFile = c.strTable.rfind("[HEAD]", 0) == 0;
    // A text that begins with exactly [HEAD] is loaded as it stands; anything else is wrapped by
    // Form first.
    const CLoadResult result = Load(bWholeFile ? c.strTable : Form(c.strTable));
    ASSERT_TRUE(result.error.has_value());
    EXPECT_EQ(result.error->m_nCode, c.nCode);
    EXPECT_EQ(result.error->m_nLine + 1, c.nShownLine);
    EXPECT_EQ(result.error->m_strText, c.strText);
    // A form that fails is not handed out half read.
    EXPECT_TRUE(result.forms.empty());
}

// Replaces the first occurrence in a copy of the list. strFrom must occur in it: otherwise find
// returns npos and replace throws, and as kTableErrors is built before main, that would end the
// program before any test runs.
std::string OrderListWith(const std::string& strFrom, const std::string& strTo) {
    std::string str = kOrderList;
    str.replace(str.find(strFrom), strFrom.size(), strTo);
    return str;
}

// Many cases stop at the faulty token, since the error is raised there and the rest is never read.
// Bare words are quoted in upper case, quoted strings as written. A grid is judged once both sides
// are known, so 2000 x 501 = 1,002,000 slots blames whichever number came later. A list that is
// too long blames the token after it, "]" or ROW. Spans are checked at once: ROWSPAN=0 fails even
// though ROWSPAN=1 follows. COLSPAN=3 from column 1 would need a fourth column.
const TableErrorCase kTableErrors[] = {
    {"SpanPastTheEdge", OrderListWith("COLSPAN=2", "COLSPAN=3"), PE_SPAN, 6, "TD"},
    {"FourthRow", OrderListWith("[/TABLE]", "[TR]\n[/TR][/TABLE]"), PE_EXTRA_TR, 7, "TR"},
    {"LineWithoutBorder", OrderListWith(" BORDER", ""), PE_LINE_NO_BORDER, 4, "BOTTOMLINE"},
    {"CellLineWithoutBorder", "[TABLE][TR][TD\nRIGHTLINE=SOLID]", PE_LINE_NO_BORDER, 2, "RIGHTLINE"},
    {"BorderWithValue", "[TABLE BORDER=1]", PE_PARAM, 1, "="},
    {"BorderQuoted", "[TABLE \"BORDER\"]", PE_PARAM, 1, "BORDER"},
    {"RowsNotANumber", "[TABLE ROWS=x]", PE_NUMBER, 1, "X"},
    {"RowsNegative", "[TABLE ROWS=-1 COLS=2]", PE_NUMBER, 1, "-1"},
    {"ColsNegative", "[TABLE COLS=\"-3\"]", PE_NUMBER, 1, "-3"},
    {"SideTooLong", "[TABLE COLS=32768 ROWS=1]", PE_NUMBER, 1, "32768"},
    {"SideClamped", "[TABLE ROWS=99999999999]", PE_NUMBER, 1, "99999999999"},
    {"GridTooLargeColsLater", "[TABLE ROWS=2000 COLS=501]", PE_NUMBER, 1, "501"},
    {"GridTooLargeRowsLater", "[TABLE COLS=501 ROWS=2000]", PE_NUMBER, 1, "2000"},
    {"RowListTooLong", "[TABLE ROWS=2][SIZE ROW=5,6,7]", PE_SIZE_LIST, 1, "]"},
    {"ColListTooLongBeforeRow", "[TABLE COLS=2][SIZE COL=\"1,2,3\" ROW=1]", PE_SIZE_LIST, 1, "ROW"},
    {"ListOnZeroRows", "[TABLE ROWS=0][SIZE ROW=0]", PE_SIZE_LIST, 1, "]"},
    {"QuotedListTooLongAtEnd", "[HEAD][/HEAD][BODY][TABLE][SIZE ROW=\"1,2\"", PE_SIZE_LIST, 0, ""},
    {"ListNegative", "[TABLE COLS=3][SIZE COL=1,-2]", PE_NUMBER, 1, "-2"},
    {"QuotedListNegative", "[TABLE COLS=3][SIZE COL=\"1, -2\"]", PE_NUMBER, 1, "1, -2"},
    {"ListLoneMinus", "[TABLE COLS=3][SIZE COL=1,-]", PE_NUMBER, 1, "-"},
    {"ListIdent", "[TABLE COLS=3][SIZE COL=abc]", PE_PARAM, 1, "ABC"},
    {"QuotedListDoubleByte", "[TABLE COLS=3][SIZE COL=\"1,\x82\x51\"]", PE_PARAM, 1, "1,２"},
    {"QuotedListLetter", "[TABLE COLS=3][SIZE COL=\"1,x\"]", PE_NUMBER, 1, "1,x"},
    {"ListEndsAfterComma", "[HEAD][/HEAD][BODY][TABLE][SIZE COL=1,", PE_EOF, 0, ""},
    {"MissingCellEnd", "[TABLE COLS=2][TR][TD]a[TD]b[/TD][/TR][/TABLE]", PE_SYNTAX, 1, "TD"},
    {"ForeignTagInCellText", "[TABLE][TR][TD]a[B]b[/TD][/TR][/TABLE]", PE_SYNTAX, 1, "B"},
    {"BrWithAttribute", "[TABLE][TR][TD]a[BR X][/TD][/TR][/TABLE]", PE_SYNTAX, 1, "X"},
    {"ZeroSpanAtOnce", "[TABLE][TR]\n[TD ROWSPAN=0 ROWSPAN=1][/TD][/TR][/TABLE]", PE_SPAN, 2, "TD"},
    {"HugeColSpan", "[TABLE][TR][TD COLSPAN=99999999999][/TD][/TR][/TABLE]", PE_SPAN, 1, "TD"},
    {"NegativeColSpan", "[TABLE][TR][TD COLSPAN=-1][/TD][/TR][/TABLE]", PE_SPAN, 1, "TD"},
    {"RowSpanPastLastRow", "[TABLE ROWS=2][TR][/TR][TR][TD ROWSPAN=2][/TD][/TR][/TABLE]", PE_SPAN, 1, "TD"},
    {"ThirdCellInTwoColumns", "[TABLE COLS=2][TR][TD][/TD][TD][/TD]\n[TD][/TD][/TR][/TABLE]", PE_EXTRA_TD, 2,
     "TD"},
    {"CellAfterWideSpan", "[TABLE COLS=2][TR][TD COLSPAN=2][/TD][TD][/TD][/TR][/TABLE]", PE_EXTRA_TD, 1, "TD"},
    {"ImageBetweenRows", "[TABLE][IMAGE][/TABLE]", PE_TABLE_TAG, 1, "IMAGE"},
    {"TitleInsideRow", "[TABLE][TR][TITLE][/TR][/TABLE]", PE_TABLE_TAG, 1, "TITLE"},
    {"CellOutsideRow", "[TABLE][TD][/TD][/TABLE]", PE_TABLE_TAG, 1, "TD"},
    {"StrayRowEnd", "[TABLE][/TR][/TABLE]", PE_TABLE_TAG, 1, "/TR"},
    {"TableEndWithAttribute", "[TABLE][/TABLE X]", PE_SYNTAX, 1, "X"},
    {"RowAttribute", "[TABLE BORDER][TR FOO=1]", PE_PARAM, 1, "FOO"},
    {"LineStyle", "[TABLE BORDER][TR TOPLINE=DOT]", PE_LINE, 1, "DOT"},
    {"CellVAlign", "[TABLE][TR][TD VALIGN=MIDDLE]", PE_VALIGN, 1, "MIDDLE"},
    {"CaptionAlign", "[TABLE][CAPTION ALIGN=TOP]", PE_ALIGN, 1, "TOP"},
    {"EndInsideCellText", "[HEAD][/HEAD][BODY][TABLE][TR][TD]abc", PE_EOF, 0, ""},
    {"EndInsideTable", "[HEAD][/HEAD][BODY][TABLE]\n", PE_EOF, 0, ""},
    {"OpenAtEndOfTable", "[HEAD][/HEAD][BODY][TABLE][", PE_TABLE_TAG, 0, ""},
    {"OpenAtEndOfRow", "[HEAD][/HEAD][BODY][TABLE][TR][", PE_TABLE_TAG, 0, ""},
};

// pszName becomes part of the test's name, so each must be unique and made of letters, digits and
// underscores only.
INSTANTIATE_TEST_SUITE_P(TableParser, TableErrors, testing::ValuesIn(kTableErrors),
                         [](const testing::TestParamInfo<TableErrorCase>& info) { return info.param.pszName; });

}  // namespace
