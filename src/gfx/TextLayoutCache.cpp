#include "gfx/TextLayoutCache.h"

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

CTextLayoutCache::~CTextLayoutCache() {
    for (CEntry& entry : m_lru) {
        g_object_unref(entry.pLayout);
    }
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

PangoLayout* CTextLayoutCache::Find(const CKey& key) {
    const auto it = m_index.find(key);
    if (it == m_index.end()) {
        return nullptr;
    }
    m_lru.splice(m_lru.begin(), m_lru, it->second);
    return it->second->pLayout;
}

PangoLayout* CTextLayoutCache::Add(const CKey& key, std::size_t nTextBytes) {
    const std::size_t nCost = LAYOUT_OVERHEAD + COST_PER_TEXT_BYTE * nTextBytes + key.strText.size();
    if (const auto it = m_index.find(key); it != m_index.end()) {
        m_nCost -= it->second->nCost;
        g_object_unref(it->second->pLayout);
        m_lru.erase(it->second);
        m_index.erase(it);
    }
    m_nCost += nCost;
    ++m_nMade;
    m_lru.push_front(CEntry{key, pango_layout_new(m_pContext), nCost});
    m_index.emplace(key, m_lru.begin());
    PangoLayout* pLayout = m_lru.front().pLayout;
    Evict();
    return pLayout;
}

// Drops the least recently used layouts while over budget; the newest one
// stays whatever it costs, since its caller is about to draw it.
void CTextLayoutCache::Evict() {
    while (m_nCost > m_nBudget && m_lru.size() > 1) {
        CEntry& last = m_lru.back();
        m_nCost -= last.nCost;
        g_object_unref(last.pLayout);
        m_index.erase(last.key);
        m_lru.pop_back();
    }
}
