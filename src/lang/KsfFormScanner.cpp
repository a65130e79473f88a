#include "lang/KsfFormScanner.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "lang/KsfValues.h"
#include "lang/KsfSourceReader.h"

namespace {

// The keywords the scanner tells apart; any other name is KW_NONE.
enum : int {
    KW_NONE = -1,
    KW_HEAD, KW_END_HEAD, KW_BODY, KW_END_BODY, KW_PAGE, KW_MARGIN, KW_SIZE, KW_DIR, KW_PRINT,
    KW_A3, KW_A4, KW_LAND, KW_LANDSCAPE, KW_PORT, KW_PORTRAIT, KW_ON, KW_OFF,
    KW_TOP, KW_BOTTOM, KW_LEFT, KW_RIGHT, KW_CENTER,
    KW_TITLE, KW_TABLE, KW_END_TABLE, KW_IMAGE, KW_NEWPAGE,
    KW_ALIGN, KW_VALIGN, KW_FONTNAME, KW_FONTSIZE, KW_STR, KW_ROWS, KW_COLS, KW_TL, KW_BORDER,
    KW_CAPTION, KW_TR, KW_END_TR, KW_TD, KW_END_TD, KW_ROW, KW_COL,
    KW_TOPLINE, KW_BOTTOMLINE, KW_LEFTLINE, KW_RIGHTLINE, KW_ROWSPAN, KW_COLSPAN,
    KW_BR, KW_SRC, KW_MINCHO, KW_GOTHIC, KW_SOLID, KW_NULL, KW_DASH,
    KW_COUNT,
    // BORDER written as a bare word inside TABLE.
    KW_BORDER_FLAG = KW_COUNT,
    // The "]" that ends a tag's attributes.
    KW_TAG_END,
};

constexpr std::string_view kKeywords[KW_COUNT] = {
    "HEAD", "/HEAD", "BODY", "/BODY", "PAGE", "MARGIN", "SIZE", "DIR", "PRINT",
    "A3", "A4", "LAND", "LANDSCAPE", "PORT", "PORTRAIT", "ON", "OFF",
    "TOP", "BOTTOM", "LEFT", "RIGHT", "CENTER",
    "TITLE", "TABLE", "/TABLE", "IMAGE", "NEWPAGE",
    "ALIGN", "VALIGN", "FONTNAME", "FONTSIZE", "STR", "ROWS", "COLS", "TL", "BORDER",
    "CAPTION", "TR", "/TR", "TD", "/TD", "ROW", "COL",
    "TOPLINE", "BOTTOMLINE", "LEFTLINE", "RIGHTLINE", "ROWSPAN", "COLSPAN",
    "BR", "SRC", "MINCHO", "GOTHIC", "SOLID", "NULL", "DASH",
};

constexpr std::size_t kLongestKeyword = 10;

// What a byte is to the scanner.
enum : unsigned char {
    CL_OTHER,   // starts a bare word inside a tag; plain text outside
    CL_BLANK,
    CL_LINE,    // CR or LF
    CL_OPEN,    // "["
    CL_CLOSE,   // "]"
    CL_EQUAL,
    CL_COMMA,
    CL_QUOTE,
    CL_ESCAPE,  // "\"
    CL_NUMBER,  // a digit, "." or "-"
    CL_IDENT,   // a letter, "_" or "/"
    CL_LEAD,    // the first byte of a double-byte character
    CL_END,     // the end mark
};

// Flags beside the class: what runs of text, quoted strings, bare words and
// identifiers go on with.
enum : unsigned char {
    F_TEXT = 1,    // plain in text outside tags
    F_QUOTED = 2,  // plain inside a quoted string
    F_BARE = 4,    // goes on with a bare word (a lead byte counts apart)
    F_IDENT = 8,   // goes on with an identifier
    F_DIGIT = 16,
};

struct CByteTables {
    std::array<unsigned char, 256> anClass{};
    std::array<unsigned char, 256> anFlags{};
    std::array<unsigned char, 256> anUpper{};
};

constexpr CByteTables MakeTables() {
    CByteTables t;
    for (int i = 0; i < 256; ++i) {
        const auto b = static_cast<unsigned char>(i);
        const bool bDigit = b >= '0' && b <= '9';
        const bool bLetter = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
        const bool bLead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        unsigned char nClass = CL_OTHER;
        if (b == ' ') nClass = CL_BLANK;
        if (b == '\r' || b == '\n') nClass = CL_LINE;
        if (b == '[') nClass = CL_OPEN;
        if (b == ']') nClass = CL_CLOSE;
        if (b == '=') nClass = CL_EQUAL;
        if (b == ',') nClass = CL_COMMA;
        if (b == '"') nClass = CL_QUOTE;
        if (b == '\\') nClass = CL_ESCAPE;
        if (bDigit || b == '.' || b == '-') nClass = CL_NUMBER;
        if (bLetter || b == '_' || b == '/') nClass = CL_IDENT;
        if (bLead) nClass = CL_LEAD;
        if (b == CKsfSourceReader::END_MARK) nClass = CL_END;
        t.anClass[i] = nClass;
        const bool bSpecial = nClass == CL_LINE || nClass == CL_LEAD || nClass == CL_END || nClass == CL_ESCAPE;
        unsigned char nFlags = 0;
        if (!bSpecial && nClass != CL_OPEN) nFlags |= F_TEXT;
        if (!bSpecial && nClass != CL_QUOTE) nFlags |= F_QUOTED;
        if (nClass != CL_BLANK && nClass != CL_LINE && nClass != CL_CLOSE && nClass != CL_EQUAL &&
            nClass != CL_COMMA && nClass != CL_END && nClass != CL_LEAD) {
            nFlags |= F_BARE;
        }
        if (bLetter || bDigit || b == '_') nFlags |= F_IDENT;
        if (bDigit) nFlags |= F_DIGIT;
        t.anFlags[i] = nFlags;
        t.anUpper[i] = b >= 'a' && b <= 'z' ? static_cast<unsigned char>(b - ('a' - 'A')) : b;
    }
    return t;
}

constexpr CByteTables g_tables = MakeTables();

inline unsigned char ClassOf(unsigned char b) { return g_tables.anClass[b]; }
inline bool Has(unsigned char b, unsigned char nFlag) { return (g_tables.anFlags[b] & nFlag) != 0; }

// A name of up to kLongestKeyword bytes, upper-cased, packed into two
// words with its length, so that names compare as numbers.
struct CPackedName {
    std::uint64_t nLow;
    std::uint64_t nHigh;
    constexpr bool operator==(const CPackedName&) const = default;
};

constexpr CPackedName Pack(const unsigned char* p, std::size_t n) {
    CPackedName name{0, static_cast<std::uint64_t>(n) << 56};
    for (std::size_t i = 0; i < n && i < 8; ++i) name.nLow |= std::uint64_t{g_tables.anUpper[p[i]]} << (8 * i);
    for (std::size_t i = 8; i < n; ++i) name.nHigh |= std::uint64_t{g_tables.anUpper[p[i]]} << (8 * (i - 8));
    return name;
}

// The keywords by a hash of their packed names that sets each keyword in a
// slot of its own: a name is looked up with one multiplication and one
// comparison.
struct CKeywordIndex {
    static constexpr int SLOTS = 256;
    struct CEntry {
        CPackedName name{0, 0};
        int nKeyword = KW_NONE;
    };
    std::uint64_t nFactor = 0;
    std::array<CEntry, SLOTS> aSlots{};

