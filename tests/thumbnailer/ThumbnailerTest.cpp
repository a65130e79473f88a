// kestrin-thumbnailer, called as a desktop's thumbnail service calls it:
// the first page of the first form as a PNG of the asked size, and no
// picture (exit 1, nothing written) for any file that is not a form file.

#include <gtest/gtest.h>

#include <cairo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/print/CupsSandbox.h"

namespace fs = std::filesystem;

namespace {

const std::string THUMBNAILER = KESTRIN_THUMBNAILER;
const std::string SAMPLES = std::string(KESTRIN_SOURCE_DIR) + "/samples/";

// The bordered table gives the picture its dark lines, which the drawing test counts.
constexpr const char* A4_FORM =
    "[HEAD][PAGE SIZE=A4 DIR=PORTRAIT][MARGIN TOP=10 LEFT=10 BOTTOM=10 RIGHT=10][/HEAD]\n"
    "[BODY][TABLE ROWS=1 COLS=1 TL=0,20 BORDER][SIZE COL=150 ROW=100][TR][TD]x[/TD][/TR][/TABLE][/BODY]\n";
constexpr const char* A3_LANDSCAPE_FORM =
    "[HEAD][PAGE SIZE=A3 DIR=LANDSCAPE][/HEAD]\n"
    "[BODY][TABLE ROWS=1 COLS=1 TL=0,20 BORDER][SIZE COL=300 ROW=150][TR][TD]x[/TD][/TR][/TABLE][/BODY]\n";

// Each test gets a new folder that holds both its input files and, under out, the picture, so a
// picture found there can only come from that test's own runs.
class ThumbnailerTest : public ::testing::Test {
protected:
    void SetUp() override {
        char szDir[] = "/tmp/kestrin-thumb-XXXXXX";
        // mkdtemp writes the chosen name into szDir, which is why it is a writable array. On
        // failure the test body does not run.
        ASSERT_NE(mkdtemp(szDir), nullptr);
        m_dir = szDir;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string Write(const std::string& strName, const std::string& strData) const {
        const fs::path path = m_dir / strName;
        // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
        // before the thumbnailer starts. Binary mode keeps them as given.
        std::ofstream(path, std::ios::binary) << strData;
        return path.string();
    }
    std::string Out() const { return (m_dir / "out" / "thumb.png").string(); }
    int Run(const std::vector<std::string>& args) const {
        // Leftovers() lists this folder and would throw if it were missing, so call Run() first. A
        // folder that already exists is no error.
        fs::create_directories(m_dir / "out");
        std::vector<std::string> argv{THUMBNAILER};
        argv.insert(argv.end(), args.begin(), args.end());
        // Matches none of the exit codes the tests expect (0, 1, 64), so a status that was never
        // filled in fails the test.
        int nStatus = -1;
        CCupsSandbox::Run(argv, &nStatus);
        return nStatus;
    }
    // What the output folder holds besides the picture: no temporary file
    // may stay behind.
    std::vector<std::string> Leftovers() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir / "out"))
            if (entry.path().filename() != "thumb.png") names.push_back(entry.path().filename().string());
        return names;
    }

    fs::path m_dir;
};

// Stays all zero when the PNG cannot be read, so a missing or broken picture fails the size
// checks.
struct CPicture {
    int nWidth = 0;
    int nHeight = 0;
    int nDarkPixels = 0;
};

CPicture ReadPng(const std::string& strPath) {
    CPicture picture;
    cairo_surface_t* pSurface = cairo_image_surface_create_from_png(strPath.c_str());
    if (cairo_surface_status(pSurface) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(pSurface);
        picture.nWidth = cairo_image_surface_get_width(pSurface);
        picture.nHeight = cairo_image_surface_get_height(pSurface);
        const int nStride = cairo_image_surface_get_stride(pSurface);
        const unsigned char* pData = cairo_image_surface_get_data(pSurface);
        for (int y = 0; y < picture.nHeight; ++y) {
            for (int x = 0; x < picture.nWidth; ++x) {
                // Rows are nStride bytes apart, which may be more than four times the width. The
                // fourth byte of a pixel is left out of the test; all three others must be below
                // 128.
                const auto* p = pData + y * nStride + x * 4;
                if (p[0] < 128 && p[1] < 128 && p[2] < 128) ++picture.nDarkPixels;
            }
        }
    }
    cairo_surface_destroy(pSurface);
    return picture;
}

