// Prints what the window shows of its language, a line each: the first menu,
// the Cancel button of a message box of Qt's own and the find pane's count
// of two places found. With a sample file and a folder after the flag
// --shots, also saves the window and its dialogs there as PNG files, for a
// look at how the texts fit.
//
//   window_texts [--shots SAMPLE DIR]

#include <QApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <iostream>

#include "app/KestrinApp.h"
#include "app/MainFrame.h"
#include "app/Startup.h"
#include "res/Strings.h"

namespace {

// Saves the dialog a command opens, then closes it.
void ShootDialog(CMainFrame& frame, int nCommand, const QString& strPath) {
    QTimer::singleShot(300, [strPath] {
        if (QWidget* pModal = QApplication::activeModalWidget()) {
            pModal->grab().save(strPath);
            pModal->close();
        }
    });
    if (QAction* pAction = frame.GetAction(nCommand)) pAction->trigger();
    QApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
    int nQtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(nQtArgc, qtArgv);
    SetApplicationIdentity();
    CKestrinApp theApp;
    if (!InitMainWindow(theApp)) return 1;
    CMainFrame* pFrame = theApp.GetMainFrame();

    QMessageBox box;
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    std::cout << pFrame->menuBar()->actions().value(0)->text().toStdString() << "\n"
              << box.button(QMessageBox::Cancel)->text().toStdString() << "\n"
              << FormatMessageText(LoadPluralString(IDS_FIND_COUNT, 2), {"2"}) << "\n";

    if (argc == 4 && std::string(argv[1]) == "--shots") {
        const QString strDir = QString::fromLocal8Bit(argv[3]);
        pFrame->resize(1000, 700);
        pFrame->show();
        if (!OpenStartupFile(theApp, QString::fromLocal8Bit(argv[2]))) return 1;
        QApplication::processEvents();
        ShootDialog(*pFrame, ID_PRINT_RANGE, strDir + "/range.png");
        ShootDialog(*pFrame, ID_FILE_PRINT_SETUP, strDir + "/setup.png");
        ShootDialog(*pFrame, ID_APP_ABOUT, strDir + "/about.png");
        if (QAction* pFind = pFrame->GetAction(ID_EDIT_FIND)) pFind->trigger();
        QApplication::processEvents();
        pFrame->grab().save(strDir + "/window.png");
    }
    return 0;
}
