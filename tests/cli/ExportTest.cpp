// --export: the files it writes, checked with the poppler tools (page
// count, page sizes, text and its place), the images' sizes, and that bad
// input writes nothing.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <iostream>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <set>
#include <iterator>
#include <string>
#include <vector>

#include <cairo.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cli/CommandLine.h"
#include "cli/CommandLineInfo.h"
#include "render/CairoPagePipeline.h"
#include "render/DocumentJoin.h"
#include "cli/ExportCommand.h"
#include "tests/cli/StandardStreamRedirect.h"
#include "tests/support/CommandLineRun.h"

namespace fs = std::filesystem;

namespace {

const std::string FIXTURES = std::string(KESTRIN_TEST_DIR) + "/cli/fixtures/";
const std::string THREE_FORMS = FIXTURES + "export-three-forms.ksf";

class ExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        char szTemplate[] = "/tmp/kestrin-export-XXXXXX";
        ASSERT_NE(::mkdtemp(szTemplate), nullptr);
        m_dir = szTemplate;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string Out(const std::string& strName) const { return (m_dir / strName).string(); }

    int Export(std::vector<std::string> args) {
        std::ostringstream out;
        std::ostringstream err;
        args.insert(args.begin(), "--export");
        const int nCode = RunCommandLine(CCommandLineInfo::Parse(args), out, err);
        m_strErr = err.str();
        return nCode;
    }

    // Files in the folder, so a test can see that nothing was left behind.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    fs::path m_dir;
    std::string m_strErr;
};

std::string RunTool(const std::string& strCommand) {
    std::string result;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(strCommand.c_str(), "r"), ::pclose);
    if (!pipe) {
        return result;
    }
    std::array<char, 4096> buffer;
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) {
        result.append(buffer.data(), n);
    }
    return result;
}

// "Page    N size: W x H pts" of every page, as (W, H) rounded to points.
std::vector<std::pair<long, long>> PdfPageSizes(const std::string& strPath) {
    const std::string info = RunTool("pdfinfo -f 1 -l 1000 '" + strPath + "' 2>&1");
    std::vector<std::pair<long, long>> sizes;
    const std::regex re(R"(Page\s+\d+ size:\s+([0-9.]+) x ([0-9.]+) pts)");
    for (auto it = std::sregex_iterator(info.begin(), info.end(), re); it != std::sregex_iterator(); ++it) {
        sizes.emplace_back(std::lround(std::stod((*it)[1])), std::lround(std::stod((*it)[2])));
    }
    return sizes;
}

struct CWordBox {
    std::string strWord;
    double xMin, yMin, xMax, yMax;
};