    static constexpr unsigned Slot(const CPackedName& name, std::uint64_t nFactor) {
        return static_cast<unsigned>(((name.nLow + name.nHigh * 31) * nFactor) >> 56);
    }
    unsigned Slot(const CPackedName& name) const { return Slot(name, nFactor); }

    constexpr CKeywordIndex() {
        std::array<CPackedName, KW_COUNT> names{};
        for (int k = 0; k < KW_COUNT; ++k) {
            unsigned char ach[kLongestKeyword] = {};
            for (std::size_t i = 0; i < kKeywords[k].size(); ++i) ach[i] = static_cast<unsigned char>(kKeywords[k][i]);
            names[k] = Pack(ach, kKeywords[k].size());
        }
        // The first odd factor from a fixed start that gives no two
        // keywords one slot; none found fails the constant evaluation.
        for (std::uint64_t nTry = 0x9E3779B97F4A7C15ull;; nTry += 2) {
            std::array<bool, SLOTS> abTaken{};
            bool bClash = false;
            for (int k = 0; k < KW_COUNT && !bClash; ++k) {
                const unsigned nSlot = Slot(names[k], nTry);
                bClash = abTaken[nSlot];
                abTaken[nSlot] = true;
            }
            if (!bClash) {
                nFactor = nTry;
                break;
            }
        }
        for (int k = 0; k < KW_COUNT; ++k) aSlots[Slot(names[k], nFactor)] = {names[k], k};
    }
};

constexpr CKeywordIndex g_keywords;

// Eight bytes below 0x80 with their lower-case letters upper-cased.
std::uint64_t UpperWord(std::uint64_t n) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    const std::uint64_t nFromA = n + kOnes * (0x80 - 'a');
    const std::uint64_t nPastZ = n + kOnes * (0x80 - 'z' - 1);
    return n ^ (((nFromA & ~nPastZ) & kOnes * 0x80) >> 2);
}

