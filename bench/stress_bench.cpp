// Inputs far beyond any real form file: a gigabyte of text without a tag,
// strings and text runs of hundreds of megabytes, 100,000 forms, a form of
// 10,000 pages, the largest table the language accepts, and a form at the
// extremes of what parses drawn on screen and exported. Every input is made
// while it is read, so the heap counters show what loading itself holds:
// peak_MB is the peak of the C++ heap during one run (cairo and Pango
// allocate outside it), per_input its ratio to the input size.
//
// Runs at two sizes of the same input show whether time and memory grow in
// proportion to it.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <cairo-pdf.h>
#include <cairo.h>

#include "gfx/CairoDeviceContext.h"
#include "render/CairoPageRenderer.h"
#include "gfx/PangoFontFactory.h"
#include "lang/FormLoader.h"
#include "lang/InputStream.h"
#include "model/Form.h"
#include "model/FormPage.h"
#include "model/Scale.h"
#include "support/HeapCounter.h"
#include "support/RepeatStream.h"

namespace {

constexpr std::size_t MB = 1024 * 1024;

// The stress cases measure against the heap in use when they start, so every
// allocation of the program counts.
const bool g_bCountEverything = (g_bHeapCounting.store(true), true);

struct CInput {
    std::string strHead;
    std::string strRepeat;
    std::size_t nCount;
    std::string strTail;
};

void ReportMemory(benchmark::State& state, std::size_t nInputBytes, long long nPeak) {
    state.counters["input_MB"] = static_cast<double>(nInputBytes) / MB;
    state.counters["peak_MB"] = static_cast<double>(nPeak) / MB;
    state.counters["per_input"] = static_cast<double>(nPeak) / static_cast<double>(std::max<std::size_t>(nInputBytes, 1));
}

// Loads the input once per iteration; frees the forms outside the timed part.
void RunLoad(benchmark::State& state, const CInput& in, std::size_t nExpectForms) {
    std::size_t nBytes = 0;
    long long nPeak = 0;
    for (auto _ : state) {
        CRepeatStream input(in.strHead, in.strRepeat, in.nCount, in.strTail);
        nBytes = input.Size();
        const long long nBase = g_nHeapNow.load();
        g_nHeapPeak = nBase;
        CLoadResult result = CFormLoader::Load(input);
        nPeak = std::max(nPeak, g_nHeapPeak.load() - nBase);
        if (result.error || result.forms.size() != nExpectForms) {
            state.SkipWithError("unexpected load result");
            break;
        }
        state.PauseTiming();
        result.forms.clear();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * nBytes));
    ReportMemory(state, nBytes, nPeak);
}

const std::string kLine = "text outside any tag, 64 bytes of it, with no bracket at all...\n";

void BM_TextWithoutTag(benchmark::State& state) {
    const auto nMb = static_cast<std::size_t>(state.range(0));
    RunLoad(state, {"", kLine, nMb * MB / kLine.size(), ""}, 0);
}
BENCHMARK(BM_TextWithoutTag)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_QuotedString(benchmark::State& state) {
    const auto nMb = static_cast<std::size_t>(state.range(0));
    RunLoad(state, {"[HEAD][/HEAD][BODY][TITLE STR=\"", kLine, nMb * MB / kLine.size(), "\"][/BODY]"}, 1);
}
BENCHMARK(BM_QuotedString)->Arg(128)->Arg(512)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CellTextRun(benchmark::State& state) {
    const auto nMb = static_cast<std::size_t>(state.range(0));
    RunLoad(state, {"[HEAD][/HEAD][BODY][TABLE][TR][TD]", kLine, nMb * MB / kLine.size(), "[/TD][/TR][/TABLE][/BODY]"},
            1);
}
BENCHMARK(BM_CellTextRun)->Arg(128)->Arg(512)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ManyForms(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    RunLoad(state, {"", "[HEAD][PAGE PRINT=ON][/HEAD][BODY][TITLE STR=\"form\"][/BODY]\r\n", n, ""}, n);
}
BENCHMARK(BM_ManyForms)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ManyPages(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    RunLoad(state, {"[HEAD][/HEAD][BODY]", "[NEWPAGE][TITLE STR=p]", n - 1, "[/BODY]"}, 1);
}
BENCHMARK(BM_ManyPages)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The largest table: a million slots, one cell spanning all of them but the
// last row, then that row filled cell by cell.
std::string LargestTable() {
    std::string str = "[HEAD][/HEAD][BODY][TABLE ROWS=1000 COLS=1000 BORDER][SIZE ROW=1 COL=1]"
                      "[TR][TD ROWSPAN=999 COLSPAN=1000 LEFTLINE=DASH TOPLINE=DASH]all[/TD][/TR]";
    for (int i = 1; i < 999; ++i) str += "[TR][/TR]";
    str += "[TR]";
    for (int i = 0; i < 1000; ++i) str += "[TD RIGHTLINE=DASH]x[/TD]";
    return str + "[/TR][/TABLE][/BODY]";
}

void BM_LargestTableLoad(benchmark::State& state) {
    RunLoad(state, {LargestTable(), "", 0, ""}, 1);
}
BENCHMARK(BM_LargestTableLoad)->Unit(benchmark::kMillisecond);

CLoadResult LoadString(const std::string& str) {
    CMemoryInputStream input(str.data(), str.size());
    return CFormLoader::Load(input);
}

