// The form language reader as it stood before the block scanner: kept
// unchanged as the reference the tests and the differential fuzz target
// compare the current reader with. Built into the tests only.
#pragma once
// CKsfToken: one token of the form language. The text is kept in the file's
// own code page (932) exactly as the scanner delivered it; it is decoded to
// UTF-8 only where it leaves the language (model texts, messages).

#include <string>
#include <string_view>
#include <utility>

namespace oracle {

enum : int {
    TK_OPEN = 0,    // "[" outside a tag
    TK_CLOSE = 1,   // "]" inside a tag
    TK_STRING = 2,  // a text run, a quoted string or a bare word
    TK_EOF = 3,     // end of input (line -1)
    TK_IDENT = 4,   // an identifier inside a tag, upper-cased
    TK_NUMBER = 5,  // a number inside a tag, as written
    TK_EQUAL = 6,   // "="
    TK_COMMA = 7,   // ","
};

class CKsfToken {
public:
    // An end-of-input token.
    CKsfToken() : m_nKind(TK_EOF), m_nLine(-1) {}
    CKsfToken(int nKind, std::string strText, int nLine)
        : m_nKind(nKind), m_strText(std::move(strText)), m_nLine(nLine) {}
    virtual ~CKsfToken() = default;
    CKsfToken(const CKsfToken&) = default;
    CKsfToken(CKsfToken&&) noexcept = default;
    CKsfToken& operator=(const CKsfToken&) = default;
    CKsfToken& operator=(CKsfToken&&) noexcept = default;

    bool Is(int nKind) const { return m_nKind == nKind; }
    // An identifier with exactly this (upper-case) text.
    bool IsIdent(std::string_view name) const {
        return m_nKind == TK_IDENT && m_strText.size() == name.size() && !name.empty() && m_strText[0] == name[0] &&
               m_strText.compare(1, std::string::npos, name.substr(1)) == 0;
    }

    int m_nKind;
    std::string m_strText;
    int m_nLine;
};

}  // namespace oracle
