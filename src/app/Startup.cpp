#include "app/Startup.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <filesystem>
#include <iostream>
#include <memory>
#include <vector>

#include "app/CommandLineInfo.h"
#include "app/FileDropFilter.h"
#include "app/KestrinApp.h"
#include "app/MainFrame.h"
#include "app/MessageService.h"
#include "app/Registration.h"
#include "cli/CommandLine.h"
#include "gfx/PangoFontFactory.h"
#include "lang/FormLoader.h"
#include "lang/InputStream.h"
#include "model/FontCache.h"
#include "model/Form.h"
#include "model/Scale.h"
#include "print/CupsPrinter.h"
#include "print/PrintView.h"
#include "res/Strings.h"
#include "views/AboutDlg.h"
#include "views/PrinterSetupDlg.h"

namespace {

// Installs the Pango fonts for the length of a print without a window.
class CFontFactoryScope {
public:
    CFontFactoryScope() : m_pPrevious(g_fontCache.SetFactory(&m_factory)) {}
    ~CFontFactoryScope() { g_fontCache.SetFactory(m_pPrevious); }
    CFontFactoryScope(const CFontFactoryScope&) = delete;
    CFontFactoryScope& operator=(const CFontFactoryScope&) = delete;

private:
    CPangoFontFactory m_factory;
    CFontFactory* m_pPrevious;
};

std::string OpenErrorText(int nOpenError, const std::string& strName) {
    switch (nOpenError) {
        case OPEN_NO_PRINTER:
            return LoadString(IDS_NO_PRINTER);
        case OPEN_UNREACHABLE:
            return FormatMessageText(LoadString(IDS_PRINTER_UNREACHABLE), {strName});
        case OPEN_BAD_NAME:
            return LoadString(IDS_BAD_PRINTER_NAME);
        default:
            return FormatMessageText(LoadString(IDS_PRINTER_NOT_FOUND), {strName});
    }
}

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
    CLoadResult loaded;
    try {
        CFileInputStream input(strPath);
        loaded = CFormLoader::Load(input);
    } catch (const CInputError& e) {
        err << "kestrin: " << e.what() << '\n';
        return EXIT_CLI_IO;
    }
    // Printing unattended after a syntax error would print a document cut
    // short without anyone seeing the error: report it and print nothing.
    if (loaded.error) {
        ShowMessage(loaded.error->BuildMessage(), MB_OK | MB_ICONEXCLAMATION);
        return EXIT_CLI_SYNTAX;
    }
    if (loaded.forms.empty()) {
        ShowMessage(LoadString(IDS_NO_FORM_DATA), MB_OK | MB_ICONEXCLAMATION);
        return EXIT_CLI_NO_FORM;
    }

    std::vector<CForm*> checked;
    for (const auto& pForm : loaded.forms)
        if (pForm->m_bPrint) checked.push_back(pForm.get());
    if (checked.empty()) {
        ShowMessage(LoadString(IDS_PRINT_NOTHING_CHECKED), MB_OK | MB_ICONEXCLAMATION);
        return EXIT_CLI_PRINT;
    }

    std::string strName = strPrinter.empty() ? GetCurrentPrinterName() : strPrinter;
    int nOpenError = OPEN_OK;
    std::unique_ptr<CCupsPrinter> pPrinter = CCupsPrinter::Open(strName, &nOpenError);
    if (!pPrinter) {
        ShowMessage(OpenErrorText(nOpenError, strName), MB_OK | MB_ICONEXCLAMATION);
        return EXIT_CLI_PRINT;
    }

    CFontFactoryScope fonts;
    g_dScale = 1.0;
    CPrintView view(pPrinter.get());
    view.SetDocumentTitle(std::filesystem::path(strPath).filename().string());
    for (CForm* pForm : checked) view.AddForm(pForm);
    int nResult = view.PrintForms();
    if (nResult == PRINT_DONE) return EXIT_CLI_OK;
    if (nResult == PRINT_NOTHING) ShowMessage(LoadString(IDS_PRINT_NOTHING_CHECKED), MB_OK | MB_ICONEXCLAMATION);
    return EXIT_CLI_PRINT;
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
    CMainFrame::CDialogCommands commands;
    commands.m_fnPrinterSetup = [](QWidget* pParent) { CPrinterSetupDlg::OnFilePrintSetup(pParent); };
    commands.m_fnAbout = [](QWidget* pParent) { CAboutDlg::OnAppAbout(pParent); };
    pFrame->SetDialogCommands(std::move(commands));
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
