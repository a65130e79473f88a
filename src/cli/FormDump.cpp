#include "cli/FormDump.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>

#include <nlohmann/json.hpp>

#include "model/CellGrid.h"
#include "model/Constants.h"
#include "model/Form.h"
#include "model/FormPage.h"
#include "model/TableCaption.h"
#include "model/TableCell.h"
#include "model/TableItem.h"
#include "model/TitleItem.h"
#include "cli/StandardOutput.h"
#include "res/Strings.h"

namespace {

constexpr std::size_t kFlushBytes = 1 << 16;

// Where the members of each kind of object stand: the blanks before them.
// The structure of the dump is fixed, so every indent is known beforehand.
constexpr int kTop = 2;        // the dump's own members
constexpr int kError = 4;      // the error's members
constexpr int kForm = 6;       // a form's members; a form stands at 4
constexpr int kPage = 10;      // a page's members
constexpr int kPageSub = 12;   // a page's margins and items
constexpr int kItem = 14;      // a title's or a table's members
constexpr int kItemSub = 16;   // their fonts, lists and caption
constexpr int kItemSub2 = 18;  // the members of those: a row's lines, a cell, the caption's font
constexpr int kCellSub = 20;   // a cell's font and lines

// A name as a template argument.
template <std::size_t N>
struct CName {
    char ach[N];
    constexpr CName(const char (&psz)[N]) {
        for (std::size_t i = 0; i < N; ++i) ach[i] = psz[i];
    }
};

// Bytes known when the program is built.
template <std::size_t N>
struct CPiece {
    char ach[N];
};

constexpr void PutBlanks(char* p, std::size_t& i, int n) {
    for (int k = 0; k < n; ++k) p[i++] = ' ';
}

// What starts a member nIndent blanks in: chLead ("{" before the first,
// "," before the others), a line break, the blanks and the quoted name.
template <char chLead, int nIndent, CName name>
constexpr auto MakeMember() {
    constexpr std::size_t nName = sizeof(name.ach) - 1;
    CPiece<2 + nIndent + nName + 4> piece{};
    std::size_t i = 0;
    piece.ach[i++] = chLead;
    piece.ach[i++] = '\n';
    PutBlanks(piece.ach, i, nIndent);
    piece.ach[i++] = '"';
    for (std::size_t k = 0; k < nName; ++k) piece.ach[i++] = name.ach[k];
    piece.ach[i++] = '"';
    piece.ach[i++] = ':';
    piece.ach[i++] = ' ';
    return piece;
}
template <char chLead, int nIndent, CName name>
inline constexpr auto kMember = MakeMember<chLead, nIndent, name>();

// The same on one line: chLead and the quoted name with its colon.
template <char chLead, CName name>
constexpr auto MakeCompactMember() {
    constexpr std::size_t nName = sizeof(name.ach) - 1;
    CPiece<1 + nName + 3> piece{};
    std::size_t i = 0;
    piece.ach[i++] = chLead;
    piece.ach[i++] = '"';
    for (std::size_t k = 0; k < nName; ++k) piece.ach[i++] = name.ach[k];
    piece.ach[i++] = '"';
    piece.ach[i++] = ':';
    return piece;
}
template <char chLead, CName name>
inline constexpr auto kCompactMember = MakeCompactMember<chLead, name>();

// chBefore, a line break, nIndent blanks and chAfter (0: nothing).
template <char chBefore, int nIndent, char chAfter>
constexpr auto MakeLine() {
    CPiece<(chBefore != 0 ? 1 : 0) + 1 + nIndent + (chAfter != 0 ? 1 : 0)> piece{};
    std::size_t i = 0;
    if constexpr (chBefore != 0) piece.ach[i++] = chBefore;
    piece.ach[i++] = '\n';
    PutBlanks(piece.ach, i, nIndent);
    if constexpr (chAfter != 0) piece.ach[i++] = chAfter;
    return piece;
}
template <char chBefore, int nIndent, char chAfter>
inline constexpr auto kLine = MakeLine<chBefore, nIndent, chAfter>();

// A short word with its quotes, padded so that it is copied in one move.
struct CWord {
    char ach[16];
    std::size_t n;
};
constexpr CWord Word(const char* psz) {
    CWord word{};
    std::size_t n = 0;
    while (psz[n] != '\0') ++n;
    for (std::size_t i = 0; i < n; ++i) word.ach[i] = psz[i];
    word.n = n;
    return word;
}

constexpr CWord kNull = Word("null");
constexpr CWord kTrue = Word("true");
constexpr CWord kFalse = Word("false");

const CWord& AlignName(int nAlign) {
    static constexpr CWord kLeft = Word("\"left\""), kRight = Word("\"right\""), kCenter = Word("\"center\"");
    switch (nAlign) {
        case ALIGN_LEFT: return kLeft;
        case ALIGN_RIGHT: return kRight;
        default: return kCenter;
    }
}

const CWord& VAlignName(int nVAlign) {
    static constexpr CWord kUp = Word("\"top\""), kDown = Word("\"bottom\""), kMiddle = Word("\"center\"");
    switch (nVAlign) {
        case VALIGN_TOP: return kUp;
        case VALIGN_BOTTOM: return kDown;
        default: return kMiddle;
    }
}

const CWord& LineName(int nLine) {
    static constexpr CWord kSolid = Word("\"solid\""), kNone = Word("\"null\""), kDash = Word("\"dash\""),
                           kUnset = Word("\"unset\"");
    switch (nLine) {
        case LINE_SOLID: return kSolid;
        case LINE_NULL: return kNone;
        case LINE_DASH: return kDash;
        default: return kUnset;
    }
}

// Well-formed UTF-8 with nothing a JSON string must escape: written as it
// stands.
bool IsPlainUtf8(std::string_view str) {
    const auto* p = reinterpret_cast<const unsigned char*>(str.data());
    const auto* pEnd = p + str.size();
    while (p < pEnd) {
        const unsigned char b = *p;
        if (b < 0x80) {
            if (b < 0x20 || b == '"' || b == '\\') return false;
            ++p;
            continue;
        }
        std::size_t n = 0;
        unsigned char lo = 0x80;
        unsigned char hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            n = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            n = 2;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            n = 3;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        if (static_cast<std::size_t>(pEnd - p) <= n) return false;
        if (p[1] < lo || p[1] > hi) return false;
        for (std::size_t i = 2; i <= n; ++i) {
            if (p[i] < 0x80 || p[i] > 0xBF) return false;
        }
        p += n + 1;
    }
    return true;
}

// The JSON text of the forms, written into a buffer, indented or on one
// line; with an output, the buffer is written out as it fills (Pause), so
// that one form of any size takes no more than that.
class CJsonText {
public:
    CJsonText(CTextBuffer& text, bool bPretty, std::ostream* pOut = nullptr)
        : m_text(text), m_pOut(pOut), m_bPretty(bPretty) {}

