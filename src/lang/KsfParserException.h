#pragma once
// CKsfParserException: the one error of the form language. Carries the text
// of the token at fault (UTF-8), its 0-based line (-1 for the end of input)
// and the error code.

#include <string>

class CKsfToken;

enum : int {
    PE_SYNTAX = 2,
    PE_EOF = 3,
    PE_HEAD_TAG = 4,
    PE_BODY_TAG = 5,
    PE_TABLE_TAG = 6,
    PE_PARAM = 7,
    PE_NUMBER = 8,
    PE_PAGE_SIZE = 9,
    PE_PAGE_DIR = 10,
    PE_PRINT_MODE = 11,
    PE_ALIGN = 12,
    PE_VALIGN = 13,
    PE_FONT = 14,
    PE_LINE = 15,
    PE_LINE_NO_BORDER = 16,
    PE_SIZE_LIST = 17,
    PE_EXTRA_TR = 18,
    PE_EXTRA_TD = 19,
    PE_SPAN = 20,
};

class CKsfParserException {
public:
    // Takes the token's text (decoded from code page 932) and line.
    CKsfParserException(const CKsfToken& token, int nCode);
    CKsfParserException(std::string strText, int nLine, int nCode);

    // The message to show: "%d行目 : " with the 1-based line, then the
    // code's text with the token text inserted for "%1".
    std::string BuildMessage() const;

    std::string m_strText;
    int m_nLine;
    int m_nCode;
};
