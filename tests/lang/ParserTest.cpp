// Forms, header and body elements read into the model, and every error of
// the header and body with the token it quotes and its message.

#include <gtest/gtest.h>

#include <cfloat>
#include <string>

#include "LangTestSupport.h"
#include "lang/KsfParser.h"
#include "model/Constants.h"
#include "model/Form.h"
#include "model/FormPage.h"
#include "model/TitleItem.h"

using langtest::Form;
using langtest::Load;

namespace {

// Fetches an item, counting pages and items from 0, and checks its real type with dynamic_cast.
// Another kind of item gives a null pointer, turned here into an exception, so gtest fails the one
// test instead of the whole program dying on a null reference.
const CTitleItem& TitleAt(const CForm& form, int nPage, int nItem) {
    const auto* pTitle = dynamic_cast<const CTitleItem*>(form.GetPage(nPage)->GetItem(nItem));
    if (pTitle == nullptr) throw std::runtime_error("not a title");
    return *pTitle;
}

TEST(Parser, ReadsTheMonthlyReportExample) {
    // The header stands once and the body has one NEWPAGE, so the checks below can tell what the
    // second page takes over from the header and what belongs to a single title.
    const CLoadResult result = Load(
        "[HEAD]\n[PAGE SIZE=A4 DIR=LANDSCAPE PRINT=ON]\n[MARGIN TOP=15 BOTTOM=15]\n[/HEAD]\n[BODY]\n"
        "[TITLE STR=\"Monthly report\" FONTSIZE=7]\n[NEWPAGE]\n[TITLE STR=\"Details\" ALIGN=LEFT]\n[/BODY]\n");
    // The text after << is evaluated only when the assertion fails, that is, when there is an
    // error to dereference.
    ASSERT_FALSE(result.error) << result.error->BuildMessage();
    ASSERT_EQ(result.forms.size(), 1u);
    const CForm& form = *result.forms[0];
    EXPECT_TRUE(form.m_bPrint);
    EXPECT_EQ(form.GetTitleText(), "Monthly report");
    ASSERT_EQ(form.GetPageCount(), 2);
    // Page numbers in the form count from 1, while GetPage counts from 0: two pages are numbered 1
    // to 2 and fetched as 0 and 1.
    EXPECT_EQ(form.m_nStartPage, 1);
    EXPECT_EQ(form.m_nEndPage, 2);
    // Both pages must carry the header's settings, the one NEWPAGE starts as well as the first.
    // Only TOP and BOTTOM are given as 15, so LEFT and RIGHT show the default of 20.
    for (int i = 0; i < 2; ++i) {
        const CFormPage& page = *form.GetPage(i);
        EXPECT_EQ(page.m_nPaperSize, PAPER_A4);
        EXPECT_EQ(page.m_nOrientation, DIR_LANDSCAPE);
        EXPECT_EQ(page.m_pMargins[MARGIN_TOP], 15.0);
        EXPECT_EQ(page.m_pMargins[MARGIN_BOTTOM], 15.0);
        EXPECT_EQ(page.m_pMargins[MARGIN_LEFT], 20.0);
        EXPECT_EQ(page.m_pMargins[MARGIN_RIGHT], 20.0);
        ASSERT_EQ(page.GetItemCount(), 1);
    }
    const CTitleItem& first = TitleAt(form, 0, 0);
    // No ALIGN, VALIGN or FONTNAME is given for this title, so centre, 0 and Mincho are the
    // defaults; only the size of 7 comes from the tag.
    EXPECT_EQ(first.m_nAlign, ALIGN_CENTER);
    EXPECT_EQ(first.m_dY, 0.0);
    EXPECT_EQ(first.m_font.m_nFace, FACE_MINCHO);
    EXPECT_EQ(first.m_font.m_dSize, 7.0);
    const CTitleItem& second = TitleAt(form, 1, 0);
    EXPECT_EQ(second.m_strText, "Details");
    EXPECT_EQ(second.m_nAlign, ALIGN_LEFT);
    // FONTSIZE=7 of the first title does not carry over: a title without the attribute gets the
    // default of 5.
    EXPECT_EQ(second.m_font.m_dSize, 5.0);
}

TEST(Parser, HeaderDefaultsAndRepeats) {
    // The margins stand in the order top, bottom, left, right. An attribute repeated in one tag
    // takes its last value (A3, then A4, gives A4), while a second tag starts again from the
    // defaults: after TOP=1 LEFT=2, a tag with RIGHT=3 leaves 20, 20, 20, 3. Keywords match in any
    // case, quoted or not, and text between header tags is skipped.
    const struct {
        const char* pszHead;
        int nPaper;
        int nDirection;
        bool bPrint;
        double dTop, dBottom, dLeft, dRight;
    } kCases[] = {
        {"[PAGE][MARGIN]", PAPER_A4, DIR_PORTRAIT, false, 20, 20, 20, 20},
        {"[page size=\"a3\" Dir=Land print=\"on\"]", PAPER_A3, DIR_LANDSCAPE, true, 20, 20, 20, 20},
        {"[PAGE SIZE=A3 SIZE=A4]", PAPER_A4, DIR_PORTRAIT, false, 20, 20, 20, 20},
        // Each PAGE and MARGIN tag sets everything it holds, defaults included.
        {"[PAGE SIZE=A3 PRINT=ON][PAGE DIR=PORTRAIT]", PAPER_A4, DIR_PORTRAIT, false, 20, 20, 20, 20},
        {"[MARGIN TOP=1 LEFT=2][MARGIN RIGHT=3]", PAPER_A4, DIR_PORTRAIT, false, 20, 20, 20, 3},
        {"[MARGIN TOP=\"12mm\" BOTTOM=-4 LEFT=\"1e3\" RIGHT=.5]", PAPER_A4, DIR_PORTRAIT, false, 12, -4, 1000, 0.5},
        {"\r\n  [PAGE DIR=LANDSCAPE]\n  text [MARGIN\nTOP=7]\n", PAPER_A4, DIR_LANDSCAPE, false, 7, 20, 20, 20},
    };
    for (const auto& c : kCases) {
        // Form takes the body first and the header second. Even an empty body yields a form with
        // one page, which is where the header's settings can be read.
        const CLoadResult result = Load(Form("", c.pszHead));
        ASSERT_FALSE(result.error) << c.pszHead << ": " << result.error->BuildMessage();
        ASSERT_EQ(result.forms.size(), 1u) << c.pszHead;
        const CFormPage& page = *result.forms[0]->GetPage(0);
        EXPECT_EQ(page.m_nPaperSize, c.nPaper) << c.pszHead;
        EXPECT_EQ(page.m_nOrientation, c.nDirection) << c.pszHead;
        EXPECT_EQ(result.forms[0]->m_bPrint, c.bPrint) << c.pszHead;
        // Exact comparison of doubles is fine here, since whole numbers of this size and 0.5 have
        // exact binary values.
        EXPECT_EQ(page.m_pMargins[MARGIN_TOP], c.dTop) << c.pszHead;
        EXPECT_EQ(page.m_pMargins[MARGIN_BOTTOM], c.dBottom) << c.pszHead;
        EXPECT_EQ(page.m_pMargins[MARGIN_LEFT], c.dLeft) << c.pszHead;
        EXPECT_EQ(page.m_pMargins[MARGIN_RIGHT], c.dRight) << c.pszHead;
    }
}

TEST(Parser, NumbersAreDecimalOnly) {
    // Reading takes the longest decimal prefix and drops the rest: " 12.5e1x" gives 125, "1e"
    // gives 1 as its exponent has no digits, and "0x10" stops at the x and gives 0. Overflow is
    // held at plus or minus DBL_MAX, so no infinity reaches the model, and underflow gives 0. A
    // value with no number at its start is an error instead, as the PE_NUMBER cases further down
    // show.
    const struct {
        const char* pszValue;
        double dExpected;
    } kCases[] = {
        {"\" 12.5e1x\"", 125.0}, {"\"1e\"", 1.0},        {"\"+5\"", 5.0},         {"\"0x10\"", 0.0},
        {"\"1e308\"", 1e308},        {"\"1e999\"", DBL_MAX}, {"\"-1e999\"", -DBL_MAX}, {"\"1e-999\"", 0.0},
        {"5.", 5.0},             {"-.25", -0.25},
    };
    for (const auto& c : kCases) {
        // The quotes are part of pszValue, so the same line tries quoted strings and bare number
        // tokens such as 5. and -.25.
        const CLoadResult result = Load(Form("", std::string("[MARGIN TOP=") + c.pszValue + "]"));
        ASSERT_FALSE(result.error) << c.pszValue << ": " << result.error->BuildMessage();
        EXPECT_EQ(result.forms[0]->GetPage(0)->m_pMargins[MARGIN_TOP], c.dExpected) << c.pszValue;
    }
}

TEST(Parser, BodyElements) {
    // Three NEWPAGE tags in a row make 1 + 3 = 4 pages, the middle two of them empty. The last
    // title is in Shift-JIS, and the second byte of its fifth character, 0x5C, is also the
    // backslash: it has to be read as half of a character, not as an escape.
    const CLoadResult result = Load(Form(
        "[TITLE STR=total VALIGN=12.5 ALIGN=RIGHT][TITLE STR=\"total\" FONTNAME=GOTHIC FONTSIZE=3 STR=\"\"]"
        "[IMAGE TL=10,10 SIZE=\"50, 30\" SRC=logo][NEWPAGE][NEWPAGE][NEWPAGE]"
        "[TITLE STR=\"\x8C\x8E\x95\xF1 \x83\x5C\x83\x74\x83\x67\"]",
        "[MARGIN LEFT=30]"));
    ASSERT_FALSE(result.error) << result.error->BuildMessage();
    const CForm& form = *result.forms[0];
    ASSERT_EQ(form.GetPageCount(), 4);
    EXPECT_EQ(form.m_nEndPage, 4);
    // The header's margin reaches the last page through every NEWPAGE, not just the first page.
    EXPECT_EQ(form.GetPage(3)->m_pMargins[MARGIN_LEFT], 30.0);
    ASSERT_EQ(form.GetPage(0)->GetItemCount(), 2);  // the image adds nothing
    EXPECT_EQ(form.GetPage(1)->GetItemCount(), 0);
    EXPECT_EQ(form.GetPage(2)->GetItemCount(), 0);
    const CTitleItem& upper = TitleAt(form, 0, 0);
    // A bare word comes out in upper case, while a quoted string keeps its case, as "Details" does
    // in the first test.
    EXPECT_EQ(upper.m_strText, "TOTAL");
    EXPECT_EQ(upper.m_dY, 12.5);
    EXPECT_EQ(upper.m_nAlign, ALIGN_RIGHT);
    const CTitleItem& gothic = TitleAt(form, 0, 1);
    // The second STR of the tag replaces the first even though it is empty.
    EXPECT_EQ(gothic.m_strText, "");
    EXPECT_EQ(gothic.m_font.m_nFace, FACE_GOTHIC);
    EXPECT_EQ(gothic.m_font.m_dSize, 3.0);
    // Text leaves the language as UTF-8.
    EXPECT_EQ(TitleAt(form, 3, 0).m_strText, "月報 ソフト");
    // Of the titles in this form, the text of the first one stands for the whole form.
    EXPECT_EQ(form.GetTitleText(), "TOTAL");
}

TEST(Parser, FormsInSequence) {
    // A foreign tag outside a form ends the reading quietly: whatever follows is not read, even a
    // valid form, and no error is set. Plain text there is skipped. bNoForms is expected just
    // where not one form was read.
    const struct {
        const char* pszName;
        std::string strInput;
        std::size_t nForms;
        bool bNoForms;
    } kCases[] = {
        {"empty", "", 0, true},
        {"only text", "no tags here\r\n", 0, true},
        {"foreign first tag", "[FOO][HEAD][/HEAD][BODY][/BODY]", 0, true},
        {"two forms with text between", Form("[TITLE STR=a]") + "\r\n-- next --\r\n" + Form(""), 2, false},
        {"stray tag after the last form", Form("") + Form("") + "[END]" + Form(""), 2, false},
        {"empty body", Form(""), 1, false},
    };
    for (const auto& c : kCases) {
        const CLoadResult result = Load(c.strInput);
        EXPECT_FALSE(result.error) << c.pszName;
        EXPECT_EQ(result.forms.size(), c.nForms) << c.pszName;
        EXPECT_EQ(result.bNoForms, c.bNoForms) << c.pszName;
    }
    const CLoadResult two = Load(Form("[TITLE STR=a]") + "x" + Form(""));
    EXPECT_EQ(two.forms[0]->GetTitleText(), "A");
    // A form without a title has the placeholder "----" as its title text, and still has its one
    // page.
    EXPECT_EQ(two.forms[1]->GetTitleText(), "----");
    EXPECT_EQ(two.forms[1]->GetPageCount(), 1);
}

// One faulty input and the error expected from it. Where the input ends too early the stored line
// is -1, so the shown line is 0 and the text is empty.
struct ErrorCase {
    const char* pszName;
    std::string strInput;
    int nCode;
    int nShownLine;  // the line the message shows: 0-based line + 1
    // The token as UTF-8, in the form the reader gives it: a bare abc is quoted as ABC, a quoted
    // "nan" stays as written.
    std::string strText;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of ErrorCase;
// without it a failure would print the bytes of the struct.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.pszName; }

class ParserErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(ParserErrors, RaiseTheCodeWithTheTokenAtFault) {
    const ErrorCase& c = GetParam();
    const CLoadResult result = Load(c.strInput);
    // Must be an ASSERT: the lines below dereference the optional.
    ASSERT_TRUE(result.error.has_value());
    EXPECT_EQ(result.error->m_nCode, c.nCode);
    EXPECT_EQ(result.error->m_nLine + 1, c.nShownLine);
    EXPECT_EQ(result.error->m_strText, c.strText);
    // The form in which the error occurs is not handed out, not even in part, and an error is kept
    // apart from the case of an input without forms.
    EXPECT_TRUE(result.forms.empty());
    EXPECT_FALSE(result.bNoForms);
}

// What the end of the input raises depends on what was expected there: after "TL=1" it is PE_EOF,
// after "TL=1," a missing number, after "[HEAD" a syntax error. A faulty pair in quotes is quoted
// whole ("1,2,3"), a bare one by its single token at fault. Full-width letters and digits do not
// count as their ASCII counterparts.
const ErrorCase kErrors[] = {
    {"PageSize", "[HEAD]\n[PAGE SIZE=B5]", PE_PAGE_SIZE, 2, "B5"},
    {"PageSizeFullWidth", Form("", "[PAGE SIZE=\x82\x60\x82\x53]"), PE_PAGE_SIZE, 1, "Ａ４"},
    {"PageDir", Form("", "[PAGE DIR=UP]"), PE_PAGE_DIR, 1, "UP"},
    {"PrintMode", Form("", "[PAGE PRINT=YES]"), PE_PRINT_MODE, 1, "YES"},
    {"AttributeWithoutEqual", Form("", "[PAGE SIZE A4]"), PE_PARAM, 1, "SIZE"},
    {"ForeignAttribute", Form("", "[PAGE FOO=1]"), PE_PARAM, 1, "FOO"},
    {"StrayValue", Form("", "[PAGE 12]"), PE_PARAM, 1, "12"},
    {"KeywordOfWrongKind", Form("", "[PAGE SIZE=4]"), PE_PARAM, 1, "4"},
    {"MarginNotANumber", Form("", "[MARGIN TOP=abc]"), PE_NUMBER, 1, "ABC"},
    {"MarginNan", Form("", "[MARGIN TOP=\"nan\"]"), PE_NUMBER, 1, "nan"},
    {"MarginInf", Form("", "[MARGIN TOP=inf]"), PE_NUMBER, 1, "INF"},
    {"MarginHex", Form("", "[MARGIN TOP=\"x10\"]"), PE_NUMBER, 1, "x10"},
    {"MarginLoneMinus", Form("", "[MARGIN TOP=-]"), PE_NUMBER, 1, "-"},
    {"MarginClose", Form("", "[MARGIN TOP=]"), PE_NUMBER, 1, "]"},
    {"TitleInHeader", Form("", "[TITLE]"), PE_HEAD_TAG, 1, "TITLE"},
    {"EndAfterAttribute", "[HEAD][PAGE SIZE=A4", PE_EOF, 0, ""},
    {"EndAfterEqual", "[HEAD][PAGE SIZE=", PE_EOF, 0, ""},
    {"EndInHeader", "[HEAD]\n", PE_EOF, 0, ""},
    {"HeadAtEnd", "[HEAD", PE_SYNTAX, 0, ""},
    {"HeadWithAttribute", "[HEAD X]", PE_SYNTAX, 1, "X"},
    {"BodyWithAttribute", "[HEAD][/HEAD][BODY X][/BODY]", PE_SYNTAX, 1, "X"},
    {"MissingBody", "[HEAD][/HEAD]\n[TITLE]", PE_SYNTAX, 2, "TITLE"},
    {"NewPageWithAttribute", Form("[NEWPAGE X]"), PE_SYNTAX, 1, "X"},
    {"TitleValignWord", Form("[TITLE VALIGN=TOP]"), PE_NUMBER, 1, "TOP"},
    {"TitleFont", Form("[TITLE FONTNAME=ARIAL]"), PE_FONT, 1, "ARIAL"},
    {"TitleAlign", Form("[TITLE ALIGN=\"middle\"]"), PE_ALIGN, 1, "middle"},
    {"TitleStrClose", Form("[TITLE STR=]"), PE_PARAM, 1, "]"},
    {"ImagePairWithoutComma", Form("[IMAGE TL=10]"), PE_PARAM, 1, "]"},
    {"ImagePairSecondNotNumber", Form("[IMAGE TL=10,abc]"), PE_NUMBER, 1, "ABC"},
    {"ImagePairIdent", Form("[IMAGE TL=abc]"), PE_NUMBER, 1, "ABC"},
    {"ImageQuotedPairSecondComma", Form("[IMAGE TL=\"1,2,3\"]"), PE_PARAM, 1, "1,2,3"},
    {"ImageQuotedPairDoubleByte", Form("[IMAGE TL=\"1,\x82\x51\"]"), PE_PARAM, 1, "1,２"},
    {"ImageQuotedPairPlus", Form("[IMAGE TL=\"+1,2\"]"), PE_PARAM, 1, "+1,2"},
    {"ImageQuotedPairLoneMinus", Form("[IMAGE TL=\"1,-\"]"), PE_NUMBER, 1, "1,-"},
    {"ImagePairEnd", "[HEAD][/HEAD][BODY][IMAGE TL=1", PE_EOF, 0, ""},
    {"ImagePairEndAfterComma", "[HEAD][/HEAD][BODY][IMAGE TL=1,", PE_NUMBER, 0, ""},
    {"HeadInBody", Form("\n\n[HEAD]"), PE_BODY_TAG, 3, "HEAD"},
    {"RowInBody", Form("[TR]"), PE_BODY_TAG, 1, "TR"},
    {"NumberAsTagName", Form("[12]"), PE_BODY_TAG, 1, "12"},
    {"EndInBody", "[HEAD][/HEAD][BODY][TITLE STR=x]", PE_EOF, 0, ""},
    // A "[" with nothing after it is a foreign tag whose name is the empty
    // end of input.
    {"OpenAtEndOfBody", "[HEAD][/HEAD][BODY][", PE_BODY_TAG, 0, ""},
    {"OpenAtEndOfHeader", "[HEAD]\n[", PE_HEAD_TAG, 0, ""},
    {"PercentKept", Form("", "[PAGE SIZE=\"%1%d%\"]"), PE_PAGE_SIZE, 1, "%1%d%"},
    {"InvalidBytesBecomeReplacement", Form("", "[PAGE SIZE=\"\x85\x40x\xa0\"]"), PE_PAGE_SIZE, 1,
     "\xEF\xBF\xBD\x40x\xEF\xBF\xBD"},
};

// The names become part of the test names, so each pszName must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Parser, ParserErrors, testing::ValuesIn(kErrors),
                         [](const testing::TestParamInfo<ErrorCase>& info) { return info.param.pszName; });

TEST(Parser, ErrorKeepsTheFormsBefore) {
    const CLoadResult result =
        Load(Form("[TITLE STR=one]") + Form("[TITLE STR=two]") + "\n" + Form("[TITLE STR=three][BAD]") + Form(""));
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->m_nCode, PE_BODY_TAG);
    EXPECT_EQ(result.error->m_nLine, 1);
    ASSERT_EQ(result.forms.size(), 2u);
    EXPECT_EQ(result.forms[1]->GetTitleText(), "TWO");
}

