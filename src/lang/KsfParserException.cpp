#include "lang/KsfParserException.h"

#include <utility>

#include "lang/Cp932Decoder.h"
#include "lang/KsfToken.h"
#include "res/Strings.h"

namespace {

// The string of each error code, or 0 for a code without one.
int MessageId(int nCode) {
    switch (nCode) {
        case PE_SYNTAX: return IDS_PE_SYNTAX;
        case PE_EOF: return IDS_PE_EOF;
        case PE_HEAD_TAG: return IDS_PE_HEAD_TAG;
        case PE_BODY_TAG: return IDS_PE_BODY_TAG;
        case PE_TABLE_TAG: return IDS_PE_TABLE_TAG;
        case PE_PARAM: return IDS_PE_PARAM;
        case PE_NUMBER: return IDS_PE_NUMBER;
        case PE_PAGE_SIZE: return IDS_PE_PAGE_SIZE;
        case PE_PAGE_DIR: return IDS_PE_PAGE_DIR;
        case PE_PRINT_MODE: return IDS_PE_PRINT_MODE;
        case PE_ALIGN: return IDS_PE_ALIGN;
        case PE_VALIGN: return IDS_PE_VALIGN;
        case PE_FONT: return IDS_PE_FONT;
        case PE_LINE: return IDS_PE_LINE;
        case PE_LINE_NO_BORDER: return IDS_PE_LINE_NO_BORDER;
        case PE_SIZE_LIST: return IDS_PE_SIZE_LIST;
        case PE_EXTRA_TR: return IDS_PE_EXTRA_TR;
        case PE_EXTRA_TD: return IDS_PE_EXTRA_TD;
        case PE_SPAN: return IDS_PE_SPAN;
        default: return 0;
    }
}

}  // namespace

CKsfParserException::CKsfParserException(const CKsfToken& token, int nCode)
    : m_strText(CCp932Decoder::ToUtf8(token.m_strText)), m_nLine(token.m_nLine), m_nCode(nCode) {}

CKsfParserException::CKsfParserException(std::string strText, int nLine, int nCode)
    : m_strText(std::move(strText)), m_nLine(nLine), m_nCode(nCode) {}

std::string CKsfParserException::BuildMessage() const {
    // The prefix's "%d" takes the 1-based line; the line is at most the
    // number of line breaks of the file, and -1 + 1 for the end of input.
    std::string strMessage = LoadString(IDS_LINE_PREFIX);
    const std::string strLine = std::to_string(static_cast<long long>(m_nLine) + 1);
    const std::size_t nAt = strMessage.find("%d");
    if (nAt != std::string::npos) strMessage.replace(nAt, 2, strLine);
    const int nId = MessageId(m_nCode);
    if (nId != 0) strMessage += FormatMessageText(LoadString(nId), {m_strText});
    return strMessage;
}
