#include "lang/KsfLexer.h"

#include <array>
#include <utility>

namespace {

bool IsDigit(unsigned char b) { return b >= '0' && b <= '9'; }
bool IsLetter(unsigned char b) { return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'); }
bool IsLineBreak(unsigned char b) { return b == '\r' || b == '\n'; }

// The bytes of a class that a run takes: a byte is in the class when
// bInClass(byte) holds and it is no line break, no end mark and no lead
// byte, which every run leaves to a second look.
template <typename TInClass>
std::array<bool, 256> ByteClass(TInClass bInClass) {
    std::array<bool, 256> table{};
    for (int b = 0; b < 256; ++b) {
        const auto ch = static_cast<unsigned char>(b);
        table[b] = bInClass(ch) && !IsLineBreak(ch) && ch != CKsfSourceReader::END_MARK &&
                   !CCp932Decoder::IsLeadByte(ch);
    }
    return table;
}

// Text outside tags: everything but the escape and the "[" that opens a tag.
const std::array<bool, 256> g_abText = ByteClass([](unsigned char b) { return b != '\\' && b != '['; });
// A quoted string: everything but the escape and the closing quote.
const std::array<bool, 256> g_abQuoted = ByteClass([](unsigned char b) { return b != '\\' && b != '"'; });
// A bare word: everything but a blank and the bytes that end a value.
const std::array<bool, 256> g_abBare =
    ByteClass([](unsigned char b) { return b != ' ' && b != ']' && b != '=' && b != ','; });
// What an identifier goes on with: letters, digits and "_".
const std::array<bool, 256> g_abIdent =
    ByteClass([](unsigned char b) { return IsLetter(b) || IsDigit(b) || b == '_'; });
const std::array<bool, 256> g_abDigit = ByteClass(IsDigit);
const std::array<bool, 256> g_abBlank = ByteClass([](unsigned char b) { return b == ' '; });

// What a byte begins inside a tag.
enum : unsigned char { START_BARE, START_CLOSE, START_EQUAL, START_COMMA, START_QUOTE, START_NUMBER, START_IDENT };

std::array<unsigned char, 256> TagStartTable() {
    std::array<unsigned char, 256> table{};
    for (int b = 0; b < 256; ++b) {
        const auto ch = static_cast<unsigned char>(b);
        unsigned char nStart = START_BARE;
        if (ch == ']') nStart = START_CLOSE;
        if (ch == '=') nStart = START_EQUAL;
        if (ch == ',') nStart = START_COMMA;
        if (ch == '"') nStart = START_QUOTE;
        if (IsDigit(ch) || ch == '.' || ch == '-') nStart = START_NUMBER;
        if (IsLetter(ch) || ch == '_' || ch == '/') nStart = START_IDENT;
        table[b] = nStart;
    }
    return table;
}

const std::array<unsigned char, 256> g_anTagStart = TagStartTable();

}  // namespace

CKsfLexer::CKsfLexer(CInputStream& input, int nBufferSize) : m_reader(input, nBufferSize) {}

CKsfLexer::~CKsfLexer() = default;

// ---------------------------------------------------------------- handing out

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
        ScanTextRun(nullptr);
    }
}

const CKsfToken& CKsfLexer::ScanAhead(std::size_t nAt) {
    while (m_nTail <= nAt) {
        if (m_nTail == m_queue.size()) m_queue.emplace_back();
        ScanToken(m_queue[m_nTail++]);
    }
    return m_queue[nAt];
}

std::int64_t CKsfLexer::GetBlockBytes() {
    const unsigned nMoves = m_reader.GetMoveCount();
    const std::int64_t nBytes = m_reader.GetBlockBytes();
    if (m_reader.GetMoveCount() != nMoves) FindQueuedTexts();
    return nBytes;
}

void CKsfLexer::FindQueuedTexts() {
    for (std::size_t i = m_nHead; i < m_nTail; ++i) {
        CKsfToken& tok = m_queue[i];
        if (tok.m_nTextAt >= 0) {
            tok.m_strText = m_reader.BytesAt(tok.m_nTextAt, static_cast<std::int64_t>(tok.m_strText.size()));
        }
    }
}

// ---------------------------------------------------------------- token text

void CKsfLexer::BeginText(CKsfToken& tok) {
    m_nTextAt = m_reader.GetOffset();
    m_bOwnText = false;
    tok.m_nTextAt = -1;
}

void CKsfLexer::OwnText(CKsfToken& tok) {
    tok.m_strOwned.assign(m_reader.BytesFrom(m_nTextAt));
    m_bOwnText = true;
}

