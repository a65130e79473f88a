// Repainting the form view while scrolling a table-heavy form, at 100 % and
// at 1600 %: each iteration scrolls one line (half the visible height) and
// repaints the whole client area.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>

#include <algorithm>
#include <memory>
#include <string>

#include "doc/KestrinDoc.h"
#include "app/MainFrame.h"
#include "core/RecordingMessageService.h"
#include "gfx/PangoFontFactory.h"
#include "lang/FormLoader.h"
#include "lang/InputStream.h"
#include "model/FontCache.h"
#include "model/Scale.h"
#include "support/FormFileGenerator.h"
#include "views/KestrinView.h"
#include "views/KsfCtrlView.h"

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "gui_scroll_bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* pApp = new QApplication(argc, argv);
    return *pApp;
}

void BM_ScrollRepaint(benchmark::State& state) {
    App();
    CPangoFontFactory fonts;
    CFontFactory* pPrevious = g_fontCache.SetFactory(&fonts);
    CRecordingMessageService messages;
    CKestrinDoc doc;
    CMainFrame frame(&doc);
    frame.resize(1200, 900);
    frame.show();
    QApplication::processEvents();

    // The first invoice of a generated batch: several tables of tens of
    // cells on every page.
    const std::string strFile = GenerateFormFile(GEN_INVOICES, 1);
    CMemoryInputStream input(strFile.data(), strFile.size());
    if (!doc.OpenStream(input, static_cast<long long>(strFile.size()), QStringLiteral("bench.ksf"))) {
        state.SkipWithError("the invoice did not load");
        return;
    }
    CKestrinView& view = *frame.GetFormView();
    view.ChangeZoom(static_cast<double>(state.range(0)) / 100.0 - 1.0);
    QApplication::processEvents();
    QScrollBar* pBar = view.verticalScrollBar();
    const int nStep = std::max(1, pBar->singleStep());

    int nPos = 0;
    for (auto _ : state) {
        nPos += nStep;
        if (nPos > pBar->maximum()) nPos = 0;
        pBar->setValue(nPos);
        view.viewport()->repaint();
    }
    state.counters["zoom"] = g_dScale;
    state.counters["range"] = pBar->maximum();
    g_dScale = 1.0;
    g_fontCache.SetFactory(pPrevious);
}

}  // namespace

BENCHMARK(BM_ScrollRepaint)->Arg(100)->Arg(1600)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
