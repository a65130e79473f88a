// Loading at sizes far beyond any real form file: long texts and strings are
// kept whole, many forms and pages are all read, and the largest table the
// language accepts loads while the next larger one is refused. The bytes are
// made while they are read, so no test holds its whole input. Time and
// memory for these and larger inputs are measured in bench/stress_bench.cpp.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "LangTestSupport.h"
#include "gfx/FakeFontFactory.h"
#include "gfx/RecordingDeviceContext.h"
#include "lang/FormLoader.h"
#include "lang/InputStream.h"
#include "lang/KsfParser.h"
#include "lang/KsfParserException.h"
#include "model/CellGrid.h"
#include "model/FontCache.h"
#include "model/Form.h"
#include "model/Scale.h"
#include "model/TableCell.h"
#include "model/TableItem.h"
#include "model/TitleItem.h"
#include "bench/support/RepeatStream.h"

namespace {

CLoadResult Load(const std::string& strHead, const std::string& strRepeat, std::size_t nCount,
                 const std::string& strTail) {
    CRepeatStream input(strHead, strRepeat, nCount, strTail);
    return CFormLoader::Load(input);
}

constexpr std::size_t MB = 1024 * 1024;
const std::string kLine = "text outside any tag, 64 bytes of it, with no bracket at all...\n";

const CTableItem& OnlyTable(const CForm& form) {
    return static_cast<const CTableItem&>(*form.GetPage(0)->GetItem(0));
}

}  // namespace

TEST(Stress, LongTextWithoutATagHoldsNoFormAndDoesNotHideTheFormAfterIt) {
    ASSERT_EQ(kLine.size(), 64u);
    const CLoadResult none = Load("", kLine, 64 * MB / 64, "");
    EXPECT_FALSE(none.error);
    EXPECT_TRUE(none.bNoForms);

    const CLoadResult after = Load("", kLine, 64 * MB / 64, "[HEAD][/HEAD][BODY][TITLE STR=last][/BODY]");
    ASSERT_FALSE(after.error) << after.error->BuildMessage();
    ASSERT_EQ(after.forms.size(), 1u);
    EXPECT_EQ(after.forms[0]->GetTitleText(), "LAST");
}

TEST(Stress, LongStringsAndTextRunsAreKeptWhole) {
    const std::size_t nChunks = 32 * MB / 16;
    const std::string strChunk = "0123456789abcdef";

    const CLoadResult quoted = Load("[HEAD][/HEAD][BODY][TITLE STR=\"", strChunk, nChunks, "\"][/BODY]");
    ASSERT_FALSE(quoted.error) << quoted.error->BuildMessage();
    ASSERT_EQ(quoted.forms.size(), 1u);
    const std::string& strTitle = quoted.forms[0]->GetTitleText();
    ASSERT_EQ(strTitle.size(), nChunks * strChunk.size());
    EXPECT_EQ(strTitle.compare(strTitle.size() - 16, 16, strChunk), 0);

    const CLoadResult cell = Load("[HEAD][/HEAD][BODY][TABLE][TR][TD]", strChunk, nChunks, "[/TD][/TR][/TABLE][/BODY]");
    ASSERT_FALSE(cell.error) << cell.error->BuildMessage();
    EXPECT_EQ(OnlyTable(*cell.forms[0]).GetCellText(*OnlyTable(*cell.forms[0]).m_pGrid->GetCell(0, 0)).size(), nChunks * strChunk.size());

    // A quoted string left open runs to the end of the file, which ends the form.
    const CLoadResult open = Load("[HEAD][/HEAD][BODY][TITLE STR=\"", strChunk, nChunks, "");
    ASSERT_TRUE(open.error);
    EXPECT_EQ(open.error->m_nCode, PE_EOF);
    EXPECT_TRUE(open.forms.empty());
}

