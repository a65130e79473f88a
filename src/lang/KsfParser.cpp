/*
 * Reads forms from the token stream by recursive descent and builds their pages, titles and tables
 * as it goes. Both entry points start a form in the same way: in check-only mode they first let a
 * scanner pass over its raw bytes, and otherwise they peek for [HEAD] and read the head, then the
 * body. Each reader peeks at the next tag to choose a branch, takes it, gathers its attributes in
 * local variables and stores them once the tag has ended properly. The page, the table under
 * construction and the flag for skipping text are shared members, so the readers depend on being
 * called in nesting order. Every error leaves as an exception that quotes a token.
 */
#include "lang/KsfParser.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <locale.h>

#include "lang/Cp932Decoder.h"
#include "model/CellGrid.h"
#include "model/Constants.h"
#include "model/FontSpec.h"
#include "model/Form.h"
#include "model/FormPage.h"
#include "model/TableItem.h"

namespace {

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }
// The blanks include '\n', which matters in ReadCellText, where [BR] has become a line feed by the
// time the text is trimmed.
bool IsSpace(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r'; }
// The cast comes first because a lead byte such as 0x83 is negative where char is signed.
bool IsLeadByte(char ch) { return CCp932Decoder::IsLeadByte(static_cast<unsigned char>(ch)); }

// The text is the keyword, ASCII letters of either case. A double-byte
// character never matches, since keywords are ASCII.
bool IsKeyword(std::string_view strText, std::string_view keyword) {
    // Only the text is folded to capitals, so the words in the keyword tables must be in capitals
    // themselves: "center" matches CENTER, but a table entry "Center" would match nothing.
    if (strText.size() != keyword.size()) return false;
    for (std::size_t i = 0; i < keyword.size(); ++i) {
        char ch = strText[i];
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - ('a' - 'A'));
        if (ch != keyword[i]) return false;
    }
    return true;
}

// The position of a name here is the index ReadCell uses in anLines, so both must keep the order
// top, bottom, left, right.
const std::string_view kLineAttributes[] = {"TOPLINE", "BOTTOMLINE", "LEFTLINE", "RIGHTLINE"};

}  // namespace

CKsfParser::CKsfParser(CInputStream& input, int nBufferSize) : m_lexer(input, nBufferSize) {}

CKsfParser::~CKsfParser() = default;

// The one place where a parser exception is thrown. It does not return, so the readers go on after
// a check as if it had passed.
void CKsfParser::Raise(const CKsfToken& token, int nCode) { throw CKsfParserException(token, nCode); }

// ---------------------------------------------------------------- forms

bool CKsfParser::ReadNextForm(CForm* pForm) {
    // The mark is set before any token of the form is peeked, so that the form limit counts from
    // its beginning. The form also gets its first page here, even when it turns out that no form
    // follows.
    m_lexer.MarkFormStart();
    m_pForm = pForm;
    m_pPage = pForm->NewPage();
    // INT64_MAX stands for no stop. When the scanner has read the form, true is returned with
    // nothing built but the empty page, and the source offset is not set.
    if (ScanCheckedForm(INT64_MAX)) return true;
    // False covers the end of input and any other tag in this place alike; no error is raised for
    // the latter here.
    if (!PeekTag("HEAD")) return false;
    // The offset has to be noted before ReadHead takes the "[" from the queue.
    pForm->m_nSourceOffset = PeekFormOpen().GetStart();
    ReadHead();
    ReadBody();
    return true;
}

// Like ReadNextForm, but a form that begins at or after nStop is left unread. nAt and nLine are
// written only with FORM_STOPPED, and they then give the place of its "[".
CKsfParser::EFormRead CKsfParser::ReadNextFormBefore(CForm* pForm, std::int64_t nStop, std::int64_t& nAt,
                                                     int& nLine) {
    m_lexer.MarkFormStart();
    m_pForm = pForm;
    m_pPage = pForm->NewPage();
    if (ScanCheckedForm(nStop)) return FORM_READ;
    if (!PeekTag("HEAD")) return FORM_NONE;
    const CKsfToken& open = PeekFormOpen();
    pForm->m_nSourceOffset = open.GetStart();
    // The start alone decides. With nStop at 4096 a form that opens at 4095 is read to its end,
    // well past the stop, while one that opens at 4096 is left alone with its tokens still queued.
    if (open.GetStart() >= nStop) {
        nAt = open.GetStart();
        nLine = open.m_nLine;
        return FORM_STOPPED;
    }
    ReadHead();
    ReadBody();
    return FORM_READ;
}

// May be called only right after PeekTag has returned true: the loop has no test for the end of
// input and relies on the "[" that PeekTag found.
const CKsfToken& CKsfParser::PeekFormOpen() {
    int nIndex = 0;
    while (!m_lexer.PeekToken(nIndex).Is(TK_OPEN)) ++nIndex;
    return m_lexer.PeekToken(nIndex);
}

