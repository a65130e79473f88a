#include "gfx/TextLayoutCache.h"

#include <algorithm>
#include <functional>

#include <pango/pangocairo.h>

namespace {

// What a layout costs beyond its text: the layout, its lines and runs, and
// the glyphs of each character.
constexpr std::size_t LAYOUT_OVERHEAD = 2048;
constexpr std::size_t COST_PER_TEXT_BYTE = 24;

}  // namespace

std::size_t CTextLayoutCache::CKeyHash::operator()(const CKey& key) const {
    std::size_t h = std::hash<std::string>()(key.strText);
    auto mix = [&h](std::size_t v) { h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); };
    mix(std::hash<const void*>()(key.pDescription));
    mix(std::hash<double>()(key.dSize));
    mix(std::hash<int>()(key.nWidth));
    mix(std::hash<unsigned>()(key.nFormat));
    return h;
}

CTextLayoutCache::CTextLayoutCache(std::size_t nBudgetBytes, Glyphs glyphs)
    : m_nBudget(nBudgetBytes), m_glyphs(glyphs) {}

CTextLayoutCache::CLaidOut::~CLaidOut() {
    DropGlyphs();
    g_object_unref(m_pLayout);
}

const CTextLayoutCache::CLaidOut::CTaken& CTextLayoutCache::CLaidOut::Taken() {
    // The serial changes whenever the layout or its context does; it is
    // never 0.
    const unsigned nSerial = pango_layout_get_serial(m_pLayout);
    if (m_taken.nSerial != nSerial) {
        pango_layout_get_extents(m_pLayout, &m_taken.ink, &m_taken.logical);
        const PangoLayoutLine* pFirst = pango_layout_get_line_readonly(m_pLayout, 0);
        m_taken.bOneLtrLine = pango_layout_get_line_count(m_pLayout) == 1 && pFirst != nullptr &&
                              pFirst->resolved_dir == PANGO_DIRECTION_LTR;
        m_taken.nSerial = nSerial;
    }
    return m_taken;
}

void CTextLayoutCache::CLaidOut::DropGlyphs() {
    for (CGlyphRun& run : m_runs) {
        cairo_scaled_font_destroy(run.pFont);
    }
    m_runs.clear();
    m_bGlyphs = false;
    m_nGlyphSerial = 0;
    m_nGlyphCost = 0;
}

void CTextLayoutCache::CLaidOut::CountGlyphCost() {
    m_nGlyphCost = 0;
    for (const CGlyphRun& run : m_runs) {
        m_nGlyphCost += sizeof run + run.glyphs.capacity() * sizeof(cairo_glyph_t) + run.strText.capacity() +
                        run.clusters.capacity() * sizeof(cairo_text_cluster_t);
    }
}

