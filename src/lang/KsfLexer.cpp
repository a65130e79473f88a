#include "lang/KsfLexer.h"

#include <array>
#include <utility>

namespace {

bool IsDigit(unsigned char b) { return b >= '0' && b <= '9'; }
bool IsLetter(unsigned char b) { return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'); }
char ToUpper(unsigned char b) { return static_cast<char>((b >= 'a' && b <= 'z') ? b - ('a' - 'A') : b); }

// Bytes that a text run (or a quoted string) takes without a second look:
// everything but line breaks, the end mark, lead bytes, the backslash and the
// byte that ends the run.
std::array<bool, 256> PlainTable(unsigned char chStop) {
    std::array<bool, 256> table{};
    for (int b = 0; b < 256; ++b) {
        const auto ch = static_cast<unsigned char>(b);
        table[b] = !(ch == '\r' || ch == '\n' || ch == CKsfSourceReader::END_MARK || ch == '\\' || ch == chStop ||
                     CCp932Decoder::IsLeadByte(ch));
    }
    return table;
}

const std::array<bool, 256> g_abTextPlain = PlainTable('[');
const std::array<bool, 256> g_abQuotedPlain = PlainTable('"');

// Bytes that are a whole character by themselves.
std::array<bool, 256> SimpleStartTable() {
    std::array<bool, 256> table{};
    for (int b = 0; b < 256; ++b) {
        const auto ch = static_cast<unsigned char>(b);
        table[b] = !(ch == CKsfSourceReader::END_MARK || CCp932Decoder::IsLeadByte(ch));
    }
    return table;
}

const std::array<bool, 256> g_abSimpleStart = SimpleStartTable();

// Letters, digits and "_": the bytes an identifier goes on with.
std::array<bool, 256> IdentTable() {
    std::array<bool, 256> table{};
    for (int b = 0; b < 256; ++b) {
        const auto ch = static_cast<unsigned char>(b);
        table[b] = IsLetter(ch) || IsDigit(ch) || ch == '_';
    }
    return table;
}

const std::array<bool, 256> g_abIdent = IdentTable();

// The same bytes by class: 0 ends an identifier, IDENT_LOWER marks a
// lower-case letter.
enum : int { IDENT_OTHER = 1, IDENT_LOWER = 2 };

std::array<unsigned char, 256> IdentClassTable() {
    std::array<unsigned char, 256> table{};
    for (int b = 0; b < 256; ++b) {
        const auto ch = static_cast<unsigned char>(b);
        table[b] = static_cast<unsigned char>(ch >= 'a' && ch <= 'z' ? IDENT_LOWER : g_abIdent[b] ? IDENT_OTHER : 0);
    }
    return table;
}

const std::array<unsigned char, 256> g_anIdentClass = IdentClassTable();

}  // namespace

CKsfLexer::CKsfLexer(CInputStream& input) : m_reader(input) {}

CKsfLexer::~CKsfLexer() = default;

CKsfToken CKsfLexer::NextToken(bool bSkipText) {
    CKsfToken tok;
    NextToken(bSkipText, tok);
    return tok;
}

void CKsfLexer::NextToken(bool bSkipText, CKsfToken& tok) {
    for (;;) {
        if (m_nHead < m_nTail) {
            CKsfToken& head = m_queue[m_nHead++];
            tok.m_nKind = head.m_nKind;
            tok.m_nLine = head.m_nLine;
            tok.m_strText.swap(head.m_strText);
            if (m_nHead == m_nTail) {
                m_nHead = 0;
                m_nTail = 0;
            }
        } else {
            ScanToken(tok);
        }
        switch (tok.m_nKind) {
            case TK_OPEN:
                m_bInTag = 1;
                return;
            case TK_CLOSE:
                m_bInTag = 0;
                return;
            case TK_EOF:
                return;
            default:
                if (bSkipText && m_bInTag == 0) continue;
                return;
        }
    }
}

const CKsfToken& CKsfLexer::NextTokenRef(bool bSkipText) {
    for (;;) {
        const CKsfToken* pTok = &m_current;
        if (m_nHead < m_nTail) {
            // The slot stays untouched until the next call scans again.
            pTok = &m_queue[m_nHead++];
            if (m_nHead == m_nTail) {
                m_nHead = 0;
                m_nTail = 0;
            }
        } else {
            ScanToken(m_current);
        }
        switch (pTok->m_nKind) {
            case TK_OPEN:
                m_bInTag = 1;
                return *pTok;
            case TK_CLOSE:
                m_bInTag = 0;
                return *pTok;
            case TK_EOF:
                return *pTok;
            default:
                if (bSkipText && m_bInTag == 0) continue;
                return *pTok;
        }
    }
}

void CKsfLexer::DropText() {
    if (m_bInTag != 0) return;
    while (m_nHead < m_nTail) {
        const int nKind = m_queue[m_nHead].m_nKind;
        if (nKind == TK_OPEN || nKind == TK_CLOSE || nKind == TK_EOF) return;
        if (++m_nHead == m_nTail) {
            m_nHead = 0;
            m_nTail = 0;
        }
    }
    // With nothing queued the scanner stands where the consumer does.
    if (m_bScanInTag != 0) return;
    for (;;) {
        unsigned char b = 0;
        const int nLength = m_reader.PeekCharLength(b);
        if (nLength == 0 || (nLength == 1 && b == '[')) return;
        m_strDropped.clear();
        m_reader.ReadCharAppend(m_strDropped);
        ScanTextRun(m_strDropped, false);
    }
}

const CKsfToken& CKsfLexer::ScanAhead(std::size_t nAt) {
    while (m_nTail <= nAt) {
        if (m_nTail == m_queue.size()) m_queue.emplace_back();
        ScanToken(m_queue[m_nTail++]);
    }
    return m_queue[nAt];
}

CKsfToken CKsfLexer::ScanToken() {
    CKsfToken tok;
    ScanToken(tok);
    return tok;
}

void CKsfLexer::ScanToken(CKsfToken& tok) {
    std::string& strText = tok.m_strText;
    m_reader.MarkToken();
    for (;;) {
        if (m_bScanInTag != 0) SkipBlankRun();
        const int nLine = m_reader.GetLine();
        int nLength = 1;
        unsigned char b = 0;
        CKsfSourceReader& r = m_reader;
        if (!r.m_bEof && r.m_nPos < r.m_nSize && g_abSimpleStart[r.m_pBuffer[r.m_nPos]]) {
            // The common case: a single-byte character already in the block.
            b = r.Deliver(r.m_pBuffer[r.m_nPos++]);
            strText.clear();
            strText.push_back(static_cast<char>(b));
        } else {
            strText.clear();
            nLength = r.ReadCharAppend(strText);
            if (nLength == 0) {
                tok.m_nKind = TK_EOF;
                tok.m_nLine = -1;
                return;
            }
            b = static_cast<unsigned char>(strText[0]);
        }
        // Blanks (and so line breaks) separate tokens inside tags only.
        if (m_bScanInTag != 0 && b == ' ') continue;
        tok.m_nLine = nLine;
        if (m_bScanInTag == 0) {
            if (b == '[') {
                m_bScanInTag = 1;
                tok.m_nKind = TK_OPEN;
            } else {
                ScanTextRun(strText);
                tok.m_nKind = TK_STRING;
            }
            return;
        }
        if (nLength == 2) {
            ScanBareWord(strText);
            tok.m_nKind = TK_STRING;
            return;
        }
        switch (b) {
            case ']':
                m_bScanInTag = 0;
                tok.m_nKind = TK_CLOSE;
                return;
            case '=':
                tok.m_nKind = TK_EQUAL;
                return;
            case ',':
                tok.m_nKind = TK_COMMA;
                return;
            case '"':
                ScanQuoted(strText);
                tok.m_nKind = TK_STRING;
                return;
            default:
                break;
        }
        if (IsDigit(b) || b == '.' || b == '-') {
            ScanNumber(strText);
            tok.m_nKind = TK_NUMBER;
        } else if (IsLetter(b) || b == '_' || b == '/') {
            ScanIdentifier(strText);
            tok.m_nKind = TK_IDENT;
        } else {
            ScanBareWord(strText);
            tok.m_nKind = TK_STRING;
        }
        return;
    }
}

void CKsfLexer::ScanNumber(std::string& strText) {
    // Digits, and one point; a minus sign only as the first character.
    bool bPoint = strText[0] == '.';
    for (;;) {
        CKsfSourceReader& r = m_reader;
        if (!r.m_bEof) {
            const unsigned char* pBuffer = r.m_pBuffer.get();
            const int nStart = r.m_nPos;
            int nPos = nStart;
            while (nPos < r.m_nSize && (IsDigit(pBuffer[nPos]) || (pBuffer[nPos] == '.' && !bPoint))) {
                if (pBuffer[nPos] == '.') bPoint = true;
                ++nPos;
            }
            if (nPos > nStart) {
                strText.append(reinterpret_cast<const char*>(pBuffer + nStart), static_cast<std::size_t>(nPos - nStart));
                r.m_nPos = nPos;
                r.m_chPairStart = 0;
            }
            if (nPos < r.m_nSize) return;
        }
        // At the end of the block: one byte the careful way, which loads more.
        const unsigned char b = r.PeekChar(0);
        if (IsDigit(b)) {
        } else if (b == '.' && !bPoint) {
            bPoint = true;
        } else {
            return;
        }
        r.ReadChar();
        strText.push_back(static_cast<char>(b));
    }
}

void CKsfLexer::ScanIdentifier(std::string& strText) {
    // A "/" is taken only as the first character.
    strText[0] = ToUpper(static_cast<unsigned char>(strText[0]));
    for (;;) {
        CKsfSourceReader& r = m_reader;
        if (!r.m_bEof) {
            const unsigned char* pBuffer = r.m_pBuffer.get();
            const int nStart = r.m_nPos;
            int nPos = nStart;
            // Most identifiers are written in upper case already: copy them
            // at once and upper-case only when a lower-case letter was seen.
            int nSeen = 0;
            while (nPos < r.m_nSize && g_anIdentClass[pBuffer[nPos]] != 0) nSeen |= g_anIdentClass[pBuffer[nPos++]];
            if (nPos > nStart) {
                const std::size_t nAt = strText.size();
                strText.append(reinterpret_cast<const char*>(pBuffer + nStart), static_cast<std::size_t>(nPos - nStart));
                if ((nSeen & IDENT_LOWER) != 0) {
                    for (std::size_t k = nAt; k < strText.size(); ++k) {
                        strText[k] = ToUpper(static_cast<unsigned char>(strText[k]));
                    }
                }
                r.m_nPos = nPos;
                r.m_chPairStart = 0;
            }
            if (nPos < r.m_nSize) return;
        }
        const unsigned char b = r.PeekChar(0);
        if (!(IsLetter(b) || IsDigit(b) || b == '_')) return;
        r.ReadChar();
        strText.push_back(ToUpper(b));
    }
}

void CKsfLexer::SkipBlankRun() {
    CKsfSourceReader& r = m_reader;
    if (r.m_bEof) return;
    const unsigned char* pBuffer = r.m_pBuffer.get();
    int nPos = r.m_nPos;
    while (nPos < r.m_nSize && pBuffer[nPos] == ' ') ++nPos;
    if (nPos > r.m_nPos) {
        r.m_nPos = nPos;
        r.m_chPairStart = 0;
    }
}

void CKsfLexer::ScanQuoted(std::string& strText) {
    // The quotes are dropped; a backslash makes the next character literal.
    // The string ends at the closing quote or silently at the end of input.
    strText.clear();
    bool bEscape = false;
    for (;;) {
        if (!bEscape) TakePlainRun(strText, g_abQuotedPlain.data());
        const int nLength = m_reader.ReadCharAppend(strText);
        if (nLength == 0) return;
        if (nLength == 2) {
            bEscape = false;
            continue;
        }
        const char ch = strText.back();
        if (ch == '"' && !bEscape) {
            strText.pop_back();
            return;
        }
        if (ch == '\\' && !bEscape) {
            strText.pop_back();
            bEscape = true;
            continue;
        }
        bEscape = false;
    }
}

void CKsfLexer::ScanBareWord(std::string& strText) {
    for (;;) {
        unsigned char b = 0;
        const int nLength = m_reader.PeekCharLength(b);
        if (nLength == 0 || b == ' ' || b == ']' || b == '=' || b == ',') return;
        m_reader.ReadCharAppend(strText);
    }
}

void CKsfLexer::ScanTextRun(std::string& strText, bool bKeep) {
    // strText holds the first character, not yet processed.
    bool bEscape = false;
    if (strText.size() == 1 && strText[0] == '\\') {
        strText.clear();
        bEscape = true;
    }
    for (;;) {
        if (!bEscape) TakePlainRun(strText, g_abTextPlain.data());
        if (!bKeep) strText.clear();
        unsigned char b = 0;
        const int nLength = m_reader.PeekCharLength(b);
        if (nLength == 0) break;
        if (b == '[' && !bEscape) break;
        const std::size_t nAt = strText.size();
        m_reader.ReadCharAppend(strText);
        if (bEscape) {
            if (nLength == 1 && (b == 'n' || b == 'N')) strText[nAt] = '\n';
            bEscape = false;
        } else if (nLength == 1 && b == '\\') {
            strText.pop_back();
            bEscape = true;
        }
    }
    if (bEscape) strText.push_back('\\');
}

void CKsfLexer::TakePlainRun(std::string& strText, const bool* abPlain) {
    CKsfSourceReader& r = m_reader;
    if (r.m_bEof) return;
    const unsigned char* pBuffer = r.m_pBuffer.get();
    const int nSize = r.m_nSize;
    int nPos = r.m_nPos;
    int nRun = nPos;  // start of the bytes not yet appended
    for (;;) {
        while (nPos < nSize && abPlain[pBuffer[nPos]]) ++nPos;
        if (nPos > nRun) r.m_chPairStart = 0;
        if (nPos >= nSize) break;
        const unsigned char b = pBuffer[nPos];
        if (b == '\r' || b == '\n') {
            strText.append(reinterpret_cast<const char*>(pBuffer + nRun), static_cast<std::size_t>(nPos - nRun));
            strText.push_back(static_cast<char>(r.DeliverLineBreak(b)));
            nRun = ++nPos;
            continue;
        }
        if (CCp932Decoder::IsLeadByte(b) && nPos + 1 < nSize) {
            const unsigned char b2 = pBuffer[nPos + 1];
            if (b2 != '\r' && b2 != '\n' && b2 != CKsfSourceReader::END_MARK) {
                nPos += 2;
                r.m_chPairStart = 0;
                continue;
            }
        }
        break;
    }
    strText.append(reinterpret_cast<const char*>(pBuffer + nRun), static_cast<std::size_t>(nPos - nRun));
    r.m_nPos = nPos;
}