// Tries to pass over a whole form without making tokens. False means that nothing was taken from
// the reader, so the caller can go on with the ordinary token path from the same place.
bool CKsfParser::ScanCheckedForm(std::int64_t nStop) {
    // The scanner works from the reader's own position. Were tokens queued or a tag open, that
    // position would lie ahead of what the parser has consumed, and the bytes between would be
    // missed.
    if (!m_bCheckOnly || !m_lexer.IsAtRest()) return false;
    CKsfSourceReader& reader = m_lexer.GetReader();
    // Most forms fit the first look; a longer one is looked at again with
    // more bytes, up to a size far below every limit of the reading.
    for (int nAhead = SCAN_AHEAD; nAhead <= MAX_SCAN_AHEAD; nAhead *= 2) {
        const CKsfSourceReader::CAhead ahead = reader.Ahead(nAhead);
        // The account is set up again from the members for each look, so slots counted in a look
        // that came to nothing are not counted twice. The members change only after SCAN_READ.
        CKsfFormScanner::CGridAccount grid{m_nGridSlots, m_nGridRoom, m_nGridCap, m_nGridCapBase};
        const CKsfFormScanner::EResult nResult = m_scanner.Scan(
            {ahead.pBytes, ahead.nBytes, reader.GetOffset(), ahead.bInputEnd, ahead.chPairStart}, nStop, grid);
        if (nResult == CKsfFormScanner::SCAN_READ) {
            // The reader moves on by the form's bytes and lines together, which keeps the line
            // numbers of later tokens right.
            reader.Pass(m_scanner.GetLength(), m_scanner.GetLines());
            m_nGridSlots = grid.nSlots;
            m_nGridRoom = grid.nRoom;
            return true;
        }
        // More bytes would not help a form the scanner is unsure of, nor one cut off by the end of
        // input. Any other result goes round again with twice the bytes.
        if (nResult == CKsfFormScanner::SCAN_UNSURE || ahead.bInputEnd) return false;
    }
    return false;
}

// ------------------------------------------------------- recognition

bool CKsfParser::PeekTag(std::string_view strName) {
    if (m_lexer.IsInTag()) return false;
    int nIndex = 0;
    // While text is skipped, whatever stands before the "[" is passed over: with "abc[HEAD]" the
    // answer for HEAD is true. While text counts, as within a cell, the "[" must be the very next
    // token.
    if (m_bSkipText) {
        m_lexer.DropText();
        for (;;) {
            const CKsfToken& tok = m_lexer.PeekToken(nIndex);
            if (tok.Is(TK_OPEN)) break;
            if (tok.Is(TK_EOF)) return false;
            ++nIndex;
        }
    } else if (!m_lexer.PeekToken(0).Is(TK_OPEN)) {
        return false;
    }
    return m_lexer.PeekToken(nIndex + 1).IsIdent(strName);
}

// Takes "[" and the name, and with bClose the "]" too. Without bClose the attributes are still to
// come, and the reader of the tag must finish it with ReadTagEnd. The returned reference is to
// m_name, which the next tag or attribute overwrites, so a caller that needs the name longer
// copies it.
const CKsfToken& CKsfParser::ExpectTag(std::string_view strName, bool bClose) {
    const CKsfToken& open = TakeNext();
    if (!open.Is(TK_OPEN)) Raise(open, PE_SYNTAX);
    // The name is copied into m_name because taking the "]" would invalidate a reference into the
    // lexer.
    m_name = TakeNext();
    if (!m_name.IsIdent(strName)) Raise(m_name, PE_SYNTAX);
    if (bClose) {
        const CKsfToken& close = TakeNext();
        if (!close.Is(TK_CLOSE)) Raise(close, PE_SYNTAX);
    }
    return m_name;
}

const CKsfToken* CKsfParser::TakeAttributeAfterName() {
    // Without "=" nothing is taken, so the name stays in the queue. The attribute loop then ends
    // and ReadTagEnd quotes that name with PE_PARAM.
    if (!m_lexer.PeekToken(1).Is(TK_EQUAL)) return nullptr;
    m_name = TakeNext();
    TakeNext();
    return &m_name;
}

// Every attribute loop simply stops at the first thing it does not know and leaves the judgement
// to this method: an unknown attribute or a stray value shows up here as the token that is not
// "]".
void CKsfParser::ReadTagEnd() {
    const CKsfToken& tok = TakeNext();
    if (tok.Is(TK_CLOSE)) return;
    Raise(tok, tok.Is(TK_EOF) ? PE_EOF : PE_PARAM);
}

