/*
 * Turns a rectangle on a page into text for copying. Each title, caption and table cell is looked
 * up as a search hit, which gives both its text and its rectangle; those that meet the wanted
 * rectangle become pieces, and the pieces are sorted into reading order and joined. Both
 * rectangles go through Normal first, so their corners may come in either order.
 */
#include "views/PageTextSelection.h"

#include <algorithm>
#include <tuple>
#include <vector>

#include "model/CellGrid.h"
#include "model/Form.h"
#include "model/FormPage.h"
#include "model/FormSearch.h"
#include "model/TableItem.h"
#include "model/TitleItem.h"

namespace {

struct CPiece {
    int m_nItem;
    int m_nTop;   // the higher edge (y up)
    int m_nLeft;
    bool m_bCell;
    std::string m_strText;
};

// Left, right, bottom and top of a rectangle whichever corners it names.
struct CSpan {
    int l, r, b, t;
};
CSpan Normal(const CRect& rc) {
    return {std::min(rc.left, rc.right), std::max(rc.left, rc.right), std::min(rc.top, rc.bottom), std::max(rc.top, rc.bottom)};
}

// Edges count as inside: spans that only touch, such as 0 to 10 and 10 to 20, still meet.
bool Meets(const CSpan& a, const CSpan& b) { return a.l <= b.r && b.l <= a.r && a.b <= b.t && b.b <= a.t; }

}  // namespace

std::string SelectedPageText(const CForm& form, int nPage, const CRect& rcPage, double dScale) {
    if (nPage < 0 || nPage >= form.GetPageCount()) return {};
    const CFormPage& page = *form.GetPage(nPage);
    const CSpan wanted = Normal(rcPage);
    // The texts are read where the search reads them, so that both agree
    // on what a text is and where it lies.
    CFormSearch texts;
    // This is the only form added, so the hits below name it by index 0.
    texts.AddForm(&form);
    std::vector<CPiece> pieces;
    const auto Take = [&](int nItem, int nCell, bool bCell) {
        const CSearchHit hit{0, nPage, nItem, nCell, 0, 0};
        const CRect rc = SearchHitRect(form, hit, dScale);
        if (rc == CRect{}) return;
        const CSpan span = Normal(rc);
        if (!Meets(span, wanted)) return;
        std::string strText(texts.GetText(hit));
        // An empty cell is kept because its tab holds the place of its column; an empty title or
        // caption would only add a blank line.
        if (!bCell && strText.empty()) return;
        // A cell spanning several slots is taken once.
        for (const CPiece& piece : pieces)
            if (piece.m_nItem == nItem && piece.m_nTop == span.t && piece.m_nLeft == span.l) return;
        pieces.push_back({nItem, span.t, span.l, bCell, std::move(strText)});
    };
    for (int nItem = 0; nItem < page.GetItemCount(); ++nItem) {
        const CFormItem* pItem = page.GetItem(nItem);
        if (dynamic_cast<const CTitleItem*>(pItem)) {
            Take(nItem, SEARCH_IN_TITLE, false);
        } else if (const auto* pTable = dynamic_cast<const CTableItem*>(pItem)) {
            if (pTable->m_pCaption) Take(nItem, SEARCH_IN_CAPTION, false);
            if (!pTable->m_pGrid) continue;
            for (std::size_t i = 0; i < pTable->m_pGrid->m_cells.size(); ++i) Take(nItem, static_cast<int>(i), true);
        }
    }
    // Reading order: higher first, then from the left.
    std::stable_sort(pieces.begin(), pieces.end(), [](const CPiece& a, const CPiece& b) {
        // The top is widened before it is negated, as negating the lowest int would overflow.
        return std::make_tuple(-static_cast<long long>(a.m_nTop), a.m_nLeft) < std::make_tuple(-static_cast<long long>(b.m_nTop), b.m_nLeft);
    });
    std::string strOut;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) {
            const CPiece& prev = pieces[i - 1];
            // Cells A and B with the same top in one table give A, tab, B; a title or a cell with
            // another top starts a new line.
            const bool bSameRow = prev.m_bCell && pieces[i].m_bCell && prev.m_nItem == pieces[i].m_nItem && prev.m_nTop == pieces[i].m_nTop;
            strOut += bSameRow ? '\t' : '\n';
        }
        strOut += pieces[i].m_strText;
    }
    return strOut;
}