void CKsfLexer::TakeRun(CKsfToken* pTok, const bool* abClass, bool bPairs) {
    const std::string_view run = m_reader.TakeRun(abClass, bPairs);
    if (pTok != nullptr && m_bOwnText) pTok->m_strOwned.append(run);
}

int CKsfLexer::TakeChar(CKsfToken* pTok) {
    const unsigned char b = m_reader.PeekStored(0);
    unsigned char b2 = 0;
    int nLength = 1;
    if (b == CKsfSourceReader::END_MARK) {
        nLength = 0;
    } else if (CCp932Decoder::IsLeadByte(b)) {
        b2 = m_reader.PeekStored(1);
        nLength = b2 == CKsfSourceReader::END_MARK ? 0 : 2;
    }
    if (nLength == 0) {
        // The end, or a lead byte cut off by it, which is lost.
        if (m_reader.ReadChar() != CKsfSourceReader::END_MARK) m_reader.ReadChar();
        return 0;
    }
    // A line break reaches the text as a blank, which the file does not hold.
    if (pTok != nullptr && !m_bOwnText && (IsLineBreak(b) || IsLineBreak(b2))) OwnText(*pTok);
    const char ach[2] = {static_cast<char>(m_reader.ReadChar()),
                         static_cast<char>(nLength == 2 ? m_reader.ReadChar() : 0)};
    if (pTok != nullptr && m_bOwnText) pTok->m_strOwned.append(ach, static_cast<std::size_t>(nLength));
    return nLength;
}

void CKsfLexer::SkipChar(CKsfToken* pTok) {
    if (pTok != nullptr && !m_bOwnText) OwnText(*pTok);
    m_reader.ReadChar();
}

void CKsfLexer::EndText(CKsfToken& tok) {
    if (m_bOwnText) {
        tok.m_strText = tok.m_strOwned;
        tok.m_nTextAt = -1;
    } else {
        tok.m_strText = m_reader.BytesFrom(m_nTextAt);
        tok.m_nTextAt = m_nTextAt;
    }
}

void CKsfLexer::TakeSymbol(CKsfToken& tok, int nKind) {
    static constexpr std::string_view kSymbols[] = {"[", "]", "", "", "", "", "=", ","};
    m_reader.ReadChar();
    tok.m_nKind = nKind;
    tok.m_strText = kSymbols[nKind];
    tok.m_nTextAt = -1;
}

// ---------------------------------------------------------------- scanning

CKsfToken CKsfLexer::ScanToken() {
    CKsfToken tok;
    ScanToken(tok);
    return tok;
}

void CKsfLexer::ScanToken(CKsfToken& tok) {
    m_reader.MarkToken();
    const unsigned nMoves = m_reader.GetMoveCount();
    for (;;) {
        // Blanks (and so line breaks) separate tokens inside tags only.
        if (m_bScanInTag != 0) m_reader.TakeRun(g_abBlank.data(), false);
        // The bytes of the queued tokens and of this one stay in the buffer.
        tok.m_nStart = m_reader.GetOffset();
        m_reader.Pin(m_nHead < m_nTail ? m_queue[m_nHead].m_nStart : tok.m_nStart);
        const int nLine = m_reader.GetLine();
        unsigned char b = 0;
        const int nLength = m_reader.PeekCharLength(b);
        if (nLength == 0) {
            TakeChar(nullptr);
            tok.m_nKind = TK_EOF;
            tok.m_nLine = -1;
            tok.m_strText = {};
            tok.m_nTextAt = -1;
            break;
        }
        if (m_bScanInTag != 0 && b == ' ') {
            m_reader.ReadChar();
            continue;
        }
        tok.m_nLine = nLine;
        if (m_bScanInTag == 0) {
            if (b == '[') {
                m_bScanInTag = 1;
                TakeSymbol(tok, TK_OPEN);
            } else {
                tok.m_nKind = TK_STRING;
                BeginText(tok);
                ScanTextRun(&tok);
                EndText(tok);
            }
            break;
        }
        switch (nLength == 2 ? static_cast<unsigned char>(START_BARE) : g_anTagStart[b]) {
            case START_CLOSE:
                m_bScanInTag = 0;
                TakeSymbol(tok, TK_CLOSE);
                break;
            case START_EQUAL:
                TakeSymbol(tok, TK_EQUAL);
                break;
            case START_COMMA:
                TakeSymbol(tok, TK_COMMA);
                break;
            case START_QUOTE:
                ScanQuoted(tok);
                break;
            case START_NUMBER:
                ScanNumber(tok);
                break;
            case START_IDENT:
                ScanIdentifier(tok);
                break;
            default:
                ScanBareWord(tok);
                break;
        }
        break;
    }
    if (m_reader.GetMoveCount() != nMoves) {
        FindQueuedTexts();
        if (tok.m_nTextAt >= 0) {
            tok.m_strText = m_reader.BytesAt(tok.m_nTextAt, static_cast<std::int64_t>(tok.m_strText.size()));
        }
    }
}