// Called once PeekTag has missed the closing tag, so the next token is what stands in its place.
// It throws on every path.
void CKsfParser::RaiseForeignTag(int nCode) {
    // The end of input where a tag was due is PE_EOF; a "[" is followed by
    // its name token, quoted whatever it is, the empty end of input as well.
    const CKsfToken tok = Take();
    if (tok.Is(TK_EOF)) Raise(tok, PE_EOF);
    if (tok.Is(TK_OPEN)) Raise(Take(), nCode);
    Raise(tok, nCode);
}

// ------------------------------------------------------- value readers

double CKsfParser::NumberOf(const CKsfToken& token) {
    double d = 0.0;
    // ParseNumber returns how many characters it used, and only zero is an error. Characters after
    // the number are not looked at here.
    if (ParseNumber(token.m_strText, 0, d) == 0) Raise(token, PE_NUMBER);
    return d;
}

double CKsfParser::ReadNumber() {
    const CKsfToken& tok = TakeNext();
    if (tok.Is(TK_EOF)) Raise(tok, PE_EOF);
    // A number may be written in quotes, so SIZE="5" and SIZE=5 read alike wherever this reader
    // serves.
    if (!tok.Is(TK_NUMBER) && !tok.Is(TK_STRING)) Raise(tok, PE_NUMBER);
    return NumberOf(tok);
}

int CKsfParser::ReadInteger() {
    const CKsfToken& tok = TakeNext();
    if (tok.Is(TK_EOF)) Raise(tok, PE_EOF);
    int n = 0;
    // The kind is tested first, so ParseInteger sees only numbers and strings. The text must pass
    // as an integer, or the value itself is quoted in the error.
    if (!(tok.Is(TK_NUMBER) || tok.Is(TK_STRING)) || !ParseInteger(tok.m_strText, n)) Raise(tok, PE_NUMBER);
    return n;
}

std::string CKsfParser::ReadString() {
    const CKsfToken& tok = TakeNext();
    if (tok.Is(TK_EOF)) Raise(tok, PE_EOF);
    // Only a bracket is refused; a number or a bare identifier serves as a string too, so STR=12
    // gives "12".
    if (tok.Is(TK_CLOSE) || tok.Is(TK_OPEN)) Raise(tok, PE_PARAM);
    // A copy is returned because the token's text lasts only until the next token is taken.
    return std::string(tok.m_strText);
}

// Reads two numbers written as 10,20 or as "10, 20". In the quoted form a number that is not given
// leaves the caller's value as it was: "5" sets x alone, and an empty string sets neither.
void CKsfParser::ReadPair(double& x, double& y) {
    const CKsfToken tok = Take();
    if (tok.Is(TK_NUMBER)) {
        x = NumberOf(tok);
        const CKsfToken& comma = TakeNext();
        if (comma.Is(TK_EOF)) Raise(comma, PE_EOF);
        if (!comma.Is(TK_COMMA)) Raise(comma, PE_PARAM);
        // The token after the comma is read for its number whatever its
        // kind; the end of input holds none.
        y = NumberOf(TakeNext());
        return;
    }
    if (tok.Is(TK_STRING)) {
        // "x, y" in quotes, read character by character; every error quotes
        // the whole string.
        const std::string_view str = tok.m_strText;
        bool bSecond = false;
        for (std::size_t i = 0; i < str.size();) {
            const char ch = str[i];
            if (IsSpace(ch)) {
                ++i;
            } else if (IsLeadByte(ch)) {
                Raise(tok, PE_PARAM);
            } else if (IsDigit(ch) || ch == '-' || ch == '.') {
                double d = 0.0;
                // The number found goes to x before the comma and to y after it. For "10, 20" the
                // 10 goes to x, the comma sets bSecond, the blank is passed and the 20 goes to y.
                // A second comma ends in PE_PARAM.
                const std::size_t nUsed = ParseNumber(str, i, d);
                // A count of zero must not go on, since i would stay where it is and the loop
                // would never end.
                if (nUsed == 0) Raise(tok, PE_NUMBER);
                (bSecond ? y : x) = d;
                i += nUsed;
            } else if (ch == ',' && !bSecond) {
                bSecond = true;
                ++i;
            } else {
                Raise(tok, PE_PARAM);
            }
        }
        return;
    }
    Raise(tok, tok.Is(TK_EOF) ? PE_EOF : PE_NUMBER);
}

// Looks the next word up in a table and returns its value. PE_PARAM means a token of the wrong
// kind, while nError, chosen by the caller, means a word that is not in the table.
int CKsfParser::ReadKeyword(const CKeyword* pKeywords, std::size_t nKeywords, int nError) {
    const CKsfToken& tok = TakeNext();
    if (tok.Is(TK_EOF)) Raise(tok, PE_EOF);
    if (!tok.Is(TK_IDENT) && !tok.Is(TK_STRING)) Raise(tok, PE_PARAM);
    for (std::size_t i = 0; i < nKeywords; ++i) {
        if (IsKeyword(tok.m_strText, pKeywords[i].strWord)) return pKeywords[i].nValue;
    }
    Raise(tok, nError);
}

