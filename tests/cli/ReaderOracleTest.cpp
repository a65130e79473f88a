// The reader against the reference reader kept in tests/lang/oracle, and
// every sample and seed file against the dump recorded from it: the same
// tokens, the same forms, the same error, byte for byte.
//
// A deliberate change of the dumps is recorded again with
//     KESTRIN_UPDATE_GOLDEN=1 build/tests/cli_tests --gtest_filter='ReaderOracle*'
// and the changed files under tests/cli/dumps are committed with it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/CommandLineInfo.h"
#include "cli/FormDump.h"
#include "lang/FormLoader.h"
#include "lang/InputStream.h"
#include "oracle/FormDump.h"
#include "oracle/OracleLoader.h"
#include "../lang/LangTestSupport.h"
#include "tests/support/CommandLineRun.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every form file of the samples, the fuzz seeds and the test fixtures.
std::vector<fs::path> SeedFiles() {
    std::vector<fs::path> files;
    const fs::path source(KESTRIN_SOURCE_DIR);
    for (const char* pszDir : {"samples", "fuzz/corpus", "tests"}) {
        for (const auto& entry : fs::recursive_directory_iterator(source / pszDir)) {
            if (entry.is_regular_file() && entry.path().extension() == ".ksf") files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string DumpText(const nlohmann::ordered_json& dump) {
    return dump.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

std::string CurrentDump(const std::string& strBytes) {
    CMemoryInputStream input(strBytes.data(), strBytes.size());
    std::ostringstream out;
    WriteDump(CFormLoader::Load(input), !strBytes.empty(), out);
    return out.str();
}

// The same through a reader whose buffer starts at nBufferSize bytes.
std::string CurrentDump(const std::string& strBytes, int nBufferSize) {
    std::ostringstream out;
    WriteDump(langtest::LoadInBuffer(strBytes, nBufferSize), !strBytes.empty(), out);
    return out.str();
}

// The reference reader's dump, under the schema member the dump now
// begins with.
std::string OracleDump(const std::string& strBytes) {
    CMemoryInputStream input(strBytes.data(), strBytes.size());
    nlohmann::ordered_json dump = {{"schema", DUMP_SCHEMA_ID}};
    const nlohmann::ordered_json reference = oracle::DumpLoadResult(oracle::Load(input), !strBytes.empty());
    for (const auto& member : reference.items()) {
        dump[member.key()] = member.value();
    }
    return DumpText(dump);
}

std::vector<std::string> OracleTokens(const std::string& strBytes) {
    CMemoryInputStream input(strBytes.data(), strBytes.size());
    return oracle::Tokens(input, 100001);
}

// What kestrin --dump FILE writes, form by form as the file is read.
std::string CommandLineDump(const fs::path& path) {
    std::string strProgram = "kestrin";
    std::string strMode = "--dump";
    std::string strStyle = "--pretty";
    std::string strPath = path.string();
    char* argv[] = {strProgram.data(), strMode.data(), strStyle.data(), strPath.data(), nullptr};
    std::ostringstream out;
    std::ostringstream err;
    RunCommandLine(CCommandLineInfo::Parse(4, argv), out, err);
    return out.str();
}

// The name of a seed's recorded dump: its path below the source folder.
std::string DumpName(const fs::path& path) {
    std::string str = fs::relative(path, KESTRIN_SOURCE_DIR).string();
    for (char& ch : str) {
        if (ch == '/') ch = '_';
    }
    return str + ".json";
}

bool Updating() {
    const char* psz = std::getenv("KESTRIN_UPDATE_GOLDEN");
    return psz != nullptr && *psz != '\0' && std::string(psz) != "0";
}

TEST(ReaderOracle, EverySeedFileDumpsAsRecorded) {
    const fs::path dumps = fs::path(KESTRIN_TEST_DIR) / "cli" / "dumps";
    const std::vector<fs::path> files = SeedFiles();
    ASSERT_GE(files.size(), 20u);
    for (const fs::path& path : files) {
        const std::string strActual = CommandLineDump(path);
        const fs::path expected = dumps / DumpName(path);
        if (Updating()) {
            fs::create_directories(dumps);
            std::ofstream(expected, std::ios::binary) << strActual;
            continue;
        }
        ASSERT_TRUE(fs::exists(expected)) << expected << " is missing; record it with KESTRIN_UPDATE_GOLDEN=1";
        EXPECT_TRUE(ReadFile(expected) == strActual) << path << " dumps differently from " << expected;
    }
}

TEST(ReaderOracle, EverySeedFileReadsAsTheReferenceReadsIt) {
    for (const fs::path& path : SeedFiles()) {
        const std::string strBytes = ReadFile(path);
        const std::vector<std::string> tokens = OracleTokens(strBytes);
        const std::string strDump = OracleDump(strBytes);
        EXPECT_EQ(langtest::Lex(strBytes), tokens) << path;
        EXPECT_TRUE(CurrentDump(strBytes) == strDump) << path;
        // A buffer that must move its bytes (and the views of the queued
        // tokens) every few tokens, and grow for every long one.
        for (int nBuffer : {16, 37}) {
            EXPECT_EQ(langtest::Lex(strBytes, nBuffer), tokens) << path << " in " << nBuffer << " bytes";
            EXPECT_TRUE(CurrentDump(strBytes, nBuffer) == strDump) << path << " in " << nBuffer << " bytes";
        }
    }
}

// Tokens, texts and line breaks placed across the 2048-byte block boundary
// and the end of the reader's first load at every offset, in plain and
// complemented files: where the scanner's runs end and the careful path
// takes over.
TEST(ReaderOracle, BlockBoundariesReadAsTheReferenceReadsThem) {
    const std::string kPieces[] = {
        "[TABLE ROWS=1 COLS=1][TR][TD FONTSIZE=12.5 ALIGN=right]\x93\xfa\x96{ a\\[b\\nc\r\n\n\r[BR]x[/TD][/TR][/TABLE]",
        "[TITLE STR=\"q\\\"\x95\\ \x82\xa0\" VALIGN=-1.5]",
        "[TITLE\r\rSTR=abc\x81\r\x81]",
        "[TABLE ROWS=1 COLS=1][TR][TD]\x81\n\x82[\x82\\\xff[/TD][/TR][/TABLE]",
    };
    const std::string strMarker = "RODAR_INFO_BEGIN" + std::string(100, 'h');
    for (const std::size_t nBoundary : {std::size_t{2048}, std::size_t{CKsfSourceReader::BUFFER_SIZE}})
    for (const std::string& strPiece : kPieces) {
        for (bool bMarked : {false, true}) {
            for (std::size_t nShift = 0; nShift < strPiece.size() + 2; ++nShift) {
                const std::size_t nHead = bMarked ? strMarker.size() : 0;
                const std::size_t nPad = nBoundary - nHead - strPiece.size() / 2 - 16 + nShift;
                std::string strPlain = langtest::Form(std::string(nPad, ' ') + strPiece);
                std::string strBytes = strPlain;
                if (bMarked) {
                    strBytes = strMarker;
                    for (char ch : strPlain) strBytes.push_back(static_cast<char>(~ch));
                }
                SCOPED_TRACE(testing::Message() << "piece " << (&strPiece - kPieces) << " shift " << nShift
                                                << (bMarked ? " marked" : "") << " boundary " << nBoundary);
                ASSERT_EQ(langtest::Lex(strBytes), OracleTokens(strBytes));
                ASSERT_EQ(CurrentDump(strBytes), OracleDump(strBytes));
            }
        }
    }
}

}  // namespace