std::uint64_t LowBytes(std::uint64_t n, std::size_t nBytes) {
    return nBytes >= 8 ? n : n & ((std::uint64_t{1} << (8 * nBytes)) - 1);
}

// The keyword the text spells, ASCII letters of either case. pLimit: how
// far bytes may be read, which may be past the text.
int KeywordOf(const unsigned char* p, const unsigned char* pEnd, const unsigned char* pLimit) {
    const auto n = static_cast<std::size_t>(pEnd - p);
    if (n == 0 || n > kLongestKeyword) return KW_NONE;
    CPackedName name{};
    std::uint64_t anWords[2] = {0, 0};
    if (pLimit - p >= 16) {
        // Both words at once; the bytes behind the name are masked away.
        std::memcpy(anWords, p, sizeof anWords);
        anWords[0] = LowBytes(anWords[0], n);
        anWords[1] = n > 8 ? LowBytes(anWords[1], n - 8) : 0;
    }
    if (pLimit - p >= 16 && ((anWords[0] | anWords[1]) & 0x8080808080808080ull) == 0) {
        name.nLow = UpperWord(anWords[0]);
        name.nHigh = UpperWord(anWords[1]) | static_cast<std::uint64_t>(n) << 56;
    } else {
        name = Pack(p, n);
    }
    const CKeywordIndex::CEntry& entry = g_keywords.aSlots[g_keywords.Slot(name)];
    return entry.name == name ? entry.nKeyword : KW_NONE;
}

bool IsSpace(unsigned char b) { return b == ' ' || b == '\t' || b == '\n' || b == '\v' || b == '\f' || b == '\r'; }

// Whether the text begins with a number, as CKsfValues::ParseNumber reads
// one, without converting it.
bool HasNumber(const unsigned char* p, const unsigned char* pEnd) {
    while (p < pEnd && IsSpace(*p)) ++p;
    if (p < pEnd && (*p == '+' || *p == '-')) ++p;
    if (p < pEnd && Has(*p, F_DIGIT)) return true;
    return p + 1 < pEnd && *p == '.' && Has(p[1], F_DIGIT);
}

std::string_view View(const unsigned char* p, const unsigned char* pEnd) {
    return {reinterpret_cast<const char*>(p), static_cast<std::size_t>(pEnd - p)};
}

// Token kinds, as the lexer names them.
enum : int { T_CLOSE = 1, T_STRING = 2, T_IDENT = 4, T_NUMBER = 5, T_EQUAL = 6, T_COMMA = 7 };

// How the scan ends before the form does.
struct CScanStop {
    CKsfFormScanner::EResult nResult;
};

constexpr std::ptrdiff_t kNoPair = PTRDIFF_MIN;

}  // namespace

// ---------------------------------------------------------------- entry

CKsfFormScanner::EResult CKsfFormScanner::Scan(const CBytes& bytes, std::int64_t nStop, CGridAccount& grid) {
    m_pBegin = bytes.pBytes;
    m_p = bytes.pBytes;
    m_pEnd = bytes.pBytes + bytes.nBytes;
    m_nOffset = bytes.nOffset;
    m_bInputEnd = bytes.bInputEnd;
    m_nLines = 0;
    m_nPairAt = bytes.chPairStart != 0 ? -1 : kNoPair;
    m_chPair = bytes.chPairStart;
    m_grid = grid;
    try {
        // A form that begins at the stop is the next part's: the parser
        // finds where it begins. That happens once a part, so it is
        // answered without a throw, which costs more than a small form.
        if (!ReadForm(nStop)) return SCAN_UNSURE;
    } catch (const CScanStop& stop) {
        return stop.nResult;
    }
    m_nLength = static_cast<std::size_t>(m_p - m_pBegin);
    grid = m_grid;
    return SCAN_READ;
}