int CKsfParser::ReadPaperSize() {
    static const CKeyword kWords[] = {{"A3", PAPER_A3}, {"A4", PAPER_A4}};
    return ReadKeyword(kWords, std::size(kWords), PE_PAGE_SIZE);
}

int CKsfParser::ReadDirection() {
    static const CKeyword kWords[] = {
        {"LAND", DIR_LANDSCAPE}, {"LANDSCAPE", DIR_LANDSCAPE}, {"PORT", DIR_PORTRAIT}, {"PORTRAIT", DIR_PORTRAIT}};
    return ReadKeyword(kWords, std::size(kWords), PE_PAGE_DIR);
}

int CKsfParser::ReadPrintMode() {
    static const CKeyword kWords[] = {{"ON", 1}, {"OFF", 0}};
    return ReadKeyword(kWords, std::size(kWords), PE_PRINT_MODE);
}

int CKsfParser::ReadAlign() {
    static const CKeyword kWords[] = {{"LEFT", ALIGN_LEFT}, {"CENTER", ALIGN_CENTER}, {"RIGHT", ALIGN_RIGHT}};
    return ReadKeyword(kWords, std::size(kWords), PE_ALIGN);
}

int CKsfParser::ReadVAlign() {
    static const CKeyword kWords[] = {{"TOP", VALIGN_TOP}, {"CENTER", VALIGN_CENTER}, {"BOTTOM", VALIGN_BOTTOM}};
    return ReadKeyword(kWords, std::size(kWords), PE_VALIGN);
}

int CKsfParser::ReadFontName() {
    static const CKeyword kWords[] = {{"MINCHO", FACE_MINCHO}, {"GOTHIC", FACE_GOTHIC}};
    return ReadKeyword(kWords, std::size(kWords), PE_FONT);
}

int CKsfParser::ReadLineStyle() {
    static const CKeyword kWords[] = {{"SOLID", LINE_SOLID}, {"NULL", LINE_NULL}, {"DASH", LINE_DASH}};
    return ReadKeyword(kWords, std::size(kWords), PE_LINE);
}

void CKsfParser::AppendListValue(double dValue, const CKsfToken& token, std::vector<unsigned>& values,
                                 std::size_t nKeep, std::size_t& nCount) {
    // Whole millimetres, truncated toward zero. A negative size would wrap
    // round to a width of thousands of kilometres, so it is refused.
    const double dWhole = std::trunc(dValue);
    // The test comes after the truncation, so -0.5 becomes zero and is accepted, while -1 is
    // refused.
    if (dWhole < 0.0) Raise(token, PE_NUMBER);
    // Every value is counted, but at most nKeep + 1 are stored, so a list of any length takes
    // bounded memory. With nKeep at 3, ten values give nCount 10 and four stored, and ReadSize
    // sees from the count that the list is too long.
    ++nCount;
    if (values.size() <= nKeep) {
        // Converting a double beyond the range of unsigned is undefined in C++, so such sizes
        // become UINT_MAX.
        values.push_back(dWhole >= static_cast<double>(UINT_MAX) ? UINT_MAX : static_cast<unsigned>(dWhole));
    }
}

// Reads sizes written as bare numbers or as one quoted string, and the two treat a missing number
// differently. Bare 10,,20 gives two values, since a comma alone adds nothing. Quoted "10,,20"
// gives 10, 10, 20, because the second comma appends the 10 again.
std::vector<unsigned> CKsfParser::ReadList(std::size_t nKeep, std::size_t& nCount) {
    std::vector<unsigned> values;
    nCount = 0;
    if (m_lexer.PeekToken(0).Is(TK_NUMBER)) {
        const CKsfToken& first = TakeNext();
        AppendListValue(NumberOf(first), first, values, nKeep, nCount);
        for (;;) {
            if (m_lexer.PeekToken(0).Is(TK_EOF)) Raise(Take(), PE_EOF);
            // The token that ends the list is only peeked at, so it stays for ReadSize, which
            // quotes it when the list is too long.
            if (!m_lexer.PeekToken(0).Is(TK_COMMA)) break;
            TakeNext();
            const CKsfToken& next = m_lexer.PeekToken(0);
            if (next.Is(TK_EOF)) Raise(Take(), PE_EOF);
            if (next.Is(TK_NUMBER)) {
                const CKsfToken& number = TakeNext();
                AppendListValue(NumberOf(number), number, values, nKeep, nCount);
            }
        }
        return values;
    }
    const CKsfToken& tok = TakeNext();
    if (tok.Is(TK_STRING)) {
        // The quoted form: a comma appends the current value, which a number
        // replaces; the end appends it once more.
        const std::string_view str = tok.m_strText;
        double dCurrent = 0.0;
        for (std::size_t i = 0; i < str.size();) {
            const char ch = str[i];
            if (IsSpace(ch)) {
                ++i;
            } else if (IsLeadByte(ch)) {
                Raise(tok, PE_PARAM);
            } else if (ch == ',') {
                AppendListValue(dCurrent, tok, values, nKeep, nCount);
                ++i;
            } else {
                const std::size_t nUsed = ParseNumber(str, i, dCurrent);
                if (nUsed == 0) Raise(tok, PE_NUMBER);
                i += nUsed;
            }
        }
        // This last append means that a string always yields at least one value: an empty one
        // gives a single 0, and "10,20," gives 10, 20, 20.
        AppendListValue(dCurrent, tok, values, nKeep, nCount);
        return values;
    }
    Raise(tok, tok.Is(TK_EOF) ? PE_EOF : PE_PARAM);
}