void CKsfLexer::ScanNumber(CKsfToken& tok) {
    // Digits, and one point; a minus sign only as the first character.
    tok.m_nKind = TK_NUMBER;
    BeginText(tok);
    bool bPoint = m_reader.ReadChar() == '.';
    for (;;) {
        TakeRun(&tok, g_abDigit.data(), false);
        const unsigned char b = m_reader.PeekStored(0);
        if (IsDigit(b)) continue;
        if (b != '.' || bPoint) break;
        bPoint = true;
        m_reader.ReadChar();
    }
    EndText(tok);
}

void CKsfLexer::ScanIdentifier(CKsfToken& tok) {
    // A "/" is taken only as the first character.
    tok.m_nKind = TK_IDENT;
    BeginText(tok);
    if (m_reader.PeekStored(0) == '/') m_reader.ReadChar();
    // One run, unless the buffer ends inside the identifier.
    do {
        m_reader.TakeRun(g_abIdent.data(), false);
    } while (g_abIdent[m_reader.PeekStored(0)]);
    const std::string_view text = m_reader.BytesFrom(m_nTextAt);
    // Most identifiers are written in upper case already; only the others
    // need a string of their own.
    for (const char ch : text) {
        if (ch >= 'a' && ch <= 'z') {
            OwnText(tok);
            for (char& chOwned : tok.m_strOwned) {
                if (chOwned >= 'a' && chOwned <= 'z') chOwned = static_cast<char>(chOwned - ('a' - 'A'));
            }
            break;
        }
    }
    EndText(tok);
}

void CKsfLexer::ScanQuoted(CKsfToken& tok) {
    // The quotes are dropped; a backslash makes the next character literal.
    // The string ends at the closing quote or silently at the end of input.
    tok.m_nKind = TK_STRING;
    m_reader.ReadChar();
    BeginText(tok);
    bool bEscape = false;
    for (;;) {
        if (!bEscape) TakeRun(&tok, g_abQuoted.data(), true);
        unsigned char b = 0;
        const int nLength = m_reader.PeekCharLength(b);
        if (nLength == 0 || (b == '"' && !bEscape)) {
            EndText(tok);
            TakeChar(nullptr);
            return;
        }
        if (nLength == 1 && b == '\\' && !bEscape) {
            SkipChar(&tok);
            bEscape = true;
            continue;
        }
        TakeChar(&tok);
        bEscape = false;
    }
}

void CKsfLexer::ScanBareWord(CKsfToken& tok) {
    tok.m_nKind = TK_STRING;
    BeginText(tok);
    TakeChar(&tok);
    for (;;) {
        TakeRun(&tok, g_abBare.data(), true);
        unsigned char b = 0;
        const int nLength = m_reader.PeekCharLength(b);
        if (nLength == 0 || b == ' ' || b == ']' || b == '=' || b == ',') break;
        TakeChar(&tok);
    }
    EndText(tok);
}

void CKsfLexer::ScanTextRun(CKsfToken* pTok) {
    // With an escape pending, "n" or "N" is a line feed and any other
    // character stands for itself; a run ends before a "[" that no escape
    // takes, or at the end of input, where a pending escape is a backslash.
    bool bEscape = false;
    for (;;) {
        // Text passed over need not stay in the buffer.
        if (pTok == nullptr) m_reader.Pin(m_reader.GetOffset());
        if (!bEscape) TakeRun(pTok, g_abText.data(), true);
        unsigned char b = 0;
        const int nLength = m_reader.PeekCharLength(b);
        if (nLength == 0 || (b == '[' && !bEscape)) break;
        if (bEscape) {
            if (nLength == 1 && (b == 'n' || b == 'N')) {
                SkipChar(pTok);
                if (pTok != nullptr) pTok->m_strOwned.push_back('\n');
            } else {
                TakeChar(pTok);
            }
            bEscape = false;
        } else if (nLength == 1 && b == '\\') {
            SkipChar(pTok);
            bEscape = true;
        } else {
            TakeChar(pTok);
        }
    }
    if (bEscape && pTok != nullptr) pTok->m_strOwned.push_back('\\');
}