void CKsfFormScanner::Unsure() { throw CScanStop{SCAN_UNSURE}; }

void CKsfFormScanner::AtEndMark() {
    throw CScanStop{m_p >= m_pEnd && !m_bInputEnd ? SCAN_MORE : SCAN_UNSURE};
}

void CKsfFormScanner::Back(const CMark& mark) {
    m_p = mark.p;
    m_nLines = mark.nLines;
    m_nPairAt = mark.nPairAt;
    m_chPair = mark.chPair;
}

// ---------------------------------------------------------------- bytes

void CKsfFormScanner::LineBreak() {
    // CR LF and LF CR are one line break; CR CR and LF LF are two.
    const unsigned char b = *m_p;
    const std::ptrdiff_t nAt = m_p - m_pBegin;
    if (m_nPairAt == nAt - 1 && m_chPair == (b == '\r' ? '\n' : '\r')) {
        m_nPairAt = kNoPair;
    } else {
        ++m_nLines;
        m_nPairAt = nAt;
        m_chPair = b;
    }
    ++m_p;
}

void CKsfFormScanner::TakeLeadByte() {
    // A double-byte character whose second byte is a line break is left to
    // the parser.
    const unsigned char b2 = m_p[1];
    if (b2 == CKsfSourceReader::END_MARK) {
        ++m_p;
        AtEndMark();
    }
    if (b2 == '\r' || b2 == '\n') Unsure();
    m_p += 2;
}

void CKsfFormScanner::SkipBlanks() {
    for (;;) {
        const unsigned char b = *m_p;
        if (b == ' ') {
            ++m_p;
        } else if (b == '\r' || b == '\n') {
            LineBreak();
        } else {
            // Inside a tag the end of input is an error.
            if (b == CKsfSourceReader::END_MARK) AtEndMark();
            return;
        }
    }
}

void CKsfFormScanner::SkipText() {
    // Up to the next "[" that no backslash escapes; the second byte of a
    // double-byte character never acts as "[" or "\".
    for (;;) {
        while (Has(*m_p, F_TEXT)) ++m_p;
        switch (ClassOf(*m_p)) {
            case CL_OPEN:
                return;
            case CL_LINE:
                LineBreak();
                break;
            case CL_LEAD:
                TakeLeadByte();
                break;
            case CL_ESCAPE:
                ++m_p;
                switch (ClassOf(*m_p)) {
                    case CL_LINE:
                        LineBreak();
                        break;
                    case CL_LEAD:
                        TakeLeadByte();
                        break;
                    case CL_END:
                        AtEndMark();
                    default:
                        ++m_p;
                        break;
                }
                break;
            default:
                AtEndMark();
        }
    }
}

// ---------------------------------------------------------------- tokens

int CKsfFormScanner::ScanNameKeyword() {
    SkipBlanks();
    if (ClassOf(*m_p) != CL_IDENT) Unsure();
    const unsigned char* pBegin = m_p;
    // A "/" only as the first character.
    ++m_p;
    while (Has(*m_p, F_IDENT)) ++m_p;
    return KeywordOf(pBegin, m_p, m_pEnd + 1);
}

int CKsfFormScanner::NextTagName() {
    SkipText();
    ++m_p;
    return ScanNameKeyword();
}

void CKsfFormScanner::ExpectClose() {
    SkipBlanks();
    if (*m_p != ']') Unsure();
    ++m_p;
}

void CKsfFormScanner::ScanQuoted() {
    for (;;) {
        while (Has(*m_p, F_QUOTED)) ++m_p;
        switch (ClassOf(*m_p)) {
            case CL_QUOTE:
                return;
            case CL_LEAD:
                TakeLeadByte();
                break;
            case CL_END:
                AtEndMark();
            default:
                // An escape or a line break: the text differs from the bytes.
                Unsure();
        }
    }
}

