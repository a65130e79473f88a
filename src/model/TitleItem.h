#pragma once
// CTitleItem: one line of text aligned between the page's margins.

#include <string>

#include "model/FontSpec.h"
#include "model/FormItem.h"

class CFormPage;

class CTitleItem : public CFormItem {
public:
    CTitleItem(CFormPage* pPage, int nAlign, double dY, const CFontSpec& font, const std::string& strText);

    using CFormItem::Draw;
    void Draw(CDeviceContext* pDC, const CRenderContext& rc) override;

    CFormPage* m_pPage;
    int m_nAlign;
    double m_dY;
    CFontSpec m_font;
    std::string m_strText;  // UTF-8
};
