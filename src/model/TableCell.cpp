#include "model/TableCell.h"

CTableCell::CTableCell(CTableItem* pTable) : m_pTable(pTable) {}

void CTableCell::Draw(CDeviceContext* /*pDC*/) {}

void CTableCell::Render(CDeviceContext* pDC) {
    Draw(pDC);
}