namespace {

// Whether Pango's renderer draws the run as its glyphs alone: no shape
// standing in for them, no attribute that it draws (lines, colours), no
// centred baseline, left to right, and every glyph in the font. A layout
// of one paragraph carries what it shows of line separators, which only
// shaping reads.
bool IsPlainRun(const PangoGlyphItem& run) {
    const PangoItem& item = *run.item;
    for (GSList* p = item.analysis.extra_attrs; p != nullptr; p = p->next) {
        if (static_cast<const PangoAttribute*>(p->data)->klass->type != PANGO_ATTR_SHOW) {
            return false;
        }
    }
    if ((item.analysis.flags & PANGO_ANALYSIS_FLAG_CENTERED_BASELINE) != 0 ||
        (item.analysis.level & 1) != 0 || item.analysis.font == nullptr || !PANGO_IS_CAIRO_FONT(item.analysis.font)) {
        return false;
    }
    for (int i = 0; i < run.glyphs->num_glyphs; ++i) {
        if ((run.glyphs->glyphs[i].glyph & PANGO_GLYPH_UNKNOWN_FLAG) != 0) {
            return false;
        }
    }
    return true;
}

// The run's glyphs, text and clusters, its baseline's left end at
// (nX, nY) in Pango units from the layout's corner, placed as Pango's
// cairo renderer places them, to the bit.
bool TakeRun(const char* pszText, PangoGlyphItem& run, int nX, int nY, CTextLayoutCache::CGlyphRun& out) {
    cairo_scaled_font_t* pFont = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(run.item->analysis.font));
    if (pFont == nullptr || cairo_scaled_font_status(pFont) != CAIRO_STATUS_SUCCESS) {
        return false;
    }
    out.pFont = cairo_scaled_font_reference(pFont);
    const double dBaseX = static_cast<double>(nX) / PANGO_SCALE;
    const double dBaseY = static_cast<double>(nY) / PANGO_SCALE;
    const PangoGlyphString& glyphs = *run.glyphs;
    out.glyphs.reserve(static_cast<std::size_t>(glyphs.num_glyphs));
    int nPosition = 0;
    for (int i = 0; i < glyphs.num_glyphs; ++i) {
        const PangoGlyphInfo& gi = glyphs.glyphs[i];
        if (gi.glyph != PANGO_GLYPH_EMPTY) {
            const double x = dBaseX + static_cast<double>(nPosition + gi.geometry.x_offset) / PANGO_SCALE;
            const double y = gi.geometry.y_offset == 0 ? dBaseY
                                                       : dBaseY + static_cast<double>(gi.geometry.y_offset) / PANGO_SCALE;
            out.glyphs.push_back(cairo_glyph_t{gi.glyph, x, y});
        }
        nPosition += gi.geometry.width;
    }
    out.strText.assign(pszText + run.item->offset, static_cast<std::size_t>(run.item->length));
    PangoGlyphItemIter iter;
    if (pango_glyph_item_iter_init_start(&iter, &run, pszText)) {
        do {
            int nGlyphs = iter.end_glyph - iter.start_glyph;
            for (int i = iter.start_glyph; i < iter.end_glyph; ++i) {
                const PangoGlyph glyph = glyphs.glyphs[i].glyph;
                if (glyph == PANGO_GLYPH_EMPTY) {
                    --nGlyphs;
                }
            }
            out.clusters.push_back(cairo_text_cluster_t{iter.end_index - iter.start_index, nGlyphs});
        } while (pango_glyph_item_iter_next_cluster(&iter));
    }
    return true;
}

}  // namespace

const std::vector<CTextLayoutCache::CGlyphRun>* CTextLayoutCache::CLaidOut::GetGlyphRuns() {
    const unsigned nSerial = pango_layout_get_serial(m_pLayout);
    if (m_nGlyphSerial == nSerial) {
        return m_bGlyphs ? &m_runs : nullptr;
    }
    DropGlyphs();
    m_nGlyphSerial = nSerial;
    // Line by line and run by run, as Pango's renderer draws a layout.
    const char* pszText = pango_layout_get_text(m_pLayout);
    bool bPlain = true;
    PangoLayoutIter* pIter = pango_layout_get_iter(m_pLayout);
    do {
        PangoRectangle line;
        pango_layout_iter_get_line_extents(pIter, nullptr, &line);
        const int nBaseline = pango_layout_iter_get_baseline(pIter);
        PangoLayoutLine* pLine = pango_layout_iter_get_line_readonly(pIter);
        int nOffset = 0;
        for (GSList* p = pLine->runs; p != nullptr && bPlain; p = p->next) {
            auto& run = *static_cast<PangoGlyphItem*>(p->data);
            if (!IsPlainRun(run)) {
                bPlain = false;
                break;
            }
            const int nWidth = pango_glyph_string_get_width(run.glyphs);
            nOffset += run.start_x_offset;
            m_runs.emplace_back();
            bPlain = TakeRun(pszText, run, line.x + nOffset, nBaseline - run.y_offset, m_runs.back());
            nOffset += nWidth + run.end_x_offset;
        }
    } while (bPlain && pango_layout_iter_next_line(pIter));
    pango_layout_iter_free(pIter);
    if (!bPlain) {
        DropGlyphs();
        m_nGlyphSerial = nSerial;
        return nullptr;
    }
    m_bGlyphs = true;
    CountGlyphCost();
    return &m_runs;
}

