#pragma once
// CTableCaption: one line of text above its table.

#include <string>

#include "model/FontSpec.h"
#include "model/FormItem.h"

class CTableItem;

class CTableCaption : public CFormItem {
public:
    CTableCaption(CTableItem* pTable, int nAlign, const CFontSpec& font, const std::string& strText);

    using CFormItem::Draw;
    void Draw(CDeviceContext* pDC, const CRenderContext& rc) override;

    CTableItem* m_pTable;
    int m_nAlign;
    CFontSpec m_font;
    std::string m_strText;  // UTF-8
};
