// Opening a batch of 10,000 invoice forms in the window, from the start of
// the open until every form is in and the first page is painted again. (The
// first page shows long before, while the file is still read: that time is
// bench/first_page_run's.)

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <string>

#include "doc/KestrinDoc.h"
#include "app/MainFrame.h"
#include "core/RecordingMessageService.h"
#include "gfx/PangoFontFactory.h"
#include "model/FontCache.h"
#include "support/InvoiceBatch.h"
#include "views/KestrinView.h"

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "gui_open_bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* pApp = new QApplication(argc, argv);
    return *pApp;
}

void BM_OpenUntilFirstPagePainted(benchmark::State& state) {
    App();
    const std::size_t nForms = static_cast<std::size_t>(state.range(0));
    QTemporaryDir dir;
    const QString strPath = dir.filePath(QStringLiteral("batch.ksf"));
    {
        const std::string strFile = InvoiceBatch(nForms);
        QFile file(strPath);
        if (!file.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the batch file");
            return;
        }
        file.write(strFile.data(), static_cast<qint64>(strFile.size()));
        state.counters["bytes"] = static_cast<double>(strFile.size());
    }

    CPangoFontFactory fonts;
    CFontFactory* pPrevious = g_fontCache.SetFactory(&fonts);
    CRecordingMessageService messages;
    CKestrinDoc doc;
    CMainFrame frame(&doc);
    frame.resize(1200, 800);
    frame.show();
    QApplication::processEvents();

    for (auto _ : state) {
        frame.OpenDocumentFile(strPath);
        // The first page on the screen, painted now rather than later.
        frame.GetFormView()->viewport()->repaint();
    }
    state.counters["forms"] = doc.GetFormCount();
    if (doc.GetFormCount() != static_cast<int>(nForms) || !messages.m_messages.empty())
        state.SkipWithError("the batch did not load cleanly");
    g_fontCache.SetFactory(pPrevious);
}

}  // namespace

BENCHMARK(BM_OpenUntilFirstPagePainted)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
