#pragma once
// CKsfToken: one token of the form language. The text is kept in the file's
// own code page (932) exactly as the scanner delivered it; it is decoded to
// UTF-8 only where it leaves the language (model texts, messages).
//
// A token the lexer hands out views its text in the reader's buffer where
// the file holds it as it is, and is valid until the lexer scans again. A
// copy (or a token moved away) owns its text.

#include <cstdint>
#include <string>
#include <string_view>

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
        : m_nKind(nKind), m_nLine(nLine), m_strOwned(std::move(strText)), m_strText(m_strOwned) {}
    virtual ~CKsfToken() = default;
    CKsfToken(const CKsfToken& other)
        : m_nKind(other.m_nKind), m_nLine(other.m_nLine), m_strOwned(other.m_strText), m_nStart(other.m_nStart) {
        m_strText = m_strOwned;
    }
    CKsfToken(CKsfToken&& other) : m_nKind(other.m_nKind), m_nLine(other.m_nLine), m_nStart(other.m_nStart) {
        if (other.m_strText.data() == other.m_strOwned.data()) {
            m_strOwned = std::move(other.m_strOwned);
            m_strOwned.resize(other.m_strText.size());
        } else {
            m_strOwned.assign(other.m_strText);
        }
        m_strText = m_strOwned;
        other.m_strText = {};
    }
    CKsfToken& operator=(const CKsfToken& other) {
        if (this != &other) {
            m_nKind = other.m_nKind;
            m_nLine = other.m_nLine;
            m_strOwned.assign(other.m_strText);
            m_strText = m_strOwned;
            m_nStart = other.m_nStart;
            m_nTextAt = -1;
        }
        return *this;
    }
    CKsfToken& operator=(CKsfToken&& other) {
        if (this != &other) *this = static_cast<const CKsfToken&>(other);
        return *this;
    }

    bool Is(int nKind) const { return m_nKind == nKind; }
    // An identifier with exactly this (upper-case) text.
    bool IsIdent(std::string_view name) const {
        if (m_nKind != TK_IDENT || m_strText.size() != name.size() || name.empty() || m_strText[0] != name[0]) {
            return false;
        }
        for (std::size_t i = 1; i < name.size(); ++i) {
            if (m_strText[i] != name[i]) return false;
        }
        return true;
    }

    int m_nKind;
    int m_nLine;

    // The file offset the token's scan began at.
    std::int64_t GetStart() const { return m_nStart; }

private:
    friend class CKsfLexer;
    // The owned text, when the token owns it.
    std::string m_strOwned;
    // Where the lexer found the token: the file offset its scan began at,
    // and that of its text when the text is a view into the reader's buffer
    // (-1 when it is not).
    std::int64_t m_nStart = 0;
    std::int64_t m_nTextAt = -1;

public:
    // The text: in the reader's buffer, in m_strOwned or a constant.
    std::string_view m_strText;
};
