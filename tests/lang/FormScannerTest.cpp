// A check reads forms straight from the bytes where it can; what it finds
// (the form count, the first error with its text and line) must be what
// the full reading finds, for well-formed files and for every way a file
// can go wrong.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LangTestSupport.h"
#include "lang/FormLoader.h"
#include "lang/InputStream.h"

namespace {

CLoadResult Read(const std::string& strInput, bool bCheck, int nBufferSize) {
    CMemoryInputStream input(strInput.data(), strInput.size());
    if (bCheck) return CFormLoader::Check(input, nBufferSize);
    return CFormLoader::Stream(input, [](std::unique_ptr<CForm>, int) {}, nBufferSize);
}

std::string Outcome(const CLoadResult& result) {
    std::string str = std::to_string(result.nForms) + (result.bNoForms ? " none" : "");
    if (result.error) {
        str += " error " + std::to_string(result.error->m_nCode) + " line " + std::to_string(result.error->m_nLine) +
               " [" + result.error->m_strText + "]";
    }
    return str;
}

// The check and the full reading agree, with the usual buffer and with one
// of a few bytes; returns the outcome.
std::string Agreed(const std::string& strInput) {
    const std::string strFull = Outcome(Read(strInput, false, 0));
    EXPECT_EQ(Outcome(Read(strInput, true, 0)), strFull) << strInput;
    EXPECT_EQ(Outcome(Read(strInput, true, 16)), strFull) << strInput;
    return strFull;
}

// A form that uses every element and most ways of writing values.
const std::string kInvoice =
    "[HEAD]\r\n [page size=a3 DIR=\"Landscape\" PRINT=ON]\r\n [MARGIN TOP=15 BOTTOM=\"12mm\" LEFT=24 RIGHT=1.5]\r\n"
    "[/HEAD]\n[BODY]\n"
    "  [TITLE STR=\"\x90\xbf\x8b\x81\x8f\x91\" FONTSIZE=8 ALIGN=RIGHT VALIGN=10 FONTNAME=GOTHIC]\r\r"
    "  [IMAGE TL=10, 10 SIZE=\"50,30\" SRC=logo]\n\r"
    "  [TABLE rows=4 COLS=3 TL=0,20 BORDER FONTSIZE=3.5 FONTNAME=\"mincho\"]\n"
    "    [CAPTION STR=x ALIGN=LEFT FONTSIZE=4]\n"
    "    [SIZE COL=20,70,, ROW=\"7, 8\"]\n"
    "    [TR BOTTOMLINE=SOLID TOPLINE=\"dash\"][TD ALIGN=CENTER ROWSPAN=2]a\\[b\\]\\n[BR]c[/TD]"
    "[TD COLSPAN=2 RIGHTLINE=NULL VALIGN=BOTTOM]\x83\x5c\x83\x5b [/TD][/TR]\n"
    "    [TR][TD]\\\\x[/TD][TD LEFTLINE=DASH]%1[/TD][/TR]\n"
    "    [TR] text between [TD][ br ][/td][/TR][TR][/TR]\n"
    "  [/TABLE][NEWPAGE][TABLE][/TABLE][TITLE STR==][TITLE STR=,]\n"
    "[/BODY]\r\n";

// A table of many rows over many lines.
const std::string kLongTable = [] {
    std::string str = "[TABLE ROWS=400 COLS=2 BORDER]\r\n";
    for (int i = 0; i < 400; ++i) str += "[TR][TD]" + std::to_string(i) + "[/TD][TD COLSPAN=1]\x83\x5c[/TD][/TR]\r\n";
    return str + "[/TABLE]";
}();

TEST(FormScanner, WellFormedFilesCountAsTheFullReadingCounts) {
    const std::string strMarked = [] {
        std::string str = "RODAR_INFO_BEGIN" + std::string(100, ' ');
        for (const char ch : kInvoice + kInvoice) str.push_back(static_cast<char>(~ch));
        return str;
    }();
    const struct {
        std::string strInput;
        std::string strOutcome;
    } kCases[] = {
        {kInvoice, "1"},
        {"leading text\r\n" + kInvoice + "between\n\r" + kInvoice + "[END]", "2"},
        {langtest::Form(""), "1"},
        {langtest::Form("[TABLE ROWS=0 COLS=0][/TABLE]"), "1"},
        {strMarked, "2"},
        // Forms longer than the first look, and one longer than any look.
        {langtest::Form(kLongTable) + kInvoice, "2"},
        {langtest::Form("[TABLE][TR][TD]" + std::string(5 << 20, 'x') + "[/TD][/TR][/TABLE]") + kInvoice, "2"},
        {"", "0 none"},
        {"no form here", "0 none"},
    };
    for (const auto& c : kCases) EXPECT_EQ(Agreed(c.strInput), c.strOutcome) << c.strInput;
}

TEST(FormScanner, ErrorsAreReportedAsTheFullReadingReportsThem) {
    // Each of these needs the parser's own reading to say where and why.
    const std::string kBodies[] = {
        "[TABLE ROWS=1 COLS=1][TR][TD]a[/TD][TD]b[/TD][/TR][/TABLE]",
        "[TABLE ROWS=1][TR][/TR][TR][/TR][/TABLE]",
        "[TABLE ROWS=2 COLS=2][TR][TD COLSPAN=3][/TD][/TR][/TABLE]",
        "[TABLE ROWS=2 COLS=2][TR][TD ROWSPAN=2][/TD][/TR][TR][TD][/TD][TD][/TD][/TR][/TABLE]",
        "[TABLE ROWS=2][TR TOPLINE=SOLID][/TR][/TABLE]",
        "[TABLE ROWS=2 BORDER=1][/TABLE]",
        "[TABLE ROWS=-1][/TABLE]",
        "[TABLE ROWS=40000 COLS=40000][/TABLE]",
        "[TABLE ROWS=1][SIZE ROW=5,6][/TABLE]",
        "[TABLE ROWS=1][SIZE ROW=-5][/TABLE]",
        "[TABLE ROWS=2 COLS=2][TR][TD]a[TD]b[/TD][/TR][/TABLE]",
        "[TITLE STR=\"a\\\"b\" VALIGN=TOP]",
        "[TITLE STR=\"line\r\nbreak\" FONTNAME=ARIAL]",
        "[IMAGE TL=10]",
        "[TITLE FOO=1]",
        "[HEAD]",
        kLongTable + "[TITLE STR=x FONTSIZE=big]",
        kLongTable.substr(0, kLongTable.size() / 2) + "[TD ROWSPAN=0][/TD][/TR][/TABLE]",
    };
    for (const std::string& strBody : kBodies) {
        const std::string strInput = kInvoice + "\n" + langtest::Form(strBody);
        EXPECT_NE(Agreed(strInput).find("error"), std::string::npos) << strInput;
    }
}

TEST(FormScanner, EveryCutAndChangeOfAFormReadsAsTheFullReadingReadsIt) {
    // The form cut short at every byte, and every byte replaced by one that
    // means something to the language (or deleted): whatever the full
    // reading makes of it, the check makes of it.
    const std::string strFile = kInvoice + kInvoice;
    static const char kReplacements[] = {'[', ']', '"', '\\', '\r', '\n', '=', ',', ' ', '-', '0', 'x', '\x83', '\xff'};
    for (std::size_t i = 0; i <= strFile.size(); ++i) {
        Agreed(strFile.substr(0, i));
        if (i == strFile.size()) break;
        std::string strDeleted = strFile;
        strDeleted.erase(i, 1);
        Agreed(strDeleted);
        for (const char ch : kReplacements) {
            std::string strChanged = strFile;
            strChanged[i] = ch;
            Agreed(strChanged);
        }
        if (HasFailure()) break;
    }
}

}  // namespace
