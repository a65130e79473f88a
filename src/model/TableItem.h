#pragma once
// CTableItem: a grid of columns and rows with spans, per-edge line styles,
// an optional caption and a position relative to the page margins.

#include <memory>
#include <string>
#include <vector>

#include "gfx/Types.h"
#include "model/FontSpec.h"
#include "model/FormItem.h"

class CCellGrid;
class CFormPage;
class CTableCaption;

class CTableColumn {
public:
    double m_dWidth = 1.0;
};

class CTableRow {
public:
    double m_dHeight = 1.0;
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
    int AddCell(int nColSpan, int nRowSpan, int nAlign, int nVAlign, const CFontSpec& font, int nTopLine,
                int nBottomLine, int nLeftLine, int nRightLine, std::string strText);
    void Layout();

    int GetColumnCount() const { return m_nCols; }
    int GetRowCount() const { return m_nRows; }
    // A point in mm from the table's top-left corner, in logical units.
    CPoint ToDevice(double x, double y) const;
    // The same with the scale and printer offset of a drawing's context.
    CPoint ToDevice(double x, double y, const CRenderContext& rc) const;
    // LINE_SOLID with a border, LINE_NULL without.
    int GetDefaultLine() const;

    using CFormItem::Draw;
    void Draw(CDeviceContext* pDC, const CRenderContext& rc) override;

    CFormPage* m_pPage;
    int m_nCols;
    int m_nRows;
    std::vector<std::unique_ptr<CTableColumn>> m_columns;
    std::vector<std::unique_ptr<CTableRow>> m_rows;
    std::unique_ptr<CCellGrid> m_pGrid;
    bool m_bBorder;
    double m_dLeft;
    double m_dTop;
    double m_dWidth;
    std::unique_ptr<CTableCaption> m_pCaption;
    CFontSpec m_font;
    int m_nCurCol;
    int m_nCurRow;
};
