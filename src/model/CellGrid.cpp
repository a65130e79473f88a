/*
 * Keeps a table's cells in one vector, slot (c, r) at c + r * m_nCols. Lookups check bounds
 * against the counts alone, so counts and vector have to change together.
 */
#include "model/CellGrid.h"

#include <algorithm>

#include "model/TableCell.h"

namespace {
int NonNegative(int n) {
    return std::max(n, 0);
}
}  // namespace

CCellGrid::CCellGrid(CTableItem* pTable, int nCols, int nRows)
    : m_pTable(pTable), m_nCols(NonNegative(nCols)), m_nRows(NonNegative(nRows)) {
    const std::size_t nSlots = static_cast<std::size_t>(m_nCols) * static_cast<std::size_t>(m_nRows);
    m_cells.resize(nSlots);
}

CCellGrid::~CCellGrid() = default;

CTableCell* CCellGrid::GetCell(int c, int r) const {
    // Both are checked, not just the index: with 3 columns, (3, 0) would otherwise land on index
    // 3, the cell of (0, 1).
    if (c < 0 || r < 0 || c >= m_nCols || r >= m_nRows) {
        return nullptr;
    }
    return const_cast<CTableCell*>(
        &m_cells[static_cast<std::size_t>(c) + static_cast<std::size_t>(r) * static_cast<std::size_t>(m_nCols)]);
}

// Cells move into a new vector, so pointers from GetCell do not survive this.
void CCellGrid::Resize(int nCols, int nRows) {
    nCols = NonNegative(nCols);
    nRows = NonNegative(nRows);
    const std::size_t nNewCols = static_cast<std::size_t>(nCols);
    std::vector<CTableCell> cells;
    cells.reserve(nNewCols * static_cast<std::size_t>(nRows));
    for (int r = 0; r < nRows; ++r) {
        for (int c = 0; c < nCols; ++c) {
            if (c < m_nCols && r < m_nRows) {
                cells.push_back(std::move(
                    m_cells[static_cast<std::size_t>(c) + static_cast<std::size_t>(r) * static_cast<std::size_t>(m_nCols)]));
            } else {
                cells.emplace_back();
            }
        }
    }
    // The counts change last, as the loop needs the old column count to find each cell.
    m_cells = std::move(cells);
    m_nCols = nCols;
    m_nRows = nRows;
}