// ------------------------------------------------------- header

void CKsfParser::ReadHead() {
    ExpectTag("HEAD", true);
    for (;;) {
        if (PeekTag("PAGE")) {
            ExpectTag("PAGE", false);
            ReadPage();
        } else if (PeekTag("MARGIN")) {
            ExpectTag("MARGIN", false);
            ReadMargin();
        } else {
            break;
        }
    }
    if (!PeekTag("/HEAD")) RaiseForeignTag(PE_HEAD_TAG);
    ExpectTag("/HEAD", true);
}

void CKsfParser::ReadPage() {
    // The defaults apply to each [PAGE] anew: after [PAGE SIZE=A3], a second [PAGE DIR=LAND]
    // leaves the page at A4 landscape with printing off.
    int nSize = PAPER_A4;
    int nDirection = DIR_PORTRAIT;
    int nPrint = 0;
    for (;;) {
        if (TakeAttribute("SIZE")) {
            nSize = ReadPaperSize();
        } else if (TakeAttribute("DIR")) {
            nDirection = ReadDirection();
        } else if (TakeAttribute("PRINT")) {
            nPrint = ReadPrintMode();
        } else {
            break;
        }
    }
    ReadTagEnd();
    m_pPage->SetOrientation(nDirection);
    m_pPage->SetPaperSize(nSize);
    m_pForm->m_bPrint = nPrint != 0;
}

void CKsfParser::ReadMargin() {
    // All four margins are stored at the end of the tag, so a side it does not name goes back to
    // 20, even if an earlier [MARGIN] had set it.
    double dTop = 20.0;
    double dBottom = 20.0;
    double dLeft = 20.0;
    double dRight = 20.0;
    for (;;) {
        if (TakeAttribute("TOP")) {
            dTop = ReadNumber();
        } else if (TakeAttribute("BOTTOM")) {
            dBottom = ReadNumber();
        } else if (TakeAttribute("LEFT")) {
            dLeft = ReadNumber();
        } else if (TakeAttribute("RIGHT")) {
            dRight = ReadNumber();
        } else {
            break;
        }
    }
    ReadTagEnd();
    m_pPage->SetMargin(MARGIN_TOP, dTop);
    m_pPage->SetMargin(MARGIN_BOTTOM, dBottom);
    m_pPage->SetMargin(MARGIN_LEFT, dLeft);
    m_pPage->SetMargin(MARGIN_RIGHT, dRight);
}

// ------------------------------------------------------- body

void CKsfParser::ReadBody() {
    ExpectTag("BODY", true);
    for (;;) {
        if (PeekTag("TITLE")) {
            ExpectTag("TITLE", false);
            ReadTitle();
        } else if (PeekTag("TABLE")) {
            ExpectTag("TABLE", false);
            ReadTable();
        } else if (PeekTag("IMAGE")) {
            ExpectTag("IMAGE", false);
            ReadImage();
        } else if (PeekTag("NEWPAGE")) {
            ExpectTag("NEWPAGE", true);
            // Tables read from here on belong to the new page. Titles are added to the form itself
            // and do not use m_pPage.
            m_pPage = m_pForm->NewPage();
        } else {
            break;
        }
    }
    if (!PeekTag("/BODY")) RaiseForeignTag(PE_BODY_TAG);
    ExpectTag("/BODY", true);
}

