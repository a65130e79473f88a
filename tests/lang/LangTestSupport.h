#pragma once
// Helpers shared by the form language tests.

#include <string>
#include <vector>

#include "lang/FormLoader.h"
#include "lang/InputStream.h"
#include "lang/KsfLexer.h"

namespace langtest {

// "KIND text@line" for every token up to and including TK_EOF; the reader
// starts with a buffer of nBufferSize bytes.
inline std::vector<std::string> Lex(const std::string& strInput, int nBufferSize = CKsfSourceReader::BUFFER_SIZE) {
    static const char* const kNames[] = {"OPEN", "CLOSE", "STRING", "EOF", "IDENT", "NUMBER", "EQUAL", "COMMA"};
    CMemoryInputStream input(strInput.data(), strInput.size());
    CKsfLexer lexer(input, nBufferSize);
    std::vector<std::string> tokens;
    for (;;) {
        const CKsfToken tok = lexer.NextToken(false);
        tokens.push_back(std::string(kNames[tok.m_nKind]) + " " + std::string(tok.m_strText) + "@" + std::to_string(tok.m_nLine));
        if (tok.Is(TK_EOF) || tokens.size() > 100000) return tokens;
    }
}

inline CLoadResult Load(const std::string& strInput) {
    CMemoryInputStream input(strInput.data(), strInput.size());
    return CFormLoader::Load(input);
}

// Loads with the reader's buffer starting at nBufferSize bytes, so that it
// moves its bytes every few tokens.
inline CLoadResult LoadInBuffer(const std::string& strInput, int nBufferSize) {
    CMemoryInputStream input(strInput.data(), strInput.size());
    return CFormLoader::Load(input, {}, nBufferSize);
}

// A file of one form whose body is strBody.
inline std::string Form(const std::string& strBody, const std::string& strHead = "") {
    return "[HEAD]" + strHead + "[/HEAD][BODY]" + strBody + "[/BODY]";
}

}  // namespace langtest