TEST_F(ThumbnailerTest, DrawsTheFirstPageAtTheAskedSizeOfItsLongerSide) {
    struct CCase {
        const char* pszName;
        std::string strFile;
        int nSize, nWidth, nHeight;
    };
    // The longer side takes the asked size and the other follows the paper, rounded: A4 is 210 x
    // 297 mm, so 128 * 210 / 297 = 90.5 gives 91; A3 on its side gives 256 * 297 / 420 = 181.
    const std::vector<CCase> cases = {
        {"A4 portrait", Write("a4.ksf", A4_FORM), 128, 91, 128},
        {"A3 landscape", Write("a3", A3_LANDSCAPE_FORM), 256, 256, 181},
        {"sample batch", SAMPLES + "invoice-batch.ksf", 64, 45, 64},
        {"stored complemented", SAMPLES + "stored-invoice.ksf", 128, 91, 128},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Without this, a run that wrote nothing could pass on the picture of the case before.
        fs::remove(Out());
        ASSERT_EQ(Run({"-s", std::to_string(c.nSize), c.strFile, Out()}), 0);
        const CPicture picture = ReadPng(Out());
        EXPECT_EQ(picture.nWidth, c.nWidth);
        EXPECT_EQ(picture.nHeight, c.nHeight);
        // The table's frame is drawn, on white paper.
        EXPECT_GT(picture.nDarkPixels, c.nSize / 2);
        // For A4 at 128 the count must lie above 64 and below 91 * 128 / 4 = 2912, so both an
        // empty page and a mostly black one fail.
        EXPECT_LT(picture.nDarkPixels, picture.nWidth * picture.nHeight / 4);
        EXPECT_TRUE(Leftovers().empty());
    }
}

TEST_F(ThumbnailerTest, ReadsOnlyTheFirstForm) {
    // What follows the first form is never read: an error there costs the
    // picture nothing.
    const std::string strFile = Write("tail.ksf", std::string(A4_FORM) + "[HEAD][PAGE SIZE=B5][/HEAD][BODY]\n");
    // The same B5 head, placed in the first form, makes the next test's run exit with 1.
    ASSERT_EQ(Run({"-s", "128", strFile, Out()}), 0);
    EXPECT_EQ(ReadPng(Out()).nHeight, 128);
}

TEST_F(ThumbnailerTest, AFileThatIsNoFormFileGivesNoPicture) {
    ASSERT_EQ(mkfifo((m_dir / "fifo").c_str(), 0600), 0);
    fs::create_directories(m_dir / "folder");
    std::string strBinary;
    // As 37 is odd, each run of 256 steps gives every byte value once, the zero byte first; 4096
    // bytes hold 16 such rounds.
    for (int i = 0; i < 4096; ++i) strBinary += static_cast<char>((i * 37) & 0xff);
    struct CCase {
        const char* pszName;
        std::string strFile;
    };
    // The cut at 120 characters falls inside the TABLE tag, after a complete head, so a readable
    // page size alone must not yield a picture.
    const std::vector<CCase> cases = {
        {"empty file", Write("empty.ksf", "")},
        {"no form", Write("text.ksf", "just some text\n")},
        {"error in the first form", Write("bad.ksf", "[HEAD][PAGE SIZE=B5][/HEAD][BODY][/BODY]")},
        {"first form cut short", Write("cut.ksf", std::string(A4_FORM).substr(0, 120))},
        {"binary bytes", Write("binary.ksf", strBinary)},
        // A pipe nobody writes to must not hold the thumbnailer.
        {"named pipe", (m_dir / "fifo").string()},
        {"folder", (m_dir / "folder").string()},
        {"missing file", (m_dir / "missing.ksf").string()},
        {"device", "/dev/zero"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(Run({"-s", "128", c.strFile, Out()}), 1);
        // No case may leave a picture, so nothing has to be removed between cases.
        EXPECT_FALSE(fs::exists(Out()));
        EXPECT_TRUE(Leftovers().empty());
    }
}

// Uses a form that draws well, so only the arguments can cause the failure; 64 tells that apart
// from the 1 given for a file that yields no picture.
TEST_F(ThumbnailerTest, UsageErrors) {
    const std::string strFile = Write("a4.ksf", A4_FORM);
    const std::vector<std::vector<std::string>> cases = {
        {"-s", "0", strFile, Out()},
        {"-s", "100000", strFile, Out()},
        {"-s", "12x", strFile, Out()},
        {"-s"},
        {strFile},
        {"-s", "128", strFile, Out(), "extra"},
        {"--bogus", strFile, Out()},
    };
    for (const auto& args : cases) {
        // Two of the cases have a single argument, where args[1] would be out of range.
        SCOPED_TRACE(args.size() > 1 ? args[0] + " " + args[1] : args[0]);
        EXPECT_EQ(Run(args), 64);
        EXPECT_FALSE(fs::exists(Out()));
    }
}

}  // namespace