CTextLayoutCache::~CTextLayoutCache() {
    m_slots.clear();
    m_lru.clear();
    if (m_pContext != nullptr) {
        g_object_unref(m_pContext);
    }
    if (m_pTargetOptions != nullptr) {
        cairo_font_options_destroy(m_pTargetOptions);
    }
}

bool CTextLayoutCache::SetsUpTheSame(cairo_t* cr) const {
    cairo_matrix_t matrix;
    cairo_get_matrix(cr, &matrix);
    if (matrix.xx != m_matrix.xx || matrix.yx != m_matrix.yx || matrix.xy != m_matrix.xy || matrix.yy != m_matrix.yy) {
        return false;
    }
    cairo_font_options_t* pOptions = cairo_font_options_create();
    cairo_surface_get_font_options(cairo_get_target(cr), pOptions);
    const bool bSame = cairo_font_options_equal(pOptions, m_pTargetOptions) != 0;
    cairo_font_options_destroy(pOptions);
    return bSame;
}

void CTextLayoutCache::Remember(cairo_t* cr) {
    cairo_get_matrix(cr, &m_matrix);
    if (m_pTargetOptions == nullptr) {
        m_pTargetOptions = cairo_font_options_create();
    }
    cairo_surface_get_font_options(cairo_get_target(cr), m_pTargetOptions);
}

PangoContext* CTextLayoutCache::Attach(cairo_t* cr) {
    if (m_pContext == nullptr) {
        m_pContext = pango_cairo_create_context(cr);
        cairo_font_options_t* pOptions = cairo_font_options_create();
        // Unhinted metrics keep a text's width proportional to the device
        // scale, so the screen wraps a cell exactly where the printer does.
        cairo_font_options_set_hint_metrics(pOptions, CAIRO_HINT_METRICS_OFF);
        if (m_glyphs == Glyphs::SCREEN) {
            cairo_font_options_set_hint_style(pOptions, CAIRO_HINT_STYLE_NONE);
            cairo_font_options_set_antialias(pOptions, CAIRO_ANTIALIAS_GRAY);
        }
        pango_cairo_context_set_font_options(m_pContext, pOptions);
        cairo_font_options_destroy(pOptions);
        pango_context_set_round_glyph_positions(m_pContext, FALSE);
        pango_context_set_language(m_pContext, pango_language_from_string("ja"));
        Remember(cr);
    } else if (!SetsUpTheSame(cr)) {
        // Every update counts as a change of the context, after which each
        // layout is shaped and broken anew: only a transformation that
        // scales or turns differently, or a target that wants its glyphs
        // differently, is worth that. A translation changes nothing.
        pango_cairo_update_context(cr, m_pContext);
        Remember(cr);
    }
    return m_pContext;
}

std::size_t CTextLayoutCache::FindSlot(const CKey& key, std::size_t nHash) const {
    if (m_slots.empty()) {
        return NO_SLOT;
    }
    const std::size_t nMask = m_slots.size() - 1;
    for (std::size_t i = nHash & nMask;; i = (i + 1) & nMask) {
        const CSlot& slot = m_slots[i];
        if (!slot.bUsed) {
            return NO_SLOT;
        }
        if (slot.nHash == nHash && slot.it->key == key) {
            return i;
        }
    }
}

