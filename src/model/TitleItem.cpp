#include "model/TitleItem.h"

CTitleItem::CTitleItem(CFormPage* pPage, int nAlign, double dY, const CFontSpec& font, const std::string& strText)
    : m_pPage(pPage), m_nAlign(nAlign), m_dY(dY), m_font(font), m_strText(strText) {}

void CTitleItem::Draw(CDeviceContext* /*pDC*/) {}

void CTitleItem::Render(CDeviceContext* pDC) {
    Draw(pDC);
}
