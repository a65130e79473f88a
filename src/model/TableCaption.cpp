#include "model/TableCaption.h"

CTableCaption::CTableCaption(CTableItem* pTable, int nAlign, const CFontSpec& font, const std::string& strText)
    : m_pTable(pTable), m_nAlign(nAlign), m_font(font), m_strText(strText) {}

void CTableCaption::Draw(CDeviceContext* /*pDC*/) {}

void CTableCaption::Render(CDeviceContext* pDC) {
    Draw(pDC);
}