TEST(Stress, HundredThousandFormsAndTenThousandPagesAreAllRead) {
    const CLoadResult forms = Load("", "[HEAD][PAGE PRINT=ON][/HEAD][BODY][TITLE STR=f][/BODY]\n", 100000, "");
    ASSERT_FALSE(forms.error) << forms.error->BuildMessage();
    ASSERT_EQ(forms.forms.size(), 100000u);
    EXPECT_TRUE(forms.forms.back()->m_bPrint);
    EXPECT_EQ(forms.forms.back()->GetTitleText(), "F");

    const CLoadResult pages = Load("[HEAD][PAGE SIZE=A3][/HEAD][BODY]", "[NEWPAGE]", 9999, "[TITLE STR=end][/BODY]");
    ASSERT_FALSE(pages.error) << pages.error->BuildMessage();
    const CForm& form = *pages.forms[0];
    ASSERT_EQ(form.GetPageCount(), 10000);
    EXPECT_EQ(form.m_nEndPage, 10000);
    EXPECT_EQ(form.GetPage(9999)->m_nPaperSize, form.GetPage(0)->m_nPaperSize);
    EXPECT_EQ(form.m_pTitle, form.GetPage(9999)->GetItem(0));
}

TEST(Stress, TheLargestTableLoadsAndDrawsAndALargerOneIsRefused) {
    // One cell spanning the whole million-slot grid, then a filled last row.
    const CLoadResult largest = Load("[HEAD][/HEAD][BODY][TABLE ROWS=1000 COLS=1000 BORDER][SIZE ROW=1 COL=1]"
                                     "[TR][TD ROWSPAN=999 COLSPAN=1000]all[/TD][/TR]",
                                     "", 0, "[TR][/TR]" + std::string("[/TABLE][/BODY]"));
    ASSERT_FALSE(largest.error) << largest.error->BuildMessage();
    const CTableItem& table = OnlyTable(*largest.forms[0]);
    EXPECT_EQ(table.GetColumnCount() * table.GetRowCount(), 1000000);
    EXPECT_TRUE(table.m_pGrid->GetCell(999, 998)->m_bCovered);
    EXPECT_DOUBLE_EQ(table.m_dWidth, 1000.0);

    CFakeFontFactory factory;
    CFontFactory* pPrevious = g_fontCache.SetFactory(&factory);
    CRecordingDeviceContext dc;
    largest.forms[0]->GetPage(0)->Draw(&dc);
    g_fontCache.SetFactory(pPrevious);
    // Only the span's outline is drawn, each side one line, however many
    // slots lie along it.
    EXPECT_EQ(dc.GetLines().size(), 4u);
    ASSERT_EQ(dc.GetTexts().size(), 1u);
    EXPECT_EQ(dc.GetTexts()[0].strText, "all");

    struct CCase {
        const char* pszTable;
        const char* pszQuoted;
    };
    const CCase refused[] = {
        {"[TABLE ROWS=1000 COLS=1001]", "1001"},
        {"[TABLE COLS=1001 ROWS=1000]", "1000"},
        {"[TABLE ROWS=2147483647 COLS=2147483647]", "2147483647"},
        {"[TABLE ROWS=1 COLS=99999999999]", "99999999999"},
    };
    for (const CCase& c : refused) {
        SCOPED_TRACE(c.pszTable);
        const CLoadResult result = Load("[HEAD][/HEAD][BODY]", "", 0, std::string(c.pszTable) + "[/TABLE][/BODY]");
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->m_nCode, PE_NUMBER);
        EXPECT_EQ(result.error->m_strText, c.pszQuoted);
    }
}

// Every slot costs a cell whether the file fills it or not; tables of many
// slots need input to back them, or a few hundred bytes would take
// gigabytes.
TEST(Stress, GiantEmptyTablesNeedInputBehindThem) {
    const std::string strGiant = "[TABLE ROWS=1000 COLS=1000][/TABLE]";
    const CLoadResult twice = Load("[HEAD][/HEAD][BODY]", strGiant, 2, "[/BODY]");
    ASSERT_TRUE(twice.error);
    EXPECT_EQ(twice.error->m_nCode, PE_NUMBER);
    EXPECT_EQ(twice.error->m_strText, "1000");

    // A million bytes of text between the two pays for the second.
    const CLoadResult padded = Load("[HEAD][/HEAD][BODY]" + strGiant, kLine, 1000000 / 64 + 64, strGiant + "[/BODY]");
    ASSERT_FALSE(padded.error) << padded.error->BuildMessage();
    EXPECT_EQ(padded.forms[0]->GetPage(0)->GetItemCount(), 2);

    // Filled tables are always backed: 2,000 forms of a 25 x 25 table.
    std::string strRow = "[TR]";
    for (int i = 0; i < 25; ++i) strRow += "[TD]x[/TD]";
    strRow += "[/TR]";
    std::string strForm = "[HEAD][/HEAD][BODY][TABLE ROWS=25 COLS=25]";
    for (int i = 0; i < 25; ++i) strForm += strRow;
    const CLoadResult batch = Load("", strForm + "[/TABLE][/BODY]", 2000, "");
    ASSERT_FALSE(batch.error) << batch.error->BuildMessage();
    EXPECT_EQ(batch.forms.size(), 2000u);
}

