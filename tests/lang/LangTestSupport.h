#pragma once
// Helpers shared by the form language tests.

#include <string>
#include <vector>

#include "lang/FormLoader.h"
#include "lang/InputStream.h"
#include "lang/KsfLexer.h"

namespace langtest {

// "KIND text@line" for every token up to and including TK_EOF.
inline std::vector<std::string> Lex(const std::string& strInput) {
    static const char* const kNames[] = {"OPEN", "CLOSE", "STRING", "EOF", "IDENT", "NUMBER", "EQUAL", "COMMA"};
    CMemoryInputStream input(strInput.data(), strInput.size());
    CKsfLexer lexer(input);
    std::vector<std::string> tokens;
    for (;;) {
        const CKsfToken tok = lexer.NextToken(false);
        tokens.push_back(std::string(kNames[tok.m_nKind]) + " " + tok.m_strText + "@" + std::to_string(tok.m_nLine));
        if (tok.Is(TK_EOF) || tokens.size() > 100000) return tokens;
    }
}

inline CLoadResult Load(const std::string& strInput) {
    CMemoryInputStream input(strInput.data(), strInput.size());
    return CFormLoader::Load(input);
}

// A file of one form whose body is strBody.
inline std::string Form(const std::string& strBody, const std::string& strHead = "") {
    return "[HEAD]" + strHead + "[/HEAD][BODY]" + strBody + "[/BODY]";
}

}  // namespace langtest
