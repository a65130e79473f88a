// Golden drawings: every call the model makes on a device, the screen
// pictures and the PDF text of the sample files and of a table-heavy form,
// compared with what was recorded from a known good build. The calls are
// compared exactly; the pictures by their rules exactly and by their ink
// with a tolerance for the rasterizer and the text engine of the release.
//
// A deliberate change of the pictures is recorded again with
//     KESTRIN_UPDATE_GOLDEN=1 build/tests/golden_tests
// and the changed files under tests/golden/expected are committed with it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <cairo.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cli/CommandLine.h"
#include "cli/CommandLineInfo.h"
#include "gfx/CairoDeviceContext.h"
#include "render/CairoPageRenderer.h"
#include "gfx/FakeFontFactory.h"
#include "gfx/PangoFontFactory.h"
#include "gfx/RecordingDeviceContext.h"
#include "lang/FormLoader.h"
#include "lang/InputStream.h"
#include "model/RenderContext.h"
#include "model/Form.h"
#include "model/FormPage.h"
#include "tests/support/CommandLineRun.h"

namespace fs = std::filesystem;

namespace {

struct CInput {
    const char* pszName;  // the name of the expected files
    std::string strPath;
};

std::vector<CInput> Inputs() {
    const std::string strSamples = std::string(KESTRIN_SOURCE_DIR) + "/samples/";
    return {
        {"invoice-batch", strSamples + "invoice-batch.ksf"},
        {"monthly-report", strSamples + "monthly-report.ksf"},
        {"monthly-sales", strSamples + "monthly-sales.ksf"},
        {"order-list", strSamples + "order-list.ksf"},
        {"table-heavy", std::string(KESTRIN_TEST_DIR) + "/golden/fixtures/table-heavy.ksf"},
    };
}

bool Updating() {
    const char* psz = std::getenv("KESTRIN_UPDATE_GOLDEN");
    return psz != nullptr && *psz != '\0' && std::string(psz) != "0";
}

std::string ExpectedPath(const std::string& strFile) {
    return std::string(KESTRIN_TEST_DIR) + "/golden/expected/" + strFile;
}

std::string ReadFile(const std::string& strPath) {
    std::ifstream in(strPath, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& strPath, const std::string& strData) {
    std::ofstream out(strPath, std::ios::binary | std::ios::trunc);
    out << strData;
}

// Where a drawing that differs is left for a look.
std::string ActualPath(const std::string& strFile) {
    const fs::path dir = fs::path(KESTRIN_BINARY_DIR) / "golden-actual";
    fs::create_directories(dir);
    return (dir / strFile).string();
}

// Compares text with the expected file (or records it), naming the first
// line that differs.
void CompareText(const std::string& strFile, const std::string& strActual) {
    const std::string strPath = ExpectedPath(strFile);
    if (Updating()) {
        WriteFile(strPath, strActual);
        return;
    }
    ASSERT_TRUE(fs::exists(strPath)) << strPath << " is missing; record it with KESTRIN_UPDATE_GOLDEN=1";
    const std::string strExpected = ReadFile(strPath);
    if (strExpected == strActual) {
        return;
    }
    WriteFile(ActualPath(strFile), strActual);
    std::istringstream e(strExpected);
    std::istringstream a(strActual);
    std::string le;
    std::string la;
    int nLine = 1;
    while (true) {
        const bool bE = static_cast<bool>(std::getline(e, le));
        const bool bA = static_cast<bool>(std::getline(a, la));
        if (!bE && !bA) break;
        if (!bE || !bA || le != la) {
            ADD_FAILURE() << strFile << " differs first at line " << nLine << "\n  expected: " << (bE ? le : "<end>")
                          << "\n  actual:   " << (bA ? la : "<end>") << "\n  (whole drawing in "
                          << ActualPath(strFile) << ")";
            return;
        }
        ++nLine;
    }
    ADD_FAILURE() << strFile << " differs";
}

CLoadResult Load(const std::string& strPath) {
    CFileInputStream input(strPath);
    CLoadResult result = CFormLoader::Load(input);
    EXPECT_FALSE(result.error) << strPath;
    EXPECT_FALSE(result.forms.empty()) << strPath;
    return result;
}

// --- the model's calls on a device

std::string PenText(const CPen& pen) {
    std::ostringstream s;
    s << "style=" << pen.nStyle << " width=" << pen.nWidth << " color=" << std::hex << pen.color << std::dec
      << (pen.bUseTextColor ? " textcolor" : "");
    if (pen.DashPeriod() > 0) {
        s << " dash=" << pen.nDash << "," << pen.nGap << " phase=" << pen.nDashPhase;
    }
    return s.str();
}

std::string RectText(const CRect& rc) {
    std::ostringstream s;
    s << rc.left << "," << rc.top << "," << rc.right << "," << rc.bottom;
    return s.str();
}

std::string CallsText(const CRecordingDeviceContext& dc) {
    std::ostringstream s;
    for (const CRecordedCall& call : dc.GetCalls()) {
        switch (call.kind) {
        case CRecordedCall::SELECT_PEN:
            s << "pen " << PenText(call.pen) << '\n';
            break;
        case CRecordedCall::SELECT_FONT:
            s << "font face=" << call.nFontFace << " height=" << call.nFontHeight << '\n';
            break;
        case CRecordedCall::SET_BK_MODE:
            s << "bkmode " << call.nMode << '\n';
            break;
        case CRecordedCall::SET_WINDOW_ORG:
            s << "org " << call.pt.x << "," << call.pt.y << '\n';
            break;
        case CRecordedCall::INTERSECT_CLIP:
            s << "clip " << RectText(call.rc) << '\n';
            break;
        case CRecordedCall::RESET_CLIP:
            s << "resetclip\n";
            break;
        case CRecordedCall::MOVE_TO:
            s << "move " << call.pt.x << "," << call.pt.y << '\n';
            break;
        case CRecordedCall::LINE_TO:
            s << "line " << call.pt.x << "," << call.pt.y << '\n';
            break;
        case CRecordedCall::MEASURE_TEXT:
        case CRecordedCall::DRAW_TEXT:
            s << (call.kind == CRecordedCall::DRAW_TEXT ? "text " : "measure ") << RectText(call.rc) << " flags=0x"
              << std::hex << call.nFormat << std::dec << " \"" << call.strText << "\"\n";
            break;
        }
    }
    return s.str();
}

using GoldenTest = testing::Test;

// Every page of every form on the screen at three zooms and on a printer with
// and without unprintable margins, as the recording device sees the calls.
TEST_F(GoldenTest, DeviceCallsOfEveryPage) {
    CFakeFontFactory factory;
    CFontTable fonts(&factory);
    struct CMode {
        const char* pszName;
        double dScale;
        bool bPrinting;
        CRect rcOffset;
    };
    const CMode modes[] = {
        {"screen 100%", 1.0, false, {}},
        {"screen 75%", 0.75, false, {}},
        {"screen 225%", 2.25, false, {}},
        {"printer", 1.0, true, {}},
        {"printer with margins", 1.0, true, {42, 38, 51, 47}},
    };
    for (const CInput& input : Inputs()) {
        const CLoadResult result = Load(input.strPath);
        std::ostringstream s;
        for (std::size_t f = 0; f < result.forms.size(); ++f) {
            const CForm& form = *result.forms[f];
            for (int p = 0; p < form.GetPageCount(); ++p) {
                CFormPage& page = *form.GetPage(p);
                for (const CMode& mode : modes) {
                    CRenderContext rc;
                    rc.dScale = mode.dScale;
                    rc.rcPrinterOffset = mode.rcOffset;
                    rc.pFonts = &fonts;
                    CRecordingDeviceContext dc(mode.bPrinting);
                    if (mode.bPrinting) dc.IntersectClipRect(page.GetMarginRect(rc));
                    page.Draw(&dc, rc);
                    if (mode.bPrinting) dc.ResetClip();
                    s << "== form " << f + 1 << " page " << p + 1 << " " << mode.pszName << '\n' << CallsText(dc);
                }
            }
        }
        CompareText(std::string(input.pszName) + ".calls.txt", s.str());
    }
}

// --- screen pictures

struct CSurfaceDeleter {
    void operator()(cairo_surface_t* p) const { cairo_surface_destroy(p); }
};
using CSurfacePtr = std::unique_ptr<cairo_surface_t, CSurfaceDeleter>;

// The page as the window and PNG export draw it, at 96 dpi; a window of
// nWidth x nHeight pixels whose top-left corner lies at (dX, dY) pixels of
// the sheet, or the whole page when nWidth is 0.
CSurfacePtr ScreenPicture(CFormPage& page, double dZoom, int nWidth = 0, int nHeight = 0, double dX = 0.0,
                          double dY = 0.0) {
    const double k = CCairoDeviceContext::ScreenUnitsPerLogical(96.0);
    if (nWidth == 0) {
        nWidth = static_cast<int>(std::ceil(CCairoPageRenderer::PaperWidth(page, k) * dZoom - 1e-6));
        nHeight = static_cast<int>(std::ceil(CCairoPageRenderer::PaperHeight(page, k) * dZoom - 1e-6));
    }
    CSurfacePtr pSurface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, nWidth, nHeight));
    cairo_t* cr = cairo_create(pSurface.get());
    cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
    cairo_paint(cr);
    cairo_translate(cr, -dX, -dY);
    CPangoFontFactory factory;
    CRenderResources resources(&factory);
    CCairoPageRenderer::DrawScreenPage(cr, page, dZoom, k, &resources);
    cairo_destroy(cr);
    cairo_surface_flush(pSurface.get());
    return pSurface;
}

