#pragma once
// CTableCell: one slot of a table grid: empty, defined (a TD's top-left
// slot) or covered (inside another TD's span).

#include <string>

#include "gfx/Types.h"
#include "model/FontSpec.h"
#include "model/FormItem.h"

class CTableItem;

class CTableCell : public CFormItem {
public:
    explicit CTableCell(CTableItem* pTable);

    using CFormItem::Draw;
    void Draw(CDeviceContext* pDC, const CRenderContext& rc) override;
    // Draws the slot unless it lies wholly outside pClip (logical units,
    // top > bottom; null: nothing is left out).
    void DrawIn(CDeviceContext* pDC, const CRenderContext& rc, const CRect* pClip);

    CTableItem* m_pTable;
    int m_nColSpan = 1;
    int m_nRowSpan = 1;
    int m_nTopLine = 3;  // LINE_UNSET
    int m_nBottomLine = 3;
    int m_nLeftLine = 3;
    int m_nRightLine = 3;
    int m_nAlign = 0;   // ALIGN_LEFT
    int m_nVAlign = 1;  // VALIGN_CENTER
    CFontSpec m_font;
    std::string m_strText;  // UTF-8, line feeds for line breaks
    bool m_bDefined = false;
    bool m_bCovered = false;
    double m_dTop = 0.0;
    double m_dLeft = 0.0;
    double m_dRight = 0.0;
    double m_dBottom = 0.0;
    double m_dSpanRight = 0.0;
    double m_dSpanBottom = 0.0;
};