void CTextLayoutCache::AddSlot(std::size_t nHash, CEntryIt it) {
    if ((m_nSlotsUsed + 1) * 2 > m_slots.size()) {
        std::vector<CSlot> old(std::max<std::size_t>(64, m_slots.size() * 2));
        old.swap(m_slots);
        m_nSlotsUsed = 0;
        for (const CSlot& slot : old) {
            if (slot.bUsed) {
                AddSlot(slot.nHash, slot.it);
            }
        }
    }
    const std::size_t nMask = m_slots.size() - 1;
    std::size_t i = nHash & nMask;
    while (m_slots[i].bUsed) {
        i = (i + 1) & nMask;
    }
    m_slots[i] = CSlot{nHash, it, true};
    ++m_nSlotsUsed;
}

// Frees the slot and moves up the slots after it that probed past it, so
// that every key stays reachable from its home slot without a gap.
void CTextLayoutCache::RemoveSlot(std::size_t nSlot) {
    const std::size_t nMask = m_slots.size() - 1;
    m_slots[nSlot].bUsed = false;
    --m_nSlotsUsed;
    for (std::size_t j = (nSlot + 1) & nMask; m_slots[j].bUsed; j = (j + 1) & nMask) {
        const std::size_t nHome = m_slots[j].nHash & nMask;
        // The slot at j stays where it is when its home lies cyclically
        // after the gap and no later than j.
        const bool bStays = nSlot < j ? nHome > nSlot && nHome <= j : nHome > nSlot || nHome <= j;
        if (!bStays) {
            m_slots[nSlot] = m_slots[j];
            m_slots[j].bUsed = false;
            nSlot = j;
        }
    }
}

CTextLayoutCache::CLaidOut* CTextLayoutCache::Find(const CKey& key) {
    const std::size_t nSlot = FindSlot(key, CKeyHash()(key));
    if (nSlot == NO_SLOT) {
        return nullptr;
    }
    const CEntryIt it = m_slots[nSlot].it;
    m_lru.splice(m_lru.begin(), m_lru, it);
    return it->pLaidOut.get();
}

CTextLayoutCache::CLaidOut* CTextLayoutCache::Add(const CKey& key, std::size_t nTextBytes) {
    const std::size_t nCost = LAYOUT_OVERHEAD + COST_PER_TEXT_BYTE * nTextBytes + key.strText.size();
    const std::size_t nHash = CKeyHash()(key);
    if (const std::size_t nSlot = FindSlot(key, nHash); nSlot != NO_SLOT) {
        m_nCost -= m_slots[nSlot].it->nCost;
        m_lru.erase(m_slots[nSlot].it);
        RemoveSlot(nSlot);
    }
    m_nCost += nCost;
    ++m_nMade;
    m_lru.push_front(CEntry{key, std::make_unique<CLaidOut>(pango_layout_new(m_pContext)), nCost, nHash});
    AddSlot(nHash, m_lru.begin());
    CLaidOut* pLaidOut = m_lru.front().pLaidOut.get();
    Evict();
    return pLaidOut;
}

const std::vector<CTextLayoutCache::CGlyphRun>* CTextLayoutCache::GetGlyphRuns(CLaidOut& laidOut) {
    const std::size_t nBefore = laidOut.GetGlyphCost();
    const std::vector<CGlyphRun>* pRuns = laidOut.GetGlyphRuns();
    const std::size_t nAfter = laidOut.GetGlyphCost();
    // The layout drawn is the one most recently found or added.
    if (nAfter != nBefore && !m_lru.empty() && m_lru.front().pLaidOut.get() == &laidOut) {
        CEntry& entry = m_lru.front();
        m_nCost = m_nCost - nBefore + nAfter;
        entry.nCost = entry.nCost - nBefore + nAfter;
        Evict();
    }
    return pRuns;
}

// Drops the least recently used layouts while over budget; the newest one
// stays whatever it costs, since its caller is about to draw it.
void CTextLayoutCache::Evict() {
    while (m_nCost > m_nBudget && m_lru.size() > 1) {
        CEntry& last = m_lru.back();
        m_nCost -= last.nCost;
        RemoveSlot(FindSlot(last.key, last.nHash));
        m_lru.pop_back();
    }
}
