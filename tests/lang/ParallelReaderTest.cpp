// Checking on several cores against the reading from the start on one: the
// same form count and the same first error (code, line, text) for every
// input, cut into parts at many different places.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lang/FormLoader.h"
#include "lang/InputStream.h"
#include "lang/KsfSourceReader.h"
#include "lang/ParallelReader.h"
#include "lang/TextBuffer.h"
#include "oracle/CutFileSource.h"
#include "oracle/FormDump.h"
#include "tests/support/PrivateTempDir.h"

namespace {

std::string Outcome(const CLoadResult& result) {
    std::string str = std::to_string(result.nForms) + " forms";
    if (result.bNoForms) str += ", none";
    if (result.error) {
        str += ", error " + std::to_string(result.error->m_nCode) + " line " + std::to_string(result.error->m_nLine) +
               " '" + result.error->m_strText + "': " + result.error->BuildMessage();
    }
    return str;
}

// The forms a sink is handed, as their dumps with the running count.
// bDump false: only the running counts (for forms too big to dump often).
struct CHandedForms {
    bool bDump = true;
    std::string strDumps;
    CFormLoader::FormSink Sink() {
        return [this](std::unique_ptr<CForm> pForm, int nFormsRead) {
            strDumps += std::to_string(nFormsRead) + ": " + (bDump ? oracle::DumpForm(*pForm).dump() : "") + "\n";
        };
    }
};

std::string Sequential(const std::string& strBytes, std::string* pDumps = nullptr, bool bDump = true) {
    CMemoryInputStream input(strBytes.data(), strBytes.size());
    CHandedForms handed{bDump, {}};
    const std::string strOutcome = Outcome(CFormLoader::Stream(input, handed.Sink()));
    if (pDumps != nullptr) *pDumps = handed.strDumps;
    return strOutcome;
}

// Every part size of the list, on a few threads, gives the sequential outcome,
// and the forms handed on, or their texts, are the sequential reading's, in
// its order.
void ExpectSameOutcome(const std::string& strBytes, const std::string& strWhat, bool bDump = true) {
    std::string strExpectedDumps;
    const std::string strExpected = Sequential(strBytes, &strExpectedDumps, bDump);
    // The dumps alone, each on a line.
    std::string strExpectedTexts;
    for (std::size_t nAt = 0; nAt < strExpectedDumps.size();) {
        const std::size_t nStart = strExpectedDumps.find(": ", nAt) + 2;
        const std::size_t nEnd = strExpectedDumps.find('\n', nStart) + 1;
        strExpectedTexts += strExpectedDumps.substr(nStart, nEnd - nStart);
        nAt = nEnd;
    }
    const CMemoryByteSource source(strBytes.data(), strBytes.size());
    for (const std::int64_t nPartSize : {1, 17, 250, 4096}) {
        for (const int nThreads : {3, 0}) {
            CHandedForms handed{bDump, {}};
            int nHanded = -1;
            const std::optional<CLoadResult> result =
                CParallelReader::Stream(source, handed.Sink(), nHanded, {nThreads, nPartSize, nThreads == 0});
            ASSERT_TRUE(result.has_value()) << strWhat << ", parts of " << nPartSize;
            ASSERT_EQ(Outcome(*result), strExpected) << strWhat << ", forms handed on, parts of " << nPartSize;
            ASSERT_EQ(nHanded, result->nForms) << strWhat;
            ASSERT_EQ(handed.strDumps, strExpectedDumps) << strWhat << ", parts of " << nPartSize << ", "
                                                         << nThreads << " threads";
            // The same forms made into texts where they are read, and
            // handed on a part's at a time; a form in three (by its text)
            // is left whole and handed on in its place.
            std::string strTexts;
            int nTexts = 0;
            const std::optional<CLoadResult> texts = CParallelReader::StreamTexts(
                source,
                [&](const CForm& form, CTextBuffer& text) {
                    const std::string strDump = bDump ? oracle::DumpForm(form).dump() : "";
                    if (strDump.size() % 3 == 1) return false;
                    text.Append(strDump);
                    text.Append("\n");
                    return true;
                },
                [&](std::string_view strPart, int nForms) {
                    strTexts += strPart;
                    nTexts += nForms;
                },
                [&](std::unique_ptr<CForm> pForm, int nFormsRead) {
                    strTexts += (bDump ? oracle::DumpForm(*pForm).dump() : "") + "\n";
                    EXPECT_EQ(nFormsRead, ++nTexts) << strWhat;
                },
                nHanded, {nThreads, nPartSize, nThreads == 0});
            ASSERT_TRUE(texts.has_value()) << strWhat << ", texts in parts of " << nPartSize;
            ASSERT_EQ(Outcome(*texts), strExpected) << strWhat << ", texts in parts of " << nPartSize;
            ASSERT_EQ(nHanded, texts->nForms) << strWhat;
            ASSERT_EQ(nTexts, texts->nForms) << strWhat;
            ASSERT_EQ(strTexts, strExpectedTexts) << strWhat << ", texts in parts of " << nPartSize << ", "
                                                  << nThreads << " threads";
        }
    }
    for (const std::int64_t nPartSize : {1, 3, 17, 64, 101, 250, 1000, 4096}) {
        // Two and five threads, and the parts read one by one as the joining
        // asks for them.
        for (const int nThreads : {2, 5, 0}) {
            const std::optional<CLoadResult> result =
                CParallelReader::Check(source, {nThreads, nPartSize, nThreads == 0});
            ASSERT_TRUE(result.has_value()) << strWhat << ", parts of " << nPartSize;
            ASSERT_EQ(Outcome(*result), strExpected) << strWhat << ", parts of " << nPartSize << ", "
                                                     << nThreads << " threads";
        }
    }
}

// A batch of forms; the separators between them cycle through every kind
// of line break, and some forms hold "[HEAD" where it starts no form: in a
// string, after an escape, after a lead byte that takes the "[", and in the
// text between forms.
std::string Batch(int nForms, const std::string& strPlant = "", int nPlantAt = -1) {
    static const char* const kBreaks[] = {"\n", "\r\n", "\r", "\n\r", "\r\r", "\n\n", "", " \r\n\t"};
    static const char* const kCells[] = {"a", "\\[HEAD]", "\x81[HEAD", "\x93\xfa\x96\x7b", "x\r\ny", "\x81["};
    std::string str;
    for (int i = 0; i < nForms; ++i) {
        std::string strCell = kCells[i % 6];
        if (i == nPlantAt) strCell = strPlant;
        str += "[HEAD]\r\n[PAGE SIZE=A4 DIR=PORTRAIT][/HEAD]\n[BODY]";
        str += i % 3 == 0 ? "[TITLE STR=\"[HEAD] " + std::to_string(i) + "\"]" : "[TITLE STR=\"t\"]";
        str += "\r\n[TABLE ROWS=2 COLS=2 TL=0,10]\n[TR][TD]" + strCell + "[/TD][TD]" + std::to_string(i) +
               "[/TD][/TR]\r[TR][TD]c[/TD][TD]d[/TD][/TR][/TABLE]\n[/BODY]";
        str += kBreaks[i % 8];
        if (i % 7 == 4) str += "note \\[HEAD is no form here, nor \x81[HEAD\r\n";
    }
    return str;
}

// Valid forms whose strings hold what looks like forms of nTables giant
// empty tables each: every "[HEAD" in them is a candidate, and a part read
// from one is no form at all.
std::string FakeStarts(std::size_t nBytes, int nTables, std::size_t nPad) {
    std::string strFake = "[HEAD][/HEAD][BODY]";
    for (int i = 0; i < nTables; ++i) strFake += "[TABLE ROWS=1000 COLS=1000][/TABLE]";
    strFake += "[/BODY]";
    const std::string strForm = "[HEAD][/HEAD][BODY][TITLE STR=\"" + std::string(nPad, 'x') + "\"][TITLE STR=\"" +
                                strFake + "\"][/BODY]\n";
    std::string str;
    while (str.size() < nBytes) str += strForm;
    return str;
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(ParallelReaderTest, BatchesWithErrorsAndEndsAnywhere) {
    const int nForms = 24;
    struct CCase {
        const char* pszWhat;
        std::string strBytes;
    };
    std::vector<CCase> cases = {
        {"clean batch", Batch(nForms)},
        {"error in the first form", Batch(nForms, "[/TD]]", 0)},
        {"error in the middle", Batch(nForms, "[TD]", nForms / 2)},
        {"error in the last form", Batch(nForms, "[/TR]", nForms - 1)},
        {"end mark in a later form", Batch(nForms, "x\xff[HEAD]", nForms - 5)},
        {"end mark after a lead byte", Batch(nForms, "x\x81\xff", nForms - 3)},
        {"string left open", Batch(nForms, "[/TD][TD STR=\"[HEAD", 7)},
    };
    // An unknown tag between forms ends the reading without an error.
    std::string strStray = Batch(nForms);
    strStray.insert(strStray.find("[HEAD]", strStray.size() / 2), "[OTHER]");
    cases.push_back({"unknown tag between forms", strStray});
    // Form starts inside strings, whose parts would take giant tables.
    cases.push_back({"fake form starts in strings", FakeStarts(3000, 2, 40)});
    // An error at every form start: the form that follows it fails at once.
    std::string strAtStart = Batch(nForms);
    strAtStart.insert(strAtStart.find("[HEAD]", strAtStart.size() / 3) + 6, "[PAGE SIZE=B9]");
    cases.push_back({"error right at a form start", strAtStart});
    // The batch is what it claims: its forms read without an error.
    ASSERT_EQ(Sequential(cases[0].strBytes), std::to_string(nForms) + " forms");
    for (const CCase& c : cases) ExpectSameOutcome(c.strBytes, c.pszWhat);
}

TEST(ParallelReaderTest, WhatTheSinkThrowsStopsTheReadingAndPassesThrough) {
    struct CStop {};
    const std::string strBytes = Batch(40);
    const CMemoryByteSource source(strBytes.data(), strBytes.size());
    for (const int nThreads : {3, 0}) {
        const CParallelReader::COptions options{nThreads, 100, nThreads == 0};
        int nHanded = 0;
        int nLast = 0;
        EXPECT_THROW(CParallelReader::Stream(
                         source,
                         [&](std::unique_ptr<CForm>, int nFormsRead) {
                             nLast = nFormsRead;
                             if (nFormsRead == 17) throw CStop();
                         },
                         nHanded, options),
                     CStop);
        EXPECT_EQ(nLast, 17);
        EXPECT_THROW(CParallelReader::StreamTexts(
                         source, [](const CForm&, CTextBuffer& text) { text.Append("x"); return true; },
                         [](std::string_view, int) { throw CStop(); }, [](std::unique_ptr<CForm>, int) {}, nHanded,
                         options),
                     CStop);
        // As the joining goes on it tells how far the file is handed on.
        std::atomic<std::int64_t> nJoined{0};
        std::int64_t nSeen = 0;
        CParallelReader::COptions counted = options;
        counted.pJoinedBytes = &nJoined;
        const std::optional<CLoadResult> result = CParallelReader::Stream(
            source,
            [&](std::unique_ptr<CForm>, int) {
                EXPECT_GE(nJoined.load(), nSeen);
                nSeen = nJoined.load();
            },
            nHanded, counted);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->nForms, 40);
        EXPECT_EQ(nJoined.load(), static_cast<std::int64_t>(strBytes.size()));
    }
}

TEST(ParallelReaderTest, MarkedFileIsReadComplemented) {
    std::string strHeader = CKsfSourceReader::MARKER;
    strHeader.resize(CKsfSourceReader::MARKED_HEADER_SIZE, ' ');
    for (const std::string& strBody : {Batch(16), Batch(16, "[TD]", 11)}) {
        std::string strBytes = strHeader;
        for (const char ch : strBody) strBytes.push_back(static_cast<char>(~ch));
        ExpectSameOutcome(strBytes, "marked file");
    }
}

TEST(ParallelReaderTest, TableSlotsOfEarlierPartsCount) {
    // Each table fits the limit alone; together they pass it at the third,
    // which a part read from its own start would not see.
    std::string strBytes;
    for (int i = 0; i < 4; ++i) {
        strBytes += "[HEAD][/HEAD][BODY][TABLE ROWS=1000 COLS=400][/TABLE][/BODY]\n";
    }
    ExpectSameOutcome(strBytes, "table slots", false);
}

TEST(ParallelReaderTest, ATokenFarLongerThanAnyPartLeavesTheReadingToTheStart) {
    // A token of 17 MB ends the reading in parts where it meets it, so that
    // the reading from the start reads it once; one of 15 MB, or a form of
    // many shorter tokens, is read in parts.
    const std::string strBatch = Batch(40);
    const std::size_t nMiddle = strBatch.find("[HEAD]", strBatch.size() / 2);
    struct CCase {
        const char* pszWhat;
        std::string strLong;
        bool bInParts;
    };
    const CCase cases[] = {
        {"17 MB string", "[HEAD][/HEAD][BODY][TITLE STR=\"" + std::string(17 << 20, 'x') + "\"][/BODY]", false},
        {"17 MB string, then an error",
         "[HEAD][/HEAD][BODY][TITLE STR=\"" + std::string(17 << 20, 'x') + "\"][TD][/BODY]", false},
        {"15 MB string", "[HEAD][/HEAD][BODY][TITLE STR=\"" + std::string(15 << 20, 'x') + "\"][/BODY]", true},
        {"17 MB form of short strings",
         [] {
             std::string str = "[HEAD][/HEAD][BODY]";
             while (str.size() < (std::size_t{17} << 20)) str += "[TITLE STR=\"" + std::string(1000, 'x') + "\"]";
             return str + "[/BODY]";
         }(),
         true},
    };
    for (const CCase& c : cases) {
        std::string strBytes = strBatch;
        strBytes.insert(nMiddle, c.strLong);
        const std::string strExpected = Sequential(strBytes, nullptr, false);
        const CMemoryByteSource source(strBytes.data(), strBytes.size());
        for (const int nThreads : {3, 0}) {
            const std::optional<CLoadResult> result = CParallelReader::Check(source, {nThreads, 4096, nThreads == 0});
            ASSERT_EQ(result.has_value(), c.bInParts) << c.pszWhat;
            if (result) {
                EXPECT_EQ(Outcome(*result), strExpected) << c.pszWhat;
            }
        }
    }
}

TEST(ParallelReaderTest, FilesOfTheProjectReadAlike) {
    int nFiles = 0;
    for (const char* pszFolder : {"samples", "fuzz/corpus", "tests"}) {
        const std::filesystem::path folder = std::filesystem::path(KESTRIN_SOURCE_DIR) / pszFolder;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            if (!entry.is_regular_file() || entry.path().extension() != ".ksf") continue;
            ExpectSameOutcome(ReadFile(entry.path()), entry.path().string());
            ++nFiles;
        }
    }
    EXPECT_GE(nFiles, 20);
}