// What a picture is compared by. The rasterizer's version decides the
// antialiasing of every edge and the shapes and exact places of glyphs, so
// the pixels themselves are no golden: what Kestrin decides is compared
// exactly by DeviceCallsOfEveryPage. The picture adds what only it shows:
// - rules, runs of dark pixels as long as a table's shortest cells, counted
//   row by row and column by column, which must match exactly: a rule moved
//   by one pixel, thickened or cut short shows at once, while glyph strokes
//   are too short to count;
// - ink summed over small squares that overlap, which may differ by a few
//   pixels' worth plus a share of the ink: glyphs shaped and placed a pixel
//   or two otherwise stay within it, a glyph or a text run that is not drawn
//   does not.
struct CInk {
    int nWidth = 0;
    int nHeight = 0;
    std::vector<int> ink;  // 0 (white) to 255 (full ink) per pixel

    explicit CInk(cairo_surface_t* pSurface) {
        cairo_surface_flush(pSurface);
        nWidth = cairo_image_surface_get_width(pSurface);
        nHeight = cairo_image_surface_get_height(pSurface);
        const unsigned char* pData = cairo_image_surface_get_data(pSurface);
        const int nStride = cairo_image_surface_get_stride(pSurface);
        ink.resize(static_cast<std::size_t>(nWidth) * static_cast<std::size_t>(nHeight));
        for (int y = 0; y < nHeight; ++y) {
            const auto* pRow = reinterpret_cast<const std::uint32_t*>(pData + static_cast<std::ptrdiff_t>(y) * nStride);
            for (int x = 0; x < nWidth; ++x) {
                const std::uint32_t v = pRow[x];
                const int nLightest = std::min({(v >> 16) & 0xFFu, (v >> 8) & 0xFFu, v & 0xFFu});
                ink[static_cast<std::size_t>(y) * nWidth + x] = 255 - nLightest;
            }
        }
    }
    int At(int x, int y) const { return ink[static_cast<std::size_t>(y) * nWidth + x]; }

