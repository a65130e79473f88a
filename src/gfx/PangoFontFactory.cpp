/*
 * Resolves the two face kinds to installed families and measures how high a character cell each
 * gives per unit of Pango size. Faces() does this work once, on its first call, and keeps the
 * result until the process ends; the factory's constructor triggers it. CreateFont, GetFamily and
 * GetCellPerSize then read that shared record through FaceOf. Fonts borrow their description from
 * the record instead of owning a copy.
 */
#include "gfx/PangoFontFactory.h"

#include <array>
#include <cmath>
#include <set>

#include <pango/pangocairo.h>

#include "gfx/Font.h"

namespace {

// Size at which a face's cell is measured; large enough that Pango's integer
// units lose nothing that matters.
constexpr double METRIC_SIZE = 1000.0;

// Copying a record copies the bare description pointer, so the copies share one description. It
// has to live as long as any font made from it.
struct CFaceInfo {
    std::string strFamily;
    PangoFontDescription* pDescription = nullptr;
    double dCellPerSize = 1.0;
};

std::set<std::string> InstalledFamilies(PangoFontMap* pMap) {
    std::set<std::string> families;
    PangoFontFamily** ppFamilies = nullptr;
    int nFamilies = 0;
    pango_font_map_list_families(pMap, &ppFamilies, &nFamilies);
    for (int i = 0; i < nFamilies; ++i) {
        families.insert(pango_font_family_get_name(ppFamilies[i]));
    }
    // Only the array belongs to the caller; the family objects in it stay with the font map and
    // must not be freed here.
    g_free(ppFamilies);
    return families;
}

std::string FirstInstalled(const std::set<std::string>& installed, std::initializer_list<const char*> candidates,
                           const char* pszGeneric) {
    // The order of the candidates is the order of preference, and a name has to match exactly,
    // case included.
    for (const char* psz : candidates) {
        if (installed.count(psz) != 0) {
            return psz;
        }
    }
    return pszGeneric;
}

// The cell height (ascent + descent) Pango lays a line of the face out with,
// per unit of absolute size: exactly what the device context will measure.
double MeasureCellPerSize(PangoFontMap* pMap, const PangoFontDescription* pFamily) {
    PangoContext* pContext = pango_font_map_create_context(pMap);
    cairo_font_options_t* pOptions = cairo_font_options_create();
    // Hinting would round the metrics to whole device units at the measured size; without it the
    // ratio taken at one size holds for others.
    cairo_font_options_set_hint_metrics(pOptions, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(pOptions, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(pContext, pOptions);
    cairo_font_options_destroy(pOptions);
    pango_context_set_round_glyph_positions(pContext, FALSE);
    pango_context_set_language(pContext, pango_language_from_string("ja"));

    PangoFontDescription* pDescription = pango_font_description_copy(pFamily);
    pango_font_description_set_absolute_size(pDescription, METRIC_SIZE * PANGO_SCALE);
    PangoLayout* pLayout = pango_layout_new(pContext);
    pango_layout_set_font_description(pLayout, pDescription);
    pango_layout_set_text(pLayout, "\xE3\x81\x82", -1);  // HIRAGANA LETTER A
    PangoRectangle logical;
    pango_layout_get_extents(pLayout, nullptr, &logical);
    g_object_unref(pLayout);
    pango_font_description_free(pDescription);
    g_object_unref(pContext);

    // Extents come in Pango units. With PANGO_SCALE at 1024, a height of 1177600 is 1150 units,
    // which at size 1000 gives a ratio of 1.15. The fallback of 1.0 keeps the division in
    // CreateFont finite.
    const double dCell = static_cast<double>(logical.height) / PANGO_SCALE / METRIC_SIZE;
    return (std::isfinite(dCell) && dCell > 0.0) ? dCell : 1.0;
}

const std::array<CFaceInfo, 2>& Faces() {
    // A function-local static is initialised once even if several threads arrive together, so the
    // families are listed and measured a single time.
    static const std::array<CFaceInfo, 2> faces = [] {
        std::array<CFaceInfo, 2> result;
        PangoFontMap* pMap = pango_cairo_font_map_get_default();
        const std::set<std::string> installed = InstalledFamilies(pMap);
        result[0].strFamily =
            FirstInstalled(installed, {"MS Mincho", "IPAMincho", "IPAexMincho", "Noto Serif CJK JP"}, "serif");
        result[1].strFamily =
            FirstInstalled(installed, {"MS Gothic", "IPAGothic", "IPAexGothic", "Noto Sans CJK JP"}, "sans-serif");
        for (CFaceInfo& face : result) {
            face.pDescription = pango_font_description_new();
            pango_font_description_set_family(face.pDescription, face.strFamily.c_str());
            pango_font_description_set_weight(face.pDescription, PANGO_WEIGHT_NORMAL);
            pango_font_description_set_style(face.pDescription, PANGO_STYLE_NORMAL);
            face.dCellPerSize = MeasureCellPerSize(pMap, face.pDescription);
        }
        return result;
    }();
    return faces;
}

const CFaceInfo& FaceOf(int nFace) {
    return Faces()[nFace == FACE_MINCHO ? 0 : 1];
}

}  // namespace

CPangoFont::CPangoFont(int nFace, int nHeight, const PangoFontDescription* pDescription, double dSizePerHeight)
    : m_nFace(nFace), m_nHeight(nHeight), m_pDescription(pDescription), m_dSizePerHeight(dSizePerHeight) {}

CPangoFont::~CPangoFont() = default;

CPangoFontFactory::CPangoFontFactory() {
    Faces();  // resolve the families and their metrics now rather than on first draw
}

CPangoFontFactory::~CPangoFontFactory() = default;

std::unique_ptr<CFont> CPangoFontFactory::CreateFont(int nFace, int nHeight) {
    if (nHeight <= 0) {
        return nullptr;
    }
    const CFaceInfo& face = FaceOf(nFace);
    // The reciprocal turns a wanted cell height into a size: with a ratio of 1.25 it is 0.8, so a
    // cell of 40 needs size 32 at one device unit per logical unit.
    return std::make_unique<CPangoFont>(nFace, nHeight, face.pDescription, 1.0 / face.dCellPerSize);
}

const std::string& CPangoFontFactory::GetFamily(int nFace) {
    return FaceOf(nFace).strFamily;
}

double CPangoFontFactory::GetCellPerSize(int nFace) {
    return FaceOf(nFace).dCellPerSize;
}
