#pragma once
// CTextLayoutCache: Pango layouts of the texts a drawing thread has laid
// out, keyed by text, font, size, box width and flags, so that item names,
// headings and units repeated on every page are shaped and broken into lines
// once. Bounded by an estimate of the memory the layouts take; the least
// recently used go first. One cache serves one thread at a time.
//
// Glyph outlines are rasterised in one of two ways; where the glyphs go is
// the same for both, since every metric is taken unhinted.

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>

#include <cairo.h>

typedef struct _PangoContext PangoContext;
typedef struct _PangoLayout PangoLayout;

class CTextLayoutCache {
public:
    enum class Glyphs {
        // The outlines as they are, as print and export draw them.
        EXACT,
        // Outlines for reading small text on a screen: unhinted, grey
        // antialiasing, whatever the system's font configuration asks for.
        // Hinting pulls the strokes of a 9-pixel Mincho figure onto whole
        // pixel rows, which merges the loops of an 8 into a 3.
        SCREEN,
    };

    struct CKey {
        std::string strText;
        const void* pDescription = nullptr;
        double dSize = 0.0;
        int nWidth = -1;
        unsigned nFormat = 0;
        friend bool operator==(const CKey&, const CKey&) = default;
    };

    static constexpr std::size_t DEFAULT_BUDGET = 32u * 1024u * 1024u;
    explicit CTextLayoutCache(std::size_t nBudgetBytes = DEFAULT_BUDGET, Glyphs glyphs = Glyphs::EXACT);
    ~CTextLayoutCache();
    CTextLayoutCache(const CTextLayoutCache&) = delete;
    CTextLayoutCache& operator=(const CTextLayoutCache&) = delete;

    // The Pango context the layouts live in, brought in line with cr's
    // transformation and target (made on the first call). Layouts lay
    // themselves out again when that changes anything; a cr that differs
    // from the last one only by a translation leaves them as they are.
    PangoContext* Attach(cairo_t* cr);

    // The layout of the key, or null; a hit becomes the most recently used.
    PangoLayout* Find(const CKey& key);
    // A new layout for the key, in the context, for the caller to fill in
    // (owned by the cache). nTextBytes is what its text costs.
    PangoLayout* Add(const CKey& key, std::size_t nTextBytes);

    std::size_t GetCount() const { return m_lru.size(); }
    std::size_t GetCost() const { return m_nCost; }
    // How many layouts Add has made since the cache was created.
    std::size_t GetLayoutsMade() const { return m_nMade; }

private:
    struct CKeyHash {
        std::size_t operator()(const CKey& key) const;
    };
    struct CEntry {
        CKey key;
        PangoLayout* pLayout;
        std::size_t nCost;
    };
    void Evict();
    // Whether cr scales and turns as the cr last attached did, onto a target
    // of the same font options.
    bool SetsUpTheSame(cairo_t* cr) const;
    void Remember(cairo_t* cr);

    std::size_t m_nBudget;
    Glyphs m_glyphs;
    std::size_t m_nCost = 0;
    std::size_t m_nMade = 0;
    PangoContext* m_pContext = nullptr;
    cairo_matrix_t m_matrix{};                       // of the cr last attached
    cairo_font_options_t* m_pTargetOptions = nullptr;  // of its target
    std::list<CEntry> m_lru;  // most recently used first
    std::unordered_map<CKey, std::list<CEntry>::iterator, CKeyHash> m_index;
};