    // Pixels in dark runs of at least nRun pixels, per row (bColumns false)
    // or per column.
    std::vector<int> Rules(bool bColumns, int nRun) const {
        const int nLines = bColumns ? nWidth : nHeight;
        const int nAlong = bColumns ? nHeight : nWidth;
        std::vector<int> counts(static_cast<std::size_t>(nLines), 0);
        for (int i = 0; i < nLines; ++i) {
            int nLength = 0;
            for (int j = 0; j <= nAlong; ++j) {
                if (j < nAlong && (bColumns ? At(i, j) : At(j, i)) >= 128) {
                    ++nLength;
                    continue;
                }
                if (nLength >= nRun) counts[static_cast<std::size_t>(i)] += nLength;
                nLength = 0;
            }
        }
        return counts;
    }

    // Ink in the square of nSize pixels at (x0, y0), in pixels of full ink.
    double Square(int x0, int y0, int nSize) const {
        if (sums.empty()) {
            const std::size_t w = static_cast<std::size_t>(nWidth) + 1;
            sums.assign(w * (static_cast<std::size_t>(nHeight) + 1), 0);
            for (int y = 0; y < nHeight; ++y) {
                for (int x = 0; x < nWidth; ++x) {
                    sums[(y + 1) * w + x + 1] = At(x, y) + sums[y * w + x + 1] + sums[(y + 1) * w + x] - sums[y * w + x];
                }
            }
        }
        const std::size_t w = static_cast<std::size_t>(nWidth) + 1;
        const std::size_t x1 = static_cast<std::size_t>(std::min(nWidth, x0 + nSize));
        const std::size_t y1 = static_cast<std::size_t>(std::min(nHeight, y0 + nSize));
        const auto x = static_cast<std::size_t>(x0);
        const auto y = static_cast<std::size_t>(y0);
        return static_cast<double>(sums[y1 * w + x1] - sums[y * w + x1] - sums[y1 * w + x] + sums[y * w + x]) / 255.0;
    }
    mutable std::vector<long> sums;  // summed ink above and left of each corner
};

