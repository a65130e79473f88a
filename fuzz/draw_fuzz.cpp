// Arbitrary bytes loaded, then every page of every form drawn at the zoom
// limits and at actual size: on the recording device as screen and as
// printer, and on a small cairo image through Pango, the way the window and
// export draw. Drawing must restore the device's pen and font.

#include <cairo.h>

#include "FuzzSupport.h"
#include "gfx/CairoDeviceContext.h"
#include "render/CairoPageRenderer.h"
#include "gfx/FakeFontFactory.h"
#include "gfx/PangoFontFactory.h"
#include "gfx/RecordingDeviceContext.h"
#include "model/Form.h"
#include "model/FormPage.h"
#include "model/RenderContext.h"

namespace {

constexpr double kZooms[] = {0.25, 1.0, 16.0};
// Pages drawn per input; a 4 KB input can hold hundreds of NEWPAGE tags and
// every page is drawn six times.
constexpr int kMaxPages = 64;

void DrawOnRecorder(CFormPage& page, bool bPrinting) {
    static CFakeFontFactory factory;
    CFontTable fonts(&factory);
    CRecordingDeviceContext dc(bPrinting);
    for (double dZoom : kZooms) {
        CRenderContext rc;
        rc.dScale = bPrinting ? 1.0 : dZoom;
        rc.pFonts = &fonts;
        const CPen penBefore = dc.GetPen();
        CFont* pFontBefore = dc.GetFont();
        page.Draw(&dc, rc);
        KESTRIN_FUZZ_CHECK(dc.GetPen() == penBefore);
        KESTRIN_FUZZ_CHECK(dc.GetFont() == pFontBefore);
        dc.ClearRecords();
    }
}

void DrawOnCairo(CFormPage& page, CPangoFontFactory& factory) {
    CRenderResources resources(&factory);
    cairo_surface_t* pSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 48, 48);
    cairo_t* cr = cairo_create(pSurface);
    const double k = CCairoDeviceContext::ScreenUnitsPerLogical(96.0);
    for (double dZoom : kZooms) {
        CCairoPageRenderer::DrawScreenPage(cr, page, dZoom, k, &resources);
    }
    CCairoPageRenderer::DrawPrintPage(cr, page, &resources);
    KESTRIN_FUZZ_CHECK(cairo_status(cr) == CAIRO_STATUS_SUCCESS);
    cairo_destroy(cr);
    cairo_surface_destroy(pSurface);
}

}  // namespace

// Draws up to kMaxPages pages of the input's forms with pDraw.
template <typename DrawPage>
void LoadAndDraw(const std::uint8_t* pData, std::size_t nSize, DrawPage drawPage) {
    CLoadResult result = FuzzLoad(pData, nSize);
    CheckLoadResult(result);
    int nDrawn = 0;
    for (auto& pForm : result.forms) {
        for (int i = 0; i < pForm->GetPageCount() && nDrawn < kMaxPages; ++i, ++nDrawn) {
            drawPage(*pForm->GetPage(i));
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
    static CPangoFontFactory* pPango = new CPangoFontFactory();
    // One load per font factory, each drawing with fonts of its own.
    LoadAndDraw(pData, nSize, [](CFormPage& page) {
        DrawOnRecorder(page, false);
        DrawOnRecorder(page, true);
    });
    LoadAndDraw(pData, nSize, [](CFormPage& page) { DrawOnCairo(page, *pPango); });
    return 0;
}
