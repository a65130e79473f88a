// Forms at the extremes of what parses, drawn the way the window shows them
// (a cairo image at the zoom limits) and the way export writes them (PDF),
// and the font hand-back of the cairo device that such forms once broke.

#include <gtest/gtest.h>

#include <cairo-pdf.h>
#include <cairo.h>
#include <qpdf/QPDF.hh>

#include <climits>
#include <string>

#include "gfx/CairoDeviceContext.h"
#include "render/CairoPageRenderer.h"
#include "gfx/PangoFontFactory.h"
#include "gfx/RecordingDeviceContext.h"
#include "gfx/DeviceContext.h"
#include "gfx/FakeFontFactory.h"
#include "lang/FormLoader.h"
#include "lang/InputStream.h"
#include "model/Constants.h"
#include "model/RenderContext.h"
#include "model/Form.h"

namespace {

CLoadResult Load(const std::string& strInput) {
    CMemoryInputStream input(strInput.data(), strInput.size());
    return CFormLoader::Load(input);
}

std::string Form(const std::string& strBody, const std::string& strHead = "") {
    return "[HEAD]" + strHead + "[/HEAD][BODY]" + strBody + "[/BODY]";
}

cairo_status_t AppendToString(void* pClosure, const unsigned char* pData, unsigned int nLength) {
    static_cast<std::string*>(pClosure)->append(reinterpret_cast<const char*>(pData), nLength);
    return CAIRO_STATUS_SUCCESS;
}

// Writes every page of the forms into one PDF, as export does; returns the
// PDF, empty when cairo reported an error.
std::string ExportPdf(const CLoadResult& result, CFontFactory& factory) {
    CRenderResources resources(&factory);
    std::string strPdf;
    cairo_surface_t* pSurface = cairo_pdf_surface_create_for_stream(AppendToString, &strPdf, 595, 842);
    cairo_t* cr = cairo_create(pSurface);
    for (const auto& pForm : result.forms) {
        for (int i = 0; i < pForm->GetPageCount(); ++i) {
            CFormPage& page = *pForm->GetPage(i);
            const double k = CCairoDeviceContext::PRINT_UNITS_PER_LOGICAL;
            cairo_pdf_surface_set_size(pSurface, CCairoPageRenderer::PaperWidth(page, k),
                                       CCairoPageRenderer::PaperHeight(page, k));
            CCairoPageRenderer::DrawPrintPage(cr, page, &resources);
            cairo_show_page(cr);
        }
    }
    const bool bOk = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_finish(pSurface);
    const bool bFinished = cairo_surface_status(pSurface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(pSurface);
    return bOk && bFinished ? strPdf : std::string();
}

// The pages of a PDF as a PDF reader counts them, whatever layout the cairo
// in use writes (a table or object streams); -1 when it cannot be read.
int CountPdfPages(const std::string& strPdf) {
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile("export", strPdf.data(), strPdf.size());
        return static_cast<int>(pdf.getAllPages().size());
    } catch (const std::exception&) {
        return -1;
    }
}

class StressDrawing : public ::testing::Test {
protected:
    CPangoFontFactory m_factory;
};

}  // namespace

// Restoring the font a context had before a drawing must not leave the
// drawing's font selected: its font source may delete it after the drawing.
TEST_F(StressDrawing, RestoringThePreviousFontDeselectsTheDrawingsFont) {
    cairo_surface_t* pSurface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 8, 8);
    cairo_t* cr = cairo_create(pSurface);
    {
        CCairoDeviceContext dc(cr, 1.0, false);
        auto pFont = m_factory.CreateFont(FACE_MINCHO, 50);
        ASSERT_NE(pFont, nullptr);
        CFont* pPrevious = dc.SelectFont(pFont.get());
        dc.SelectFont(pPrevious);
        EXPECT_NE(dc.SelectFont(nullptr), pFont.get());
    }
    cairo_destroy(cr);
    cairo_surface_destroy(pSurface);
}

