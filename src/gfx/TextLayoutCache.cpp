#include "gfx/TextLayoutCache.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>

#include <hb.h>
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

CTextLayoutCache::CLaidOut::CLaidOut(CTextLayoutCache& owner, std::string strText,
                                     const PangoFontDescription* pFamily, double dSize, bool bSingleParagraph)
    : m_pLayout(nullptr),
      m_pOwner(&owner),
      m_strText(std::move(strText)),
      m_pFamily(pFamily),
      m_dSize(dSize),
      m_bSingleParagraph(bSingleParagraph) {}

CTextLayoutCache::CLaidOut::~CLaidOut() {
    DropGlyphs();
    if (m_pLayout != nullptr) {
        g_object_unref(m_pLayout);
    }
}

void CTextLayoutCache::SetUpLayout(PangoLayout* pLayout, const std::string& strText,
                                   const PangoFontDescription* pFamily, double dSize, bool bSingleParagraph,
                                   int nWidth, int nAlignment) {
    PangoFontDescription* pDescription = pango_font_description_copy(pFamily);
    pango_font_description_set_absolute_size(pDescription, dSize * PANGO_SCALE);
    pango_layout_set_font_description(pLayout, pDescription);
    pango_font_description_free(pDescription);
    pango_layout_set_single_paragraph_mode(pLayout, bSingleParagraph);
    pango_layout_set_width(pLayout, nWidth);
    // Lines break where a word or, in Japanese, a character may end; a word
    // wider than the box stays whole on its line and is clipped.
    pango_layout_set_wrap(pLayout, PANGO_WRAP_WORD);
    pango_layout_set_alignment(pLayout, static_cast<PangoAlignment>(nAlignment));
    pango_layout_set_text(pLayout, strText.data(), static_cast<int>(strText.size()));
}

PangoLayout* CTextLayoutCache::CLaidOut::GetLayout() {
    if (m_pLayout == nullptr) {
        MakeLayout();
    }
    return m_pLayout;
}

bool CTextLayoutCache::CLaidOut::IsShapedAlone() {
    Taken();
    return m_pLayout == nullptr;
}

void CTextLayoutCache::CLaidOut::MakeLayout() {
    m_pLayout = pango_layout_new(m_pOwner->m_pContext);
    SetUpLayout(m_pLayout, m_strText, m_pFamily, m_dSize, m_bSingleParagraph, -1, PANGO_ALIGN_LEFT);
    // What was taken from shaping is taken again from the layout; the cost
    // of the runs counted so far stays until they are.
    ReleaseRuns();
    m_bGlyphs = false;
    m_nGlyphSerial = 0;
    m_taken.nSerial = 0;
    m_nShapedSerial = 0;
}

