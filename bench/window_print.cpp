// The window as a clerk uses it for a batch: started, FILE opened to its
// end, then the print command with its dialog answered Print, until the job
// has been accepted and the printing dialog has closed.
//     window_print KESTRIN PRINTER FILE
// KESTRIN is the program whose printing child prints the job (the window
// here is this program, not kestrin). Prints on stdout
//     OPEN_SECONDS TOTAL_SECONDS OPEN_RSS_KB OPEN_PEAK_KB PEAK_KB CHILD_PEAK_KB PAGES
// the time from the start of main to the file loaded and to the job's end,
// the window's resident size and peak with the file open, its peak at the
// end, the peak of the printing child's and its workers' proportional set
// sizes together (sampled every 50 ms; memory they share is counted once,
// and the child's start as a copy of the window does not count), and the
// pages the printing dialog counted. Exits 1 unless the job was accepted,
// at once once the job has ended.
// bench/window_print_run compares it with kestrin --print.

#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/DocumentPrinting.h"
#include "app/KestrinApp.h"
#include "app/MainFrame.h"
#include "app/PrintJobChild.h"
#include "app/PrintingDlg.h"
#include "core/MessageService.h"
#include "doc/KestrinDoc.h"
#include "model/ProcessScope.h"
#include "print/CupsPrinter.h"
#include "print/PrintView.h"
#include "views/PrintDlg.h"

namespace {

// A "VmRSS:" or "VmHWM:" line of /proc/self/status, in kB.
long StatusKb(const std::string& strKey) {
    std::ifstream status("/proc/self/status");
    std::string strLine;
    while (std::getline(status, strLine)) {
        if (strLine.rfind(strKey, 0) == 0) return std::stol(strLine.substr(strKey.size()));
    }
    return -1;
}

// The processes below pid (not pid itself), through
// /proc/PID/task/TID/children.
std::vector<long> Descendants(long pid) {
    std::vector<long> found;
    std::vector<long> todo{pid};
    while (!todo.empty()) {
        const long n = todo.back();
        todo.pop_back();
        if (n != pid) found.push_back(n);
        std::error_code ec;
        for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(n) + "/task", ec)) {
            std::ifstream children(task.path() / "children");
            for (long c = 0; children >> c;) todo.push_back(c);
        }
    }
    return found;
}

// The "Pss:" line of /proc/PID/smaps_rollup in kB; 0 for a process gone.
long PssKb(long pid) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string strLine;
    while (std::getline(rollup, strLine)) {
        if (strLine.rfind("Pss:", 0) == 0) return std::stol(strLine.substr(4));
    }
    return 0;
}

// Nobody answers here: every message goes to standard error, a question
// is answered OK (as --print --yes does).
class CErrorMessages : public CMessageService {
public:
    int MessageBox(const std::string& strText, unsigned) override {
        std::fprintf(stderr, "window_print: %s\n", strText.c_str());
        return IDOK;
    }
};

}  // namespace

int main(int argc, char** argv) {
    QElapsedTimer clock;
    clock.start();
    if (argc != 4) {
        std::fprintf(stderr, "usage: window_print KESTRIN PRINTER FILE\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int nQtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication qtApp(nQtArgc, qtArgv);
    SetPrintChildProgram(argv[1]);
    SetCurrentPrinterName(argv[2]);

    CKestrinApp app;
    CErrorMessages messages;
    CProcessScope scope;
    if (!app.InitInstance(QString()) || !app.GetMainFrame()->OpenDocumentFile(QString::fromLocal8Bit(argv[3]))) return 1;
    // After start-up, which installs the window's own message boxes.
    scope.SetMessageService(&messages);
    const qint64 nOpen = clock.nsecsElapsed();
    const long nOpenRss = StatusKb("VmRSS:");
    const long nOpenPeak = StatusKb("VmHWM:");

    // The print dialog is answered Print as soon as it is up; the printing
    // dialog's count is taken while it shows.
    int nPages = 0;
    long nChildPeak = 0;
    int nTicks = 0;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&nPages, &nChildPeak, &nTicks] {
        if (++nTicks % 5 == 0) {
            long nPss = 0;
            for (const long pid : Descendants(::getpid())) nPss += PssKb(pid);
            nChildPeak = std::max(nChildPeak, nPss);
        }
        if (auto* pDlg = qobject_cast<CPrintDlg*>(QApplication::activeModalWidget()); pDlg != nullptr && pDlg->isVisible()) {
            pDlg->GetPrintButton()->click();
        }
        for (QWidget* pWidget : QApplication::topLevelWidgets()) {
            if (auto* pDlg = qobject_cast<CPrintingDlg*>(pWidget); pDlg != nullptr && pDlg->isVisible()) {
                nPages = pDlg->GetProgressBar()->maximum();
            }
        }
    });
    poll.start();
    const int nResult = PrintCheckedForms(*app.GetDocument(), app.GetMainFrame(), nullptr, true);
    poll.stop();
    const qint64 nEnd = clock.nsecsElapsed();

    std::printf("%.4f %.4f %ld %ld %ld %ld %d\n", static_cast<double>(nOpen) / 1e9, static_cast<double>(nEnd) / 1e9,
                nOpenRss, nOpenPeak, StatusKb("VmHWM:"), nChildPeak, nPages);
    std::fflush(stdout);
    // The clerk's wait ends with the printing dialog: the process ends here,
    // without tearing the window and its forms down, so that its wall time
    // is that wait.
    ::_exit(nResult == PRINT_DONE ? 0 : 1);
}