cairo_status_t Discard(void*, const unsigned char*, unsigned int) { return CAIRO_STATUS_SUCCESS; }

// Every page on a 96-dpi screen image of 800 x 600 pixels at the zoom, and
// into a PDF as export writes it.
void DrawScreenAndPdf(benchmark::State& state, CForm& form, double dZoom, CFontFactory& factory) {
    cairo_surface_t* pImage = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 800, 600);
    cairo_t* crImage = cairo_create(pImage);
    cairo_surface_t* pPdf = cairo_pdf_surface_create_for_stream(Discard, nullptr, 595, 842);
    cairo_t* crPdf = cairo_create(pPdf);
    for (int i = 0; i < form.GetPageCount(); ++i) {
        CFormPage& page = *form.GetPage(i);
        CRenderResources screen(&factory);
        CCairoPageRenderer::DrawScreenPage(crImage, page, dZoom, CCairoDeviceContext::ScreenUnitsPerLogical(96.0),
                                           &screen);
        CRenderResources print(&factory);
        CCairoPageRenderer::DrawPrintPage(crPdf, page, &print);
        cairo_show_page(crPdf);
    }
    if (cairo_status(crImage) != CAIRO_STATUS_SUCCESS || cairo_status(crPdf) != CAIRO_STATUS_SUCCESS) {
        state.SkipWithError("cairo reported an error");
    }
    cairo_destroy(crPdf);
    cairo_surface_finish(pPdf);
    cairo_surface_destroy(pPdf);
    cairo_destroy(crImage);
    cairo_surface_destroy(pImage);
}

void BM_LargestTableDraw(benchmark::State& state) {
    CPangoFontFactory factory;
    CLoadResult result = LoadString(LargestTable());
    const double dZoom = static_cast<double>(state.range(0)) / 100.0;
    for (auto _ : state) {
        DrawScreenAndPdf(state, *result.forms[0], dZoom, factory);
    }
}
BENCHMARK(BM_LargestTableDraw)->Arg(25)->Arg(1600)->Unit(benchmark::kMillisecond);

// Margins, positions, sizes and fonts at the ends of what parses.
void BM_ExtremesDraw(benchmark::State& state) {
    CPangoFontFactory factory;
    const std::string strCells = "[TR][TD]a[/TD][TD FONTSIZE=0]b[/TD][TD LEFTLINE=DASH TOPLINE=DASH]c[/TD][/TR]";
    const std::string strForm =
        "[HEAD][MARGIN TOP=\"-1e308\" LEFT=\"1e308\" RIGHT=\"-1e308\" BOTTOM=\"1e308\"][/HEAD][BODY]"
        "[TITLE STR=t FONTSIZE=\"1e308\" VALIGN=\"-1e308\"][TITLE STR=u ALIGN=RIGHT FONTSIZE=\"-1e308\"]"
        "[TABLE COLS=3 BORDER TL=\"1e308,-1e308\" FONTSIZE=\"1e308\"][SIZE COL=4294967295 ROW=\"1e308\"]"
        "[CAPTION STR=c ALIGN=CENTER]" + strCells + "[/TABLE]"
        "[TABLE COLS=3 BORDER TL=\"-1e308,1e308\"][CAPTION STR=c ALIGN=RIGHT]" + strCells + "[/TABLE]"
        "[NEWPAGE][TABLE ROWS=1000 COLS=1000 BORDER TL=\"-5e5,-5e5\"][SIZE ROW=1000 COL=1000]"
        "[TR][TD ROWSPAN=1000 COLSPAN=1000 TOPLINE=DASH LEFTLINE=DASH RIGHTLINE=DASH BOTTOMLINE=DASH]x[/TD][/TR]"
        "[/TABLE][/BODY]";
    CLoadResult result = LoadString(strForm);
    if (result.error || result.forms.size() != 1) {
        state.SkipWithError("unexpected load result");
        return;
    }
    const double dZoom = static_cast<double>(state.range(0)) / 100.0;
    for (auto _ : state) {
        DrawScreenAndPdf(state, *result.forms[0], dZoom, factory);
    }
}
BENCHMARK(BM_ExtremesDraw)->Arg(25)->Arg(1600)->Unit(benchmark::kMillisecond);

// A cell whose text is one run without a blank, and a title of many
// megabytes, drawn on screen and into a PDF.
void BM_LongCellTextDraw(benchmark::State& state) {
    CPangoFontFactory factory;
    const auto n = static_cast<std::size_t>(state.range(0));
    CLoadResult result = LoadString("[HEAD][/HEAD][BODY][TABLE][SIZE COL=150 ROW=250][TR][TD]" + std::string(n, 'x') +
                                    "[/TD][/TR][/TABLE][/BODY]");
    for (auto _ : state) {
        DrawScreenAndPdf(state, *result.forms[0], 1.0, factory);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
BENCHMARK(BM_LongCellTextDraw)->Arg(64 * 1024)->Arg(256 * 1024)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LongTitleDraw(benchmark::State& state) {
    CPangoFontFactory factory;
    const auto n = static_cast<std::size_t>(state.range(0)) * MB;
    CLoadResult result = LoadString("[HEAD][/HEAD][BODY][TITLE STR=\"" + std::string(n, 'x') + "\"][/BODY]");
    for (auto _ : state) {
        DrawScreenAndPdf(state, *result.forms[0], 1.0, factory);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
BENCHMARK(BM_LongTitleDraw)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