// The words pdftotext finds on one page, with their boxes in points from
// the page's top-left corner.
std::vector<CWordBox> PdfWords(const std::string& strPath, int nPage) {
    const std::string html = RunTool("pdftotext -bbox -f " + std::to_string(nPage) + " -l " + std::to_string(nPage) +
                                 " '" + strPath + "' - 2>&1");
    std::vector<CWordBox> words;
    const std::regex re(
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), re); it != std::sregex_iterator(); ++it) {
        words.push_back({(*it)[5], std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
    }
    return words;
}

const CWordBox* FindWord(const std::vector<CWordBox>& words, const std::string& strWord) {
    for (const CWordBox& w : words) {
        if (w.strWord == strWord) {
            return &w;
        }
    }
    return nullptr;
}

// Width and height from a PNG file's header.
std::pair<unsigned, unsigned> PngSize(const std::string& strPath) {
    std::ifstream in(strPath, std::ios::binary);
    unsigned char header[24] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    auto be32 = [&](int i) {
        return (unsigned{header[i]} << 24) | (unsigned{header[i + 1]} << 16) | (unsigned{header[i + 2]} << 8) |
               unsigned{header[i + 3]};
    };
    return {be32(16), be32(20)};
}

std::string ReadAll(const std::string& strPath) {
    std::ifstream in(strPath, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

constexpr double MM = 72.0 / 25.4;  // points per millimetre


}  // namespace

TEST_F(ExportTest, PdfHasEveryPageOnItsOwnPaperWithRealTextInPlace) {
    const std::string strPdf = Out("all.pdf");
    ASSERT_EQ(Export({strPdf, THREE_FORMS}), EXIT_CLI_OK) << m_strErr;
    EXPECT_EQ(Files(), std::vector<std::string>{"all.pdf"});

    // Form 1 has two A4 portrait pages, form 2 one A3 landscape, form 3 one A4 landscape.
    const std::vector<std::pair<long, long>> expected = {{595, 842}, {595, 842}, {1191, 842}, {842, 595}};
    EXPECT_EQ(PdfPageSizes(strPdf), expected);

    // A centred title of three 10 mm characters between 20 mm margins on A4:
    // it starts 20 + (170 - 30) / 2 = 90 mm from the left, its cell 20 mm
    // from the top.
    const std::vector<CWordBox> page1 = PdfWords(strPdf, 1);
    const CWordBox* pTitle = FindWord(page1, "請求書");
    ASSERT_NE(pTitle, nullptr) << "page 1 text not found";
    EXPECT_NEAR(pTitle->xMin, 90 * MM, 0.5);
    EXPECT_NEAR(pTitle->xMax, 120 * MM, 0.5);
    EXPECT_NEAR(pTitle->yMin, 20 * MM, 1.5);
    EXPECT_NEAR(pTitle->yMax, 30 * MM, 1.5);
    // Cell text and the caption are real text too.
    for (const char* psz : {"品名", "金額", "用紙", "１２００円", "明細"}) {
        EXPECT_NE(FindWord(page1, psz), nullptr) << psz;
    }
    // The right-aligned amount ends 0.5 mm (the inset) inside the table's
    // right edge at 20 + 100 mm.
    const CWordBox* pAmount = FindWord(page1, "金額");
    ASSERT_NE(pAmount, nullptr);
    EXPECT_NEAR(pAmount->xMax, 119.5 * MM, 0.5);

    const std::vector<CWordBox> page2 = PdfWords(strPdf, 2);
    const CWordBox* pSecond = FindWord(page2, "二頁目");
    ASSERT_NE(pSecond, nullptr);
    EXPECT_NEAR(pSecond->xMin, 20 * MM, 0.5);
    EXPECT_NEAR(pSecond->yMin, 25 * MM, 1.5);

    // Fonts are embedded.
    const std::string fonts = RunTool("pdffonts '" + strPdf + "' 2>&1");
    EXPECT_NE(fonts.find("IPAMincho"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("IPAGothic"), std::string::npos) << fonts;
    EXPECT_EQ(fonts.find(" no  "), std::string::npos) << "a font is not embedded:\n" << fonts;
}

TEST_F(ExportTest, FormsAreChosenByNumberOrByTheirPrintFlag) {
    struct CCase {
        std::vector<std::string> options;
        std::vector<std::pair<long, long>> sizes;
    };
    const CCase cases[] = {
        {{"--forms", "2-3"}, {{1191, 842}, {842, 595}}},
        {{"--forms", "3,1"}, {{595, 842}, {595, 842}, {842, 595}}},
        {{"--forms", "2,2,2-2"}, {{1191, 842}}},
        {{"--checked"}, {{595, 842}, {595, 842}, {842, 595}}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.options.front() + " " + (c.options.size() > 1 ? c.options[1] : ""));
        const std::string strPdf = Out("chosen.pdf");
        std::vector<std::string> args = {strPdf, THREE_FORMS};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(Export(args), EXIT_CLI_OK) << m_strErr;
        EXPECT_EQ(PdfPageSizes(strPdf), c.sizes);
    }
}

TEST_F(ExportTest, PostScriptSetsEachPagesSize) {
    const std::string strPs = Out("all.ps");
    ASSERT_EQ(Export({strPs, THREE_FORMS}), EXIT_CLI_OK) << m_strErr;
    const std::string ps = ReadAll(strPs);
    EXPECT_EQ(ps.rfind("%!PS", 0), 0u);
    EXPECT_NE(ps.find("%%Pages: 4"), std::string::npos);
    // Every page asks the device for its own paper (whole points, rounded up).
    const std::regex re(R"((\d+) (\d+) cairo_set_page_size)");
    std::vector<std::pair<long, long>> sizes;
    for (auto it = std::sregex_iterator(ps.begin(), ps.end(), re); it != std::sregex_iterator(); ++it) {
        sizes.emplace_back(std::stol((*it)[1]), std::stol((*it)[2]));
    }
    const std::vector<std::pair<long, long>> expected = {{596, 842}, {596, 842}, {1191, 842}, {842, 596}};
    EXPECT_EQ(sizes, expected);
    // The text is real text in embedded fonts, not outlines.
    EXPECT_NE(ps.find("/IPAMincho"), std::string::npos);
    EXPECT_NE(ps.find("/IPAGothic"), std::string::npos);

    // A PostScript interpreter, as a printer's, takes each page on its own
    // paper and finds the text.
    const std::string strPdf = Out("from-ps.pdf");
    RunTool("ps2pdf '" + strPs + "' '" + strPdf + "' 2>&1");
    EXPECT_EQ(PdfPageSizes(strPdf), (std::vector<std::pair<long, long>>{{595, 842}, {595, 842}, {1191, 842}, {842, 596}}));
    const std::vector<CWordBox> words = PdfWords(strPdf, 1);
    const CWordBox* pTitle = FindWord(words, "請求書");
    ASSERT_NE(pTitle, nullptr);
    EXPECT_NEAR(pTitle->xMin, 90 * MM, 1.0);
}

// A form file of nForms one-page forms, the papers taking turns, each page
// with its number, a text that looks like a font name of the PostScript and
// Japanese text.
void WriteNumberedForms(const std::string& strPath, int nForms) {
    static const char* const papers[] = {"SIZE=A4 DIR=PORTRAIT", "SIZE=A3 DIR=LANDSCAPE", "SIZE=A4 DIR=LANDSCAPE"};
    std::ofstream out(strPath, std::ios::binary);
    for (int i = 1; i <= nForms; ++i) {
        out << "[HEAD]\r\n[PAGE " << papers[i % 3] << " PRINT=ON]\r\n[/HEAD]\r\n[BODY]\r\n"
            << "[TITLE STR=\"PAGE" << i << "\" ALIGN=LEFT]\r\n"
            << "[TITLE STR=\"(/f-0-0) /f-1-0\" ALIGN=CENTER]\r\n"
            // 請求書 in Shift_JIS
            << "[TITLE STR=\"\x90\xbf\x8b\x81\x8f\x91" << i << "\" ALIGN=RIGHT]\r\n[/BODY]\r\n";
    }
}

std::string WithoutCreationDate(std::string s) {
    static const std::regex re(R"((CreationDate[:\s(]*)[^)\n]*)");
    return std::regex_replace(s, re, "$1");
}

// A long document is drawn in parts, each a document of its own, and the
// parts are joined: every page must look exactly as it does in a document
// of that page alone, whichever part it came from and however many
// processes drew the parts. One process alone draws the document whole,
// and its pages look the same.
TEST_F(ExportTest, LongDocumentsAreJoinedFromPartsWithEveryPageAsOnItsOwn) {
    const int nForms = 70;
    const std::string strForms = Out("numbered.ksf");
    WriteNumberedForms(strForms, nForms);
    // The first and the last page of every part.
    std::vector<int> checked;
    int nPartEnd = 0;
    for (const std::size_t nSize : CCairoPagePipeline::PartSizes(nForms)) {
        checked.push_back(nPartEnd + 1);
        nPartEnd += static_cast<int>(nSize);
        checked.push_back(nPartEnd);
    }
    ASSERT_GT(checked.size(), 2u) << "one part only";

    const std::string strPdf = Out("joined.pdf");
    ASSERT_EQ(Export({strPdf, strForms, "--jobs", "16", "--quiet"}), EXIT_CLI_OK) << m_strErr;
    const std::string strPdf2 = Out("joined2.pdf");
    ASSERT_EQ(Export({strPdf2, strForms, "--jobs", "2", "--quiet"}), EXIT_CLI_OK) << m_strErr;
    EXPECT_TRUE(WithoutCreationDate(ReadAll(strPdf)) == WithoutCreationDate(ReadAll(strPdf2)));
    const std::string strWhole = Out("whole.pdf");
    ASSERT_EQ(Export({strWhole, strForms, "--jobs", "1", "--quiet"}), EXIT_CLI_OK) << m_strErr;
    EXPECT_EQ(PdfPageSizes(strWhole), PdfPageSizes(strPdf));
    const std::vector<std::pair<long, long>> sizes = PdfPageSizes(strPdf);
    ASSERT_EQ(sizes.size(), static_cast<std::size_t>(nForms));
    for (int i = 1; i <= nForms; ++i) {
        const std::pair<long, long> expected = i % 3 == 0 ? std::pair<long, long>{595, 842}
                                               : i % 3 == 1 ? std::pair<long, long>{1191, 842}
                                                            : std::pair<long, long>{842, 595};
        EXPECT_EQ(sizes[static_cast<std::size_t>(i - 1)], expected) << "page " << i;
    }
    const std::string fonts = RunTool("pdffonts '" + strPdf + "' 2>&1");
    EXPECT_EQ(fonts.find(" no  "), std::string::npos) << "a font is not embedded:\n" << fonts;
    for (int i : checked) {
        SCOPED_TRACE("page " + std::to_string(i));
        const std::string strSingle = Out("single.pdf");
        ASSERT_EQ(Export({strSingle, strForms, "--forms", std::to_string(i), "--quiet"}), EXIT_CLI_OK) << m_strErr;
        const std::vector<CWordBox> joined = PdfWords(strPdf, i);
        const std::vector<CWordBox> single = PdfWords(strSingle, 1);
        const std::vector<CWordBox> whole = PdfWords(strWhole, i);
        ASSERT_EQ(joined.size(), single.size());
        ASSERT_EQ(whole.size(), single.size());
        ASSERT_NE(FindWord(joined, "PAGE" + std::to_string(i)), nullptr);
        ASSERT_NE(FindWord(joined, "請求書" + std::to_string(i)), nullptr);
        ASSERT_NE(FindWord(joined, "(/f-0-0)"), nullptr);
        for (std::size_t w = 0; w < joined.size(); ++w) {
            EXPECT_EQ(joined[w].strWord, single[w].strWord);
            EXPECT_EQ(joined[w].xMin, single[w].xMin);
            EXPECT_EQ(joined[w].yMin, single[w].yMin);
            EXPECT_EQ(joined[w].xMax, single[w].xMax);
            EXPECT_EQ(whole[w].strWord, single[w].strWord);
            EXPECT_EQ(whole[w].xMin, single[w].xMin);
            EXPECT_EQ(whole[w].yMin, single[w].yMin);
            EXPECT_EQ(whole[w].xMax, single[w].xMax);
        }
    }

    // PostScript: the pages numbered on, every paper listed once, and each
    // page as a PostScript interpreter draws it on its own.
    const std::string strPs = Out("joined.ps");
    ASSERT_EQ(Export({strPs, strForms, "--jobs", "4", "--quiet"}), EXIT_CLI_OK) << m_strErr;
    const std::string strPs2 = Out("joined2.ps");
    ASSERT_EQ(Export({strPs2, strForms, "--jobs", "2", "--quiet"}), EXIT_CLI_OK) << m_strErr;
    const std::string strPsWhole = Out("whole.ps");
    ASSERT_EQ(Export({strPsWhole, strForms, "--jobs", "1", "--quiet"}), EXIT_CLI_OK) << m_strErr;
    const std::string ps = ReadAll(strPs);
    EXPECT_TRUE(WithoutCreationDate(ps) == WithoutCreationDate(ReadAll(strPs2)));
    EXPECT_NE(ps.find("%%Pages: 70\n"), std::string::npos);
    EXPECT_NE(ps.find("%%DocumentMedia: 420x297mm 1191 842 0 () ()\n%%+ 297x210mm 842 595 0 () ()\n%%+ A4 595 842 0 () ()\n"),
              std::string::npos);
    int nPage = 0;
    for (std::size_t at = ps.find("\n%%Page: "); at != std::string::npos; at = ps.find("\n%%Page: ", at + 1)) {
        ++nPage;
        const std::string strNumber = std::to_string(nPage);
        EXPECT_EQ(ps.compare(at + 9, 2 * strNumber.size() + 2, strNumber + " " + strNumber + "\n"), 0) << nPage;
    }
    EXPECT_EQ(nPage, nForms);
    const auto Render = [](const std::string& strFile, int nAt, const std::string& strPng) {
        RunTool("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r36 -dFirstPage=" + std::to_string(nAt) +
                " -dLastPage=" + std::to_string(nAt) + " -sOutputFile='" + strPng + "' '" + strFile + "' 2>&1");
        return ReadAll(strPng);
    };
    for (int i : checked) {
        SCOPED_TRACE("page " + std::to_string(i));
        const std::string strSingle = Out("single.ps");
        ASSERT_EQ(Export({strSingle, strForms, "--forms", std::to_string(i), "--quiet"}), EXIT_CLI_OK) << m_strErr;
        const std::string joined = Render(strPs, i, Out("joined.png"));
        ASSERT_FALSE(joined.empty());
        EXPECT_TRUE(joined == Render(strSingle, 1, Out("single.png")));
        EXPECT_TRUE(joined == Render(strPsWhole, i, Out("whole.png")));
    }
}

// The drawing processes read the forms of a named file again from where the
// reading found them; standard input's forms are kept. Either way the
// document is the same, whichever forms are chosen.
TEST_F(ExportTest, FormsReadAgainByTheDrawingMakeTheDocumentOfTheFormsRead) {
    const std::string strForms = Out("numbered.ksf");
    WriteNumberedForms(strForms, 90);
    for (const char* pszFormat : {"pdf", "ps"}) {
        for (const std::vector<std::string>& choice :
             std::vector<std::vector<std::string>>{{}, {"--forms", "80-90,3,40-41,3"}}) {
            SCOPED_TRACE(std::string(pszFormat) + (choice.empty() ? " all" : " some"));
            std::vector<std::string> args = {"--jobs", "4", "--quiet", "--format", pszFormat};
            args.insert(args.end(), choice.begin(), choice.end());
            const std::string strFromFile = Out("from-file");
            std::vector<std::string> fromFile = {strFromFile, strForms};
            fromFile.insert(fromFile.end(), args.begin(), args.end());
            ASSERT_EQ(Export(fromFile), EXIT_CLI_OK) << m_strErr;
            const std::string strFromInput = Out("from-input");
            std::vector<std::string> fromInput = {strFromInput, "-"};
            fromInput.insert(fromInput.end(), args.begin(), args.end());
            {
                CStandardStreamRedirect input(STDIN_FILENO, strForms, O_RDONLY);
                ASSERT_EQ(Export(fromInput), EXIT_CLI_OK) << m_strErr;
            }
            const std::string strDocument = WithoutCreationDate(ReadAll(strFromFile));
            EXPECT_GT(strDocument.size(), 10000u);
            EXPECT_TRUE(strDocument == WithoutCreationDate(ReadAll(strFromInput)));
        }
    }
}

// A part of two pages as cairo writes it, its font in the setup.
const std::string kTwoPagePart =
    "%!PS-Adobe-3.0\n%%Pages: 2\n%%DocumentData: Clean7Bit\n%%LanguageLevel: 2\n"
    "%%DocumentMedia: A4 595 842 0 () ()\n%%BoundingBox: 10 20 30 40\n%%EndComments\n"
    "%%BeginProlog\n/cairo_eps false def\n%%EndProlog\n%%BeginSetup\n"
    "%%BeginResource: font f-0-0\n/f-0-0 10 dict def\n%%EndResource\n%%EndSetup\n"
    "%%Page: 1 1\n%%BeginPageSetup\n%%PageMedia: A4\n%%EndPageSetup\n/f-0-0 1 Tf (one) Tj showpage\n"
    "%%Page: 2 2\n%%BeginPageSetup\n%%PageMedia: A4\n%%EndPageSetup\n/f-0-0 1 Tf (two) Tj showpage\n"
    "%%Trailer\n%%EOF\n";

// A sink that appends what it is given to out.
DocumentSink AppendTo(std::string& out) {
    return [&out](const char* p, std::size_t n) {
        out.append(p, n);
        return true;
    };
}

// The joined document is written as the parts come: the first part's pages
// before the second is added, each later part's fonts with its first page,
// and what only the end knows (pages, media, box) in the trailer.
TEST(DocumentJoin, PostScriptIsWrittenAsThePartsCome) {
    std::string strOut;
    CPsJoin join(AppendTo(strOut), true);
    std::string strError;
    std::string strA3 = kTwoPagePart;
    strA3.replace(strA3.find("%%DocumentMedia: A4 595 842"), 27, "%%DocumentMedia: A3 842 1191");
    strA3.replace(strA3.find("10 20 30 40"), 11, "5 25 35 45");
    ASSERT_TRUE(join.Add(kTwoPagePart, strError)) << strError;
    EXPECT_NE(strOut.find("%%Pages: (atend)\n"), std::string::npos) << strOut;
    EXPECT_NE(strOut.find("%%DocumentMedia: (atend)\n"), std::string::npos);
    EXPECT_NE(strOut.find("%%Page: 2 2\n"), std::string::npos) << "the first part is out before the second comes";
    EXPECT_EQ(strOut.find("%%Trailer"), std::string::npos);

    std::string strSecond = strA3;
    CPsJoin::NameFontsOfPart(strSecond, 1);
    ASSERT_TRUE(join.Add(strSecond, strError, true)) << strError;
    EXPECT_NE(strOut.find("%%Page: 3 3\n%%BeginPageSetup\ncurrentglobal true setglobal\n"
                          "%%BeginResource: font f-0-0\n/f-0-0-p1 10 dict def\n%%EndResource\nsetglobal\n"),
              std::string::npos)
        << strOut;
    EXPECT_NE(strOut.find("%%Page: 4 4\n%%BeginPageSetup\n%%PageMedia: A4\n%%EndPageSetup\n/f-0-0-p1 1 Tf"),
              std::string::npos);
    ASSERT_TRUE(join.Finish(strError)) << strError;
    const std::string strTrailer = "%%Trailer\n%%Pages: 4\n%%DocumentMedia: A4 595 842 0 () ()\n"
                                   "%%+ A3 842 1191 0 () ()\n%%BoundingBox: 5 20 35 45\n%%EOF\n";
    ASSERT_GE(strOut.size(), strTrailer.size());
    EXPECT_EQ(strOut.substr(strOut.size() - strTrailer.size()), strTrailer);
    EXPECT_EQ(strOut.find("%%BeginSetup"), strOut.rfind("%%BeginSetup")) << "one document setup";

    // Joined whole, the same parts keep every font in the document setup,
    // so that each page stands on its own, and the header has the counts.
    std::string strWhole;
    CPsJoin whole(AppendTo(strWhole));
    ASSERT_TRUE(whole.Add(kTwoPagePart, strError)) << strError;
    ASSERT_TRUE(whole.Add(strSecond, strError, true)) << strError;
    EXPECT_TRUE(strWhole.empty()) << "nothing before the end";
    ASSERT_TRUE(whole.Finish(strError)) << strError;
    EXPECT_LT(strWhole.find("/f-0-0-p1 10 dict def"), strWhole.find("%%EndSetup\n%%Page: 1 1\n"));
    EXPECT_LT(strWhole.find("%%Pages: 4\n"), strWhole.find("%%EndComments"));
    EXPECT_EQ(strWhole.find("setglobal"), std::string::npos);

    // A later part whose first page has no page setup gets one for its fonts.
    std::string strBare;
    CPsJoin bare(AppendTo(strBare), true);
    std::string strNoSetup = kTwoPagePart;
    strNoSetup.erase(strNoSetup.find("%%BeginPageSetup\n%%PageMedia: A4\n%%EndPageSetup\n"), 48);
    ASSERT_TRUE(bare.Add(kTwoPagePart, strError)) << strError;
    ASSERT_TRUE(bare.Add(strNoSetup, strError)) << strError;
    EXPECT_NE(strBare.find("%%Page: 3 3\n%%BeginPageSetup\ncurrentglobal true setglobal\n%%BeginResource: font "
                           "f-0-0\n/f-0-0-p1 10 dict def\n%%EndResource\nsetglobal\n%%EndPageSetup\n/f-0-0-p1 1 Tf"),
              std::string::npos)
        << strBare;

    // The header went out with the first part: a later part that needs a
    // higher language level than it promised is refused, not printed.
    CPsJoin strict([](const char*, std::size_t) { return true; }, true);
    std::string strLevel3 = kTwoPagePart;
    strLevel3.replace(strLevel3.find("%%LanguageLevel: 2"), 18, "%%LanguageLevel: 3");
    ASSERT_TRUE(strict.Add(kTwoPagePart, strError)) << strError;
    EXPECT_FALSE(strict.Add(strLevel3, strError));
    EXPECT_NE(strError.find("cannot be joined"), std::string::npos) << strError;
}

TEST(DocumentJoin, PostScriptNamedWhereItIsDrawnJoinsAsWhenNamedOnJoining) {
    // A part as cairo writes it: a font in the setup, used on the page, and
    // names that only look like fonts in a string and a comment.
    const std::string part =
        "%!PS-Adobe-3.0\n%%Pages: 1\n%%DocumentMedia: A4 595 842 0 () ()\n%%EndComments\n"
        "%%BeginProlog\n/cairo_eps false def\n%%EndProlog\n%%BeginSetup\n"
        "%%BeginResource: font f-0-0\n/f-0-0 10 dict def\n%%EndResource\n%%EndSetup\n"
        "%%Page: 1 1\n%%BeginPageSetup\n%%EndPageSetup\n/f-0-0 12 selectfont (/f-0-0) show % /f-0-0\n<2f662d302d30> show\nshowpage\n"
        "%%Trailer\n%%EOF\n";
    const auto Join = [&part](bool bNamed) {
        std::string strOut;
        CPsJoin join([&strOut](const char* p, std::size_t n) {
            strOut.append(p, n);
            return true;
        });
        std::string strError;
        for (std::size_t nPart = 0; nPart < 3; ++nPart) {
            std::string strPart = part;
            if (bNamed) CPsJoin::NameFontsOfPart(strPart, nPart);
            EXPECT_TRUE(join.Add(strPart, strError, bNamed)) << strError;
        }
        EXPECT_TRUE(join.Finish(strError)) << strError;
        return strOut;
    };
    const std::string strJoined = Join(false);
    EXPECT_EQ(Join(true), strJoined);
    EXPECT_NE(strJoined.find("/f-0-0-p2 12 selectfont (/f-0-0) show % /f-0-0\n"), std::string::npos) << strJoined;
    EXPECT_NE(strJoined.find("%%BeginResource: font f-0-0\n/f-0-0-p1 10 dict def"), std::string::npos);
    EXPECT_NE(strJoined.find("%%Page: 3 3\n"), std::string::npos);
}

// The PDF files joined as parts, in order; empty when the join failed.
std::string JoinPdfFiles(const std::vector<std::string>& files) {
    std::string strJoined;
    CPdfJoin join([&strJoined](const char* p, std::size_t n) {
        strJoined.append(p, n);
        return true;
    });
    std::string strError;
    for (const std::string& strFile : files) {
        if (!join.Add(ReadAll(strFile), strError)) {
            ADD_FAILURE() << strError;
            return {};
        }
    }
    if (!join.Finish(strError)) ADD_FAILURE() << strError;
    return strJoined;
}

// PDF parts in either layout a PDF writer may choose, a classic
// cross-reference table or a cross-reference stream with the objects in
// object streams, join into one document that a checker accepts, with every
// page and its text in order.
TEST_F(ExportTest, PdfPartsJoinWhateverTheirLayout) {
    const std::string strForms = Out("numbered.ksf");
    WriteNumberedForms(strForms, 6);
    // Parts as cairo writes them: documents of up to one part's pages.
    const std::string strTable1 = Out("table1.pdf");
    const std::string strTable2 = Out("table2.pdf");
    ASSERT_EQ(Export({strTable1, strForms, "--forms", "1-3", "--quiet"}), EXIT_CLI_OK) << m_strErr;
    ASSERT_EQ(Export({strTable2, strForms, "--forms", "4-6", "--quiet"}), EXIT_CLI_OK) << m_strErr;
    const std::string strStream2 = Out("stream2.pdf");
    RunTool("qpdf --object-streams=generate '" + strTable2 + "' '" + strStream2 + "'");
    ASSERT_NE(RunTool("qpdf --show-xref '" + strStream2 + "'").find("compressed"), std::string::npos)
        << "the fixture has no object streams";
    const std::string strStream1 = Out("stream1.pdf");
    RunTool("qpdf --object-streams=generate '" + strTable1 + "' '" + strStream1 + "'");

    const std::pair<std::string, std::string> cases[] = {
        {strTable1, strTable2}, {strTable1, strStream2}, {strStream1, strTable2}, {strStream1, strStream2}};
    for (const auto& [strFirst, strSecond] : cases) {
        SCOPED_TRACE(fs::path(strFirst).filename().string() + " + " + fs::path(strSecond).filename().string());
        const std::string strJoined = JoinPdfFiles({strFirst, strSecond});
        ASSERT_FALSE(strJoined.empty());
        // The date is the one thing that changes from export to export: it
        // stays readable, not compressed with other objects.
        EXPECT_NE(strJoined.find("/CreationDate (D:"), std::string::npos);
        const std::string strPdf = Out("joined.pdf");
        std::ofstream(strPdf, std::ios::binary) << strJoined;
        const std::string check = RunTool("qpdf --check '" + strPdf + "' 2>&1; echo \"exit $?\"");
        EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
        EXPECT_NE(check.find("exit 0"), std::string::npos) << check;
        ASSERT_EQ(PdfPageSizes(strPdf).size(), 6u);
        for (int i = 1; i <= 6; ++i) {
            const std::vector<CWordBox> words = PdfWords(strPdf, i);
            EXPECT_NE(FindWord(words, "PAGE" + std::to_string(i)), nullptr) << "page " << i;
            EXPECT_NE(FindWord(words, "請求書" + std::to_string(i)), nullptr) << "page " << i;
        }
    }
}

// The font objects of a PDF (by object number), as a reader lists them.
std::set<std::string> PdfFontObjects(const std::string& strPdf) {
    std::istringstream lines(RunTool("pdffonts '" + strPdf + "' 2>&1"));
    std::set<std::string> objects;
    std::string strLine;
    for (int n = 0; std::getline(lines, strLine); ++n) {
        std::istringstream words(strLine);
        std::vector<std::string> fields{std::istream_iterator<std::string>(words), {}};
        if (n >= 2 && fields.size() >= 2) objects.insert(fields[fields.size() - 2]);
    }
    return objects;
}

// A font that two parts embed byte for byte alike is one object of the
// joined document, which every page of both parts uses.
TEST_F(ExportTest, FontsThatPartsEmbedAlikeAreWrittenOnce) {
    const std::string strForms = Out("numbered.ksf");
    WriteNumberedForms(strForms, 3);
    const std::string strPart = Out("part.pdf");
    ASSERT_EQ(Export({strPart, strForms, "--quiet"}), EXIT_CLI_OK) << m_strErr;
    const std::string strJoined = JoinPdfFiles({strPart, strPart});
    ASSERT_FALSE(strJoined.empty());
    const std::string strPdf = Out("joined.pdf");
    std::ofstream(strPdf, std::ios::binary) << strJoined;
    const std::string check = RunTool("qpdf --check '" + strPdf + "' 2>&1; echo \"exit $?\"");
    EXPECT_NE(check.find("exit 0"), std::string::npos) << check;
    ASSERT_EQ(PdfPageSizes(strPdf).size(), 6u);
    const std::set<std::string> partFonts = PdfFontObjects(strPart);
    ASSERT_FALSE(partFonts.empty());
    EXPECT_EQ(PdfFontObjects(strPdf).size(), partFonts.size());
    EXPECT_NE(FindWord(PdfWords(strPdf, 6), "請求書3"), nullptr);
}

// A damaged part is refused with a reason that names it, and nothing of the
// joined document is written.
TEST_F(ExportTest, DamagedPdfPartsAreRefusedAndNothingIsWritten) {
    const std::string strForms = Out("numbered.ksf");
    WriteNumberedForms(strForms, 2);
    const std::string strPart = Out("part.pdf");
    ASSERT_EQ(Export({strPart, strForms, "--quiet"}), EXIT_CLI_OK) << m_strErr;
    // In a classic table, whatever layout the cairo in use writes, so that
    // the damage below lands where it is meant to.
    const std::string strTable = Out("table.pdf");
    RunTool("qpdf --object-streams=disable '" + strPart + "' '" + strTable + "'");
    const std::string good = ReadAll(strTable);
    const std::size_t nStartXref = good.rfind("startxref");
    ASSERT_NE(nStartXref, std::string::npos);
    std::smatch page;
    const std::string pages = RunTool("qpdf --show-pages '" + strTable + "'");
    ASSERT_TRUE(std::regex_search(pages, page, std::regex(R"(page 1: (\d+) 0 R)"))) << pages;
    const std::size_t nPage = good.find("\n" + page[1].str() + " 0 obj");
    ASSERT_NE(nPage, std::string::npos);
    std::string wrongTable = good;
    wrongTable.replace(nStartXref, std::string::npos, "startxref\n9\n%%EOF\n");
    std::string brokenObject = good;
    brokenObject.replace(good.find(" obj", nPage), 4, " jbo");
    const std::pair<const char*, std::string> damaged[] = {
        {"not PDF", "%!PS-Adobe-3.0\n"},
        {"cut short", good.substr(0, good.size() / 2)},
        {"table not where it says", wrongTable},
        {"a page that is not an object", brokenObject},
    };
    for (const auto& [pszName, part] : damaged) {
        SCOPED_TRACE(pszName);
        std::string strOut;
        CPdfJoin join([&strOut](const char* p, std::size_t n) {
            strOut.append(p, n);
            return true;
        });
        std::string strError;
        ASSERT_TRUE(join.Add(good, strError)) << strError;
        const bool bAdded = join.Add(part, strError);
        EXPECT_FALSE(bAdded && join.Finish(strError));
        EXPECT_EQ(strError.rfind("the parts of the document cannot be joined: part 2 ", 0), 0u) << strError;
        EXPECT_TRUE(strOut.empty());
    }
}

// A part made ready in a drawing process reaches the join through a pipe:
// one cut short anywhere is refused with a reason, never read past its end.
TEST_F(ExportTest, PreparedPdfPartCutShortIsRefused) {
    const std::string strForms = Out("numbered.ksf");
    WriteNumberedForms(strForms, 2);
    const std::string strPart = Out("part.pdf");
    ASSERT_EQ(Export({strPart, strForms, "--quiet"}), EXIT_CLI_OK) << m_strErr;
    std::string prepared = ReadAll(strPart);
    std::string strError;
    ASSERT_TRUE(CPdfJoin::Prepare(prepared, 0, strError)) << strError;
    for (const std::size_t nKept : {std::size_t{0}, std::size_t{7}, std::size_t{20}, prepared.size() / 3,
                                    prepared.size() / 2, prepared.size() - 1}) {
        SCOPED_TRACE(nKept);
        std::string strOut;
        CPdfJoin join([&strOut](const char* p, std::size_t n) {
            strOut.append(p, n);
            return true;
        });
        EXPECT_FALSE(join.AddPrepared(std::string_view(prepared).substr(0, nKept), strError));
        EXPECT_EQ(strError.rfind("the parts of the document cannot be joined: part 1 ", 0), 0u) << strError;
        EXPECT_FALSE(join.Finish(strError));
        EXPECT_TRUE(strOut.empty());
    }
    CPdfJoin whole([](const char*, std::size_t) { return true; });
    EXPECT_TRUE(whole.AddPrepared(prepared, strError)) << strError;
    EXPECT_TRUE(whole.Finish(strError)) << strError;
}

TEST(DocumentJoin, RefusesPartsItDoesNotKnow) {
    const auto Sink = [](const char*, std::size_t) { return true; };
    const std::pair<const char*, std::string> pss[] = {
        {"not PostScript", "%PDF-1.5\n"},
        {"no sections", "%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%Page: 1 1\nshowpage\n%%Trailer\n%%EOF\n"},
        {"a setup that is not fonts",
         "%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%BeginProlog\n%%EndProlog\n%%BeginSetup\n/x 1 def\n"
         "%%EndSetup\n%%Page: 1 1\nshowpage\n%%Trailer\n%%EOF\n"},
        {"cut short after its last page",
         "%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%BeginProlog\n%%EndProlog\n%%BeginSetup\n"
         "%%EndSetup\n%%Page: 1 1\nshowpage\n%%Trailer\n"},
        {"something after its end",
         "%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%BeginProlog\n%%EndProlog\n%%BeginSetup\n"
         "%%EndSetup\n%%Page: 1 1\nshowpage\n%%Trailer\nerasepage\n%%EOF\n"},
        {"pages out of order",
         "%!PS-Adobe-3.0\n%%Pages: 2\n%%EndComments\n%%BeginProlog\n%%EndProlog\n%%BeginSetup\n"
         "%%EndSetup\n%%Page: 2 2\nshowpage\n%%Page: 1 1\nshowpage\n%%Trailer\n%%EOF\n"},
        {"pages miscounted",
         "%!PS-Adobe-3.0\n%%Pages: 2\n%%EndComments\n%%BeginProlog\n%%EndProlog\n%%BeginSetup\n"
         "%%EndSetup\n%%Page: 1 1\nshowpage\n%%Trailer\n%%EOF\n"},
    };
    for (const auto& [pszName, part] : pss) {
        CPsJoin join(Sink);
        std::string strError;
        EXPECT_FALSE(join.Add(part, strError)) << pszName;
        EXPECT_EQ(strError.rfind("the parts of the document cannot be joined: ", 0), 0u) << strError;
    }
    // A sink that fails stops a join that writes as the parts come: no
    // later part is taken.
    {
        CPsJoin join([](const char*, std::size_t) { return false; }, true);
        std::string strError;
        EXPECT_FALSE(join.Add(kTwoPagePart, strError));
        EXPECT_NE(strError.find("cannot be written"), std::string::npos) << strError;
        EXPECT_FALSE(join.Add(kTwoPagePart, strError));
        EXPECT_FALSE(join.Finish(strError));
    }
    // The joined parts wait in $TMPDIR, where CUPS points a filter at a
    // folder of its own: one that cannot be written stops the join.
    const char* pszTmp = std::getenv("TMPDIR");
    const std::string strTmp = pszTmp != nullptr ? pszTmp : "";
    ::setenv("TMPDIR", (std::string(testing::TempDir()) + "/kestrin-no-such-folder").c_str(), 1);
    {
        CPsJoin join(Sink);
        std::string strError;
        EXPECT_FALSE(join.Add(pss[0].second, strError));
        EXPECT_NE(strError.find("no temporary file"), std::string::npos) << strError;
    }
    if (pszTmp != nullptr) {
        ::setenv("TMPDIR", strTmp.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
}

TEST_F(ExportTest, ImagesHaveThePageSizeAtTheZoomAndResolution) {
    struct CCase {
        std::vector<std::string> options;
        unsigned nWidth, nHeight;
    };
    const CCase cases[] = {
        {{}, 794, 1123},                                              // A4 at 96 dpi
        {{"--zoom", "2"}, 1588, 2246},                                // 297 mm * 2 * 96 / 25.4 = 2245.04
        {{"--zoom", "0.25", "--dpi", "300"}, 621, 877},
        {{"--form", "2"}, 1588, 1123},                                // A3 landscape
        {{"--form", "1", "--page", "2", "--dpi", "72"}, 596, 842},
    };
    for (const CCase& c : cases) {
        const std::string strPng = Out("page.png");
        std::vector<std::string> args = {strPng, THREE_FORMS};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(Export(args), EXIT_CLI_OK) << m_strErr;
        EXPECT_EQ(PngSize(strPng), std::make_pair(c.nWidth, c.nHeight)) << args.size();
    }

    const std::string strSvg = Out("page.svg");
    ASSERT_EQ(Export({strSvg, THREE_FORMS, "--form", "3"}), EXIT_CLI_OK) << m_strErr;
    const std::string svg = ReadAll(strSvg);
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_NE(svg.find("width=\"1123px\""), std::string::npos) << svg.substr(0, 300);
    EXPECT_NE(svg.find("height=\"794px\""), std::string::npos);
}

TEST_F(ExportTest, APageImageShowsTheScreenDrawing) {
    // The table's top-left corner (20 mm, 20 + 30 mm) at zoom 1 and 254 dpi
    // lands on pixel (200, 500); its top edge runs to the right from there.
    const std::string strPng = Out("page.png");
    ASSERT_EQ(Export({strPng, THREE_FORMS, "--dpi", "254"}), EXIT_CLI_OK) << m_strErr;
    cairo_surface_t* pImage = cairo_image_surface_create_from_png(strPng.c_str());
    ASSERT_EQ(cairo_surface_status(pImage), CAIRO_STATUS_SUCCESS);
    const unsigned char* pData = cairo_image_surface_get_data(pImage);
    const int nStride = cairo_image_surface_get_stride(pImage);
    auto pixel = [&](int x, int y) { return *reinterpret_cast<const std::uint32_t*>(pData + y * nStride + x * 4) & 0xFFFFFF; };
    EXPECT_EQ(pixel(200, 500), 0u);
    EXPECT_EQ(pixel(600, 500), 0u);
    EXPECT_EQ(pixel(200, 499), 0xFFFFFFu);
    EXPECT_EQ(pixel(199, 500), 0xFFFFFFu);
    // White paper up to the last pixel of the image.
    const int nWidth = cairo_image_surface_get_width(pImage);
    const int nHeight = cairo_image_surface_get_height(pImage);
    for (auto [x, y] : {std::pair{10, 10}, std::pair{nWidth - 1, 10}, std::pair{10, nHeight - 1},
                        std::pair{nWidth - 1, nHeight - 1}}) {
        EXPECT_EQ(pixel(x, y), 0xFFFFFFu) << x << "," << y;
    }
    cairo_surface_destroy(pImage);
}

TEST_F(ExportTest, BadArgumentsAreUsageErrorsAndWriteNothing) {
    const std::string strPdf = Out("x.pdf");
    const std::string strPng = Out("x.png");
    const std::vector<std::vector<std::string>> cases = {
        {strPdf},
        {strPdf, THREE_FORMS, "extra"},
        {Out("x.txt"), THREE_FORMS},
        {Out("pdf"), THREE_FORMS},
        {strPdf, THREE_FORMS, "--bogus"},
        {strPdf, THREE_FORMS, "--forms"},
        {strPdf, THREE_FORMS, "--forms", "3-1"},
        {strPdf, THREE_FORMS, "--forms", "1,,2"},
        {strPdf, THREE_FORMS, "--forms", "0"},
        {strPdf, THREE_FORMS, "--forms", "4"},
        {strPdf, THREE_FORMS, "--forms", "1-99999999999"},
        {strPdf, THREE_FORMS, "--forms", "1", "--checked"},
        {strPdf, THREE_FORMS, "--zoom", "2"},
        {strPng, THREE_FORMS, "--checked"},
        {strPng, THREE_FORMS, "--zoom", "0.2"},
        {strPng, THREE_FORMS, "--zoom", "16.5"},
        {strPng, THREE_FORMS, "--zoom", "nan"},
        {strPng, THREE_FORMS, "--zoom", "1e1"},
        {strPng, THREE_FORMS, "--dpi", "0"},
        {strPng, THREE_FORMS, "--dpi", "-96"},
        {strPng, THREE_FORMS, "--form", "0"},
        {strPng, THREE_FORMS, "--form", "4"},
        {strPng, THREE_FORMS, "--form", "2", "--page", "2"},
        {strPng, THREE_FORMS, "--page", "1x"},
        // 16 times A4 at 9600 dpi is far beyond any image
        {strPng, THREE_FORMS, "--zoom", "16", "--dpi", "9600"},
    };
    for (const std::vector<std::string>& args : cases) {
        std::string strArgs;
        for (const std::string& a : args) strArgs += a + " ";
        SCOPED_TRACE(strArgs);
        EXPECT_EQ(Export(args), EXIT_CLI_USAGE);
        EXPECT_FALSE(m_strErr.empty());
        EXPECT_TRUE(Files().empty());
    }
}

TEST_F(ExportTest, FileErrorsWriteNothingAndKeepAnExistingOutput) {
    const std::string strPdf = Out("kept.pdf");
    {
        std::ofstream old(strPdf);
        old << "previous contents";
    }
    const std::string strEmpty = (fs::temp_directory_path() / ("kestrin-empty-" + std::to_string(::getpid()) + ".ksf")).string();
    std::ofstream(strEmpty).close();
    const std::string strNoForm = (fs::temp_directory_path() / ("kestrin-noform-" + std::to_string(::getpid()) + ".ksf")).string();
    std::ofstream(strNoForm) << "no form here";
    struct CCase {
        std::string strInput;
        int nCode;
    };
    const CCase cases[] = {
        {FIXTURES + "export-syntax-error.ksf", EXIT_CLI_SYNTAX},
        {FIXTURES + "no-such-file.ksf", EXIT_CLI_IO},
        {FIXTURES, EXIT_CLI_IO},
        {strNoForm, EXIT_CLI_NO_FORM},
        {strEmpty, EXIT_CLI_NO_FORM},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.strInput);
        EXPECT_EQ(Export({strPdf, c.strInput}), c.nCode);
        // As with --check, only a zero-length file is passed over in silence.
        EXPECT_EQ(m_strErr.empty(), c.strInput == strEmpty) << m_strErr;
        EXPECT_EQ(ReadAll(strPdf), "previous contents");
        EXPECT_EQ(Files(), std::vector<std::string>{"kept.pdf"});
    }
    fs::remove(strEmpty);
    fs::remove(strNoForm);
    // The syntax error names its line (the second form's header) and the text at fault.
    Export({strPdf, FIXTURES + "export-syntax-error.ksf"});
    EXPECT_EQ(m_strErr.rfind(FIXTURES + "export-syntax-error.ksf: 13行目", 0), 0u) << m_strErr;
    EXPECT_NE(m_strErr.find("B5"), std::string::npos) << m_strErr;

    // An output folder that does not exist is reported, not crashed on.
    EXPECT_EQ(Export({Out("missing/x.pdf"), THREE_FORMS}), EXIT_CLI_IO);
    EXPECT_NE(m_strErr.find("missing/x.pdf"), std::string::npos) << m_strErr;
}

TEST_F(ExportTest, AProcessLimitWithNoRoomForDrawingsThreadsIsAMessageNotATrap) {
    // The font set-up starts threads; under a process limit that leaves it
    // none the export must end with the reason and exit 3, leaving nothing
    // behind, or succeed. Root is above the limit, so a child takes another
    // user (one with no processes, and not the one of the workers' limit
    // test, which may run beside this one). Limit 2 leaves room for one
    // thread only: more than some releases' font set-up needs (Debian 12's
    // dies of a trap there without the check), enough for others'.
    fs::permissions(m_dir, fs::perms::all);
    const std::string strInput = Out("three.ksf");
    fs::copy_file(THREE_FORMS, strInput);
    const std::string strMessage = "kestrin: cannot start a thread: Resource temporarily unavailable\n";
    for (const rlim_t nLimit : {rlim_t{2}, rlim_t{3}, rlim_t{4}, rlim_t{5}, rlim_t{6}, rlim_t{40}}) {
        SCOPED_TRACE("limit " + std::to_string(nLimit));
        const std::string strPdf = Out("limit.pdf");
        const std::string strErr = Out("limit.err");
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int fd = ::open(strErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || ::dup2(fd, 2) < 0) ::_exit(20);
            if (::setgid(65533) != 0 || ::setuid(65533) != 0) ::_exit(21);
            const rlimit limit{nLimit, nLimit};
            if (::setrlimit(RLIMIT_NPROC, &limit) != 0) ::_exit(22);
            std::ostringstream out;
            const int nCode = RunCommandLine(CCommandLineInfo::Parse({"--export", strPdf, strInput}), out, std::cerr);
            ::_exit(nCode);
        }
        int nStatus = 0;
        ASSERT_EQ(::waitpid(pid, &nStatus, 0), pid);
        ASSERT_TRUE(WIFEXITED(nStatus)) << "signal " << (WIFSIGNALED(nStatus) ? WTERMSIG(nStatus) : 0);
        const int nCode = WEXITSTATUS(nStatus);
        const std::string strText = ReadAll(strErr);
        fs::remove(strErr);
        if (nLimit == 40) {
            EXPECT_EQ(nCode, EXIT_CLI_OK);
        }
        if (nCode == EXIT_CLI_IO) {
            EXPECT_EQ(strText, strMessage);
            EXPECT_EQ(Files(), std::vector<std::string>{"three.ksf"});
        } else {
            ASSERT_EQ(nCode, EXIT_CLI_OK) << strText;
            EXPECT_EQ(PdfPageSizes(strPdf).size(), 4u);
            fs::remove(strPdf);
        }
    }
}

TEST_F(ExportTest, StandardInputAndOutputStandForDash) {
    // The form file from standard input, the PDF to a file.
    const std::string strPdf = Out("from-stdin.pdf");
    {
        CStandardStreamRedirect input(STDIN_FILENO, THREE_FORMS, O_RDONLY);
        ASSERT_EQ(Export({strPdf, "-"}), EXIT_CLI_OK) << m_strErr;
    }
    EXPECT_EQ(PdfPageSizes(strPdf).size(), 4u);

    // Every format to standard output, named by --format.
    const struct {
        const char* pszFormat;
        std::string strStart;
    } kFormats[] = {{"pdf", "%PDF-"}, {"ps", "%!PS-Adobe"}, {"png", "\x89PNG"}, {"svg", "<?xml"}};
    for (const auto& f : kFormats) {
        const std::string strCaught = Out(std::string("stdout.") + f.pszFormat);
        {
            CStandardStreamRedirect output(STDOUT_FILENO, strCaught, O_WRONLY | O_CREAT | O_TRUNC);
            ASSERT_EQ(Export({"-", THREE_FORMS, "--format", f.pszFormat}), EXIT_CLI_OK) << m_strErr;
        }
        EXPECT_EQ(ReadAll(strCaught).rfind(f.strStart, 0), 0u) << f.pszFormat;
    }
    // --format also decides for a name without a known extension.
    ASSERT_EQ(Export({Out("report"), THREE_FORMS, "--format", "pdf"}), EXIT_CLI_OK) << m_strErr;
    EXPECT_EQ(PdfPageSizes(Out("report")).size(), 4u);

    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"-", THREE_FORMS}, {"-", THREE_FORMS, "--format", "jpeg"}, {"-", THREE_FORMS, "--format"}}) {
        EXPECT_EQ(Export(args), EXIT_CLI_USAGE) << args.size();
        EXPECT_NE(m_strErr.find("--format"), std::string::npos) << m_strErr;
    }
}

