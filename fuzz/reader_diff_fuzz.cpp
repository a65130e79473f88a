// The same bytes through the reader and through the reference reader kept in
// tests/lang/oracle: the same tokens, the same dump of every form and the
// same error, or the input is written out as a failure; once with the
// reader's usual buffer and once with a buffer of a few bytes, and the same
// from the check, which reads what it can straight from the bytes. The check on
// several cores, cut into parts of a few bytes, must find the same form
// count and the same error: also once form starts of giant tables are
// planted inside the strings and the text between tags, and, from a file
// that is cut short while it is read, the same or CFileChangedError.

#include <stdlib.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "cli/FormDump.h"
#include "lang/KsfLexer.h"
#include "lang/ParallelReader.h"
#include "oracle/CutFileSource.h"
#include "oracle/FormDump.h"
#include "oracle/OracleLoader.h"

namespace {

constexpr std::size_t kTokenLimit = 100000;

// A reader buffer of a few bytes, which moves its bytes every few tokens.
constexpr int kSmallBuffer = 16;

std::vector<std::string> Tokens(const std::uint8_t* pData, std::size_t nSize, int nBufferSize) {
    static const char* const kNames[] = {"OPEN", "CLOSE", "STRING", "EOF", "IDENT", "NUMBER", "EQUAL", "COMMA"};
    CMemoryInputStream input(pData, nSize);
    CKsfLexer lexer(input, nBufferSize);
    std::vector<std::string> tokens;
    for (;;) {
        const CKsfToken tok = lexer.NextToken(false);
        tokens.push_back(std::string(kNames[tok.m_nKind]) + " " + std::string(tok.m_strText) + "@" +
                         std::to_string(tok.m_nLine));
        if (tok.Is(TK_EOF) || tokens.size() >= kTokenLimit) return tokens;
    }
}

// The input with a form start of a table too large for a part read from a
// candidate planted after the first few quotes and tag ends: inside
// strings, in the text between tags, and between forms.
std::string PlantFakeStarts(const std::uint8_t* pData, std::size_t nSize) {
    static const std::string kFake = "[HEAD][/HEAD][BODY][TABLE ROWS=300 COLS=300][/TABLE][/BODY]";
    std::string str;
    int nPlanted = 0;
    for (std::size_t i = 0; i < nSize; ++i) {
        str.push_back(static_cast<char>(pData[i]));
        if ((pData[i] == '"' || pData[i] == ']') && nPlanted < 4 && (i * 7 + nSize) % 3 == 0) {
            str += kFake;
            ++nPlanted;
        }
    }
    return str;
}

// The check in parts finds what the reading from the start found.
void CheckInParts(const CByteSource& source, const CLoadResult& expected, const CParallelReader::COptions& options) {
    const std::optional<CLoadResult> checked = CParallelReader::Check(source, options);
    // Only a read failure or a limit leaves it to the reading from the
    // start, and neither happens in memory below the limits.
    KESTRIN_FUZZ_CHECK(checked.has_value());
    KESTRIN_FUZZ_CHECK(checked->nForms == static_cast<int>(expected.forms.size()));
    KESTRIN_FUZZ_CHECK(checked->bNoForms == expected.bNoForms);
    KESTRIN_FUZZ_CHECK(checked->error.has_value() == expected.error.has_value());
    if (checked->error) {
        KESTRIN_FUZZ_CHECK(checked->error->m_nCode == expected.error->m_nCode);
        KESTRIN_FUZZ_CHECK(checked->error->m_nLine == expected.error->m_nLine);
        KESTRIN_FUZZ_CHECK(checked->error->m_strText == expected.error->m_strText);
    }
}

std::string Text(const nlohmann::ordered_json& dump) {
    return dump.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
    {
        CMemoryInputStream input(pData, nSize);
        const std::vector<std::string> expected = oracle::Tokens(input, kTokenLimit);
        KESTRIN_FUZZ_CHECK(Tokens(pData, nSize, CKsfSourceReader::BUFFER_SIZE) == expected);
        KESTRIN_FUZZ_CHECK(Tokens(pData, nSize, kSmallBuffer) == expected);
    }
    CMemoryInputStream input(pData, nSize);
    const CLoadResult expected = oracle::Load(input);
    // The dump begins with the schema it follows; the reference knows none.
    nlohmann::ordered_json expectedDump = {{"schema", DUMP_SCHEMA_ID}};
    const nlohmann::ordered_json reference = oracle::DumpLoadResult(expected, nSize > 0);
    for (const auto& member : reference.items()) {
        expectedDump[member.key()] = member.value();
    }
    const std::string strExpected = Text(expectedDump) + "\n";
    for (const int nBufferSize : {int{CKsfSourceReader::BUFFER_SIZE}, kSmallBuffer}) {
        const CLoadResult result = FuzzLoadInBuffer(pData, nSize, nBufferSize);
        KESTRIN_FUZZ_CHECK(result.forms.size() == expected.forms.size());
        KESTRIN_FUZZ_CHECK(result.error.has_value() == expected.error.has_value());
        if (result.error) {
            KESTRIN_FUZZ_CHECK(result.error->m_nCode == expected.error->m_nCode);
            KESTRIN_FUZZ_CHECK(result.error->m_nLine == expected.error->m_nLine);
            KESTRIN_FUZZ_CHECK(result.error->m_strText == expected.error->m_strText);
        }
        std::ostringstream dump;
        WriteDump(result, nSize > 0, dump);
        KESTRIN_FUZZ_CHECK(dump.str() == strExpected);
    }
    // The check on one core, which reads the forms it is sure of straight
    // from the bytes.
    for (const int nBufferSize : {int{CKsfSourceReader::BUFFER_SIZE}, kSmallBuffer}) {
        CMemoryInputStream checkInput(pData, nSize);
        const CLoadResult checked = CFormLoader::Check(checkInput, nBufferSize);
        KESTRIN_FUZZ_CHECK(checked.nForms == static_cast<int>(expected.forms.size()));
        KESTRIN_FUZZ_CHECK(checked.bNoForms == expected.bNoForms);
        KESTRIN_FUZZ_CHECK(checked.error.has_value() == expected.error.has_value());
        if (checked.error) {
            KESTRIN_FUZZ_CHECK(checked.error->m_nCode == expected.error->m_nCode);
            KESTRIN_FUZZ_CHECK(checked.error->m_nLine == expected.error->m_nLine);
            KESTRIN_FUZZ_CHECK(checked.error->m_strText == expected.error->m_strText);
        }
    }
    const CMemoryByteSource source(pData, nSize);
    // Parts of one byte and of a few dozen, read on the calling thread, and
    // for one input in sixteen on two threads (which costs more than the
    // rest of the target together).
    const std::int64_t nPartSize = 1 + static_cast<std::int64_t>(nSize % 41);
    const CParallelReader::COptions kOptions[] = {{1, 1, true}, {1, nPartSize, true}, {2, nPartSize, false}};
    for (const CParallelReader::COptions& options : kOptions) {
        if (!options.bOnCallingThread && nSize % 16 != 0) continue;
        CheckInParts(source, expected, options);
    }
    // Form starts planted where none is one.
    const std::string strPlanted = PlantFakeStarts(pData, nSize);
    if (strPlanted.size() != nSize) {
        CMemoryInputStream plantedInput(strPlanted.data(), strPlanted.size());
        const CLoadResult plantedExpected = oracle::Load(plantedInput);
        const CMemoryByteSource planted(strPlanted.data(), strPlanted.size());
        for (const CParallelReader::COptions& options : kOptions) {
            if (!options.bOnCallingThread && nSize % 16 != 0) continue;
            CheckInParts(planted, plantedExpected, options);
        }
    }
    // One input in eight from a file cut to half at a read between the
    // first and the tenth: the whole file's outcome (no read met the cut)
    // or the change, never a third outcome.
    if (nSize % 8 == 3) {
        char szPath[] = "/tmp/kestrin-reader-diff-XXXXXX";
        const int fd = ::mkstemp(szPath);
        KESTRIN_FUZZ_CHECK(fd >= 0);
        KESTRIN_FUZZ_CHECK(::write(fd, pData, nSize) == static_cast<ssize_t>(nSize));
        ::close(fd);
        const oracle::CCutFileSource cut(szPath, static_cast<std::int64_t>(nSize / 2), 1 + static_cast<int>(nSize % 10));
        try {
            CheckInParts(cut, expected, kOptions[(nSize / 8) % 3]);
        } catch (const CFileChangedError&) {
        }
        ::unlink(szPath);
    }
    return 0;
}
