// Drawing speed of a realistic page: an A4 invoice with a title, a caption
// and about 150 table cells of Japanese text, drawn to a 96-dpi screen image
// and, as a 1,000-page batch, to PDF.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <cairo-pdf.h>
#include <cairo.h>

#include "gfx/CairoDeviceContext.h"
#include "render/CairoPageRenderer.h"
#include "gfx/PangoFontFactory.h"
#include "gfx/TextLayoutCache.h"
#include "model/Constants.h"
#include "model/FontSpec.h"
#include "model/Form.h"
#include "model/FormPage.h"
#include "model/TableItem.h"

namespace {

// Both users pick an entry with r % 8, so a change to the number of names needs the same change to
// that literal in MakeInvoice and in BM_InvoiceCellTextLayout.
const char* const ITEMS[] = {
    "事務用品（ボールペン黒）", "コピー用紙Ａ４　５００枚入", "ホッチキス針　No.10", "クリアファイル　青",
    "封筒　長形３号（白）",     "付箋紙　７５×７５ｍｍ",      "電卓　１２桁",         "トナーカートリッジ",
};

// A header block of three rows, 22 item rows of six columns and a totals
// block: 150 defined cells, most with Japanese text, some wrapping.
std::unique_ptr<CForm> MakeInvoice() {
    // The form owns the page and, once added, the table; pPage is only borrowed and stays usable
    // as long as the form lives.
    auto pForm = std::make_unique<CForm>();
    CFormPage* pPage = pForm->NewPage();
    pPage->SetMargin(MARGIN_TOP, 15.0);
    pPage->SetMargin(MARGIN_LEFT, 15.0);
    pForm->AddTitle(ALIGN_CENTER, 0.0, CFontSpec(FACE_MINCHO, 8.0), "御　請　求　書");

    auto pTable = std::make_unique<CTableItem>(pPage);
    pTable->m_bBorder = true;
    pTable->m_dTop = 25.0;
    const int nCols = 6;
    // One heading row, 24 item rows (r from 1 to 24) and one totals row. That makes 6 + 24 * 6 + 2
    // = 152 AddCell calls.
    const int nRows = 26;
    pTable->SetGridSize(nCols, nRows);
    // One width per column, 170 in all. BM_InvoiceCellTextLayout repeats these widths in tenths
    // less 10, so a change here belongs there too.
    pTable->SetColumnWidths({12, 62, 18, 16, 26, 36});
    pTable->SetRowHeights({8});
    pTable->SetCaption(ALIGN_RIGHT, CFontSpec(FACE_GOTHIC, 3.5), "請求番号　ＫＳ－２０２６－１２－０４８１");
    const CFontSpec body(FACE_MINCHO, 3.5);
    const CFontSpec head(FACE_GOTHIC, 3.5);

    const char* const HEADERS[] = {"No.", "品名・規格", "数量", "単位", "単価", "金額"};
    // Opens the row that the following AddCell calls fill from left to right; the item and totals
    // rows follow the same order.
    pTable->NextRow(LINE_UNSET, LINE_UNSET);
    for (const char* pszHeader : HEADERS) {
        pTable->AddCell(1, 1, ALIGN_CENTER, VALIGN_CENTER, head, LINE_UNSET, LINE_UNSET, LINE_UNSET, LINE_UNSET,
                        pszHeader);
    }
    for (int r = 1; r < nRows - 1; ++r) {
        pTable->NextRow(LINE_UNSET, LINE_DASH);
        const std::string strItem = ITEMS[r % 8];
        // Quantity and price depend on r alone, so every run draws the same text. Row 1 has
        // quantity 3 + 7 = 10 and price 120 + 373 = 493, and so the amount 4930.
        const int nQuantity = 3 + (r * 7) % 40;
        const int nPrice = 120 + (r * 373) % 9000;
        const std::string values[] = {std::to_string(r), strItem + (r % 5 == 0 ? "（特別注文品・納期要相談）" : ""),
                                      std::to_string(nQuantity), r % 2 == 0 ? "個" : "箱",
                                      "￥" + std::to_string(nPrice), "￥" + std::to_string(nPrice * nQuantity)};
        // Runs parallel to values: both need an entry for each of the nCols columns, since the
        // loop below indexes them with the same c.
        const int aligns[] = {ALIGN_RIGHT, ALIGN_LEFT, ALIGN_RIGHT, ALIGN_CENTER, ALIGN_RIGHT, ALIGN_RIGHT};
        for (int c = 0; c < nCols; ++c) {
            pTable->AddCell(1, 1, aligns[c], VALIGN_CENTER, body, LINE_UNSET, LINE_UNSET, LINE_UNSET, LINE_UNSET,
                            values[c]);
        }
    }
    pTable->NextRow(LINE_SOLID, LINE_SOLID);
    // The two totals cells span 4 + 2 columns and so fill the six of the grid.
    pTable->AddCell(4, 1, ALIGN_RIGHT, VALIGN_CENTER, head, LINE_UNSET, LINE_UNSET, LINE_UNSET, LINE_UNSET,
                    "小計・消費税（１０％）・合計");
    pTable->AddCell(2, 1, ALIGN_RIGHT, VALIGN_BOTTOM, body, LINE_UNSET, LINE_UNSET, LINE_UNSET, LINE_UNSET,
                    "￥１，２３４，５６７");
    // Has to come before AddItem, because the move leaves pTable null.
    pTable->Layout();
    pPage->AddItem(std::move(pTable));
    return pForm;
}

void BM_InvoiceToScreenImage(benchmark::State& state) {
    CPangoFontFactory factory;
    std::unique_ptr<CForm> pForm = MakeInvoice();
    CFormPage& page = *pForm->GetPage(0);
    const double k = CCairoDeviceContext::ScreenUnitsPerLogical(96.0);
    // The cast to int cuts off the fraction, so adding 0.5 rounds the paper size to the nearest
    // pixel.
    cairo_surface_t* pSurface = cairo_image_surface_create(
        CAIRO_FORMAT_ARGB32, static_cast<int>(CCairoPageRenderer::PaperWidth(page, k) + 0.5),
        static_cast<int>(CCairoPageRenderer::PaperHeight(page, k) + 0.5));
    cairo_t* cr = cairo_create(pSurface);
    for (auto _ : state) {
        // Fonts and laid-out text made afresh, as for a page drawn once.
        CRenderResources resources(&factory);
        CCairoPageRenderer::DrawScreenPage(cr, page, 1.0, k, &resources);
        // cairo may hold back drawing until a flush, which it requires before the pixels are read
        // directly.
        cairo_surface_flush(pSurface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(pSurface));
    }
    cairo_destroy(cr);
    cairo_surface_destroy(pSurface);
}
BENCHMARK(BM_InvoiceToScreenImage)->Unit(benchmark::kMillisecond);

// Laying out the cell texts of one invoice page anew, as a drawing thread
// does for text it has not met before: each cell measured in its box, with
// text that fits laid out on one line (1) or every text broken at its box's
// width (0).
void BM_InvoiceCellTextLayout(benchmark::State& state) {
    CPangoFontFactory factory;
    // 35 is the page's body size of 3.5 in tenths, the same unit as the box widths below.
    std::unique_ptr<CFont> pFont = factory.CreateFont(FACE_MINCHO, 35);
    std::vector<std::pair<std::string, int>> cells;  // text, box width in 0.1 mm
    for (int r = 1; r < 25; ++r) {
        const int nQuantity = 3 + (r * 7) % 40;
        const int nPrice = 120 + (r * 373) % 9000;
        // Each width is the column's from MakeInvoice in tenths, less 10: column 12 gives 120 - 10
        // = 110, column 62 gives 610. The 24 rows add 144 cells.
        cells.emplace_back(std::to_string(r), 110);
        cells.emplace_back(std::string(ITEMS[r % 8]) + (r % 5 == 0 ? "（特別注文品・納期要相談）" : ""), 610);
        cells.emplace_back(std::to_string(nQuantity), 170);
        cells.emplace_back(r % 2 == 0 ? "個" : "箱", 150);
        cells.emplace_back("￥" + std::to_string(nPrice), 250);
        cells.emplace_back("￥" + std::to_string(nPrice * nQuantity), 350);
    }
    // The texts are only measured (DT_CALCRECT), so the image just has to give cairo a context and
    // can be tiny.
    cairo_surface_t* pSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    cairo_t* cr = cairo_create(pSurface);
    for (auto _ : state) {
        // A new cache in each iteration keeps layouts of the previous one from being reused. It is
        // declared before dc, which holds its address, and so outlives it.
        CTextLayoutCache layouts;
        CCairoDeviceContext dc(cr, CCairoDeviceContext::ScreenUnitsPerLogical(96.0), false, &layouts);
        dc.SetOneLineLayouts(state.range(0) != 0);
        dc.SelectFont(pFont.get());
        for (const auto& [strText, nWidth] : cells) {
            // Made anew for each cell, so that measuring one text cannot change the box of the
            // next. The height of 80 is the table's row height of 8 in tenths.
            CRect rc{0, 0, nWidth, -80};
            benchmark::DoNotOptimize(dc.DrawText(strText, rc, DT_WORDBREAK | DT_NOPREFIX | DT_RIGHT | DT_CALCRECT));
        }
    }
    state.counters["cells"] = static_cast<double>(cells.size());
    cairo_destroy(cr);
    cairo_surface_destroy(pSurface);
}
BENCHMARK(BM_InvoiceCellTextLayout)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Output callback for cairo's PDF surface: drops the data and adds its length to the counter.
// pClosure must point to a std::size_t that lives until the surface is finished.
cairo_status_t DiscardBytes(void* pClosure, const unsigned char*, unsigned int nLength) {
    *static_cast<std::size_t*>(pClosure) += nLength;
    return CAIRO_STATUS_SUCCESS;
}

void BM_InvoiceBatchToPdf(benchmark::State& state) {
    CPangoFontFactory factory;
    std::unique_ptr<CForm> pForm = MakeInvoice();
    CFormPage& page = *pForm->GetPage(0);
    const int nPages = static_cast<int>(state.range(0));
    std::size_t nBytes = 0;
    for (auto _ : state) {
        // Reset for each document, so the MB counter gives the size of one PDF and not the sum
        // over iterations.
        nBytes = 0;
        // cairo takes the size of a PDF surface in points, so the paper is measured with the print
        // scale here and not the screen's.
        const double k = CCairoDeviceContext::PRINT_UNITS_PER_LOGICAL;
        cairo_surface_t* pSurface = cairo_pdf_surface_create_for_stream(
            DiscardBytes, &nBytes, CCairoPageRenderer::PaperWidth(page, k), CCairoPageRenderer::PaperHeight(page, k));
        cairo_t* cr = cairo_create(pSurface);
        for (int i = 0; i < nPages; ++i) {
            // Made per page, so that no page draws with the fonts or laid-out text of the one
            // before, although all show the same invoice.
            CRenderResources resources(&factory);
            CCairoPageRenderer::DrawPrintPage(cr, page, &resources);
            // Ends the PDF page; without it all the invoices would be drawn over each other on one
            // page.
            cairo_show_page(cr);
        }
        cairo_destroy(cr);
        // Makes cairo write out the rest of the document through DiscardBytes, so nBytes is
        // complete when it is read below.
        cairo_surface_finish(pSurface);
        cairo_surface_destroy(pSurface);
        benchmark::DoNotOptimize(nBytes);
    }
    state.counters["pages"] = nPages;
    state.counters["MB"] = static_cast<double>(nBytes) / 1e6;
}
// One iteration is a whole document of 1,000 pages, so the time in milliseconds divided by 1,000
// is the cost of a page.
BENCHMARK(BM_InvoiceBatchToPdf)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
