#include "cli/FormDump.h"

#include <charconv>
#include <cmath>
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
#include "res/Strings.h"

namespace {

constexpr std::size_t kFlushBytes = 1 << 16;

const char* AlignName(int nAlign) {
    switch (nAlign) {
        case ALIGN_LEFT: return "left";
        case ALIGN_RIGHT: return "right";
        default: return "center";
    }
}

const char* VAlignName(int nVAlign) {
    switch (nVAlign) {
        case VALIGN_TOP: return "top";
        case VALIGN_BOTTOM: return "bottom";
        default: return "center";
    }
}

const char* LineName(int nLine) {
    switch (nLine) {
        case LINE_SOLID: return "solid";
        case LINE_NULL: return "null";
        case LINE_DASH: return "dash";
        default: return "unset";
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

}  // namespace

CDumpWriter::CDumpWriter(std::ostream& out) : m_out(out) { m_buffer.reserve(kFlushBytes + 4096); }

void CDumpWriter::Flush() {
    m_out.write(m_buffer.data(), static_cast<std::streamsize>(m_buffer.size()));
    m_buffer.clear();
}

void CDumpWriter::Indent() { m_buffer.append(2 * m_empty.size(), ' '); }

void CDumpWriter::Open(char chBracket) {
    m_buffer.push_back(chBracket);
    m_empty.push_back(true);
}

void CDumpWriter::Close(char chBracket) {
    const bool bEmpty = m_empty.back();
    m_empty.pop_back();
    if (!bEmpty) {
        m_buffer.push_back('\n');
        Indent();
    }
    m_buffer.push_back(chBracket);
}

void CDumpWriter::Element() {
    if (!m_empty.back()) m_buffer.push_back(',');
    m_empty.back() = false;
    m_buffer.push_back('\n');
    Indent();
}

void CDumpWriter::Key(std::string_view key) {
    Element();
    m_buffer.push_back('"');
    m_buffer.append(key);
    m_buffer.append("\": ");
}

void CDumpWriter::Integer(long long n) {
    char ach[24];
    const auto result = std::to_chars(ach, ach + sizeof(ach), n);
    m_buffer.append(ach, static_cast<std::size_t>(result.ptr - ach));
}

void CDumpWriter::Number(double d) {
    // The shortest form that reads back as the same value, as the JSON
    // library writes it ("20.0", "3.5", "1e+300"); what is not finite is null.
    if (!std::isfinite(d)) {
        Null();
        return;
    }
    char ach[64];
    const char* pEnd = nlohmann::detail::to_chars(ach, ach + sizeof(ach), d);
    m_buffer.append(ach, static_cast<std::size_t>(pEnd - ach));
}

void CDumpWriter::String(std::string_view str) {
    if (IsPlainUtf8(str)) {
        m_buffer.push_back('"');
        m_buffer.append(str);
        m_buffer.push_back('"');
        return;
    }
    // Escapes, and a replacement character for every byte that is not UTF-8.
    m_buffer += nlohmann::ordered_json(std::string(str))
                    .dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Every face other than Mincho is drawn as Gothic.
void CDumpWriter::Font(const CFontSpec& font) {
    Open('{');
    Key("face");
    String(font.m_nFace == FACE_MINCHO ? "mincho" : "gothic");
    Key("size");
    Number(font.m_dSize);
    Close('}');
}

void CDumpWriter::Title(const CTitleItem& title) {
    Open('{');
    Key("kind");
    String("title");
    Key("align");
    String(AlignName(title.m_nAlign));
    Key("y");
    Number(title.m_dY);
    Key("font");
    Font(title.m_font);
    Key("text");
    String(title.m_strText);
    Close('}');
}

void CDumpWriter::Table(const CTableItem& table) {
    Open('{');
    Key("kind");
    String("table");
    Key("cols");
    Integer(table.GetColumnCount());
    Key("rows");
    Integer(table.GetRowCount());
    Key("left");
    Number(table.m_dLeft);
    Key("top");
    Number(table.m_dTop);
    Key("width");
    Number(table.m_dWidth);
    Key("border");
    Bool(table.m_bBorder);
    Key("font");
    Font(table.m_font);
    Key("columnWidths");
    Open('[');
    for (const CTableColumn& column : table.m_columns) {
        Element();
        Number(column.m_dWidth);
    }
    Close(']');
    Key("rowHeights");
    Open('[');
    for (const CTableRow& row : table.m_rows) {
        Element();
        Number(row.m_dHeight);
    }
    Close(']');
    Key("rowLines");
    Open('[');
    for (const CTableRow& row : table.m_rows) {
        Element();
        Open('{');
        Key("top");
        String(LineName(row.m_nTopLine));
        Key("bottom");
        String(LineName(row.m_nBottomLine));
        Close('}');
    }
    Close(']');
    Key("caption");
    if (table.m_pCaption) {
        Open('{');
        Key("align");
        String(AlignName(table.m_pCaption->m_nAlign));
        Key("font");
        Font(table.m_pCaption->m_font);
        Key("text");
        String(table.m_pCaption->m_strText);
        Close('}');
    } else {
        Null();
    }
    Key("cells");
    Open('[');
    for (int r = 0; r < table.m_pGrid->m_nRows; ++r) {
        for (int c = 0; c < table.m_pGrid->m_nCols; ++c) {
            const CTableCell* pCell = table.m_pGrid->GetCell(c, r);
            if (pCell == nullptr) continue;
            const CTableCell& cell = *pCell;
            Element();
            Open('{');
            Key("col");
            Integer(c);
            Key("row");
            Integer(r);
            Key("state");
            String(cell.m_bDefined ? "defined" : cell.m_bCovered ? "covered" : "empty");
            Key("colSpan");
            Integer(cell.m_nColSpan);
            Key("rowSpan");
            Integer(cell.m_nRowSpan);
            Key("align");
            String(AlignName(cell.m_nAlign));
            Key("valign");
            String(VAlignName(cell.m_nVAlign));
            Key("font");
            Font(table.GetCellFont(cell));
            Key("text");
            String(table.GetCellText(cell));
            Key("lines");
            Open('{');
            Key("top");
            String(LineName(cell.m_nTopLine));
            Key("bottom");
            String(LineName(cell.m_nBottomLine));
            Key("left");
            String(LineName(cell.m_nLeftLine));
            Key("right");
            String(LineName(cell.m_nRightLine));
            Close('}');
            const CCellBox box = table.GetCellBox(c, r);
            Key("left");
            Number(box.m_dLeft);
            Key("top");
            Number(box.m_dTop);
            Key("right");
            Number(box.m_dRight);
            Key("bottom");
            Number(box.m_dBottom);
            Key("spanRight");
            Number(box.m_dSpanRight);
            Key("spanBottom");
            Number(box.m_dSpanBottom);
            Close('}');
        }
    }
    Close(']');
    Close('}');
}

void CDumpWriter::Start() {
    if (!m_bStarted) {
        m_bStarted = true;
        Open('{');
        Key("forms");
        Open('[');
    }
}

void CDumpWriter::WriteForm(const CForm& form) {
    Start();
    ++m_nForms;
    Element();
    AppendForm(form);
    if (m_buffer.size() >= kFlushBytes) Flush();
}

std::string CDumpWriter::FormText(const CForm& form) {
    std::ostream none(nullptr);
    CDumpWriter writer(none);
    writer.m_buffer = std::string();
    // Inside the object and the list of forms, as WriteForm is.
    writer.m_empty = {false, false};
    writer.AppendForm(form);
    return std::move(writer.m_buffer);
}

void CDumpWriter::WriteFormText(std::string_view text) {
    Start();
    ++m_nForms;
    Element();
    m_buffer.append(text);
    if (m_buffer.size() >= kFlushBytes) Flush();
}

void CDumpWriter::AppendForm(const CForm& form) {
    Open('{');
    Key("title");
    if (form.m_pTitle != nullptr) {
        String(form.m_pTitle->m_strText);
    } else {
        Null();
    }
    Key("print");
    Bool(form.m_bPrint);
    Key("startPage");
    Integer(form.m_nStartPage);
    Key("endPage");
    Integer(form.m_nEndPage);
    Key("printRange");
    Bool(form.m_bPrintRange != 0);
    Key("pages");
    Open('[');
    for (int i = 0; i < form.GetPageCount(); ++i) {
        const CFormPage& page = *form.GetPage(i);
        Element();
        Open('{');
        Key("paper");
        String(page.m_nPaperSize == PAPER_A3 ? "A3" : "A4");
        Key("orientation");
        String(page.m_nOrientation == DIR_LANDSCAPE ? "landscape" : "portrait");
        Key("margins");
        Open('{');
        Key("top");
        Number(page.m_pMargins[MARGIN_TOP]);
        Key("left");
        Number(page.m_pMargins[MARGIN_LEFT]);
        Key("bottom");
        Number(page.m_pMargins[MARGIN_BOTTOM]);
        Key("right");
        Number(page.m_pMargins[MARGIN_RIGHT]);
        Close('}');
        Key("items");
        Open('[');
        for (int k = 0; k < page.GetItemCount(); ++k) {
            const CFormItem* pItem = page.GetItem(k);
            if (const auto* pTitle = dynamic_cast<const CTitleItem*>(pItem)) {
                Element();
                Title(*pTitle);
            } else if (const auto* pTable = dynamic_cast<const CTableItem*>(pItem)) {
                Element();
                Table(*pTable);
            }
        }
        Close(']');
        Close('}');
    }
    Close(']');
    Close('}');
}

void CDumpWriter::Finish(const std::optional<CKsfParserException>& error, bool bNoFormMessage) {
    if (!m_bStarted) {
        m_bStarted = true;
        Open('{');
        Key("forms");
        Open('[');
    }
    Close(']');
    Key("error");
    if (error) {
        Open('{');
        Key("code");
        Integer(error->m_nCode);
        Key("line");
        Integer(static_cast<long long>(error->m_nLine) + 1);
        Key("text");
        String(error->m_strText);
        Key("message");
        String(error->BuildMessage());
        Close('}');
    } else {
        Null();
    }
    Key("message");
    if (bNoFormMessage && m_nForms == 0 && !error) {
        String(LoadString(IDS_NO_FORM_DATA));
    } else {
        Null();
    }
    Close('}');
    m_buffer.push_back('\n');
    Flush();
}

void WriteDump(const CLoadResult& result, bool bNoFormMessage, std::ostream& out) {
    CDumpWriter writer(out);
    for (const auto& pForm : result.forms) writer.WriteForm(*pForm);
    writer.Finish(result.error, bNoFormMessage);
}
