/*
 * Runs a print job from the command line and turns its outcome into an exit code. The arguments
 * are parsed first, with usage errors written straight to the error stream, since no message
 * service is installed yet. After that a console service stands in for message boxes, so the
 * shared print code can report and ask as usual. The file is then loaded, its checked forms are
 * picked, the printer is opened and a CPrintView prints, each step ending the command with its own
 * message if it fails.
 */
#include "print/PrintCommand.h"

#include <filesystem>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "core/MessageService.h"
#include "cli/CommandLine.h"
#include "gfx/PangoFontFactory.h"
#include "lang/FormLoader.h"
#include "lang/InputStream.h"
#include "model/CheckedForms.h"
#include "model/FontCache.h"
#include "model/Form.h"
#include "model/Scale.h"
#include "print/CupsPrinter.h"
#include "print/PrintView.h"
#include "res/Strings.h"

namespace {

// Writes every message to the error stream; a question gets the answer the
// command line gave (--yes: OK, otherwise Cancel, so nothing goes ahead
// unconfirmed).
class CConsoleMessageService : public CMessageService {
public:
    CConsoleMessageService(std::ostream& err, bool bYes) : m_err(err), m_bYes(bYes) {}
    int MessageBox(const std::string& strText, unsigned nType) override {
        m_err << "kestrin: " << strText << '\n';
        // The low four bits tell which buttons the box has; masking them keeps the icon flags out
        // of the comparison. A box with any other buttons is answered OK.
        return (nType & 0x0F) == MB_OKCANCEL ? (m_bYes ? IDOK : IDCANCEL) : IDOK;
    }

private:
    std::ostream& m_err;
    bool m_bYes;
};

// Installs a service for the length of the command.
class CMessageServiceScope {
public:
    // SetMessageService hands back the service it replaces, which the destructor puts back.
    // Copying is ruled out because a second destructor would restore it again.
    explicit CMessageServiceScope(CMessageService* pService) : m_pPrevious(SetMessageService(pService)) {}
    ~CMessageServiceScope() { SetMessageService(m_pPrevious); }
    CMessageServiceScope(const CMessageServiceScope&) = delete;
    CMessageServiceScope& operator=(const CMessageServiceScope&) = delete;

private:
    CMessageService* m_pPrevious;
};

// The Pango fonts for the length of the job, and the scale of a job.
class CPrintScope {
public:
    // The factory's address is passed on here, so m_factory must stay the first member: it is
    // built before the other initialisers run. The destructor body takes it out of the cache
    // before the member itself is destroyed.
    CPrintScope() : m_pPrevFactory(g_fontCache.SetFactory(&m_factory)), m_dPrevScale(g_dScale) { g_dScale = 1.0; }
    ~CPrintScope() {
        g_dScale = m_dPrevScale;
        g_fontCache.SetFactory(m_pPrevFactory);
    }
    CPrintScope(const CPrintScope&) = delete;
    CPrintScope& operator=(const CPrintScope&) = delete;

private:
    CPangoFontFactory m_factory;
    CFontFactory* m_pPrevFactory;
    double m_dPrevScale;
};

// The flag for the printer tells a name given on the command line from none, in which case the
// current printer is used.
struct CPrintArgs {
    std::string strFile;
    std::string strPrinter;
    bool bHavePrinter = false;
    bool bYes = false;
};

void UsageError(const std::string& strReason, std::ostream& err) {
    err << "kestrin: " << strReason << '\n' << LoadString(IDS_CMDLINE_PRINT_USAGE) << '\n';
}

// Parses the arguments after --print; an empty optional, with a message on
// err, for a usage error.
std::optional<CPrintArgs> ParseArgs(const std::vector<std::string>& args, std::ostream& err) {
    CPrintArgs parsed;
    bool bHaveFile = false;
    std::string strError;
    // Stops at the first error, so only one reason is reported.
    for (std::size_t i = 0; i < args.size() && strError.empty(); ++i) {
        const std::string& strArg = args[i];
        if (strArg == "--yes") {
            if (parsed.bYes) strError = "--yes given twice";
            parsed.bYes = true;
        } else if (strArg == "--printer") {
            if (parsed.bHavePrinter) {
                strError = "--printer given twice";
            } else if (i + 1 >= args.size() || args[i + 1].empty()) {
                strError = "--printer needs a NAME";
            } else {
                // Steps over the name so that the loop doesn't read it as the file. The name is
                // taken as it stands, even if it begins with two dashes.
                parsed.strPrinter = args[++i];
                parsed.bHavePrinter = true;
            }
        } else if (strArg.rfind("--", 0) == 0) {
            strError = "unknown option " + strArg;
        } else if (bHaveFile) {
            strError = "unexpected argument " + strArg;
        } else {
            parsed.strFile = strArg;
            bHaveFile = true;
        }
    }
    // An empty argument counts as a file in the loop and is turned down here.
    if (strError.empty() && (!bHaveFile || parsed.strFile.empty())) strError = "--print needs a FILE";
    if (!strError.empty()) {
        UsageError(strError, err);
        return std::nullopt;
    }
    return parsed;
}

// Loads, checks and prints the file, returning an exit code for each way it can end. The printer
// is opened only once there is something to print, so a bad file is reported without contacting
// it.
int PrintFile(const CPrintArgs& args) {
    CLoadResult loaded;
    try {
        CFileInputStream input(args.strFile);
        loaded = CFormLoader::Load(input);
    } catch (const CInputError& e) {
        ShowMessage(e.what(), MB_OK | MB_ICONEXCLAMATION);
        return EXIT_CLI_IO;
    } catch (const std::bad_alloc&) {
        ShowMessage(args.strFile + ": not enough memory to read the file", MB_OK | MB_ICONEXCLAMATION);
        return EXIT_CLI_IO;
    }
    // Nobody watches an unattended print: after a syntax error the forms read
    // so far are not printed as if the file were complete.
    if (loaded.error) {
        ShowMessage(loaded.error->BuildMessage(), MB_OK | MB_ICONEXCLAMATION);
        return EXIT_CLI_SYNTAX;
    }
    if (loaded.forms.empty()) {
        ShowMessage(LoadString(IDS_NO_FORM_DATA), MB_OK | MB_ICONEXCLAMATION);
        return EXIT_CLI_NO_FORM;
    }

    // These pointers refer to forms held by loaded, which therefore has to live until the job is
    // over.
    const std::vector<CForm*> checked = CheckedForms(loaded.forms);
    if (checked.empty()) {
        ShowMessage(LoadString(IDS_PRINT_NOTHING_CHECKED), MB_OK | MB_ICONEXCLAMATION);
        return EXIT_CLI_PRINT;
    }

    const std::string strName = args.bHavePrinter ? args.strPrinter : GetCurrentPrinterName();
    int nOpenError = OPEN_OK;
    std::unique_ptr<CCupsPrinter> pPrinter = CCupsPrinter::Open(strName, &nOpenError);
    if (!pPrinter) {
        ShowMessage(GetOpenErrorText(nOpenError, strName), MB_OK | MB_ICONEXCLAMATION);
        return EXIT_CLI_PRINT;
    }

    // Declared before the view, so the fonts and the scale of 1.0 stay in place for as long as the
    // view exists.
    CPrintScope scope;
    CPrintView view(pPrinter.get());
    // Only the last part of the path names the job: forms/may.txt prints as may.txt.
    view.SetDocumentTitle(std::filesystem::path(args.strFile).filename().string());
    for (CForm* pForm : checked) view.AddForm(pForm);
    const int nResult = view.PrintForms();
    if (nResult == PRINT_DONE) return EXIT_CLI_OK;
    // The view returns this result without a word, so the message is given here. For a job that
    // failed or was stopped it has already shown its own.
    if (nResult == PRINT_NOTHING) ShowMessage(LoadString(IDS_PRINT_NOTHING_CHECKED), MB_OK | MB_ICONEXCLAMATION);
    return EXIT_CLI_PRINT;
}

}  // namespace

std::optional<int> RunPrintCommand(int argc, char** argv, std::ostream& err) {
    // No value means the arguments are not for this command, and nothing has been written, so the
    // caller can carry on with them.
    if (argc < 2 || argv[1] == nullptr || std::string(argv[1]) != "--print") return std::nullopt;
    std::vector<std::string> args;
    // A null argument becomes an empty string, which ParseArgs refuses as a file or printer name.
    for (int i = 2; i < argc; ++i) args.emplace_back(argv[i] != nullptr ? argv[i] : "");
    const std::optional<CPrintArgs> parsed = ParseArgs(args, err);
    if (!parsed) return EXIT_CLI_USAGE;

    // The service must be declared before the scope: the scope is destroyed first and takes the
    // service out of use while it still exists.
    CConsoleMessageService service(err, parsed->bYes);
    CMessageServiceScope scope(&service);
    return PrintFile(*parsed);
}