TEST_F(ExportTest, AFullDiskIsReportedWithTheSystemsReasonInEveryFormat) {
    for (const char* pszFormat : {"pdf", "ps", "png", "svg"}) {
        EXPECT_EQ(Export({"/dev/full", THREE_FORMS, "--format", pszFormat}), EXIT_CLI_IO) << pszFormat;
        EXPECT_EQ(m_strErr, "kestrin: /dev/full: cannot write: No space left on device\n") << pszFormat;
    }
}

TEST_F(ExportTest, AnImageTooLargeForMemoryNamesTheLargestResolutionThatFits) {
    const std::string strPng = Out("big.png");
    EXPECT_EQ(Export({strPng, THREE_FORMS, "--dpi", "2800"}), EXIT_CLI_USAGE);
    const std::smatch match = [&] {
        std::smatch m;
        std::regex_search(m_strErr, m, std::regex("the largest --dpi that fits is ([0-9]+)"));
        return m;
    }();
    ASSERT_EQ(match.size(), 2u) << m_strErr;
    EXPECT_TRUE(Files().empty());
    const std::string strFits = match[1];
    // That resolution gives at most 200 million pixels, one more gives more;
    // an SVG (which draws no pixels and so has no such limit) shows the sizes.
    const auto svgPixels = [&](const std::string& strDpi) {
        const std::string strSvg = Out("big.svg");
        EXPECT_EQ(Export({strSvg, THREE_FORMS, "--dpi", strDpi}), EXIT_CLI_OK) << m_strErr;
        std::smatch m;
        const std::string svg = ReadAll(strSvg).substr(0, 400);
        EXPECT_TRUE(std::regex_search(svg, m, std::regex("width=\"([0-9]+)px\" height=\"([0-9]+)px\""))) << svg;
        return m.size() == 3 ? std::stod(m[1]) * std::stod(m[2]) : 0.0;
    };
    EXPECT_LE(svgPixels(strFits), 200e6);
    EXPECT_GT(svgPixels(std::to_string(std::stoi(strFits) + 1)), 200e6);
    EXPECT_EQ(Export({strPng, THREE_FORMS, "--dpi", std::to_string(std::stoi(strFits) + 1)}), EXIT_CLI_USAGE);
    EXPECT_EQ(Export({strPng, THREE_FORMS, "--dpi", "100"}), EXIT_CLI_OK) << m_strErr;
}

// fontconfig keeps its patterns behind offsets into its cache files, which
// the leak checker of the sanitizer run cannot follow; it is told to pass
// over what fontconfig allocates.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