    void Pause() {
        if (m_pOut == nullptr || m_text.GetSize() < kFlushBytes) return;
        const std::string_view text = m_text.View();
        WriteOutput(*m_pOut, text.data(), text.size());
        m_text.Clear();
    }

    template <std::size_t N>
    [[gnu::always_inline]] void Put(const CPiece<N>& piece) {
        char* p = m_text.Room(N);
        std::memcpy(p, piece.ach, N);
        m_text.Commit(p + N);
    }
    [[gnu::always_inline]] void Put(const CWord& word) {
        char* p = m_text.Room(sizeof word.ach);
        std::memcpy(p, word.ach, sizeof word.ach);
        m_text.Commit(p + word.n);
    }
    void Put(std::string_view str) { m_text.Append(str); }

    // The first member of an object, with the object's "{", and the others.
    template <int nIndent, CName name>
    void First() {
        if (m_bPretty) {
            Put(kMember<'{', nIndent, name>);
        } else {
            Put(kCompactMember<'{', name>);
        }
    }
    template <int nIndent, CName name>
    void Next() {
        if (m_bPretty) {
            Put(kMember<',', nIndent, name>);
        } else {
            Put(kCompactMember<',', name>);
        }
    }
    // The end of an object whose members stand nIndent blanks in.
    template <int nIndent>
    void End() {
        if (m_bPretty) {
            Put(kLine<0, nIndent - 2, '}'>);
        } else {
            Put(CPiece<1>{{'}'}});
        }
    }
    // The start of an array's element nIndent blanks in, and the end of the
    // array; an array without elements is "[]".
    template <int nIndent>
    void Element(bool bFirst) {
        if (!m_bPretty) {
            if (!bFirst) Put(CPiece<1>{{','}});
        } else if (bFirst) {
            Put(kLine<0, nIndent, 0>);
        } else {
            Put(kLine<',', nIndent, 0>);
        }
    }
    template <int nIndent>
    void EndArray(bool bEmpty) {
        if (bEmpty || !m_bPretty) {
            Put(CPiece<1>{{']'}});
        } else {
            Put(kLine<0, nIndent - 2, ']'>);
        }
    }
    void OpenArray() { Put(CPiece<1>{{'['}}); }