void CKsfFormScanner::ScanBareWord() {
    for (;;) {
        while (Has(*m_p, F_BARE)) ++m_p;
        if (ClassOf(*m_p) != CL_LEAD) return;
        TakeLeadByte();
    }
}

CKsfFormScanner::CToken CKsfFormScanner::ScanToken() {
    SkipBlanks();
    CToken tok{T_STRING, m_p, m_p};
    switch (ClassOf(*m_p)) {
        case CL_CLOSE:
            tok.nKind = T_CLOSE;
            ++m_p;
            break;
        case CL_EQUAL:
            tok.nKind = T_EQUAL;
            ++m_p;
            break;
        case CL_COMMA:
            tok.nKind = T_COMMA;
            ++m_p;
            break;
        case CL_QUOTE:
            ++m_p;
            tok.pBegin = m_p;
            ScanQuoted();
            tok.pEnd = m_p;
            ++m_p;
            return tok;
        case CL_NUMBER: {
            // Digits and one point; a minus sign only as the first character.
            tok.nKind = T_NUMBER;
            bool bPoint = *m_p == '.';
            ++m_p;
            for (;;) {
                while (Has(*m_p, F_DIGIT)) ++m_p;
                if (*m_p != '.' || bPoint) break;
                bPoint = true;
                ++m_p;
            }
            break;
        }
        case CL_IDENT:
            tok.nKind = T_IDENT;
            ++m_p;
            while (Has(*m_p, F_IDENT)) ++m_p;
            break;
        case CL_LEAD:
            TakeLeadByte();
            ScanBareWord();
            break;
        default:
            ++m_p;
            ScanBareWord();
            break;
    }
    tok.pEnd = m_p;
    return tok;
}

int CKsfFormScanner::NextAttribute(bool bBorder) {
    SkipBlanks();
    if (*m_p == ']') {
        ++m_p;
        return KW_TAG_END;
    }
    const int nName = ScanNameKeyword();
    SkipBlanks();
    if (*m_p == '=') {
        ++m_p;
        return nName;
    }
    if (bBorder && nName == KW_BORDER) return KW_BORDER_FLAG;
    Unsure();
}

// ---------------------------------------------------------------- values

void CKsfFormScanner::ReadNumber() {
    const CToken tok = ScanToken();
    if ((tok.nKind != T_NUMBER && tok.nKind != T_STRING) || !HasNumber(tok.pBegin, tok.pEnd)) Unsure();
}

int CKsfFormScanner::ReadInteger() {
    const CToken tok = ScanToken();
    int n = 0;
    if ((tok.nKind != T_NUMBER && tok.nKind != T_STRING) || !CKsfValues::ParseInteger(View(tok.pBegin, tok.pEnd), n)) {
        Unsure();
    }
    return n;
}

void CKsfFormScanner::ReadString() {
    if (ScanToken().nKind == T_CLOSE) Unsure();
}

int CKsfFormScanner::ReadKeyword(const int* pKeywords, std::size_t nKeywords) {
    const CToken tok = ScanToken();
    if (tok.nKind != T_IDENT && tok.nKind != T_STRING) Unsure();
    const int nKeyword = KeywordOf(tok.pBegin, tok.pEnd, m_pEnd + 1);
    if (std::find(pKeywords, pKeywords + nKeywords, nKeyword) == pKeywords + nKeywords) Unsure();
    return nKeyword;
}

void CKsfFormScanner::ReadPair() {
    const CToken tok = ScanToken();
    if (tok.nKind == T_NUMBER) {
        if (!HasNumber(tok.pBegin, tok.pEnd)) Unsure();
        if (ScanToken().nKind != T_COMMA) Unsure();
        // The token after the comma counts for its number, whatever it is.
        const CToken second = ScanToken();
        if (!HasNumber(second.pBegin, second.pEnd)) Unsure();
        return;
    }
    if (tok.nKind != T_STRING) Unsure();
    // "x, y" in quotes, read as the parser does.
    const std::string_view str = View(tok.pBegin, tok.pEnd);
    bool bSecond = false;
    for (std::size_t i = 0; i < str.size();) {
        const auto ch = static_cast<unsigned char>(str[i]);
        if (IsSpace(ch)) {
            ++i;
        } else if (Has(ch, F_DIGIT) || ch == '-' || ch == '.') {
            double d = 0.0;
            const std::size_t nUsed = CKsfValues::ParseNumber(str, i, d);
            if (nUsed == 0) Unsure();
            i += nUsed;
        } else if (ch == ',' && !bSecond) {
            bSecond = true;
            ++i;
        } else {
            Unsure();
        }
    }
}

