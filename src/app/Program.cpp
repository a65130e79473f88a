#include "app/Program.h"

#include <QApplication>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "app/ApplicationService.h"
#include "app/EmbeddedFrame.h"
#include "app/KestrinApp.h"
#include "app/Registration.h"
#include "app/Startup.h"
#include "cli/CommandLine.h"
#include "cli/CommandLineInfo.h"
#include "cli/DrawingModes.h"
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

// The window (or the views embedded in another program's window) on the
// file named, until it closes.
int RunWindow(const CCommandLineInfo& info) {
    // Qt keeps the argument list for as long as the application lives.
    std::string strProgram = info.m_strProgram.empty() ? std::string("kestrin") : info.m_strProgram;
    // The name as the shell gave it: its bytes need not be UTF-8.
    const std::filesystem::path file(info.m_strFileName);
    if (info.m_nEmbedWindow != 0) return RunEmbedded(info.m_nEmbedWindow, file, strProgram.data());

    // Qt sees only the program name: file names from the command line must
    // never be taken for Qt's own options (-platform, -plugin, ...).
    int nQtArgc = 1;
    char* qtArgv[] = {strProgram.data(), nullptr};
    QApplication app(nQtArgc, qtArgv);

    bool bHaveHome = false;
    CRegistration reg = CRegistration::ForCurrentUser(&bHaveHome);
    if (bHaveHome) reg.RegisterAtStartup();

    SetApplicationIdentity();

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

}  // namespace

int RunProgram(const CCommandLineInfo& info, std::ostream& out, std::ostream& err) {
    switch (info.m_nCommand) {
        case CMD_USAGE_ERROR:
        case CMD_HELP:
        case CMD_VERSION:
        case CMD_CHECK:
        case CMD_DUMP:
            return RunReadingMode(info, out, err);
        case CMD_EXPORT:
        case CMD_FILE_PRINT:
        case CMD_FILE_PRINT_TO:
        case CMD_PRINT:
        case CMD_PRINT_CHILD:
            return RunDrawingMode(info, out, err);
        case CMD_REGISTER:
            return RunGuarded(err, [&] { return Register(out, err); });
        case CMD_UNREGISTER:
            return RunGuarded(err, [&] { return Unregister(out, err); });
        case CMD_FILE_NEW:
        case CMD_FILE_OPEN:
        default:
            return RunWindow(info);
    }
}