void CKsfParser::ReadTitle() {
    int nAlign = ALIGN_CENTER;
    double dY = 0.0;
    CFontSpec font(FACE_MINCHO, 5.0);
    std::string strText;
    for (;;) {
        if (TakeAttribute("ALIGN")) {
            nAlign = ReadAlign();
        } else if (TakeAttribute("VALIGN")) {
            // VALIGN of a title is a number, unlike that of a cell, which is one of the words TOP,
            // CENTER and BOTTOM.
            dY = ReadNumber();
        } else if (TakeAttribute("FONTNAME")) {
            font.SetFace(ReadFontName());
        } else if (TakeAttribute("FONTSIZE")) {
            font.SetSize(ReadNumber());
        } else if (TakeAttribute("STR")) {
            strText = ReadString();
        } else {
            break;
        }
    }
    ReadTagEnd();
    m_pForm->AddTitle(nAlign, dY, font, CCp932Decoder::ToUtf8(strText));
}

void CKsfParser::ReadImage() {
    // Read and checked like any element, but an image shows nothing.
    double dLeft = 0.0;
    double dTop = 0.0;
    double dWidth = 0.0;
    double dHeight = 0.0;
    for (;;) {
        if (TakeAttribute("TL")) {
            ReadPair(dLeft, dTop);
        } else if (TakeAttribute("SIZE")) {
            ReadPair(dWidth, dHeight);
        } else if (TakeAttribute("SRC")) {
            ReadString();
        } else {
            break;
        }
    }
    ReadTagEnd();
}

// ------------------------------------------------------- tables

void CKsfParser::ReadTable() {
    // The table stays in m_pTable while its contents are read, since the readers of captions,
    // sizes, rows and cells all work on it. It reaches the page only when complete, so an error
    // halfway leaves no partial table there.
    m_pTable = std::make_unique<CTableItem>(m_pPage);
    int nRows = 1;
    int nCols = 1;
    // The value tokens of the last ROWS and COLS, for the grid checks; the
    // order tells which of the two came later in the tag.
    CKsfToken rowsValue;
    CKsfToken colsValue;
    int nRowsOrder = 0;
    int nColsOrder = 0;
    int nOrder = 0;
    double dLeft = 0.0;
    double dTop = 0.0;
    CFontSpec font(FACE_MINCHO, 4.0);
    bool bBorder = false;
    for (;;) {
        if (TakeAttribute("ROWS")) {
            // The value is copied before ReadInteger takes it, because the grid can be judged only
            // when the whole tag is known.
            rowsValue = m_lexer.PeekToken(0);
            nRows = ReadInteger();
            nRowsOrder = ++nOrder;
        } else if (TakeAttribute("COLS")) {
            colsValue = m_lexer.PeekToken(0);
            nCols = ReadInteger();
            nColsOrder = ++nOrder;
        } else if (TakeAttribute("TL")) {
            ReadPair(dLeft, dTop);
        } else if (TakeAttribute("FONTNAME")) {
            font.SetFace(ReadFontName());
        } else if (TakeAttribute("FONTSIZE")) {
            font.SetSize(ReadNumber());
        } else if (m_lexer.IsInTag() && m_lexer.PeekToken(0).IsIdent("BORDER")) {
            TakeNext();
            bBorder = true;
        } else {
            break;
        }
    }
    ReadTagEnd();

    // A grid no real form needs is refused before it is allocated.
    const CKsfToken& later = nRowsOrder > nColsOrder ? rowsValue : colsValue;
    // With both sides negative the one written first is quoted; for a product that is too large it
    // is the later one, which completed it.
    if (nRows < 0 && nCols < 0) Raise(nRowsOrder < nColsOrder ? rowsValue : colsValue, PE_NUMBER);
    if (nRows < 0) Raise(rowsValue, PE_NUMBER);
    if (nCols < 0) Raise(colsValue, PE_NUMBER);
    const bool bRowsTooLarge = nRows > MAX_GRID_SIDE;
    const bool bColsTooLarge = nCols > MAX_GRID_SIDE;
    // When just one side is over the limit, that side is quoted. When both are, the check below
    // catches it, where bRowsTooLarge can only mean both.
    if (bRowsTooLarge != bColsTooLarge) Raise(bRowsTooLarge ? rowsValue : colsValue, PE_NUMBER);
    // The product is formed in 64 bits, since sides such as 65536 by 65536 would overflow an int
    // before they could be refused.
    const long long nSlots = static_cast<long long>(nRows) * nCols;
    if (bRowsTooLarge || nSlots > MAX_GRID_SLOTS) Raise(later, PE_NUMBER);
    // The slots of all tables so far are held against an allowance that grows with the bytes
    // GetBlockBytes reports, so many small tables cannot add up to more memory than their source
    // text warrants.
    if (m_nGridSlots + nSlots > MAX_GRID_SLOTS + GRID_SLOTS_PER_BYTE * m_lexer.GetBlockBytes()) Raise(later, PE_NUMBER);
    // Passing this cap, counted from m_nGridCapBase, is not an error in the form and quotes no
    // token, hence an exception of its own type.
    if (m_nGridSlots - m_nGridCapBase + nSlots > m_nGridCap) throw CGridCapPassed{};
    m_nGridSlots += nSlots;
    // Keeps the tightest margin met so far between the allowance and the slots used. If one table
    // leaves 600 slots and a later one 300, the room is 300, and a roomier table afterwards does
    // not raise it.
    m_nGridRoom = std::min(m_nGridRoom, MAX_GRID_SLOTS + GRID_SLOTS_PER_BYTE * m_lexer.GetBlockBytes() - m_nGridSlots);

    // The columns come first in this call. Size, border and font must be set before the contents
    // are read: ReadSize asks for the row and column counts, ReadRow and ReadCell check the
    // border, and each cell starts from the table's font.
    m_pTable->SetGridSize(nCols, nRows);
    m_pTable->m_bBorder = bBorder;
    m_pTable->m_dLeft = dLeft;
    m_pTable->m_dTop = dTop;
    m_pTable->m_font.Assign(font);

    ReadTableContents();
    // ReadTableContents returns only with [/TABLE] next. The layout then follows, when all rows,
    // cells and sizes are known, and before the table is moved to the page.
    ExpectTag("/TABLE", true);
    m_pTable->Layout();
    m_pPage->AddItem(std::move(m_pTable));
}