const CTextLayoutCache::CLaidOut::CTaken& CTextLayoutCache::CLaidOut::Taken() {
    if (m_pLayout == nullptr) {
        const unsigned nContextSerial = pango_context_get_serial(m_pOwner->m_pContext);
        if (m_nShapedSerial == nContextSerial) {
            return m_taken;
        }
        if (ShapeAlone()) {
            m_nShapedSerial = nContextSerial;
            return m_taken;
        }
        MakeLayout();
    }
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

void CTextLayoutCache::CLaidOut::ReleaseRuns() {
    for (CGlyphRun& run : m_runs) {
        cairo_scaled_font_destroy(run.pFont);
    }
    m_runs.clear();
}

void CTextLayoutCache::CLaidOut::DropGlyphs() {
    ReleaseRuns();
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

namespace {

// Whether Pango lays the character out just as it comes: not a control or
// format character, nothing that ends a line or a paragraph, nothing written
// right to left or that steers direction (every character here takes the
// direction of a left-to-right line), no mark that joins the character
// before it, nothing an emoji font would be chosen for, and no space that
// Pango lets the characters around it choose a font for unless it is one
// the Japanese faces hold. The characters of Japanese and Latin forms.
bool IsPlainChar(gunichar c) {
    if (c < 0x80) {
        return c >= 0x20 && c < 0x7F;
    }
    if (c < 0x100) {  // Latin-1, without its controls, the soft hyphen and two emoji
        return c >= 0xA0 && c != 0xAD && c != 0xA9 && c != 0xAE;
    }
    if (c < 0x2000) {  // Greek and Cyrillic letters, as Japanese character sets hold them
        return (c >= 0x391 && c <= 0x3C9) || (c >= 0x401 && c <= 0x45F);
    }
    if (c < 0x2100) {  // dashes, quotes, leaders, primes and marks, without the invisible ones
        return (c >= 0x2010 && c <= 0x2027) || (c >= 0x2030 && c <= 0x205E && c != 0x203C && c != 0x2049);
    }
    if (c < 0x2200) {  // letterlike symbols, number forms, a few arrows
        return (c <= 0x218F && c != 0x2122 && c != 0x2139) || (c >= 0x2190 && c <= 0x2193) || c == 0x21D2 ||
               c == 0x21D4;
    }
    if (c < 0x2300) {  // mathematical operators
        return true;
    }
    if (c < 0x2600) {  // enclosed numbers, box drawing, geometric shapes
        return (c >= 0x2460 && c <= 0x24FF && c != 0x24C2) || (c >= 0x2500 && c <= 0x257F) ||
               (c >= 0x25A0 && c <= 0x25FF && c != 0x25AA && c != 0x25AB && c != 0x25B6 && c != 0x25C0 &&
                (c < 0x25FB || c > 0x25FE));
    }
    if (c < 0x3000) {
        return c == 0x2605 || c == 0x2606;
    }
    if (c < 0x3040) {  // CJK punctuation, without the tone marks and two emoji
        return (c < 0x302A || c > 0x302F) && c != 0x3030 && c != 0x303D;
    }
    if (c < 0x3100) {  // kana, without the combining sound marks
        return c != 0x3040 && c != 0x3097 && c != 0x3098 && c != 0x3099 && c != 0x309A;
    }
    if (c < 0x3400) {  // small katakana, enclosed and squared CJK, without two emoji
        return (c >= 0x31F0 && c <= 0x31FF) || (c >= 0x3200 && c <= 0x33FF && c != 0x3297 && c != 0x3299);
    }
    if (c < 0xA000) {  // ideographs
        return c <= 0x4DBF || c >= 0x4E00;
    }
    if (c >= 0xF900 && c <= 0xFAFF) {  // compatibility ideographs
        return true;
    }
    // full-width forms, half-width katakana, full-width signs
    return (c >= 0xFF01 && c <= 0xFF9F) || (c >= 0xFFE0 && c <= 0xFFE6);
}

gboolean TakeFirstFont(PangoFontset*, PangoFont* pFont, gpointer pData) {
    *static_cast<PangoFont**>(pData) = pFont;
    return TRUE;
}

// The union of a line's rectangle so far with a run's, the run nX right of
// the line's start, as a layout takes it.
void UniteLogical(PangoRectangle& r, const PangoRectangle& add, int nX) {
    const int nLeft = std::min(r.x, nX + add.x);
    r.width = std::max(r.x + r.width, nX + add.x + add.width) - nLeft;
    r.x = nLeft;
    const int nTop = std::min(r.y, add.y);
    r.height = std::max(r.y + r.height, add.y + add.height) - nTop;
    r.y = nTop;
}

// The same for ink, where a rectangle of no width or no height counts as no
// ink at all.
void UniteInk(PangoRectangle& r, const PangoRectangle& add, int nX) {
    if (r.width == 0 || r.height == 0) {
        r = add;
        r.x += nX;
    } else if (add.width != 0 && add.height != 0) {
        UniteLogical(r, add, nX);
    }
}

}  // namespace

// Shaping a line as a layout shapes it: for each script run the font that
// the context's font map puts first for the family, size and the run's
// language, which must hold every character of the run (else the layout
// would take another font for some); HarfBuzz on that font's own hb_font,
// with the font's features and the buffer set up as Pango sets it up; the
// extents of the glyphs as the font gives them, put together as a layout
// puts a line's runs together.
struct CTextLayoutCache::CShaper {
    struct CFace {
        const PangoFontDescription* pFamily;
        double dSize;
        PangoLanguage* pLanguage;
        PangoFont* pFont;  // referenced; null: none to shape with here
        hb_font_t* pHbFont;
        cairo_scaled_font_t* pScaledFont;
        std::vector<hb_feature_t> features;
        // Which characters of the Basic Multilingual Plane the font holds,
        // as its coverage tells, learnt as they come: two bits each, 0 not
        // asked yet, 1 not held, 2 held.
        std::vector<std::uint8_t> coverage;

        bool HasChar(gunichar c) {
            if (c >= 0x10000) {
                return pango_font_has_char(pFont, c);
            }
            if (coverage.empty()) {
                coverage.resize(0x10000 / 4);
            }
            std::uint8_t& bits = coverage[c >> 2];
            const unsigned nShift = (c & 3) * 2;
            unsigned nKnown = (bits >> nShift) & 3u;
            if (nKnown == 0) {
                nKnown = pango_font_has_char(pFont, c) ? 2 : 1;
                bits = static_cast<std::uint8_t>(bits | (nKnown << nShift));
            }
            return nKnown == 2;
        }
    };
    struct CScriptRun {
        int nStart;
        int nEnd;
        PangoScript script;
    };
    // The faces of a context before it changes, then found again: there are
    // never many.
    static constexpr std::size_t MAX_FACES = 256;

    explicit CShaper(PangoContext* pContext) : m_pContext(pContext), m_pBuffer(hb_buffer_create()) {}
    ~CShaper() {
        ClearFaces();
        hb_buffer_destroy(m_pBuffer);
    }
    CShaper(const CShaper&) = delete;
    CShaper& operator=(const CShaper&) = delete;

    void ClearFaces() {
        for (CFace& face : m_faces) {
            if (face.pFont != nullptr) {
                g_object_unref(face.pFont);
            }
        }
        m_faces.clear();
    }
    CFace* FindFace(const PangoFontDescription* pFamily, double dSize, PangoLanguage* pLanguage);
    // The language a layout gives an item of the script: the context's
    // where it is written in the script, else the script's own.
    PangoLanguage* LanguageOf(PangoScript script);
    bool Shape(CLaidOut& out);

    PangoContext* m_pContext;
    hb_buffer_t* m_pBuffer;
    unsigned m_nSerial = 0;  // of the context the faces are of
    std::vector<CFace> m_faces;
    std::array<PangoLanguage*, 256> m_languages{};  // by script, of the context the faces are of
    std::vector<CScriptRun> m_scripts;
    std::vector<PangoGlyphInfo> m_glyphs;
    std::vector<int> m_logClusters;
};

PangoLanguage* CTextLayoutCache::CShaper::LanguageOf(PangoScript script) {
    const auto nScript = static_cast<std::size_t>(script);
    if (nScript < m_languages.size() && m_languages[nScript] != nullptr) {
        return m_languages[nScript];
    }
    PangoLanguage* pLanguage = pango_context_get_language(m_pContext);
    if (pLanguage == nullptr || !pango_language_includes_script(pLanguage, script)) {
        pLanguage = pango_script_get_sample_language(script);
        if (pLanguage == nullptr) {
            pLanguage = pango_language_from_string("xx");
        }
    }
    if (nScript < m_languages.size()) {
        m_languages[nScript] = pLanguage;
    }
    return pLanguage;
}

CTextLayoutCache::CShaper::CFace* CTextLayoutCache::CShaper::FindFace(const PangoFontDescription* pFamily,
                                                                        double dSize, PangoLanguage* pLanguage) {
    for (CFace& face : m_faces) {
        if (face.pFamily == pFamily && face.dSize == dSize && face.pLanguage == pLanguage) {
            return face.pFont != nullptr ? &face : nullptr;
        }
    }
    if (m_faces.size() >= MAX_FACES) {
        ClearFaces();
    }
    CFace face{pFamily, dSize, pLanguage, nullptr, nullptr, nullptr, {}, {}};
    // The description a layout itemizes with: the context's, with every
    // field the layout's description sets taken from that.
    const PangoFontDescription* pContextDescription = pango_context_get_font_description(m_pContext);
    PangoFontDescription* pDescription = pContextDescription != nullptr
                                             ? pango_font_description_copy(pContextDescription)
                                             : pango_font_description_new();
    PangoFontDescription* pSized = pango_font_description_copy(pFamily);
    pango_font_description_set_absolute_size(pSized, dSize * PANGO_SCALE);
    pango_font_description_merge(pDescription, pSized, TRUE);
    pango_font_description_free(pSized);
    PangoFontset* pFontset =
        pango_font_map_load_fontset(pango_context_get_font_map(m_pContext), m_pContext, pDescription, pLanguage);
    pango_font_description_free(pDescription);
    PangoFont* pFirst = nullptr;
    if (pFontset != nullptr) {
        pango_fontset_foreach(pFontset, TakeFirstFont, &pFirst);
        if (pFirst != nullptr && PANGO_IS_CAIRO_FONT(pFirst)) {
            cairo_scaled_font_t* pScaled = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(pFirst));
            hb_font_t* pHbFont = pango_font_get_hb_font(pFirst);
            if (pScaled != nullptr && cairo_scaled_font_status(pScaled) == CAIRO_STATUS_SUCCESS && pHbFont != nullptr) {
                face.pFont = PANGO_FONT(g_object_ref(pFirst));
                face.pScaledFont = pScaled;
                face.pHbFont = pHbFont;
                hb_feature_t features[32];
                guint nFeatures = 0;
                pango_font_get_features(pFirst, features, G_N_ELEMENTS(features), &nFeatures);
                face.features.assign(features, features + nFeatures);
            }
        }
        g_object_unref(pFontset);
    }
    m_faces.push_back(std::move(face));
    return m_faces.back().pFont != nullptr ? &m_faces.back() : nullptr;
}

bool CTextLayoutCache::CShaper::Shape(CLaidOut& out) {
    const char* pszText = out.m_strText.data();
    const int nLength = static_cast<int>(out.m_strText.size());
    if (nLength == 0 || out.m_strText.size() > static_cast<std::size_t>(G_MAXINT / 2)) {
        return false;
    }
    for (const char* p = pszText; p < pszText + nLength; p = g_utf8_next_char(p)) {
        if (!IsPlainChar(g_utf8_get_char(p))) {
            return false;
        }
    }
    const unsigned nSerial = pango_context_get_serial(m_pContext);
    if (nSerial != m_nSerial) {
        ClearFaces();
        m_languages.fill(nullptr);
        m_nSerial = nSerial;
    }
    // A layout makes an item of each script run.
    m_scripts.clear();
    PangoScriptIter* pIter = pango_script_iter_new(pszText, nLength);
    do {
        const char* pStart = nullptr;
        const char* pEnd = nullptr;
        PangoScript script = PANGO_SCRIPT_COMMON;
        pango_script_iter_get_range(pIter, &pStart, &pEnd, &script);
        m_scripts.push_back(CScriptRun{static_cast<int>(pStart - pszText), static_cast<int>(pEnd - pszText), script});
    } while (pango_script_iter_next(pIter));
    pango_script_iter_free(pIter);

    out.ReleaseRuns();
    PangoRectangle lineInk{0, 0, 0, 0};
    PangoRectangle lineLogical{0, 0, 0, 0};
    int nX = 0;  // where the run starts, Pango units
    for (const CScriptRun& script : m_scripts) {
        if (script.nEnd <= script.nStart) {
            continue;
        }
        PangoLanguage* pLanguage = LanguageOf(script.script);
        CFace* pFace = FindFace(out.m_pFamily, out.m_dSize, pLanguage);
        if (pFace == nullptr) {
            out.ReleaseRuns();
            return false;
        }
        for (const char* p = pszText + script.nStart; p < pszText + script.nEnd; p = g_utf8_next_char(p)) {
            if (!pFace->HasChar(g_utf8_get_char(p))) {
                out.ReleaseRuns();
                return false;
            }
        }
        hb_buffer_reset(m_pBuffer);
        hb_buffer_set_direction(m_pBuffer, HB_DIRECTION_LTR);
        hb_buffer_set_script(m_pBuffer,
                             static_cast<hb_script_t>(g_unicode_script_to_iso15924(static_cast<GUnicodeScript>(script.script))));
        hb_buffer_set_language(m_pBuffer, hb_language_from_string(pango_language_to_string(pLanguage), -1));
        hb_buffer_set_cluster_level(m_pBuffer, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
        hb_buffer_set_flags(m_pBuffer, static_cast<hb_buffer_flags_t>(HB_BUFFER_FLAG_BOT | HB_BUFFER_FLAG_EOT));
        hb_buffer_set_invisible_glyph(m_pBuffer, PANGO_GLYPH_EMPTY);
        hb_buffer_add_utf8(m_pBuffer, pszText, nLength, static_cast<unsigned>(script.nStart),
                           script.nEnd - script.nStart);
        hb_shape(pFace->pHbFont, m_pBuffer, pFace->features.data(), static_cast<unsigned>(pFace->features.size()));

        unsigned nGlyphs = 0;
        const hb_glyph_info_t* pInfos = hb_buffer_get_glyph_infos(m_pBuffer, &nGlyphs);
        const hb_glyph_position_t* pPositions = hb_buffer_get_glyph_positions(m_pBuffer, nullptr);
        if (nGlyphs == 0 || pInfos == nullptr || pPositions == nullptr) {
            out.ReleaseRuns();
            return false;
        }
        m_glyphs.resize(nGlyphs);
        m_logClusters.resize(nGlyphs);
        int nLastCluster = -1;
        for (unsigned i = 0; i < nGlyphs; ++i) {
            // No glyph for a character: the layout shows something else.
            if (pInfos[i].codepoint == 0) {
                out.ReleaseRuns();
                return false;
            }
            PangoGlyphInfo& gi = m_glyphs[i];
            gi.glyph = pInfos[i].codepoint;
            m_logClusters[i] = static_cast<int>(pInfos[i].cluster) - script.nStart;
            gi.attr.is_cluster_start = m_logClusters[i] != nLastCluster ? 1 : 0;
            gi.attr.is_color = 0;
            nLastCluster = m_logClusters[i];
            gi.geometry.width = pPositions[i].x_advance;
            gi.geometry.x_offset = pPositions[i].x_offset;
            gi.geometry.y_offset = -pPositions[i].y_offset;
            if (gi.geometry.width < 0) {
                gi.geometry.width = -gi.geometry.width;
                gi.geometry.x_offset += gi.geometry.width;
            }
        }
        PangoGlyphString glyphs{};
        glyphs.num_glyphs = static_cast<gint>(nGlyphs);
        glyphs.glyphs = m_glyphs.data();
        glyphs.log_clusters = m_logClusters.data();
        glyphs.space = static_cast<gint>(nGlyphs);
        PangoRectangle ink;
        PangoRectangle logical;
        pango_glyph_string_extents(&glyphs, pFace->pFont, &ink, &logical);
        UniteInk(lineInk, ink, nX);
        UniteLogical(lineLogical, logical, nX);

        // The run's glyphs as Pango's renderer places them, the baseline not
        // known yet: each y holds the glyph's offset from it for now.
        out.m_runs.emplace_back();
        CGlyphRun& run = out.m_runs.back();
        run.pFont = cairo_scaled_font_reference(pFace->pScaledFont);
        run.glyphs.reserve(nGlyphs);
        const double dBaseX = static_cast<double>(nX) / PANGO_SCALE;
        int nPosition = 0;
        for (unsigned i = 0; i < nGlyphs; ++i) {
            const PangoGlyphInfo& gi = m_glyphs[i];
            if (gi.glyph != PANGO_GLYPH_EMPTY) {
                const double x = dBaseX + static_cast<double>(nPosition + gi.geometry.x_offset) / PANGO_SCALE;
                run.glyphs.push_back(cairo_glyph_t{gi.glyph, x, static_cast<double>(gi.geometry.y_offset)});
            }
            nPosition += gi.geometry.width;
        }
        run.strText.assign(pszText + script.nStart, static_cast<std::size_t>(script.nEnd - script.nStart));
        // Clusters in text order, each with its glyphs that show something.
        for (unsigned i = 0; i < nGlyphs;) {
            const int nCluster = m_logClusters[i];
            unsigned j = i;
            int nShown = 0;
            while (j < nGlyphs && m_logClusters[j] == nCluster) {
                if (m_glyphs[j].glyph != PANGO_GLYPH_EMPTY) {
                    ++nShown;
                }
                ++j;
            }
            const int nFrom = i == 0 ? 0 : nCluster;
            const int nTo = j < nGlyphs ? m_logClusters[j] : script.nEnd - script.nStart;
            run.clusters.push_back(cairo_text_cluster_t{nTo - nFrom, nShown});
            i = j;
        }
        nX += logical.width;
    }
    if (out.m_runs.empty()) {
        return false;
    }
    // One line at the top of the layout, its baseline below the line's top
    // by its ascent.
    const int nBaseline = -lineLogical.y;
    const double dBaseY = static_cast<double>(nBaseline) / PANGO_SCALE;
    for (CGlyphRun& run : out.m_runs) {
        for (cairo_glyph_t& glyph : run.glyphs) {
            const int nOffset = static_cast<int>(glyph.y);
            glyph.y = nOffset == 0 ? dBaseY : dBaseY + static_cast<double>(nOffset) / PANGO_SCALE;
        }
    }
    out.m_taken.logical = PangoRectangle{lineLogical.x, nBaseline + lineLogical.y, lineLogical.width, lineLogical.height};
    out.m_taken.ink = PangoRectangle{lineInk.x, nBaseline + lineInk.y, lineInk.width, lineInk.height};
    out.m_taken.bOneLtrLine = true;
    return true;
}

CTextLayoutCache::CShaper& CTextLayoutCache::Shaper() {
    if (m_pShaper == nullptr) {
        m_pShaper = std::make_unique<CShaper>(m_pContext);
    }
    return *m_pShaper;
}

bool CTextLayoutCache::CLaidOut::ShapeAlone() { return m_pOwner->Shaper().Shape(*this); }

const std::vector<CTextLayoutCache::CGlyphRun>* CTextLayoutCache::CLaidOut::GetGlyphRuns() {
    if (m_pLayout == nullptr) {
        Taken();
    }
    if (m_pLayout == nullptr) {
        // Shaped alone: the runs were made with the extents, and are counted
        // once for each shaping.
        if (m_nGlyphSerial != m_nShapedSerial) {
            CountGlyphCost();
            m_nGlyphSerial = m_nShapedSerial;
            m_bGlyphs = true;
        }
        return &m_runs;
    }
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
    m_pShaper.reset();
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
    return Insert(key, nTextBytes, std::make_unique<CLaidOut>(pango_layout_new(m_pContext)));
}

CTextLayoutCache::CLaidOut* CTextLayoutCache::AddLine(const CKey& key, std::string strText,
                                                      const PangoFontDescription* pFamily, bool bSingleParagraph) {
    const std::size_t nTextBytes = strText.size();
    return Insert(key, nTextBytes,
                  std::make_unique<CLaidOut>(*this, std::move(strText), pFamily, key.dSize, bSingleParagraph));
}

CTextLayoutCache::CLaidOut* CTextLayoutCache::Insert(const CKey& key, std::size_t nTextBytes,
                                                     std::unique_ptr<CLaidOut> pNew) {
    const std::size_t nCost = LAYOUT_OVERHEAD + COST_PER_TEXT_BYTE * nTextBytes + key.strText.size();
    const std::size_t nHash = CKeyHash()(key);
    if (const std::size_t nSlot = FindSlot(key, nHash); nSlot != NO_SLOT) {
        m_nCost -= m_slots[nSlot].it->nCost;
        m_lru.erase(m_slots[nSlot].it);
        RemoveSlot(nSlot);
    }
    m_nCost += nCost;
    ++m_nMade;
    m_lru.push_front(CEntry{key, std::move(pNew), nCost, nHash});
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
