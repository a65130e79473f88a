#pragma once
// CTableItem: a grid of columns and rows with spans, per-edge line styles,
// an optional caption and a position relative to the page margins.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gfx/Types.h"
#include "model/FontSpec.h"
#include "model/FormItem.h"
#include "model/TableCell.h"

class CCellGrid;
class CGridLines;
class CFormPage;
class CTableCaption;
class CTableCell;

class CTableColumn {
public:
    double m_dWidth = 1.0;
    // mm from the table's left edge to the column's, set by Layout.
    double m_dLeft = 0.0;
};

class CTableRow {
public:
    double m_dHeight = 1.0;
    // mm from the table's top edge to the row's, set by Layout.
    double m_dTop = 0.0;
    int m_nTopLine = 3;     // LINE_UNSET
    int m_nBottomLine = 3;  // LINE_UNSET
};

class CTableItem : public CFormItem {
public:
    explicit CTableItem(CFormPage* pPage);
    ~CTableItem() override;

    void SetGridSize(int nCols, int nRows);
    void SetCaption(int nAlign, const CFontSpec& font, const std::string& strText);
    void SetRowHeights(const std::vector<unsigned>& values);
    void SetColumnWidths(const std::vector<unsigned>& values);
    // 0, or 1 when the table already holds as many rows as it has.
    int NextRow(int nTopLine, int nBottomLine);
    // 0 placed, 2 no free slot in the current row, 3 span past the edge.
    // The text is copied into the table's text store.
    int AddCell(int nColSpan, int nRowSpan, int nAlign, int nVAlign, const CFontSpec& font, int nTopLine,
                int nBottomLine, int nLeftLine, int nRightLine, std::string_view strText);
    // Places the slots (the column and row offsets their boxes come from)
    // and gives back what the building left spare.
    void Layout();

    int GetColumnCount() const { return m_nCols; }
    int GetRowCount() const { return m_nRows; }
    // A point in mm from the table's top-left corner, in logical units.
    CPoint ToDevice(double x, double y) const;
    // The same with the scale and printer offset of a drawing's context.
    CPoint ToDevice(double x, double y, const CRenderContext& rc) const;
    // LINE_SOLID with a border, LINE_NULL without.
    int GetDefaultLine() const;

    // What a slot of this table's grid refers to: its text (UTF-8, line
    // feeds for line breaks; valid until the next AddCell), its font (the
    // default spec until a TD is placed), and where the slot (c, r) lies as
    // Layout placed it (all 0.0 outside the grid).
    std::string_view GetCellText(const CTableCell& cell) const;
    const CFontSpec& GetCellFont(const CTableCell& cell) const;
    CCellBox GetCellBox(int c, int r) const;

    using CFormItem::Draw;
    void Draw(CDeviceContext* pDC, const CRenderContext& rc) override;
    // Draws slot (c, r) unless it lies wholly outside pClip (logical units,
    // top > bottom; null: nothing is left out).
    void DrawCell(CDeviceContext* pDC, const CRenderContext& rc, int c, int r, const CRect* pClip);

    CFormPage* m_pPage;
    int m_nCols;
    int m_nRows;
    std::vector<CTableColumn> m_columns;
    std::vector<CTableRow> m_rows;
    std::unique_ptr<CCellGrid> m_pGrid;
    bool m_bBorder;
    double m_dLeft;
    double m_dTop;
    double m_dWidth;
    std::unique_ptr<CTableCaption> m_pCaption;
    CFontSpec m_font;
    int m_nCurCol;
    int m_nCurRow;

    // What the cells refer to: their texts one after another (UTF-8), the
    // distinct fonts they use (entry 0 the default spec), and how many
    // columns and rows the last Layout placed (the records hold where each
    // starts).
    std::string m_strCellText;
    std::vector<CFontSpec> m_cellFonts;
    // (text start, font index) of the defined slots whose font index does
    // not fit a slot, in the order of their texts.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_wideFonts;
    int m_nLayoutCols = 0;
    int m_nLayoutRows = 0;

private:
    double ColumnWidth(int c) const;
    double RowHeight(int r) const;
    double ColumnLeft(int c) const;
    double RowTop(int r) const;
    std::uint32_t CellFontIndex(const CFontSpec& font);
    std::size_t FontIndexOf(const CTableCell& cell) const;
    // DrawCell's work, the slot's edges handed to lines to draw.
    void DrawSlot(CDeviceContext* pDC, const CRenderContext& rc, int c, int r, const CRect* pClip, CGridLines& lines);
};