void CKsfParser::ReadTableContents() {
    for (;;) {
        if (PeekTag("CAPTION")) {
            ExpectTag("CAPTION", false);
            ReadCaption();
        } else if (PeekTag("SIZE")) {
            ExpectTag("SIZE", false);
            ReadSize();
        } else if (PeekTag("TR")) {
            // The name is copied because the attributes of the row overwrite m_name, and ReadRow
            // may still have to quote it.
            const CKsfToken trName = ExpectTag("TR", false);
            ReadRow(trName);
        } else {
            break;
        }
    }
    if (!PeekTag("/TABLE")) RaiseForeignTag(PE_TABLE_TAG);
}

void CKsfParser::ReadCaption() {
    int nAlign = ALIGN_CENTER;
    CFontSpec font(FACE_MINCHO, 4.0);
    std::string strText;
    for (;;) {
        if (TakeAttribute("ALIGN")) {
            nAlign = ReadAlign();
        } else if (TakeAttribute("FONTNAME")) {
            font.SetFace(ReadFontName());
        } else if (TakeAttribute("FONTSIZE")) {
            font.SetSize(ReadNumber());
        } else if (TakeAttribute("STR")) {
            strText = ReadString();
        } else {
            break;
        }
    }
    ReadTagEnd();
    m_pTable->SetCaption(nAlign, font, CCp932Decoder::ToUtf8(strText));
}

void CKsfParser::ReadSize() {
    for (;;) {
        const bool bRow = TakeAttribute("ROW") != nullptr;
        if (!bRow && TakeAttribute("COL") == nullptr) break;
        // The limit is the number of rows or columns in the grid: with three rows a fourth height
        // is an error. A shorter list is handed to the table as it is.
        const auto nLimit = static_cast<std::size_t>(bRow ? m_pTable->GetRowCount() : m_pTable->GetColumnCount());
        std::size_t nCount = 0;
        const std::vector<unsigned> values = ReadList(nLimit, nCount);
        // A list too long quotes the token after it, the end of input too.
        if (nCount > nLimit) Raise(Take(), PE_SIZE_LIST);
        if (bRow) {
            m_pTable->SetRowHeights(values);
        } else {
            m_pTable->SetColumnWidths(values);
        }
    }
    ReadTagEnd();
}

void CKsfParser::ReadRow(const CKsfToken& trName) {
    int nTopLine = LINE_UNSET;
    int nBottomLine = LINE_UNSET;
    for (;;) {
        const CKsfToken* pName = TakeAttribute("TOPLINE");
        const bool bTop = pName != nullptr;
        if (!bTop) pName = TakeAttribute("BOTTOMLINE");
        if (pName == nullptr) break;
        // The border is checked before the value is read, while pName still refers to the
        // attribute's name.
        if (!m_pTable->m_bBorder) Raise(*pName, PE_LINE_NO_BORDER);
        (bTop ? nTopLine : nBottomLine) = ReadLineStyle();
    }
    ReadTagEnd();
    // The row is begun only now, since its lines are passed along, and before its cells are added.
    // A wrong attribute is therefore reported ahead of a surplus row.
    if (m_pTable->NextRow(nTopLine, nBottomLine) == 1) Raise(trName, PE_EXTRA_TR);

    while (PeekTag("TD")) {
        const CKsfToken tdName = ExpectTag("TD", false);
        ReadCell(tdName);
    }
    if (!PeekTag("/TR")) RaiseForeignTag(PE_TABLE_TAG);
    ExpectTag("/TR", true);
}

