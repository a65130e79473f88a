#include "app/Startup.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <iostream>
#include <vector>

#include "app/CommandLineInfo.h"
#include "app/FileDropFilter.h"
#include "app/KestrinApp.h"
#include "app/MainFrame.h"
#include "app/Registration.h"
#include "cli/CommandLine.h"
#include "print/PrintCommand.h"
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
    int nResult = bOk ? reg.Unregister() : IDP_UNREG_FAILURE;
    if (nResult == IDP_UNREG_DONE) {
        out << LoadString(IDP_UNREG_DONE) << '\n';
        return EXIT_CLI_OK;
    }
    err << "kestrin: " << LoadString(IDP_UNREG_FAILURE) << '\n';
    return EXIT_CLI_IO;
}

}  // namespace

int PrintFileDirect(const std::string& strPath, const std::string& strPrinter, std::ostream& err) {
    // The print mode does the work, so that -p and --print cannot drift
    // apart. Its own parser takes a name starting with "--" for an option;
    // "./" in front names the same file and never reads as one.
    std::string strFile = !strPath.empty() && strPath[0] == '-' ? "./" + strPath : strPath;
    std::vector<std::string> args = {"kestrin", "--print", strFile};
    if (!strPrinter.empty()) {
        args.emplace_back("--printer");
        args.push_back(strPrinter);
    }
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    return RunPrintCommand(static_cast<int>(args.size()), argv.data(), err).value_or(EXIT_CLI_USAGE);
}

std::optional<int> RunWindowlessCommand(const CCommandLineInfo& info, std::ostream& out, std::ostream& err) {
    switch (info.m_nCommand) {
        case CMD_USAGE_ERROR:
            err << "kestrin: " << info.m_strError << '\n' << CCommandLineInfo::UsageText();
            return EXIT_CLI_USAGE;
        case CMD_REGISTER:
            return Register(out, err);
        case CMD_UNREGISTER:
            return Unregister(out, err);
        case CMD_FILE_PRINT:
            return PrintFileDirect(info.m_strFileName, std::string(), err);
        case CMD_FILE_PRINT_TO:
            return PrintFileDirect(info.m_strFileName, info.m_strPrinterName, err);
        default:
            return std::nullopt;
    }
}

bool InitMainWindow(CKestrinApp& theApp) {
    if (!theApp.InitInstance(QString())) return false;
    CMainFrame* pFrame = theApp.GetMainFrame();
    if (pFrame == nullptr) return false;
    CFileDropFilter::Install(pFrame);
    return true;
}

bool OpenStartupFile(CKestrinApp& theApp, const QString& strFile) {
    CMainFrame* pFrame = theApp.GetMainFrame();
    return pFrame != nullptr && pFrame->OpenDocumentFile(strFile);
}

int KestrinMain(int argc, char** argv) {
    CCommandLineInfo info = CCommandLineInfo::Parse(argc, argv);
    if (info.m_nCommand == CMD_MODE) {
        if (auto nExit = RunPrintCommand(argc, argv, std::cerr)) return *nExit;
        if (auto nExit = RunCommandLineMode(argc, argv, std::cout, std::cerr)) return *nExit;
        std::cerr << "kestrin: " << FormatMessageText(LoadString(IDS_CMDLINE_UNKNOWN_SWITCH), {info.m_strMode})
                  << '\n';
        return EXIT_CLI_USAGE;
    }
    if (auto nExit = RunWindowlessCommand(info, std::cout, std::cerr)) return *nExit;

    // Qt sees only the program name: file names from the command line must
    // never be taken for Qt's own options (-platform, -plugin, ...).
    int nQtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(nQtArgc, qtArgv);

    bool bHaveHome = false;
    CRegistration reg = CRegistration::ForCurrentUser(&bHaveHome);
    if (bHaveHome) reg.RegisterAtStartup();

    QApplication::setApplicationName(QString::fromStdString(LoadString(IDS_APP_TITLE)));
    QIcon icon;
    for (int nSize : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/kestrin/icons/hicolor/%1x%1/apps/kestrin.png").arg(nSize));
    QApplication::setWindowIcon(icon);

    CKestrinApp theApp;
    if (!InitMainWindow(theApp)) return EXIT_CLI_IO;
    const QString strFile = QFile::decodeName(QByteArray::fromStdString(info.m_strFileName));
    if (!strFile.isEmpty() && !OpenStartupFile(theApp, strFile)) return EXIT_CLI_IO;
    return QApplication::exec();
}
