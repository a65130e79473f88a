/*
 * Draws a form page through a cairo device context, either zoomed on white paper for the screen or
 * at full size for print. Both paths set the global g_dScale for the call and zero the page's
 * printer offset, which stays zeroed afterwards. Paper sizes come out unzoomed.
 */
#include "gfx/CairoPageRenderer.h"

#include "gfx/CairoDeviceContext.h"
#include "model/FontCache.h"
#include "model/FormPage.h"
#include "model/Scale.h"

namespace {

// Sets g_dScale for a drawing and puts the previous value back.
class CScaleScope {
public:
    explicit CScaleScope(double dScale) : m_dPrevious(g_dScale) { g_dScale = dScale; }
    ~CScaleScope() { g_dScale = m_dPrevious; }
    CScaleScope(const CScaleScope&) = delete;
    CScaleScope& operator=(const CScaleScope&) = delete;

private:
    double m_dPrevious;
};

}  // namespace

double CCairoPageRenderer::PaperWidth(const CFormPage& page, double dUnitsPerLogical) {
    // Times 10 turns millimetres into logical units: 210 mm at 72/254 gives about 595.3 points.
    return page.GetPaperWidth() * 10.0 * dUnitsPerLogical;
}

double CCairoPageRenderer::PaperHeight(const CFormPage& page, double dUnitsPerLogical) {
    return page.GetPaperHeight() * 10.0 * dUnitsPerLogical;
}

void CCairoPageRenderer::DrawScreenPage(cairo_t* cr, CFormPage& page, double dZoom, double dUnitsPerLogical) {
    CScaleScope scale(dZoom);
    page.m_rcPrinterOffset = CRect{};
    cairo_save(cr);
    cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
    // The device context never scales, so the zoom is multiplied in here by hand; page.Draw gets
    // it through g_dScale.
    cairo_rectangle(cr, 0.0, 0.0, PaperWidth(page, dUnitsPerLogical) * dZoom,
                    PaperHeight(page, dUnitsPerLogical) * dZoom);
    cairo_fill(cr);
    cairo_restore(cr);
    CCairoDeviceContext dc(cr, dUnitsPerLogical, false);
    page.Draw(&dc);
}

void CCairoPageRenderer::DrawPrintPage(cairo_t* cr, CFormPage& page) {
    CScaleScope scale(1.0);
    page.m_rcPrinterOffset = CRect{};
    CCairoDeviceContext dc(cr, CCairoDeviceContext::PRINT_UNITS_PER_LOGICAL, true);
    dc.IntersectClipRect(page.GetMarginRect());
    page.Draw(&dc);
    dc.ResetClip();
}

CFontFactoryScope::CFontFactoryScope(CFontFactory* pFactory) : m_pPrevious(g_fontCache.SetFactory(pFactory)) {}

// Scopes must end in reverse order of creation, or a stale factory is put back.
CFontFactoryScope::~CFontFactoryScope() {
    g_fontCache.SetFactory(m_pPrevious);
}
