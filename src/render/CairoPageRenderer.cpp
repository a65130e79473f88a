/*
 * Puts a page on a cairo context through a device context that shares the caller's fonts and
 * laid-out text. The screen path paints white paper and hands the zoom to the page; the print path
 * stays at true scale and clips to the margins.
 */
#include "render/CairoPageRenderer.h"

#include "gfx/CairoDeviceContext.h"
#include "model/FormPage.h"

// Millimetres become tenths, then device units: 210 mm at 72/254 gives 2100 * 72 / 254, about
// 595.28 points.
double CCairoPageRenderer::PaperWidth(const CFormPage& page, double dUnitsPerLogical) {
    return page.GetPaperWidth() * 10.0 * dUnitsPerLogical;
}

double CCairoPageRenderer::PaperHeight(const CFormPage& page, double dUnitsPerLogical) {
    return page.GetPaperHeight() * 10.0 * dUnitsPerLogical;
}

void CCairoPageRenderer::DrawScreenPage(cairo_t* cr, CFormPage& page, double dZoom, double dUnitsPerLogical,
                                        CRenderResources* pResources) {
    // The save and restore keep the white source from staying set when the page draws.
    cairo_save(cr);
    cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
    cairo_rectangle(cr, 0.0, 0.0, PaperWidth(page, dUnitsPerLogical) * dZoom,
                    PaperHeight(page, dUnitsPerLogical) * dZoom);
    cairo_fill(cr);
    cairo_restore(cr);
    CRenderContext rc;
    rc.dScale = dZoom;
    rc.rcPrinterOffset = CRect{};
    rc.pFonts = &pResources->m_fonts;
    CCairoDeviceContext dc(cr, dUnitsPerLogical, false, &pResources->m_layouts);
    page.Draw(&dc, rc);
}

void CCairoPageRenderer::DrawPrintPage(cairo_t* cr, CFormPage& page, CRenderResources* pResources) {
    CRenderContext rc;
    rc.dScale = 1.0;
    rc.rcPrinterOffset = CRect{};
    rc.pFonts = &pResources->m_fonts;
    CCairoDeviceContext dc(cr, CCairoDeviceContext::PRINT_UNITS_PER_LOGICAL, true, &pResources->m_layouts);
    dc.IntersectClipRect(page.GetMarginRect(rc));
    page.Draw(&dc, rc);
    dc.ResetClip();
}