    void Bool(bool b) { Put(b ? kTrue : kFalse); }
    void Null() { Put(kNull); }

    void Integer(long long n) {
        char* p = m_text.Room(24);
        m_text.Commit(std::to_chars(p, p + 24, n).ptr);
    }

    // The shortest form that reads back as the same value, as the JSON
    // library writes it ("20.0", "3.5", "1e+300"); what is not finite is null.
    void Number(double d) {
        if (!std::isfinite(d)) {
            Null();
            return;
        }
        char* p = m_text.Room(64);
        m_text.Commit(FormatNumber(p, d));
    }

    void String(std::string_view str) {
        if (IsPlainUtf8(str)) {
            char* p = m_text.Room(str.size() + 2);
            *p++ = '"';
            if (!str.empty()) std::memcpy(p, str.data(), str.size());
            p += str.size();
            *p++ = '"';
            m_text.Commit(p);
            return;
        }
        // Escapes, and a replacement character for every byte that is not UTF-8.
        Put(nlohmann::ordered_json(std::string(str))
                .dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    }

    // A finite d, as the JSON library writes it, at p; where it ends.
    static char* FormatNumber(char* p, double d);

private:
    CTextBuffer& m_text;
    std::ostream* m_pOut;
    bool m_bPretty;
};

// An array whose elements stand nIndent blanks in: "[" at once, then Next
// before each element and End after the last.
template <int nIndent>
class CJsonArray {
public:
    explicit CJsonArray(CJsonText& json) : m_json(json) { m_json.OpenArray(); }
    void Next() {
        m_json.Element<nIndent>(m_bEmpty);
        m_bEmpty = false;
    }
    void End() { m_json.EndArray<nIndent>(m_bEmpty); }

private:
    CJsonText& m_json;
    bool m_bEmpty = true;
};

char* CJsonText::FormatNumber(char* p, double d) {
    // Most values of a form are a few thousandths, and d is the double
    // nearest them: their shortest form is those digits. The decimal must
    // lie well inside the values that read back as d (an eighth of a step
    // from it), where the library's digits are the shortest too.
    const double a = std::fabs(d);
    if (a >= 1e-3 && a < 1e9) {
        const auto m = static_cast<std::uint64_t>(a * 1000.0 + 0.5);
        // a = nMantissa * 2^nExponent, nExponent < 0 in this range; the
        // step between doubles is at least 2^(nExponent - 1).
        const auto nBits = std::bit_cast<std::uint64_t>(a);
        const int nExponent = static_cast<int>(nBits >> 52) - 1075;
        const std::uint64_t nMantissa = (nBits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
        // (m / 1000 - a) * 1000 * 2^-nExponent, exactly.
        const __int128 nOff = (static_cast<__int128>(m) << -nExponent) - static_cast<__int128>(nMantissa) * 1000;
        if (nOff >= -125 && nOff <= 125) {
            if (std::signbit(d)) *p++ = '-';
            p = std::to_chars(p, p + 24, m / 1000).ptr;
            *p++ = '.';
            auto nFraction = static_cast<unsigned>(m % 1000);
            if (nFraction == 0) {
                *p++ = '0';
                return p;
            }
            int nDigits = 3;
            while (nFraction % 10 == 0) {
                nFraction /= 10;
                --nDigits;
            }
            for (int i = nDigits - 1; i >= 0; --i) {
                p[i] = static_cast<char>('0' + nFraction % 10);
                nFraction /= 10;
            }
            return p + nDigits;
        }
    }
    return nlohmann::detail::to_chars(p, p + 64, d);
}

// Every face other than Mincho is drawn as Gothic.
template <int nIndent>
void Font(CJsonText& json, const CFontSpec& font) {
    static constexpr CWord kMincho = Word("\"mincho\""), kGothic = Word("\"gothic\"");
    json.First<nIndent, "face">();
    json.Put(font.m_nFace == FACE_MINCHO ? kMincho : kGothic);
    json.Next<nIndent, "size">();
    json.Number(font.m_dSize);
    json.End<nIndent>();
}

void Title(CJsonText& json, const CTitleItem& title) {
    static constexpr CWord kTitle = Word("\"title\"");
    json.First<kItem, "kind">();
    json.Put(kTitle);
    json.Next<kItem, "align">();
    json.Put(AlignName(title.m_nAlign));
    json.Next<kItem, "y">();
    json.Number(title.m_dY);
    json.Next<kItem, "font">();
    Font<kItemSub>(json, title.m_font);
    json.Next<kItem, "text">();
    json.String(title.m_strText);
    json.End<kItem>();
}

void Cell(CJsonText& json, const CTableItem& table, const CTableCell& cell, int c, int r) {
    static constexpr CWord kDefined = Word("\"defined\""), kCovered = Word("\"covered\""),
                           kEmpty = Word("\"empty\"");
    json.First<kItemSub2, "col">();
    json.Integer(c);
    json.Next<kItemSub2, "row">();
    json.Integer(r);
    json.Next<kItemSub2, "state">();
    json.Put(cell.m_bDefined ? kDefined : cell.m_bCovered ? kCovered : kEmpty);
    json.Next<kItemSub2, "colSpan">();
    json.Integer(cell.m_nColSpan);
    json.Next<kItemSub2, "rowSpan">();
    json.Integer(cell.m_nRowSpan);
    json.Next<kItemSub2, "align">();
    json.Put(AlignName(cell.m_nAlign));
    json.Next<kItemSub2, "valign">();
    json.Put(VAlignName(cell.m_nVAlign));
    json.Next<kItemSub2, "font">();
    Font<kCellSub>(json, table.GetCellFont(cell));
    json.Next<kItemSub2, "text">();
    json.String(table.GetCellText(cell));
    json.Next<kItemSub2, "lines">();
    json.First<kCellSub, "top">();
    json.Put(LineName(cell.m_nTopLine));
    json.Next<kCellSub, "bottom">();
    json.Put(LineName(cell.m_nBottomLine));
    json.Next<kCellSub, "left">();
    json.Put(LineName(cell.m_nLeftLine));
    json.Next<kCellSub, "right">();
    json.Put(LineName(cell.m_nRightLine));
    json.End<kCellSub>();
    const CCellBox box = table.GetCellBox(c, r);
    json.Next<kItemSub2, "left">();
    json.Number(box.m_dLeft);
    json.Next<kItemSub2, "top">();
    json.Number(box.m_dTop);
    json.Next<kItemSub2, "right">();
    json.Number(box.m_dRight);
    json.Next<kItemSub2, "bottom">();
    json.Number(box.m_dBottom);
    json.Next<kItemSub2, "spanRight">();
    json.Number(box.m_dSpanRight);
    json.Next<kItemSub2, "spanBottom">();
    json.Number(box.m_dSpanBottom);
    json.End<kItemSub2>();
}

void Table(CJsonText& json, const CTableItem& table) {
    static constexpr CWord kTable = Word("\"table\"");
    json.First<kItem, "kind">();
    json.Put(kTable);
    json.Next<kItem, "cols">();
    json.Integer(table.GetColumnCount());
    json.Next<kItem, "rows">();
    json.Integer(table.GetRowCount());
    json.Next<kItem, "left">();
    json.Number(table.m_dLeft);
    json.Next<kItem, "top">();
    json.Number(table.m_dTop);
    json.Next<kItem, "width">();
    json.Number(table.m_dWidth);
    json.Next<kItem, "border">();
    json.Bool(table.m_bBorder);
    json.Next<kItem, "font">();
    Font<kItemSub>(json, table.m_font);
    json.Next<kItem, "columnWidths">();
    CJsonArray<kItemSub> widths(json);
    for (const CTableColumn& column : table.m_columns) {
        widths.Next();
        json.Number(column.m_dWidth);
    }
    widths.End();
    json.Next<kItem, "rowHeights">();
    CJsonArray<kItemSub> heights(json);
    for (const CTableRow& row : table.m_rows) {
        heights.Next();
        json.Number(row.m_dHeight);
    }
    heights.End();
    json.Next<kItem, "rowLines">();
    CJsonArray<kItemSub> rowLines(json);
    for (const CTableRow& row : table.m_rows) {
        rowLines.Next();
        json.Pause();
        json.First<kItemSub2, "top">();
        json.Put(LineName(row.m_nTopLine));
        json.Next<kItemSub2, "bottom">();
        json.Put(LineName(row.m_nBottomLine));
        json.End<kItemSub2>();
    }
    rowLines.End();
    json.Next<kItem, "caption">();
    if (table.m_pCaption) {
        json.First<kItemSub, "align">();
        json.Put(AlignName(table.m_pCaption->m_nAlign));
        json.Next<kItemSub, "font">();
        Font<kItemSub2>(json, table.m_pCaption->m_font);
        json.Next<kItemSub, "text">();
        json.String(table.m_pCaption->m_strText);
        json.End<kItemSub>();
    } else {
        json.Null();
    }
    json.Next<kItem, "cells">();
    CJsonArray<kItemSub> cells(json);
    for (int r = 0; r < table.m_pGrid->m_nRows; ++r) {
        for (int c = 0; c < table.m_pGrid->m_nCols; ++c) {
            const CTableCell* pCell = table.m_pGrid->GetCell(c, r);
            if (pCell == nullptr) continue;
            cells.Next();
            json.Pause();
            Cell(json, table, *pCell, c, r);
        }
    }
    cells.End();
    json.End<kItem>();
}

void Page(CJsonText& json, const CFormPage& page) {
    static constexpr CWord kA3 = Word("\"A3\""), kA4 = Word("\"A4\""), kLandscape = Word("\"landscape\""),
                           kPortrait = Word("\"portrait\"");
    json.First<kPage, "paper">();
    json.Put(page.m_nPaperSize == PAPER_A3 ? kA3 : kA4);
    json.Next<kPage, "orientation">();
    json.Put(page.m_nOrientation == DIR_LANDSCAPE ? kLandscape : kPortrait);
    json.Next<kPage, "margins">();
    json.First<kPageSub, "top">();
    json.Number(page.m_pMargins[MARGIN_TOP]);
    json.Next<kPageSub, "left">();
    json.Number(page.m_pMargins[MARGIN_LEFT]);
    json.Next<kPageSub, "bottom">();
    json.Number(page.m_pMargins[MARGIN_BOTTOM]);
    json.Next<kPageSub, "right">();
    json.Number(page.m_pMargins[MARGIN_RIGHT]);
    json.End<kPageSub>();
    json.Next<kPage, "items">();
    CJsonArray<kPageSub> items(json);
    for (int k = 0; k < page.GetItemCount(); ++k) {
        const CFormItem* pItem = page.GetItem(k);
        if (const auto* pTitle = dynamic_cast<const CTitleItem*>(pItem)) {
            items.Next();
            Title(json, *pTitle);
        } else if (const auto* pTable = dynamic_cast<const CTableItem*>(pItem)) {
            items.Next();
            Table(json, *pTable);
        }
    }
    items.End();
    json.End<kPage>();
}

// A form, as an element of the list of forms.
void Form(CJsonText& json, const CForm& form, bool bFirst) {
    json.Element<kForm - 2>(bFirst);
    json.First<kForm, "title">();
    if (form.m_pTitle != nullptr) {
        json.String(form.m_pTitle->m_strText);
    } else {
        json.Null();
    }
    json.Next<kForm, "print">();
    json.Bool(form.m_bPrint);
    json.Next<kForm, "startPage">();
    json.Integer(form.m_nStartPage);
    json.Next<kForm, "endPage">();
    json.Integer(form.m_nEndPage);
    json.Next<kForm, "printRange">();
    json.Bool(form.m_bPrintRange != 0);
    json.Next<kForm, "pages">();
    CJsonArray<kForm + 2> pages(json);
    for (int i = 0; i < form.GetPageCount(); ++i) {
        pages.Next();
        Page(json, *form.GetPage(i));
    }
    pages.End();
    json.End<kForm>();
}

// A form of the list: an element of the forms array (with the comma before
// it unless it is the first), or a line of its own in JSON Lines.
void ListedForm(CJsonText& json, const CForm& form, bool bFirst, bool bLines) {
    if (!bLines) {
        Form(json, form, bFirst);
        return;
    }
    json.First<kTop, "form">();
    Form(json, form, true);
    json.End<kTop>();
    json.Put(CPiece<1>{{'\n'}});
}

}  // namespace

char* FormatDumpNumber(char* p, double d) { return CJsonText::FormatNumber(p, d); }

CDumpWriter::CDumpWriter(std::ostream& out, int nStyle)
    : m_out(out), m_nStyle(nStyle == DUMP_STYLE_AUTO ? DUMP_STYLE_PRETTY : nStyle) {}

void CDumpWriter::Flush() {
    const std::string_view text = m_buffer.View();
    WriteOutput(m_out, text.data(), text.size());
    m_buffer.Clear();
}

void CDumpWriter::Start() {
    if (m_bStarted) return;
    m_bStarted = true;
    CJsonText json(m_buffer, m_nStyle == DUMP_STYLE_PRETTY);
    json.First<kTop, "schema">();
    json.String(DUMP_SCHEMA_ID);
    if (m_nStyle == DUMP_STYLE_LINES) {
        json.End<kTop>();
        json.Put(CPiece<1>{{'\n'}});
        return;
    }
    json.Next<kTop, "forms">();
    json.OpenArray();
}

bool CDumpWriter::AppendFormText(const CForm& form, CTextBuffer& text, int nStyle) {
    // Each cell takes several hundred bytes of JSON.
    std::size_t nCells = 0;
    for (int i = 0; i < form.GetPageCount(); ++i) {
        const CFormPage& page = *form.GetPage(i);
        for (int k = 0; k < page.GetItemCount(); ++k) {
            const auto* pTable = dynamic_cast<const CTableItem*>(page.GetItem(k));
            if (pTable != nullptr && pTable->m_pGrid) nCells += pTable->m_pGrid->m_cells.size();
        }
    }
    if (nCells > LARGEST_TEXT_CELLS) return false;
    CJsonText json(text, nStyle == DUMP_STYLE_PRETTY || nStyle == DUMP_STYLE_AUTO);
    ListedForm(json, form, false, nStyle == DUMP_STYLE_LINES);
    return true;
}

void CDumpWriter::WriteForm(const CForm& form) {
    Start();
    CJsonText json(m_buffer, m_nStyle == DUMP_STYLE_PRETTY, &m_out);
    ListedForm(json, form, m_nForms == 0, m_nStyle == DUMP_STYLE_LINES);
    ++m_nForms;
    if (m_buffer.GetSize() >= kFlushBytes) Flush();
}

void CDumpWriter::WriteFormTexts(std::string_view texts, int nForms) {
    if (nForms <= 0) return;
    Start();
    // The first form of a list has no comma before it.
    if (m_nForms == 0 && m_nStyle != DUMP_STYLE_LINES) texts.remove_prefix(1);
    m_nForms += nForms;
    if (texts.size() >= kFlushBytes) {
        // Written from where it was made, without a copy.
        Flush();
        WriteOutput(m_out, texts.data(), texts.size());
        return;
    }
    m_buffer.Append(texts);
    if (m_buffer.GetSize() >= kFlushBytes) Flush();
}

void CDumpWriter::Finish(const std::optional<CKsfParserException>& error, bool bNoFormMessage) {
    Start();
    CJsonText json(m_buffer, m_nStyle == DUMP_STYLE_PRETTY);
    if (m_nStyle == DUMP_STYLE_LINES) {
        // The last line: how the reading ended.
        json.First<kTop, "error">();
    } else {
        json.EndArray<kTop + 2>(m_nForms == 0);
        json.Next<kTop, "error">();
    }
    if (error) {
        json.First<kError, "code">();
        json.Integer(error->m_nCode);
        json.Next<kError, "line">();
        json.Integer(static_cast<long long>(error->m_nLine) + 1);
        json.Next<kError, "text">();
        json.String(error->m_strText);
        json.Next<kError, "message">();
        json.String(error->BuildMessage());
        json.End<kError>();
    } else {
        json.Null();
    }
    json.Next<kTop, "message">();
    if (bNoFormMessage && m_nForms == 0 && !error) {
        json.String(LoadString(IDS_NO_FORM_DATA));
    } else {
        json.Null();
    }
    json.End<kTop>();
    json.Put(CPiece<1>{{'\n'}});
    Flush();
    FlushOutput(m_out);
}

void WriteDump(const CLoadResult& result, bool bNoFormMessage, std::ostream& out, int nStyle) {
    CDumpWriter writer(out, nStyle);
    for (const auto& pForm : result.forms) writer.WriteForm(*pForm);
    writer.Finish(result.error, bNoFormMessage);
}
