// The dump of one enormous form is written out as it is made: what the
// dump holds does not grow with the form, read from the start or in parts,
// and it is the dump the whole result gives.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/CommandLineInfo.h"
#include "cli/FormDump.h"
#include "cli/LoadedFile.h"
#include "tests/support/PrivateTempDir.h"
#include "tests/support/CommandLineRun.h"

namespace {

// Keeps what is written, and the largest piece written at once.
class CPieceBuffer : public std::streambuf {
public:
    std::string m_strText;
    std::size_t m_nLargest = 0;

protected:
    std::streamsize xsputn(const char* p, std::streamsize n) override {
        m_nLargest = std::max(m_nLargest, static_cast<std::size_t>(n));
        m_strText.append(p, static_cast<std::size_t>(n));
        return n;
    }
    int_type overflow(int_type ch) override {
        if (ch != traits_type::eof()) m_strText.push_back(static_cast<char>(ch));
        return ch;
    }
};

std::string LargeForm(int nTables) {
    std::string str = "[HEAD][/HEAD][BODY][TITLE STR=\"large\"]";
    for (int t = 0; t < nTables; ++t) {
        str += "[TABLE ROWS=100 COLS=100]";
        for (int r = 0; r < 100; ++r) {
            str += "[TR]";
            for (int c = 0; c < 100; ++c) str += "[TD]" + std::to_string(r + c) + "[/TD]";
            str += "[/TR]";
        }
        str += "[/TABLE]";
    }
    return str + "[/BODY]\n";
}

}  // namespace

TEST(LargeDump, OneEnormousFormIsWrittenOutAsItIsMade) {
    std::string strSmall;
    for (int i = 0; strSmall.size() < 700 * 1024; ++i) {
        strSmall += "[HEAD][/HEAD][BODY][TITLE STR=\"F" + std::to_string(i) + "\"][/BODY]\n";
    }
    const struct {
        const char* pszWhat;
        std::string strContent;
    } kCases[] = {
        {"one form alone", LargeForm(3)},
        // Large enough to be read in parts; the large forms lie between
        // the others and at the end.
        {"among small forms, read in parts", strSmall + LargeForm(2) + strSmall + LargeForm(1)},
    };
    for (const auto& c : kCases) {
        const std::string strPath = std::string(PrivateTempDir()) + "/kestrin_large_dump.ksf";
        std::ofstream(strPath, std::ios::binary | std::ios::trunc) << c.strContent;
        const CLoadedFile whole = CLoadedFile::Load(strPath);
        ASSERT_EQ(whole.m_nExit, EXIT_CLI_OK) << c.pszWhat;
        const struct {
            const char* pszOption;
            int nStyle;
        } kStyles[] = {{"--pretty", DUMP_STYLE_PRETTY}, {"--compact", DUMP_STYLE_COMPACT}, {"--lines", DUMP_STYLE_LINES}};
        for (const auto& style : kStyles) {
            std::ostringstream expected;
            WriteDump(whole.m_result, true, expected, style.nStyle);
            CPieceBuffer buffer;
            std::ostream out(&buffer);
            std::ostringstream err;
            EXPECT_EQ(RunCommandLine(CCommandLineInfo::Parse({"--dump", style.pszOption, strPath}), out, err),
                      EXIT_CLI_OK)
                << c.pszWhat << ' ' << style.pszOption;
            EXPECT_TRUE(buffer.m_strText == expected.str()) << c.pszWhat << ' ' << style.pszOption;
            EXPECT_GT(buffer.m_strText.size(), std::size_t{8} << 20) << c.pszWhat << ' ' << style.pszOption;
            EXPECT_LT(buffer.m_nLargest, std::size_t{1} << 20) << c.pszWhat << ' ' << style.pszOption;
        }
        std::filesystem::remove(strPath);
    }
}