TEST(ParallelReaderTest, AFileCutWhileItIsReadIsNoResult) {
    // Whichever reading meets the cut, and whenever: the parts never make a
    // whole file of what is left, nor an error the file never had.
    const std::string strBytes = Batch(6000);
    const std::string strPath = std::string(PrivateTempDir()) + "/kestrin_cut.ksf";
    const struct {
        const char* pszWhat;
        int nThreads;
        std::int64_t nCutTo;
        int nCutOnRead;  // 0: as the parts begin to be read
    } kCases[] = {
        {"cut while the starts are looked for", 3, 1 << 16, 1},
        {"cut to nothing as the parts begin", 3, 0, 0},
        {"cut in the middle as the parts are read", 4, static_cast<std::int64_t>(strBytes.size() / 2), 0},
        {"cut on the calling thread", 0, 1 << 10, 0},
        {"cut just before the end", 2, static_cast<std::int64_t>(strBytes.size() - 3), 0},
    };
    for (const auto& c : kCases) {
        for (int nMode = 0; nMode < 3; ++nMode) {
            std::ofstream(strPath, std::ios::binary | std::ios::trunc) << strBytes;
            // The search for form starts reads about once a part.
            const CParallelReader::COptions options{c.nThreads, 4096, c.nThreads == 0};
            const oracle::CCutFileSource source(strPath, c.nCutTo,
                                        c.nCutOnRead > 0 ? c.nCutOnRead : 2 + static_cast<int>(strBytes.size() / 4096));
            int nHanded = 0;
            const std::string strWhat = std::string(c.pszWhat) + ", mode " + std::to_string(nMode);
            try {
                if (nMode == 0) CParallelReader::Check(source, options);
                if (nMode == 1) CParallelReader::Stream(source, [](std::unique_ptr<CForm>, int) {}, nHanded, options);
                if (nMode == 2) {
                    CParallelReader::StreamTexts(
                        source, [](const CForm&, CTextBuffer& text) { text.Append("x"); return true; },
                        [](std::string_view, int) {}, [](std::unique_ptr<CForm>, int) {}, nHanded, options);
                }
                ADD_FAILURE() << strWhat << ": read as whole";
            } catch (const CFileChangedError& e) {
                EXPECT_EQ(std::string(e.what()), strPath + ": the file changed while it was read") << strWhat;
            }
        }
    }
    std::filesystem::remove(strPath);
}