void CKsfParser::ReadCell(const CKsfToken& tdName) {
    int nColSpan = 1;
    int nRowSpan = 1;
    int nAlign = ALIGN_LEFT;
    int nVAlign = VALIGN_CENTER;
    // The cell starts with a copy of the table's font, so FONTNAME and FONTSIZE change only what
    // they name, and only for this cell.
    CFontSpec font(m_pTable->m_font);
    int anLines[4] = {LINE_UNSET, LINE_UNSET, LINE_UNSET, LINE_UNSET};  // top, bottom, left, right
    for (;;) {
        if (TakeAttribute("ROWSPAN")) {
            nRowSpan = ReadInteger();
            // A span below 1 quotes the TD name and not the value, as does a span that AddCell
            // refuses.
            if (nRowSpan < 1) Raise(tdName, PE_SPAN);
        } else if (TakeAttribute("COLSPAN")) {
            nColSpan = ReadInteger();
            if (nColSpan < 1) Raise(tdName, PE_SPAN);
        } else if (TakeAttribute("ALIGN")) {
            nAlign = ReadAlign();
        } else if (TakeAttribute("VALIGN")) {
            nVAlign = ReadVAlign();
        } else if (TakeAttribute("FONTNAME")) {
            font.SetFace(ReadFontName());
        } else if (TakeAttribute("FONTSIZE")) {
            font.SetSize(ReadNumber());
        } else {
            const CKsfToken* pName = nullptr;
            int nLine = 0;
            while (nLine < 4 && (pName = TakeAttribute(kLineAttributes[nLine])) == nullptr) ++nLine;
            // The search above stops at the matching name with its index in nLine: LEFTLINE gives
            // 2 and so sets anLines[2]. A null pName means that none of the four matched, and the
            // attributes are over.
            if (pName == nullptr) break;
            if (!m_pTable->m_bBorder) Raise(*pName, PE_LINE_NO_BORDER);
            anLines[nLine] = ReadLineStyle();
        }
    }
    ReadTagEnd();

    // The text is a view into m_strCellCode, so it must be decoded before the next cell is read.
    // Taking [/TD] in between does not touch that string.
    const std::string_view strText = ReadCellText();
    ExpectTag("/TD", true);

    m_strCellText.clear();
    CCp932Decoder::DecodeAppend(strText, m_strCellText);
    const int nResult = m_pTable->AddCell(nColSpan, nRowSpan, nAlign, nVAlign, font, anLines[0], anLines[1],
                                          anLines[2], anLines[3], m_strCellText);
    // One huge text does not stay reserved for the rest of the file.
    if (m_strCellText.capacity() > CELL_TEXT_KEPT) std::string().swap(m_strCellText);
    // The results of AddCell are judged only after the text and [/TD] have been read, so an error
    // in those is reported first.
    if (nResult == 2) Raise(tdName, PE_EXTRA_TD);
    if (nResult == 3) Raise(tdName, PE_SPAN);
}

std::string_view CKsfParser::ReadCellText() {
    // Text reaches the parser only here; [BR] is a line feed.
    m_bSkipText = false;
    std::string& strText = m_strCellCode;
    strText.clear();
    // Clearing keeps the capacity, so a buffer that an earlier huge cell has enlarged is given up
    // here.
    if (strText.capacity() > CELL_TEXT_KEPT) std::string().swap(strText);
    for (;;) {
        if (PeekTag("BR")) {
            ExpectTag("BR", true);
            strText.push_back('\n');
            continue;
        }
        const CKsfToken& next = m_lexer.PeekToken(0);
        // Any tag other than [BR] ends the text; whether it is the [/TD] that is due is checked by
        // the caller.
        if (next.Is(TK_OPEN)) break;
        if (next.Is(TK_EOF)) Raise(next, PE_EOF);
        if (!next.Is(TK_STRING)) Raise(next, PE_SYNTAX);
        // The text is appended before the token is taken, because its view need not outlast the
        // taking.
        strText += next.m_strText;
        TakeNext();
    }
    // Trimming the joined text also removes line feeds from [BR] at either end: "  a[BR] b [BR]"
    // becomes "a", a line feed and " b". It can go byte by byte from the end because the second
    // byte of a CP932 character is never a blank.
    std::size_t nBegin = 0;
    std::size_t nEnd = strText.size();
    while (nBegin < nEnd && IsSpace(strText[nBegin])) ++nBegin;
    while (nEnd > nBegin && IsSpace(strText[nEnd - 1])) --nEnd;
    // Text between tags is passed over again from here on, as between [/TD] and the next [TD].
    m_bSkipText = true;
    return std::string_view(strText).substr(nBegin, nEnd - nBegin);
}