// Every case loads without error and draws on screen and into a PDF without
// a cairo error; under the sanitizers no conversion may overflow.
TEST_F(StressDrawing, ExtremeValuesDrawOnScreenAndExport) {
    const std::string strCell = "[TR][TD]a[/TD][TD FONTSIZE=0]b[/TD][TD LEFTLINE=DASH]c[/TD][/TR]";
    struct CCase {
        const char* pszName;
        std::string strForm;
        int nPages;
    };
    const CCase cases[] = {
        {"huge margins", Form("[TITLE STR=x][TABLE COLS=3 BORDER]" + strCell + "[/TABLE]",
                              "[MARGIN TOP=\"1e308\" LEFT=\"1e308\" BOTTOM=\"1e308\" RIGHT=\"1e308\"]"), 1},
        {"negative margins", Form("[TITLE STR=x ALIGN=RIGHT][TABLE COLS=3 BORDER]" + strCell + "[/TABLE]",
                                  "[MARGIN TOP=\"-1e308\" LEFT=\"-1e308\" BOTTOM=\"-1e308\" RIGHT=\"-1e308\"]"), 1},
        {"huge position", Form("[TABLE COLS=3 BORDER TL=\"1e308,1e308\"][CAPTION STR=c ALIGN=RIGHT]" + strCell +
                               "[/TABLE][TITLE VALIGN=\"1e308\" STR=t]"), 1},
        {"negative position", Form("[TABLE COLS=3 BORDER TL=\"-1e308,-1e308\"][CAPTION STR=c]" + strCell +
                                   "[/TABLE][TITLE VALIGN=\"-1e308\" STR=t]"), 1},
        {"huge sizes", Form("[TABLE COLS=3 BORDER][SIZE COL=4294967295 ROW=\"1e308\"]" + strCell + "[/TABLE]"), 1},
        {"huge fonts", Form("[TITLE STR=x FONTSIZE=\"1e308\"][TABLE COLS=3 BORDER FONTSIZE=\"1e308\"][CAPTION STR=c "
                            "FONTSIZE=\"-1e308\"]" + strCell + "[/TABLE]"), 1},
        {"tiny fonts", Form("[TITLE STR=x FONTSIZE=\"1e-308\"][TABLE COLS=3 BORDER FONTSIZE=-5]" + strCell + "[/TABLE]"),
         1},
        // Sizes at which the glyph rasteriser gives up at full size on one
        // of the zooms or in print.
        {"giant fonts", Form("[TITLE STR=x FONTSIZE=19444][TITLE STR=y FONTSIZE=30000][TITLE STR=z FONTSIZE=77777]"
                             "[TABLE BORDER FONTSIZE=70000][TR][TD]a[/TD][/TR][/TABLE]"), 1},
        {"a wide dashed span", Form("[TABLE ROWS=1000 COLS=1000 BORDER][SIZE COL=1000 ROW=1000][TR][TD ROWSPAN=1000 "
                                    "COLSPAN=1000 TOPLINE=DASH LEFTLINE=DASH RIGHTLINE=DASH BOTTOMLINE=DASH]x[/TD]"
                                    "[/TR][/TABLE][NEWPAGE]"), 2},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        const CLoadResult result = Load(c.strForm);
        ASSERT_FALSE(result.error) << result.error->BuildMessage();
        ASSERT_EQ(result.forms.size(), 1u);

        cairo_surface_t* pSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 64);
        cairo_t* cr = cairo_create(pSurface);
        CRenderResources resources(&m_factory);
        for (double dZoom : {0.25, 1.0, 16.0}) {
            for (int i = 0; i < result.forms[0]->GetPageCount(); ++i) {
                CCairoPageRenderer::DrawScreenPage(cr, *result.forms[0]->GetPage(i), dZoom,
                                                   CCairoDeviceContext::ScreenUnitsPerLogical(96.0), &resources);
            }
        }
        EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
        cairo_destroy(cr);
        cairo_surface_destroy(pSurface);

        const std::string strPdf = ExportPdf(result, m_factory);
        ASSERT_FALSE(strPdf.empty());
        EXPECT_EQ(CountPdfPages(strPdf), c.nPages);
    }
}

// Conversions saturate toward the side the value lies on: a table pushed far
// right and down lands at the positive and negative ends of the int range,
// never wrapped round to the other side. Pushed past the range on both
// axes, its edges all shrink to the one point and none is drawn.
TEST_F(StressDrawing, FarPositionsSaturateOnTheirOwnSide) {
    CFakeFontFactory fake;
    CFontTable fonts(&fake);
    struct CCase {
        const char* pszTl;
        bool bRight;  // expected side of the origin, x
        bool bDown;   // expected side, y
        bool bDrawnAtQuarter;  // whether the edges still have a length at 25 %
    };
    const CCase cases[] = {{"1e308,1e308", true, true, false}, {"-1e308,-1e308", false, false, false},
                           {"3e8,-3e8", true, false, true}, {"-3e8,3e8", false, true, true}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.pszTl);
        const CLoadResult result =
            Load(Form(std::string("[TABLE BORDER TL=\"") + c.pszTl + "\"][TR][TD]x[/TD][/TR][/TABLE]"));
        ASSERT_FALSE(result.error);
        for (double dZoom : {0.25, 16.0}) {
            CRenderContext rc;
            rc.dScale = dZoom;
            rc.pFonts = &fonts;
            CRecordingDeviceContext dc;
            result.forms[0]->GetPage(0)->Draw(&dc, rc);
            ASSERT_EQ(!dc.GetLines().empty(), c.bDrawnAtQuarter && dZoom == 0.25);
            for (const CRecordedLine& line : dc.GetLines()) {
                EXPECT_EQ(line.from.x > 0, c.bRight);
                EXPECT_EQ(line.from.y < 0, c.bDown);
            }
        }
    }
}

// A cell text of one long run without a break opportunity is one word: it
// stays on one line however narrow the box, laid out in one pass; a NUL in
// it is shown, not an end.
TEST_F(StressDrawing, LongUnbrokenCellTextStaysOnOneLine) {
    cairo_surface_t* pSurface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 8, 8);
    cairo_t* cr = cairo_create(pSurface);
    {
        CCairoDeviceContext dc(cr, 0.1, false);  // 10 logical units a pixel
        auto pFont = m_factory.CreateFont(FACE_GOTHIC, 50);
        dc.SelectFont(pFont.get());
        const unsigned nCell = DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT;
        std::string strText(200000, 'x');
        CRect rcPlain{0, 0, 1000, -1000};
        EXPECT_EQ(dc.DrawText(strText, rcPlain, nCell), 50);
        // 200,000 half-width characters of half the height each.
        EXPECT_NEAR(rcPlain.right, 200000 * 25, 200000 * 25 / 10);
        strText[100000] = '\0';
        CRect rcNul{0, 0, 1000, -1000};
        EXPECT_GE(dc.DrawText(strText, rcNul, nCell), 50);
        EXPECT_GT(rcNul.right, rcPlain.right);  // the replacement character is wider than an x
    }
    cairo_destroy(cr);
    cairo_surface_destroy(pSurface);
}
