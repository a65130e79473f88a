#pragma once
// CFormSearch: finds a string in every text of a batch of forms (titles,
// table captions, cells). By default matching ignores the difference
// between half-width and full-width forms (ｶﾞ and ガ, Ａ and A, the
// ideographic space and the space) and letter case; the exact mode compares
// the texts as they are. Each text is folded once, into one buffer per mode
// that is built when a search first needs it (and extended by the forms
// added since), so that a search over ten thousand invoices is one scan of
// memory.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gfx/Types.h"

class CForm;

// Where a text lives inside its form.
enum : int {
    SEARCH_IN_TITLE = -1,    // a title item
    SEARCH_IN_CAPTION = -2,  // a table's caption
};

// One occurrence of the string.
struct CSearchHit {
    int m_nForm = 0;  // index of the form in the order the forms were added
    int m_nPage = 0;  // 0-based page of the form
    int m_nItem = 0;  // index of the item on the page
    // SEARCH_IN_TITLE, SEARCH_IN_CAPTION, or the slot of the table's cell
    // grid (row-major).
    int m_nCell = SEARCH_IN_TITLE;
    // The occurrence in the text as written, in bytes of UTF-8.
    std::size_t m_nStart = 0;
    std::size_t m_nLength = 0;
};

// A hit shown in its surroundings: the occurrence lies at m_nStart and
// m_nLength (bytes of m_strText). Line feeds read as spaces, and "…"
// marks text left off at either end.
struct CSearchContext {
    std::string m_strText;
    std::size_t m_nStart = 0;
    std::size_t m_nLength = 0;
};

class CFormSearch {
    // Where a text of a form came from.
    struct CSegment {
        int m_nPage;
        int m_nItem;
        int m_nCell;
    };

public:
    // One search that runs a slice at a time, so that a window stays live
    // between the slices: made by Begin, driven by Continue. It searches the
    // forms there were when it began and belongs to its CFormSearch, which
    // must not be cleared while it runs; dropping it ends the search.
    class CRun {
    public:
        CRun(const CRun&) = delete;
        CRun& operator=(const CRun&) = delete;
        ~CRun();
        // The hits found since the last call, in the order Find gives them.
        std::vector<CSearchHit> TakeHits() { return std::exchange(m_hits, {}); }
        bool IsDone() const { return m_bDone; }

    private:
        friend class CFormSearch;
        CRun(std::string strNeedle, bool bExact, std::size_t nForms);

        std::string m_strNeedle;
        bool m_bExact;
        std::size_t m_nForms;
        std::optional<std::boyer_moore_horspool_searcher<std::string::const_iterator>> m_searcher;
        std::vector<CSearchHit> m_hits;
        bool m_bDone = false;
        // Where in the buffer the search goes on.
        std::size_t m_nPos = 0;
        // The texts of the form last hit, in order.
        int m_nTextsForm = -1;
        std::vector<CSegment> m_texts;
        std::vector<std::size_t> m_map;
        std::size_t m_nMapped = static_cast<std::size_t>(-1);
        // How far the texts of that form are counted, how many of them end
        // before there, and where the text that holds that point begins:
        // the hits come in order, so each byte is looked at once.
        std::size_t m_nCounted = 0;
        std::size_t m_nText = 0;
        std::size_t m_nTextStart = 0;
    };

    CFormSearch();
    ~CFormSearch();
    CFormSearch(const CFormSearch&) = delete;
    CFormSearch& operator=(const CFormSearch&) = delete;

    // Adds the next form (not owned; it must live until Clear).
    void AddForm(const CForm* pForm);
    // Forgets every form.
    void Clear();
    int GetFormCount() const { return static_cast<int>(m_forms.size()); }

    // Every occurrence of the string in form order, then page and item
    // order, then in the order of the text. An empty string finds nothing.
    std::vector<CSearchHit> Find(std::string_view strQuery, bool bExact);

    // The same search in slices: Begin makes it, and each Continue folds
    // and searches about nBytes more bytes of text (hits that reach past
    // them are found whole). True once the search is done. SLICE_BYTES is
    // a slice the window can wait for between two of its events.
    static constexpr std::size_t SLICE_BYTES = std::size_t{2} << 20;
    std::unique_ptr<CRun> Begin(std::string_view strQuery, bool bExact);
    bool Continue(CRun& run, std::size_t nBytes);

    // The whole text a hit lies in (empty for a hit that does not belong to
    // these forms).
    std::string_view GetText(const CSearchHit& hit) const;
    // The hit with about nAround characters on either side.
    CSearchContext GetContext(const CSearchHit& hit, std::size_t nAround = 20) const;

    // Appends the folded form of a UTF-8 text to out: half-width katakana
    // become full-width (a voiced mark joining its kana), full-width ASCII
    // and the ideographic space become ASCII, the yen signs become the
    // backslash they share a code with, and letters become upper case
    // (Latin, Greek, Cyrillic, Roman numerals).
    static void FoldInto(std::string_view strText, std::string& out);
    // The folded form of a UTF-8 text. With pMap, (*pMap)[i] is the byte of
    // the text that produced byte i of the result, and one more entry holds
    // the text's length.
    static std::string Fold(std::string_view strText, std::vector<std::size_t>* pMap = nullptr);

private:
    // All texts of one mode one after another, each ended by a zero byte,
    // and where each form's texts begin. Which text a hit lies in is found
    // again from its form when a search hits it, so the buffer keeps
    // nothing per text.
    struct CBuffer {
        std::string m_strText;
        std::vector<std::size_t> m_formStarts;  // one per form in the buffer
    };

    // Adds the texts of the forms up to nForms that the buffer does not
    // hold yet, form by form, until about nBytes are added; returns what is
    // left of nBytes. Done when the buffer holds nForms forms.
    std::size_t Extend(CBuffer& buffer, bool bExact, std::size_t nForms, std::size_t nBytes);
    // A hit at nAt of the buffer, found by run, to the run's hits.
    void AddHit(CRun& run, const CBuffer& buffer, std::size_t nAt);
    std::string_view TextOf(int nForm, int nPage, int nItem, int nCell) const;

    std::vector<const CForm*> m_forms;
    CBuffer m_folded;
    CBuffer m_exact;
};

// The area of the page that holds the hit's text, in the page's logical
// units at the drawing scale dScale (origin at the drawable area's top-left
// corner, y up): the cell with its spans, the caption's line above its
// table, or the title's line between the margins. Empty when the hit does
// not lie in this form.
CRect SearchHitRect(const CForm& form, const CSearchHit& hit, double dScale);
