// The window as the program starts it, opening one file: how long until the
// first page of the file is on the screen, or until the whole file is in.
//     first_page first|full FILE
// "first" stops the load as soon as the form view has painted the file's
// first form, then closes; "full" lets the load run to its end, paints and
// closes. Prints "SECONDS FORMS" on stdout: the time from the start of main
// to the first page painted (first) or to the end of the load (full), and
// the forms in the document then. Run it under bench/measure for the whole
// process; bench/first_page_run compares the two with kestrin --check.

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include <cstdio>
#include <cstring>

#include "app/KestrinApp.h"
#include "doc/KestrinDoc.h"
#include "app/MainFrame.h"
#include "views/KestrinView.h"

namespace {

// Stops the load at the form view's first paint of a form.
class CFirstPaint : public QObject {
public:
    CFirstPaint(CKestrinApp& app, const QElapsedTimer& clock) : m_app(app), m_clock(clock) {}
    bool eventFilter(QObject* pObject, QEvent* pEvent) override {
        if (m_nAt < 0 && pEvent->type() == QEvent::Paint && m_app.GetMainFrame() &&
            pObject == m_app.GetMainFrame()->GetFormView()->viewport() && m_app.GetDocument()->GetCurrentForm()) {
            // Taken once the paint has been done.
            QTimer::singleShot(0, [this] {
                m_nAt = m_clock.nsecsElapsed();
                m_nForms = m_app.GetDocument()->GetFormCount();
                m_app.GetDocument()->CancelLoad();
            });
            m_nAt = 0;
        }
        return false;
    }
    qint64 m_nAt = -1;
    int m_nForms = 0;

private:
    CKestrinApp& m_app;
    const QElapsedTimer& m_clock;
};

}  // namespace

int main(int argc, char** argv) {
    QElapsedTimer clock;
    clock.start();
    const bool bFirst = argc == 3 && std::strcmp(argv[1], "first") == 0;
    if (argc != 3 || (!bFirst && std::strcmp(argv[1], "full") != 0)) {
        std::fprintf(stderr, "usage: first_page first|full FILE\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int nQtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication qtApp(nQtArgc, qtArgv);

    CKestrinApp app;
    CFirstPaint watch(app, clock);
    if (bFirst) qtApp.installEventFilter(&watch);
    if (!app.InitInstance(QString()) || !app.GetMainFrame()->OpenDocumentFile(QString::fromLocal8Bit(argv[2]))) return 1;
    qint64 nAt = clock.nsecsElapsed();
    int nForms = app.GetDocument()->GetFormCount();
    if (bFirst) {
        if (watch.m_nAt <= 0) return 1;
        nAt = watch.m_nAt;
        nForms = watch.m_nForms;
    } else {
        app.GetMainFrame()->GetFormView()->viewport()->repaint();
    }
    std::printf("%.4f %d\n", static_cast<double>(nAt) / 1e9, nForms);
    return 0;
}