TEST(ParserException, BuildsTheMessage) {
    // The exceptions are built directly, which also covers the table codes that the parsing cases
    // above do not raise. Lines are given from 0 and shown from 1, so -1 shows as 0. The messages
    // for PE_EOF, PE_EXTRA_TR and PE_EXTRA_TD leave the text out, whereas PE_SYNTAX keeps its
    // brackets even around an empty one. Percent signs in the text must come through unchanged,
    // and an unknown code leaves just the line prefix.
    const struct {
        int nCode;
        int nLine;
        std::string strText;
        std::string strMessage;
    } kCases[] = {
        {PE_PAGE_SIZE, 2, "B5", "3行目 : 指定されたページサイズは登録されていません (B5)"},
        {PE_SYNTAX, 0, "X", "1行目 : 文法エラーです (X)"},
        {PE_EOF, -1, "", "0行目 : ファイルが突然終了しています"},
        {PE_SYNTAX, -1, "", "0行目 : 文法エラーです ()"},
        {PE_PRINT_MODE, 0, "YES", "1行目 : 指定されたデフォルト印刷モードは登録されていません(YES)"},
        {PE_SPAN, 11, "TD", "12行目 : 表の要素のROWSPANまたはCOLSPANの値が大きすぎます (TD)"},
        {PE_EXTRA_TR, 8, "TR", "9行目 : 余分なTRタグがあります"},
        {PE_EXTRA_TD, 8, "TD", "9行目 : 余分なTDタグがあります"},
        {PE_LINE_NO_BORDER, 4, "TOPLINE", "5行目 : BORDER無しで線種が指定されています (TOPLINE)"},
        {PE_SIZE_LIST, 4, "]", "5行目 : 表の要素の大きさが，表の大きさより大きいです (])"},
        {PE_TABLE_TAG, 4, "TITLE", "5行目 : テーブル用のタグが不正です (TITLE)"},
        {PE_PARAM, 0, "%1 %d 100%", "1行目 : 与えられたパラメータが不正です (%1 %d 100%)"},
        {PE_NUMBER, 0, "-", "1行目 : 与えられた数値が不正です (-)"},
        {PE_HEAD_TAG, 0, "FOO", "1行目 : ヘッダ部に不正なタグがあります (FOO)"},
        {PE_BODY_TAG, 0, "FOO", "1行目 : ボディ部に不正なタグがあります (FOO)"},
        {PE_PAGE_DIR, 0, "UP", "1行目 : 指定されたページ方向は登録されていません (UP)"},
        {PE_ALIGN, 0, "X", "1行目 : 指定されたALIGNMENTは登録されていません (X)"},
        {PE_VALIGN, 0, "X", "1行目 : 指定されたVALIGNMENTは登録されていません (X)"},
        {PE_FONT, 0, "X", "1行目 : 指定されたフォントは登録されていません (X)"},
        {PE_LINE, 0, "X", "1行目 : 指定された線種は登録されていません (X)"},
        {99, 2, "X", "3行目 : "},
    };
    for (const auto& c : kCases) {
        // The constructor takes text, line, code, the reverse of the order in the table.
        EXPECT_EQ(CKsfParserException(c.strText, c.nLine, c.nCode).BuildMessage(), c.strMessage) << c.nCode;
    }
}

}  // namespace