TEST(ParallelReaderTest, PartsReadFromFakeFormStartsCostLittle) {
    // 12 MB of forms whose strings hold forms of up to 11 tables of a
    // million slots: read from the start they take a few megabytes; each
    // part read from a fake start may take what the file allows there.
    // The peak of a child process that reads it in parts in every way.
    std::string strBytes;
    for (int nTables = 0; nTables < 12; ++nTables) strBytes += FakeStarts(1 << 20, nTables, 20000);
    const std::string strExpected = Sequential(strBytes, nullptr, false);
    ASSERT_EQ(strExpected.rfind(" forms"), strExpected.size() - 6) << strExpected;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const CMemoryByteSource source(strBytes.data(), strBytes.size());
        std::string strOutcomes;
        for (const int nThreads : {4, 0}) {
            const CParallelReader::COptions options{nThreads, 0, false};
            int nHanded = 0;
            strOutcomes += Outcome(CParallelReader::Check(source, options).value()) + "; ";
            strOutcomes += Outcome(CParallelReader::Stream(source, [](std::unique_ptr<CForm>, int) {}, nHanded,
                                                          options).value()) + "; ";
            strOutcomes += Outcome(CParallelReader::StreamTexts(
                                       source, [](const CForm&, CTextBuffer& text) { text.Append("x"); return true; },
                                       [](std::string_view, int) {}, [](std::unique_ptr<CForm>, int) {}, nHanded,
                                       options)
                                       .value()) + "; ";
        }
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        strOutcomes += std::to_string(usage.ru_maxrss / 1024);
        if (::write(fds[1], strOutcomes.data(), strOutcomes.size()) < 0) ::_exit(1);
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string strSeen;
    char ach[1024];
    ssize_t n;
    while ((n = ::read(fds[0], ach, sizeof ach)) > 0) strSeen.append(ach, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int nStatus = 0;
    ::waitpid(pid, &nStatus, 0);
    ASSERT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0) << strSeen;
    const std::size_t nLast = strSeen.rfind("; ");
    ASSERT_NE(nLast, std::string::npos) << strSeen;
    std::string strAll;
    for (int i = 0; i < 6; ++i) strAll += strExpected + "; ";
    EXPECT_EQ(strSeen.substr(0, nLast + 2), strAll);
    // The file, the parts' bounded tables and texts: far below the gigabyte
    // a part of fake tables takes. AddressSanitizer's quarantine holds up to
    // 256 MB of freed memory on top.
#if defined(__SANITIZE_ADDRESS__)
    constexpr long kPeakMegabytes = 300 + 512;
#else
    constexpr long kPeakMegabytes = 300;
#endif
    EXPECT_LT(std::stol(strSeen.substr(nLast + 2)), kPeakMegabytes) << "MB at the peak";
}
