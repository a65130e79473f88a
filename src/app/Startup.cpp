/*
 * Sets up the Qt application and its main window in steps: name and icon, then the frame, then the
 * file to open. InitMainWindow has to succeed before OpenStartupFile can do anything, because both
 * reach the frame through CKestrinApp.
 */
#include "app/Startup.h"

#include <QApplication>
#include <QFile>
#include <QIcon>

#include "app/FileDropFilter.h"
#include "app/KestrinApp.h"
#include "app/MainFrame.h"
#include "app/Registration.h"
#include "doc/NativePath.h"
#include "res/Strings.h"

void SetApplicationIdentity() {
    // The name is the class of the window (the entry's StartupWMClass); the
    // desktop file name ties the window to its entry on Wayland.
    QApplication::setApplicationName(QString::fromStdString(LoadString(IDS_APP_TITLE)));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(KESTRIN_DESKTOP_ID));
    QIcon icon;
    // Both %1 marks take the same number, so 16 gives the folder "16x16".
    for (int nSize : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/kestrin/icons/hicolor/%1x%1/apps/kestrin.png").arg(nSize));
    icon.addFile(QStringLiteral(":/kestrin/icons/hicolor/scalable/apps/kestrin.svg"));
    QApplication::setWindowIcon(icon);
}

bool InitMainWindow(CKestrinApp& theApp) {
    if (!theApp.InitInstance(QString())) return false;
    CMainFrame* pFrame = theApp.GetMainFrame();
    if (pFrame == nullptr) return false;
    // The filter is attached to the frame, so this waits until the frame is known to exist.
    CFileDropFilter::Install(pFrame);
    return true;
}

bool OpenStartupFile(CKestrinApp& theApp, const QString& strFile) {
    return OpenStartupFile(theApp, NativePathOf(strFile));
}

bool OpenStartupFile(CKestrinApp& theApp, const std::filesystem::path& file) {
    CMainFrame* pFrame = theApp.GetMainFrame();
    return pFrame != nullptr && pFrame->OpenDocumentFile(file);
}