std::size_t CKsfFormScanner::ReadList() {
    // The values count, not what they are, but for a negative size, which
    // the parser refuses: a list with a minus sign is left to it.
    std::size_t nCount = 0;
    const CToken tok = ScanToken();
    if (tok.nKind == T_NUMBER) {
        if (*tok.pBegin == '-' || !HasNumber(tok.pBegin, tok.pEnd)) Unsure();
        nCount = 1;
        for (;;) {
            const CMark beforeComma = Here();
            if (ScanToken().nKind != T_COMMA) {
                Back(beforeComma);
                return nCount;
            }
            const CMark afterComma = Here();
            const CToken next = ScanToken();
            if (next.nKind != T_NUMBER) {
                Back(afterComma);
                continue;
            }
            if (*next.pBegin == '-' || !HasNumber(next.pBegin, next.pEnd)) Unsure();
            ++nCount;
        }
    }
    if (tok.nKind != T_STRING) Unsure();
    // The quoted form: a comma appends the current value, which a number
    // replaces; the end appends it once more.
    const std::string_view str = View(tok.pBegin, tok.pEnd);
    double dCurrent = 0.0;
    for (std::size_t i = 0; i < str.size();) {
        const auto ch = static_cast<unsigned char>(str[i]);
        if (IsSpace(ch)) {
            ++i;
        } else if (ClassOf(ch) == CL_LEAD) {
            Unsure();
        } else if (ch == ',') {
            if (std::trunc(dCurrent) < 0.0) Unsure();
            ++nCount;
            ++i;
        } else {
            const std::size_t nUsed = CKsfValues::ParseNumber(str, i, dCurrent);
            if (nUsed == 0) Unsure();
            i += nUsed;
        }
    }
    if (std::trunc(dCurrent) < 0.0) Unsure();
    return nCount + 1;
}

// ---------------------------------------------------------------- elements

namespace {

constexpr int kPaperSizes[] = {KW_A3, KW_A4};
constexpr int kDirections[] = {KW_LAND, KW_LANDSCAPE, KW_PORT, KW_PORTRAIT};
constexpr int kPrintModes[] = {KW_ON, KW_OFF};
constexpr int kAligns[] = {KW_LEFT, KW_CENTER, KW_RIGHT};
constexpr int kVAligns[] = {KW_TOP, KW_CENTER, KW_BOTTOM};
constexpr int kFaces[] = {KW_MINCHO, KW_GOTHIC};
constexpr int kLineStyles[] = {KW_SOLID, KW_NULL, KW_DASH};

constexpr int kPageAttributes[] = {KW_SIZE, KW_DIR, KW_PRINT};
constexpr int kMarginAttributes[] = {KW_TOP, KW_BOTTOM, KW_LEFT, KW_RIGHT};
constexpr int kTitleAttributes[] = {KW_ALIGN, KW_VALIGN, KW_FONTNAME, KW_FONTSIZE, KW_STR};
constexpr int kImageAttributes[] = {KW_TL, KW_SIZE, KW_SRC};
constexpr int kCaptionAttributes[] = {KW_ALIGN, KW_FONTNAME, KW_FONTSIZE, KW_STR};

}  // namespace

bool CKsfFormScanner::ReadForm(std::int64_t nStop) {
    SkipText();
    if (m_nOffset + (m_p - m_pBegin) >= nStop) return false;
    ++m_p;
    if (ScanNameKeyword() != KW_HEAD) Unsure();
    ExpectClose();
    ReadHead();
    if (NextTagName() != KW_BODY) Unsure();
    ExpectClose();
    ReadBody();
    return true;
}

void CKsfFormScanner::ReadHead() {
    for (;;) {
        switch (NextTagName()) {
            case KW_PAGE:
                ReadElement(kPageAttributes, std::size(kPageAttributes));
                break;
            case KW_MARGIN:
                ReadElement(kMarginAttributes, std::size(kMarginAttributes));
                break;
            case KW_END_HEAD:
                ExpectClose();
                return;
            default:
                Unsure();
        }
    }
}

