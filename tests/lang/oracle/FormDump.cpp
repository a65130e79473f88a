/*
 * Turns a load result into a JSON tree for comparison or printing. DumpLoadResult walks the forms,
 * DumpForm the pages and DumpPage the items; DumpItem then picks the title or table dump by the
 * item's real type, and a table goes on to its rows, caption and grid cells. The functions share
 * no state and take the model by const reference. The JSON type keeps keys in insertion order, so
 * the order of the members written here is the order of the output.
 */
#include "oracle/FormDump.h"

#include "model/CellGrid.h"
#include "model/Constants.h"
#include "model/Form.h"
#include "model/FormPage.h"
#include "model/TableCaption.h"
#include "model/TableCell.h"
#include "model/TableItem.h"
#include "model/TitleItem.h"
#include "res/Strings.h"

namespace oracle {

using json = nlohmann::ordered_json;

namespace {

// An alignment other than left or right comes out as "center", so an unknown value cannot be told
// from a centred one in the dump.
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

// LINE_NULL gives the text "null", while a value outside the three cases gives "unset", so the two
// stay distinguishable.
const char* LineName(int nLine) {
    switch (nLine) {
        case LINE_SOLID: return "solid";
        case LINE_NULL: return "null";
        case LINE_DASH: return "dash";
        default: return "unset";
    }
}

// Every face other than Mincho is drawn as Gothic.
json DumpFont(const CFontSpec& font) {
    return {{"face", font.m_nFace == FACE_MINCHO ? "mincho" : "gothic"}, {"size", font.m_dSize}};
}

json DumpTitle(const CTitleItem& title) {
    return {{"kind", "title"},
            {"align", AlignName(title.m_nAlign)},
            {"y", title.m_dY},
            {"font", DumpFont(title.m_font)},
            {"text", title.m_strText}};
}

// The caller passes the position because the box is looked up by column and row, while font and
// text are resolved through the table from the cell.
json DumpCell(const CTableItem& table, const CTableCell& cell, int nCol, int nRow) {
    const CCellBox box = table.GetCellBox(nCol, nRow);
    // The defined flag wins when both flags are set; "empty" means that neither is.
    const char* pszState = cell.m_bDefined ? "defined" : cell.m_bCovered ? "covered" : "empty";
    return {{"col", nCol},
            {"row", nRow},
            {"state", pszState},
            {"colSpan", cell.m_nColSpan},
            {"rowSpan", cell.m_nRowSpan},
            {"align", AlignName(cell.m_nAlign)},
            {"valign", VAlignName(cell.m_nVAlign)},
            {"font", DumpFont(table.GetCellFont(cell))},
            {"text", std::string(table.GetCellText(cell))},
            {"lines",
             {{"top", LineName(cell.m_nTopLine)},
              {"bottom", LineName(cell.m_nBottomLine)},
              {"left", LineName(cell.m_nLeftLine)},
              {"right", LineName(cell.m_nRightLine)}}},
            {"left", box.m_dLeft},
            {"top", box.m_dTop},
            {"right", box.m_dRight},
            {"bottom", box.m_dBottom},
            {"spanRight", box.m_dSpanRight},
            {"spanBottom", box.m_dSpanBottom}};
}

json DumpTable(const CTableItem& table) {
    json columnWidths = json::array();
    for (const CTableColumn& column : table.m_columns) columnWidths.push_back(column.m_dWidth);
    json rowHeights = json::array();
    json rowLines = json::array();
    for (const CTableRow& row : table.m_rows) {
        rowHeights.push_back(row.m_dHeight);
        // rowLines is already an array, so the braced pairs are appended as one object per row, at
        // the same index as the row's height.
        rowLines.push_back({{"top", LineName(row.m_nTopLine)}, {"bottom", LineName(row.m_nBottomLine)}});
    }
    // Stays null without a caption, so the "caption" key is present either way.
    json caption = nullptr;
    if (table.m_pCaption) {
        caption = {{"align", AlignName(table.m_pCaption->m_nAlign)},
                   {"font", DumpFont(table.m_pCaption->m_font)},
                   {"text", table.m_pCaption->m_strText}};
    }
    json cells = json::array();
    for (int r = 0; r < table.m_pGrid->m_nRows; ++r) {
        for (int c = 0; c < table.m_pGrid->m_nCols; ++c) {
            const CTableCell* pCell = table.m_pGrid->GetCell(c, r);
            // Null grid entries are left out, so a 2 by 3 grid with one null gives five cells. A
            // reader must therefore place a cell by its "col" and "row", not by its index in the
            // array.
            if (pCell != nullptr) cells.push_back(DumpCell(table, *pCell, c, r));
        }
    }
    return {{"kind", "table"},
            {"cols", table.GetColumnCount()},
            {"rows", table.GetRowCount()},
            {"left", table.m_dLeft},
            {"top", table.m_dTop},
            {"width", table.m_dWidth},
            {"border", table.m_bBorder},
            {"font", DumpFont(table.m_font)},
            {"columnWidths", std::move(columnWidths)},
            {"rowHeights", std::move(rowHeights)},
            {"rowLines", std::move(rowLines)},
            {"caption", std::move(caption)},
            {"cells", std::move(cells)}};
}

json DumpPage(const CFormPage& page) {
    json items = json::array();
    for (int i = 0; i < page.GetItemCount(); ++i) {
        json item = DumpItem(*page.GetItem(i));
        // DumpItem gives null for an item that is neither title nor table; without this test the
        // array would hold null entries.
        if (!item.is_null()) items.push_back(std::move(item));
    }
    return {{"paper", page.m_nPaperSize == PAPER_A3 ? "A3" : "A4"},
            {"orientation", page.m_nOrientation == DIR_LANDSCAPE ? "landscape" : "portrait"},
            {"margins",
             {{"top", page.m_pMargins[MARGIN_TOP]},
              {"left", page.m_pMargins[MARGIN_LEFT]},
              {"bottom", page.m_pMargins[MARGIN_BOTTOM]},
              {"right", page.m_pMargins[MARGIN_RIGHT]}}},
            {"items", std::move(items)}};
}

}  // namespace

json DumpItem(const CFormItem& item) {
    if (const auto* pTitle = dynamic_cast<const CTitleItem*>(&item)) return DumpTitle(*pTitle);
    if (const auto* pTable = dynamic_cast<const CTableItem*>(&item)) return DumpTable(*pTable);
    return nullptr;
}

json DumpForm(const CForm& form) {
    json pages = json::array();
    for (int i = 0; i < form.GetPageCount(); ++i) pages.push_back(DumpPage(*form.GetPage(i)));
    json title = nullptr;
    // A form without a title item keeps null, which differs from a title whose text is empty.
    if (form.m_pTitle != nullptr) title = form.m_pTitle->m_strText;
    return {{"title", std::move(title)},
            {"print", form.m_bPrint},
            {"startPage", form.m_nStartPage},
            {"endPage", form.m_nEndPage},
            {"printRange", form.m_bPrintRange != 0},
            {"pages", std::move(pages)}};
}

json DumpLoadResult(const CLoadResult& result, bool bNoFormMessage) {
    json forms = json::array();
    for (const auto& pForm : result.forms) forms.push_back(DumpForm(*pForm));
    json error = nullptr;
    if (result.error) {
        // Forms read before the error are dumped beside it. The stored line is 0-based and shown
        // 1-based, so 0 becomes 1; it is widened before the addition so that INT_MAX gives
        // 2147483648 instead of overflowing.
        error = {{"code", result.error->m_nCode},
                 {"line", static_cast<long long>(result.error->m_nLine) + 1},
                 {"text", result.error->m_strText},
                 {"message", result.error->BuildMessage()}};
    }
    json message = nullptr;
    if (bNoFormMessage && result.bNoForms) message = LoadString(IDS_NO_FORM_DATA);
    return {{"forms", std::move(forms)}, {"error", std::move(error)}, {"message", std::move(message)}};
}

}  // namespace oracle
