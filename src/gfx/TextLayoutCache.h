#pragma once
// CTextLayoutCache: Pango layouts of the texts a drawing thread has laid
// out, keyed by text, font, size, box width and flags, so that item names,
// headings and units repeated on every page are shaped and broken into lines
// once. With each layout it keeps its extents and, once a vector surface
// has drawn it, its glyphs as cairo takes them. Bounded by an estimate of
// the memory the layouts take; the least recently used go first. One cache
// serves one thread at a time.
//
// Glyph outlines are rasterised in one of two ways; where the glyphs go is
// the same for both, since every metric is taken unhinted.
//
// Most texts of a form are drawn once (amounts, numbers, names) and are one
// plain line. Such a text may be kept without a layout: its extents and
// glyph runs are then taken from shaping it as the layout would, with the
// fonts, languages and script runs the layout would choose, and its layout
// is made only when something asks for it. Whatever might come out
// otherwise than in the layout is laid out.

#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <cairo.h>
#include <pango/pango-types.h>

typedef struct _PangoContext PangoContext;
typedef struct _PangoLayout PangoLayout;
typedef struct _PangoFontDescription PangoFontDescription;

class CTextLayoutCache {
    struct CShaper;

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

    // The glyphs of one run of a layout, in one font, as cairo takes them:
    // placed relative to the layout's top-left corner exactly as Pango's
    // renderer places them, with the text they show and its clusters.
    struct CGlyphRun {
        cairo_scaled_font_t* pFont = nullptr;  // referenced
        std::vector<cairo_glyph_t> glyphs;
        std::string strText;
        std::vector<cairo_text_cluster_t> clusters;
    };

    // A layout and what drawing it takes again and again, taken from it once.
    class CLaidOut {
    public:
        explicit CLaidOut(PangoLayout* pLayout) : m_pLayout(pLayout) {}
        // One line of text, left-aligned at no width, in pFamily (a family,
        // no size; it must outlive the entry) at an absolute size of dSize,
        // shaped without a layout where that gives what the layout would.
        CLaidOut(CTextLayoutCache& owner, std::string strText, const PangoFontDescription* pFamily, double dSize,
                 bool bSingleParagraph);
        ~CLaidOut();
        CLaidOut(const CLaidOut&) = delete;
        CLaidOut& operator=(const CLaidOut&) = delete;

        // The layout, made now when the text was kept without one.
        PangoLayout* GetLayout();
        // Whether the extents and glyph runs come from shaping the text
        // alone, without a layout (so far).
        bool IsShapedAlone();
        // The layout's ink and logical extents (Pango units).
        const PangoRectangle& GetInk() { return Taken().ink; }
        const PangoRectangle& GetLogical() { return Taken().logical; }
        // Whether the layout is one left-to-right line.
        bool IsOneLeftToRightLine() { return Taken().bOneLtrLine; }
        // The glyph runs, or null when the layout holds anything they cannot
        // show as Pango's renderer would (glyphs the font lacks, text that
        // runs right to left, shapes, a centred baseline): such a layout is
        // drawn by Pango.
        const std::vector<CGlyphRun>* GetGlyphRuns();
        // What the glyph runs cost in memory, once taken.
        std::size_t GetGlyphCost() const { return m_nGlyphCost; }

    private:
        friend struct CTextLayoutCache::CShaper;
        struct CTaken {
            unsigned nSerial = 0;  // of the layout when taken; 0: never
            PangoRectangle ink{};
            PangoRectangle logical{};
            bool bOneLtrLine = false;
        };
        const CTaken& Taken();
        void DropGlyphs();
        void ReleaseRuns();
        void CountGlyphCost();
        void MakeLayout();
        // Takes the extents and glyph runs from shaping; false when the
        // layout is needed for them.
        bool ShapeAlone();

        PangoLayout* m_pLayout;  // owned; null while the text is kept without one
        // The text kept without a layout and what makes its layout.
        CTextLayoutCache* m_pOwner = nullptr;
        std::string m_strText;
        const PangoFontDescription* m_pFamily = nullptr;
        double m_dSize = 0.0;
        bool m_bSingleParagraph = false;
        unsigned m_nShapedSerial = 0;  // of the context when shaped; 0: not shaped
        CTaken m_taken;
        unsigned m_nGlyphSerial = 0;  // of the layout when its glyphs were taken; 0: not taken
        bool m_bGlyphs = false;       // the runs show the layout
        std::vector<CGlyphRun> m_runs;
        std::size_t m_nGlyphCost = 0;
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
    CLaidOut* Find(const CKey& key);
    // A new layout for the key, in the context, for the caller to fill in
    // (owned by the cache). nTextBytes is what its text costs.
    CLaidOut* Add(const CKey& key, std::size_t nTextBytes);
    // A new entry for the key: strText (valid UTF-8) as one left-aligned
    // line of no width, as CLaidOut's second constructor keeps it. It costs
    // what a layout of the text does.
    CLaidOut* AddLine(const CKey& key, std::string strText, const PangoFontDescription* pFamily,
                      bool bSingleParagraph);
    // The glyph runs of a layout the cache holds, as CLaidOut gives them,
    // with what they cost counted against the budget.
    const std::vector<CGlyphRun>* GetGlyphRuns(CLaidOut& laidOut);

    // Sets a layout up to show strText (valid UTF-8) in pFamily (a family,
    // no size) at an absolute size of dSize, broken at words to nWidth
    // (Pango units; -1: not broken) and aligned by a PangoAlignment.
    static void SetUpLayout(PangoLayout* pLayout, const std::string& strText, const PangoFontDescription* pFamily,
                            double dSize, bool bSingleParagraph, int nWidth, int nAlignment);

    std::size_t GetCount() const { return m_lru.size(); }
    std::size_t GetCost() const { return m_nCost; }
    // How many entries Add and AddLine have made since the cache was created.
    std::size_t GetLayoutsMade() const { return m_nMade; }

private:
    struct CKeyHash {
        std::size_t operator()(const CKey& key) const;
    };
    struct CEntry {
        CKey key;
        std::unique_ptr<CLaidOut> pLaidOut;
        std::size_t nCost;
        std::size_t nHash;
    };
    using CEntryIt = std::list<CEntry>::iterator;
    // A slot of the index: the entry whose key hashes to nHash, or none.
    struct CSlot {
        std::size_t nHash = 0;
        CEntryIt it{};
        bool bUsed = false;
    };
    static constexpr std::size_t NO_SLOT = static_cast<std::size_t>(-1);
    // The slot of the key, or NO_SLOT.
    std::size_t FindSlot(const CKey& key, std::size_t nHash) const;
    void AddSlot(std::size_t nHash, CEntryIt it);
    CLaidOut* Insert(const CKey& key, std::size_t nTextBytes, std::unique_ptr<CLaidOut> pLaidOut);
    CShaper& Shaper();
    void RemoveSlot(std::size_t nSlot);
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
    // Each entry of m_lru by its key: open addressing, probing slot after
    // slot, in a table of a power of two slots kept at most half full. A
    // look-up that misses, as most do for the figures of a batch, touches a
    // slot or two and no entry.
    std::vector<CSlot> m_slots;
    std::size_t m_nSlotsUsed = 0;
    // What shaping text without a layout takes; made on first use.
    std::unique_ptr<CShaper> m_pShaper;
};