void CKsfFormScanner::ReadBody() {
    for (;;) {
        switch (NextTagName()) {
            case KW_TITLE:
                ReadElement(kTitleAttributes, std::size(kTitleAttributes));
                break;
            case KW_TABLE:
                ReadTable();
                break;
            case KW_IMAGE:
                ReadElement(kImageAttributes, std::size(kImageAttributes));
                break;
            case KW_NEWPAGE:
                ExpectClose();
                break;
            case KW_END_BODY:
                ExpectClose();
                return;
            default:
                Unsure();
        }
    }
}

// The attributes of an element that the check needs nothing of but that
// they read without an error.
void CKsfFormScanner::ReadElement(const int* pAttributes, std::size_t nAttributes) {
    for (;;) {
        const int nName = NextAttribute(false);
        if (nName == KW_TAG_END) return;
        if (std::find(pAttributes, pAttributes + nAttributes, nName) == pAttributes + nAttributes) Unsure();
        switch (nName) {
            case KW_SIZE:
                if (pAttributes == kPageAttributes) {
                    ReadKeyword(kPaperSizes, std::size(kPaperSizes));
                } else {
                    ReadPair();
                }
                break;
            case KW_DIR:
                ReadKeyword(kDirections, std::size(kDirections));
                break;
            case KW_PRINT:
                ReadKeyword(kPrintModes, std::size(kPrintModes));
                break;
            case KW_ALIGN:
                ReadKeyword(kAligns, std::size(kAligns));
                break;
            case KW_FONTNAME:
                ReadKeyword(kFaces, std::size(kFaces));
                break;
            case KW_TL:
                ReadPair();
                break;
            case KW_STR:
            case KW_SRC:
                ReadString();
                break;
            default:
                // Margins, VALIGN and FONTSIZE of a title or caption.
                ReadNumber();
                break;
        }
    }
}

void CKsfFormScanner::ReadTable() {
    long long nRows = 1;
    long long nCols = 1;
    m_bBorder = false;
    for (;;) {
        const int nName = NextAttribute(true);
        if (nName == KW_TAG_END) break;
        switch (nName) {
            case KW_ROWS:
                nRows = ReadInteger();
                break;
            case KW_COLS:
                nCols = ReadInteger();
                break;
            case KW_TL:
                ReadPair();
                break;
            case KW_FONTNAME:
                ReadKeyword(kFaces, std::size(kFaces));
                break;
            case KW_FONTSIZE:
                ReadNumber();
                break;
            case KW_BORDER_FLAG:
                m_bBorder = true;
                break;
            default:
                Unsure();
        }
    }
    CountTable(nRows, nCols);
    m_nRows = static_cast<int>(nRows);
    m_nCols = static_cast<int>(nCols);
    m_nCurRow = -1;
    m_nCurCol = -1;
    m_covered.assign(static_cast<std::size_t>(nRows * nCols), 0);

    for (;;) {
        switch (NextTagName()) {
            case KW_CAPTION:
                ReadElement(kCaptionAttributes, std::size(kCaptionAttributes));
                break;
            case KW_SIZE:
                for (;;) {
                    const int nName = NextAttribute(false);
                    if (nName == KW_TAG_END) break;
                    if (nName != KW_ROW && nName != KW_COL) Unsure();
                    if (ReadList() > static_cast<std::size_t>(nName == KW_ROW ? m_nRows : m_nCols)) Unsure();
                }
                break;
            case KW_TR:
                ReadRow();
                break;
            case KW_END_TABLE:
                ExpectClose();
                return;
            default:
                Unsure();
        }
    }
}

