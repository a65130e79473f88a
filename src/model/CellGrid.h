#pragma once
// CCellGrid: the slots of a table, row-major; every slot holds a cell.

#include <memory>
#include <vector>

class CTableCell;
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
    std::vector<std::unique_ptr<CTableCell>> m_cells;
};
