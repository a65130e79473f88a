// Draws the window as a user first sees it on a sample file and saves it as
// the AppStream screenshot: make_screenshot SAMPLE OUT.png. Runs on Qt's
// offscreen platform, so the build needs no display.

#include <QApplication>
#include <QImage>
#include <QPixmap>

#include <iostream>

#include "app/KestrinApp.h"
#include "app/MainFrame.h"
#include "app/Startup.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "Usage: make_screenshot SAMPLE OUT.png\n";
        return 64;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int nQtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(nQtArgc, qtArgv);
    SetApplicationIdentity();
    CKestrinApp theApp;
    if (!InitMainWindow(theApp)) return 1;
    CMainFrame* pFrame = theApp.GetMainFrame();
    pFrame->resize(1200, 800);
    pFrame->show();
    if (!OpenStartupFile(theApp, QString::fromLocal8Bit(argv[1]))) return 1;
    QApplication::processEvents();
    if (!pFrame->grab().toImage().save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::cerr << "make_screenshot: cannot write " << argv[2] << '\n';
        return 3;
    }
    return 0;
}