// The first difference between two pictures of the same page, or "".
// dZoom scales the shortest rule and the squares with the drawing.
std::string PictureDifference(const CInk& expected, const CInk& actual, double dZoom) {
    std::ostringstream s;
    if (expected.nWidth != actual.nWidth || expected.nHeight != actual.nHeight) {
        s << "the picture is " << actual.nWidth << "x" << actual.nHeight << ", expected " << expected.nWidth << "x"
          << expected.nHeight;
        return s.str();
    }
    const double dScale = std::max(1.0, dZoom);
    const int nRun = static_cast<int>(32 * dScale);
    for (const bool bColumns : {false, true}) {
        const std::vector<int> e = expected.Rules(bColumns, nRun);
        const std::vector<int> a = actual.Rules(bColumns, nRun);
        for (std::size_t i = 0; i < e.size(); ++i) {
            if (e[i] != a[i]) {
                s << (bColumns ? "column " : "row ") << i << " has " << a[i] << " pixels of rules, expected " << e[i];
                return s.str();
            }
        }
    }
    // Squares of 12 pixels, 2 pixels apart, may differ by 6 pixels of ink
    // and a fifth of their ink. Measured: Debian 12 and 13 differ by at most
    // 4.6 beyond the fifth; a glyph or run of text left out of a 100 %
    // picture leaves 7.5 to 32.
    const int nSquare = static_cast<int>(12 * dScale);
    const int nStep = std::max(1, nSquare / 6);
    for (int y = 0; y < expected.nHeight; y += nStep) {
        for (int x = 0; x < expected.nWidth; x += nStep) {
            const double e = expected.Square(x, y, nSquare);
            const double a = actual.Square(x, y, nSquare);
            if (std::fabs(e - a) > 6.0 * dScale * dScale + 0.2 * std::max(e, a)) {
                s << "the square of " << nSquare << " pixels at " << x << "," << y << " has " << a
                  << " pixels of ink, expected " << e;
                return s.str();
            }
        }
    }
    return s.str();
}