// The allowance counts the 2048-byte blocks the scanner has reached, not
// what the reader's buffer happens to hold: a table of 2048 slots after a
// full giant one is paid for by the first block, one of 2049 is not, in
// any buffer and whatever follows in the file.
TEST(Stress, SlotAllowanceCountsTheBlocksReached) {
    const std::string strGiant = "[TABLE ROWS=1000 COLS=1000][/TABLE]";
    for (int nCols : {2048, 2049}) {
        const std::string strForm = "[HEAD][/HEAD][BODY]" + strGiant + "[TABLE ROWS=1 COLS=" + std::to_string(nCols) +
                                    "][/TABLE][/BODY]" + std::string(10000, ' ');
        for (int nBuffer : {16, 4096, CKsfSourceReader::BUFFER_SIZE}) {
            const CLoadResult result = langtest::LoadInBuffer(strForm, nBuffer);
            EXPECT_EQ(result.error.has_value(), nCols == 2049) << nCols << " columns, buffer " << nBuffer;
        }
    }
}

namespace {

// Input that never ends stops at a limit with a message, whatever it is
// made of; a token or a form just under the limits is read whole.
TEST(EndlessInput, StopsAtTheTokenOrFormLimit) {
    constexpr std::int64_t kTokenLimit = 256 * 1024;
    constexpr std::int64_t kFormLimit = 4 * MB;
    const struct {
        const char* pszName;
        std::string strHead;
        std::string strRepeat;
        const char* pszLimit;  // what the message speaks of
    } kCases[] = {
        {"zero bytes", "", std::string(1, '\0'), "without a tag"},
        {"text outside tags", "", kLine, "without a tag"},
        {"blanks inside a tag", "[HEAD", " \r\n", "without a tag"},
        {"an open string", "[HEAD][/HEAD][BODY][TITLE STR=\"", "\x8A\xBF\x8E\x9A", "without a tag"},
        {"a bare word", "[HEAD][/HEAD][BODY][TITLE STR=", "word", "without a tag"},
        {"cell text", "[HEAD][/HEAD][BODY][TABLE][TR][TD]", "text [BR]", "a form runs on"},
        {"titles", "[HEAD][/HEAD][BODY]", "[TITLE STR=a]\n", "a form runs on"},
    };
    for (const auto& c : kCases) {
        CRepeatStream input(c.strHead, c.strRepeat, SIZE_MAX, "");
        CKsfParser parser(input);
        parser.SetInputLimits(kTokenLimit, kFormLimit);
        CForm form;
        try {
            parser.ReadNextForm(&form);
            ADD_FAILURE() << c.pszName << ": the endless input was read to an end";
        } catch (const CInputLimitError& e) {
            EXPECT_NE(std::string(e.what()).find(c.pszLimit), std::string::npos) << c.pszName << ": " << e.what();
        }
    }

    // Just under the limits: one string of almost the token limit in a form
    // of almost the form limit.
    const std::string strTitle = "[TITLE STR=\"" + std::string(kTokenLimit - 4096, 'x') + "\"]";
    CRepeatStream input("[HEAD][/HEAD][BODY]", strTitle, (kFormLimit - 4096) / strTitle.size(), "[/BODY]");
    CKsfParser parser(input);
    parser.SetInputLimits(kTokenLimit, kFormLimit);
    CForm form;
    EXPECT_TRUE(parser.ReadNextForm(&form));
    CForm none;
    EXPECT_FALSE(parser.ReadNextForm(&none));
}

}  // namespace
