#pragma once
// CCairoPageRenderer: draws whole form pages onto cairo surfaces, as the
// screen shows them and as a printer without unprintable margins prints
// them. Used by export and by anything else that needs a page as an image or
// a document page.

#include <cairo.h>

#include "gfx/TextLayoutCache.h"
#include "model/RenderContext.h"

class CFontFactory;
class CFormPage;

// What one drawing thread keeps from page to page: its fonts and the text
// it has laid out. Used by one thread at a time.
class CRenderResources {
public:
    // pFactory (not owned) makes the fonts; the laid-out text takes about
    // nLayoutBytes at most.
    explicit CRenderResources(CFontFactory* pFactory,
                              std::size_t nLayoutBytes = CTextLayoutCache::DEFAULT_BUDGET)
        : m_fonts(pFactory), m_layouts(nLayoutBytes) {}
    CFontTable m_fonts;
    CTextLayoutCache m_layouts;
};

class CCairoPageRenderer {
public:
    // Paper size of a page in device units of k per 0.1 mm, at true scale.
    static double PaperWidth(const CFormPage& page, double dUnitsPerLogical);
    static double PaperHeight(const CFormPage& page, double dUnitsPerLogical);

    // Draws the page as the screen does at the zoom: white paper, screen
    // pens, nothing clipped, the drawable area's corner at the cairo_t's
    // origin. Fonts and layouts come from pResources (not null). The page is
    // not changed.
    static void DrawScreenPage(cairo_t* cr, CFormPage& page, double dZoom, double dUnitsPerLogical,
                               CRenderResources* pResources);

    // Draws the page as a printer does, at true scale, with printer pens,
    // clipped to the area inside the margins, with a zero printer offset:
    // the paper's corner at the cairo_t's origin, 72/254 device units per
    // 0.1 mm. Resources as above.
    static void DrawPrintPage(cairo_t* cr, CFormPage& page, CRenderResources* pResources);
};
