#include "app/Startup.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/ApplicationService.h"
#include "app/EmbeddedFrame.h"
#include "app/FileDropFilter.h"
#include "app/KestrinApp.h"
#include "app/MainFrame.h"
#include "doc/NativePath.h"
#include "app/Registration.h"
#include "cli/CommandLine.h"
#include "cli/CommandLineInfo.h"
#include "cli/PrintCommand.h"
#include "res/Strings.h"

namespace {

int Register(std::ostream& out, std::ostream& err) {
    bool bOk = false;
    CRegistration reg = CRegistration::ForCurrentUser(&bOk);
    std::string strError = "HOME is not set";
    if (bOk && reg.Register(strError)) {
        out << FormatMessageText(LoadString(IDS_REGISTER_DONE), {reg.GetDataHome().string()}) << '\n';
        return EXIT_CLI_OK;
    }
    err << "kestrin: " << FormatMessageText(LoadString(IDS_REGISTER_FAILED), {strError}) << '\n';
    return EXIT_CLI_IO;
}

int Unregister(std::ostream& out, std::ostream& err) {
    bool bOk = false;
    CRegistration reg = CRegistration::ForCurrentUser(&bOk);
    std::vector<std::string> kept;
    int nResult = bOk ? reg.Unregister(&kept) : IDP_UNREG_FAILURE;
    if (nResult == IDP_UNREG_DONE) {
        out << LoadString(IDP_UNREG_DONE) << '\n';
        return EXIT_CLI_OK;
    }
    err << "kestrin: " << LoadString(IDP_UNREG_FAILURE) << '\n';
    for (const std::string& strKept : kept) err << "kestrin: " << strKept << '\n';
    return EXIT_CLI_IO;
}

}  // namespace

std::optional<int> RunWindowlessCommand(const CCommandLineInfo& info, std::ostream& out, std::ostream& err) {
    if (auto nExit = RunCommandLineMode(info, out, err)) return nExit;
    try {
        switch (info.m_nCommand) {
            case CMD_FILE_PRINT:
            case CMD_FILE_PRINT_TO:
            case CMD_PRINT:
                // -p and --pt print exactly as --print does.
                return RunPrintCommand(info.m_print, out, err);
            case CMD_REGISTER:
                return Register(out, err);
            case CMD_UNREGISTER:
                return Unregister(out, err);
            default:
                return std::nullopt;
        }
    } catch (const std::exception& e) {
        err << "kestrin: " << e.what() << '\n';
    } catch (...) {
        err << "kestrin: an unexpected error stopped the command\n";
    }
    return EXIT_CLI_IO;
}

void SetApplicationIdentity() {
    // The name is the class of the window (the entry's StartupWMClass); the
    // desktop file name ties the window to its entry on Wayland.
    QApplication::setApplicationName(QString::fromStdString(LoadString(IDS_APP_TITLE)));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(KESTRIN_DESKTOP_ID));
    QIcon icon;
    for (int nSize : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/kestrin/icons/hicolor/%1x%1/apps/kestrin.png").arg(nSize));
    icon.addFile(QStringLiteral(":/kestrin/icons/hicolor/scalable/apps/kestrin.svg"));
    QApplication::setWindowIcon(icon);
}

bool InitMainWindow(CKestrinApp& theApp) {
    if (!theApp.InitInstance(QString())) return false;
    CMainFrame* pFrame = theApp.GetMainFrame();
    if (pFrame == nullptr) return false;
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

int KestrinMain(int argc, char** argv) {
    const CCommandLineInfo info = CCommandLineInfo::Parse(argc, argv);
    if (auto nExit = RunWindowlessCommand(info, std::cout, std::cerr)) return *nExit;

    if (info.m_nEmbedWindow != 0)
        return RunEmbedded(info.m_nEmbedWindow, std::filesystem::path(info.m_strFileName), argv[0]);

    // Qt sees only the program name: file names from the command line must
    // never be taken for Qt's own options (-platform, -plugin, ...).
    int nQtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(nQtArgc, qtArgv);

    bool bHaveHome = false;
    CRegistration reg = CRegistration::ForCurrentUser(&bHaveHome);
    if (bHaveHome) reg.RegisterAtStartup();

    SetApplicationIdentity();

    // The name as the shell gave it: its bytes need not be UTF-8.
    const std::filesystem::path file(info.m_strFileName);
    // A window already running on the session opens the file instead.
    bool bPublish = false;
    if (!info.m_bNewWindow && !CApplicationService::OneWindowPerStart()) {
        const CApplicationService::EClaim claim = CApplicationService::ClaimName();
        if (claim == CApplicationService::CLAIM_TAKEN && CApplicationService::HandOver(file)) return EXIT_CLI_OK;
        bPublish = claim == CApplicationService::CLAIM_OWNED;
    }

    CKestrinApp theApp;
    if (!InitMainWindow(theApp)) return EXIT_CLI_IO;
    if (bPublish) CApplicationService::Publish(theApp.GetMainFrame());
    if (!file.empty() && !OpenStartupFile(theApp, file)) return EXIT_CLI_IO;
    return QApplication::exec();
}