void ComparePicture(const std::string& strFile, cairo_surface_t* pActual, double dZoom) {
    const std::string strPath = ExpectedPath(strFile);
    if (Updating()) {
        ASSERT_EQ(cairo_surface_write_to_png(pActual, strPath.c_str()), CAIRO_STATUS_SUCCESS);
        return;
    }
    ASSERT_TRUE(fs::exists(strPath)) << strPath << " is missing; record it with KESTRIN_UPDATE_GOLDEN=1";
    CSurfacePtr pExpected(cairo_image_surface_create_from_png(strPath.c_str()));
    ASSERT_EQ(cairo_surface_status(pExpected.get()), CAIRO_STATUS_SUCCESS) << strPath;
    const std::string strDifference = PictureDifference(CInk(pExpected.get()), CInk(pActual), dZoom);
    if (!strDifference.empty()) {
        cairo_surface_write_to_png(pActual, ActualPath(strFile).c_str());
        ADD_FAILURE() << strFile << ": " << strDifference << "; the picture drawn is in " << ActualPath(strFile);
    }
}

// The first page of every input at 100 %, every page of the table-heavy form
// at 75 % and 100 %, and windows of it at 400 % and 1600 %.
TEST_F(GoldenTest, ScreenPictures) {
    for (const CInput& input : Inputs()) {
        const CLoadResult result = Load(input.strPath);
        const std::string strName = input.pszName;
        const CForm& form = *result.forms.front();
        if (strName != "table-heavy") {
            ComparePicture(strName + ".png", ScreenPicture(*form.GetPage(0), 1.0).get(), 1.0);
            continue;
        }
        for (int p = 0; p < form.GetPageCount(); ++p) {
            CFormPage& page = *form.GetPage(p);
            const std::string strPage = strName + "-p" + std::to_string(p + 1);
            ComparePicture(strPage + ".png", ScreenPicture(page, 1.0).get(), 1.0);
            ComparePicture(strPage + "-75.png", ScreenPicture(page, 0.75).get(), 0.75);
        }
        CFormPage& first = *form.GetPage(0);
        ComparePicture(strName + "-400.png", ScreenPicture(first, 4.0, 900, 700, 1900.0, 500.0).get(), 4.0);
        ComparePicture(strName + "-1600.png", ScreenPicture(first, 16.0, 900, 700, 8600.0, 4300.0).get(), 16.0);
    }
}

// --- PDF text and positions

std::string RunTool(const std::string& strCommand) {
    std::string strOut;
    std::FILE* pPipe = ::popen(strCommand.c_str(), "r");
    if (pPipe == nullptr) return strOut;
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, pPipe)) > 0) strOut.append(buf, n);
    ::pclose(pPipe);
    return strOut;
}

// pdftotext's words and boxes, without the document's metadata (its
// creation date changes with every export).
std::string PdfWords(const std::string& strPdf) {
    const std::string strHtml = RunTool("pdftotext -bbox '" + strPdf + "' - 2>&1");
    std::istringstream in(strHtml);
    std::ostringstream out;
    std::string strLine;
    while (std::getline(in, strLine)) {
        if (strLine.find("<meta") != std::string::npos || strLine.find("<title") != std::string::npos) continue;
        out << strLine << '\n';
    }
    return out.str();
}

// The words and their order exactly, their boxes to 0.01 pt (3.5
// micrometres, a thirtieth of a logical unit): how cairo groups text into
// text objects rounds the last digits of a position differently without
// moving any text.
void ComparePdfWords(const std::string& strFile, const std::string& strActual) {
    const std::string strPath = ExpectedPath(strFile);
    if (Updating()) {
        WriteFile(strPath, strActual);
        return;
    }
    const std::string strExpected = ReadFile(strPath);
    const std::regex number(R"([0-9]+\.[0-9]+)");
    auto skeleton = [&number](const std::string& s) { return std::regex_replace(s, number, "#"); };
    auto numbers = [&number](const std::string& s) {
        std::vector<double> values;
        for (auto it = std::sregex_iterator(s.begin(), s.end(), number); it != std::sregex_iterator(); ++it) {
            values.push_back(std::stod(it->str()));
        }
        return values;
    };
    if (skeleton(strExpected) != skeleton(strActual)) {
        CompareText(strFile, strActual);  // names the first line that differs
        return;
    }
    const std::vector<double> expected = numbers(strExpected);
    const std::vector<double> actual = numbers(strActual);
    ASSERT_EQ(expected.size(), actual.size()) << strFile;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (std::fabs(expected[i] - actual[i]) > 0.01) {
            WriteFile(ActualPath(strFile), strActual);
            ADD_FAILURE() << strFile << ": coordinate " << i << " is " << actual[i] << ", expected " << expected[i]
                          << " (whole text in " << ActualPath(strFile) << ")";
            return;
        }
    }
}

