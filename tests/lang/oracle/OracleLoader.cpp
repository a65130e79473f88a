/*
 * Drives the reference reader in two ways: Load collects forms from the parser until none is left
 * or it throws, and Tokens lists the lexer's tokens as text.
 */
#include "oracle/OracleLoader.h"

#include "oracle/KsfLexer.h"
#include "oracle/KsfParser.h"

namespace oracle {

CLoadResult Load(CInputStream& input) {
    CLoadResult result;
    CKsfParser parser(input);
    for (;;) {
        auto pForm = std::make_unique<CForm>();
        try {
            if (!parser.ReadNextForm(pForm.get())) break;
        } catch (const CKsfParserException& e) {
            // Forms already read stay in the result; the one being filled is discarded.
            result.error = e;
            break;
        }
        result.forms.push_back(std::move(pForm));
    }
    result.bNoForms = result.forms.empty() && !result.error;
    return result;
}

std::vector<std::string> Tokens(CInputStream& input, std::size_t nLimit) {
    // Indexed by token kind, so the order must follow TK_OPEN to TK_COMMA.
    static const char* const kNames[] = {"OPEN", "CLOSE", "STRING", "EOF", "IDENT", "NUMBER", "EQUAL", "COMMA"};
    CKsfLexer lexer(input);
    std::vector<std::string> tokens;
    for (;;) {
        const CKsfToken tok = lexer.NextToken(false);
        tokens.push_back(std::string(kNames[tok.m_nKind]) + " " + tok.m_strText + "@" + std::to_string(tok.m_nLine));
        // Tested after the push, so even a limit of 0 yields one token.
        if (tok.Is(TK_EOF) || tokens.size() >= nLimit) return tokens;
    }
}

}  // namespace oracle