void CKsfFormScanner::CountTable(long long nRows, long long nCols) {
    if (nRows < 0 || nCols < 0 || nRows > CKsfValues::MAX_GRID_SIDE || nCols > CKsfValues::MAX_GRID_SIDE) Unsure();
    const long long nSlots = nRows * nCols;
    if (nSlots > CKsfValues::MAX_GRID_SLOTS) Unsure();
    // The bytes of the blocks read so far: the file up to the end of the
    // block that holds the next byte, or to its end.
    const std::int64_t nNext = m_nOffset + (m_p - m_pBegin);
    const std::int64_t nReached = (nNext / CKsfSourceReader::BLOCK_SIZE + 1) * CKsfSourceReader::BLOCK_SIZE;
    const std::int64_t nLoadedEnd = m_nOffset + (m_pEnd - m_pBegin);
    std::int64_t nBlockBytes = nReached;
    if (nLoadedEnd < nReached) {
        if (!m_bInputEnd) throw CScanStop{SCAN_MORE};
        nBlockBytes = nLoadedEnd;
    }
    const long long nAllowed = CKsfValues::MAX_GRID_SLOTS + CKsfValues::GRID_SLOTS_PER_BYTE * nBlockBytes;
    if (m_grid.nSlots + nSlots > nAllowed || m_grid.nSlots - m_grid.nCapBase + nSlots > m_grid.nCap) Unsure();
    m_grid.nSlots += nSlots;
    m_grid.nRoom = std::min(m_grid.nRoom, nAllowed - m_grid.nSlots);
}

void CKsfFormScanner::ReadRow() {
    for (;;) {
        const int nName = NextAttribute(false);
        if (nName == KW_TAG_END) break;
        if ((nName != KW_TOPLINE && nName != KW_BOTTOMLINE) || !m_bBorder) Unsure();
        ReadKeyword(kLineStyles, std::size(kLineStyles));
    }
    // The next row, unless the table holds as many as it has.
    if (m_nCurRow < m_nRows) ++m_nCurRow;
    if (m_nCurRow >= m_nRows) Unsure();
    m_nCurCol = 0;
    for (;;) {
        switch (NextTagName()) {
            case KW_TD:
                ReadCell();
                break;
            case KW_END_TR:
                ExpectClose();
                return;
            default:
                Unsure();
        }
    }
}

void CKsfFormScanner::ReadCell() {
    int nColSpan = 1;
    int nRowSpan = 1;
    for (;;) {
        const int nName = NextAttribute(false);
        if (nName == KW_TAG_END) break;
        switch (nName) {
            case KW_ROWSPAN:
                nRowSpan = ReadInteger();
                if (nRowSpan < 1) Unsure();
                break;
            case KW_COLSPAN:
                nColSpan = ReadInteger();
                if (nColSpan < 1) Unsure();
                break;
            case KW_ALIGN:
                ReadKeyword(kAligns, std::size(kAligns));
                break;
            case KW_VALIGN:
                ReadKeyword(kVAligns, std::size(kVAligns));
                break;
            case KW_FONTNAME:
                ReadKeyword(kFaces, std::size(kFaces));
                break;
            case KW_FONTSIZE:
                ReadNumber();
                break;
            case KW_TOPLINE:
            case KW_BOTTOMLINE:
            case KW_LEFTLINE:
            case KW_RIGHTLINE:
                if (!m_bBorder) Unsure();
                ReadKeyword(kLineStyles, std::size(kLineStyles));
                break;
            default:
                Unsure();
        }
    }
    // The text: runs and [BR] tags up to [/TD].
    for (;;) {
        const int nName = NextTagName();
        if (nName != KW_BR && nName != KW_END_TD) Unsure();
        ExpectClose();
        if (nName == KW_END_TD) break;
    }
    // Placed as the table model places it: in the first slot of the row
    // from the current column on that no earlier span covers.
    const int r = m_nCurRow;
    int c = m_nCurCol;
    if (c < 0 || c >= m_nCols || r < 0 || r >= m_nRows) Unsure();
    const std::size_t nRowAt = static_cast<std::size_t>(r) * static_cast<std::size_t>(m_nCols);
    while (c < m_nCols && m_covered[nRowAt + static_cast<std::size_t>(c)] != 0) ++c;
    m_nCurCol = c;
    if (c >= m_nCols) Unsure();
    if (static_cast<std::int64_t>(c) + nColSpan > m_nCols || static_cast<std::int64_t>(r) + nRowSpan > m_nRows) {
        Unsure();
    }
    for (int j = 0; j < nRowSpan; ++j) {
        unsigned char* pRow = m_covered.data() + (nRowAt + static_cast<std::size_t>(j) * m_nCols) + c;
        std::fill(pRow + (j == 0 ? 1 : 0), pRow + nColSpan, 1);
    }
    m_nCurCol = c + 1;
}