// Every form of every input exported to PDF as a print job draws it.
TEST_F(GoldenTest, PdfTextAndPositions) {
    const fs::path dir = fs::temp_directory_path() / ("kestrin-golden-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (const CInput& input : Inputs()) {
        const std::string strPdf = (dir / (std::string(input.pszName) + ".pdf")).string();
        std::ostringstream out;
        std::ostringstream err;
        ASSERT_EQ(RunCommandLine(CCommandLineInfo::Parse({"--export", strPdf, input.strPath}), out, err), 0)
            << err.str();
        ComparePdfWords(std::string(input.pszName) + ".pdf.txt", PdfWords(strPdf));
    }
    fs::remove_all(dir);
}

}  // namespace

namespace {

// A PDF rewritten by qpdf with its objects out of object streams, where
// newer cairo keeps the document information and so the creation date.
std::string WithoutObjectStreams(const std::string& strPath) {
    const std::string strFlat = strPath + ".flat";
    const std::string strCommand =
        "qpdf --object-streams=disable --static-id '" + strPath + "' '" + strFlat + "' 2>/dev/null";
    const int nStatus = std::system(strCommand.c_str());
    // 0, or 3 for warnings only.
    if (!WIFEXITED(nStatus) || (WEXITSTATUS(nStatus) != 0 && WEXITSTATUS(nStatus) != 3)) return {};
    std::string strData = ReadFile(strFlat);
    fs::remove(strFlat);
    return strData;
}

// The document with its creation date taken out: the one thing that changes
// from one export to the next.
std::string WithoutDate(std::string strData) {
    for (const char* pszKey : {"/CreationDate (", "%%CreationDate: "}) {
        const std::size_t n = strData.find(pszKey);
        if (n == std::string::npos) continue;
        const std::size_t nEnd = strData.find_first_of(")\n", n);
        strData.erase(n, nEnd == std::string::npos ? std::string::npos : nEnd - n);
    }
    return strData;
}

// Pages drawn on one thread or on sixteen come out byte for byte the same.
TEST_F(GoldenTest, OutputIsTheSameForAnyNumberOfJobs) {
    const fs::path dir = fs::temp_directory_path() / ("kestrin-jobs-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (const char* pszFormat : {"pdf", "ps"}) {
        for (const CInput& input : Inputs()) {
            SCOPED_TRACE(std::string(input.pszName) + "." + pszFormat);
            std::string outputs[2];
            const char* const jobs[2] = {"1", "16"};
            for (int i = 0; i < 2; ++i) {
                const std::string strOut = (dir / (std::string("jobs") + jobs[i] + "." + pszFormat)).string();
                std::ostringstream out;
                std::ostringstream err;
                ASSERT_EQ(RunCommandLine(CCommandLineInfo::Parse({"--export", strOut, input.strPath, "--jobs",
                                                                      jobs[i], "--quiet"}),
                                             out, err),
                          0)
                    << err.str();
                outputs[i] = WithoutDate(std::string(pszFormat) == "pdf" ? WithoutObjectStreams(strOut)
                                                                        : ReadFile(strOut));
            }
            EXPECT_FALSE(outputs[0].empty());
            EXPECT_TRUE(outputs[0] == outputs[1]) << "--jobs 1 and --jobs 16 differ";
        }
    }
    fs::remove_all(dir);
}

}  // namespace
