#pragma once
// CCellGrid: the slots of a table, row-major; every slot holds a cell.

#include <vector>

#include "model/TableCell.h"

class CTableItem;

class CCellGrid {
public:
    CCellGrid(CTableItem* pTable, int nCols, int nRows);
    ~CCellGrid();

    // The cell of slot (c, r), or null outside the grid.
    CTableCell* GetCell(int c, int r) const;
    void Resize(int nCols, int nRows);

    CTableItem* m_pTable;
    int m_nCols;
    int m_nRows;
    // Cells by value, exactly as many as there are slots: a large table
    // holds a million of them.
    std::vector<CTableCell> m_cells;
};
