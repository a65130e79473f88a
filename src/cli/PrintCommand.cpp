#include "cli/PrintCommand.h"

#include <filesystem>
#include <memory>
#include <exception>
#include <ostream>
#include <string>
#include <vector>

#include "core/MessageService.h"
#include "cli/CommandLine.h"
#include "cli/CommandLineInfo.h"
#include "cli/ChosenJob.h"
#include "cli/LoadedFile.h"
#include "cli/TerminalProgress.h"
#include "cli/ThreadFailureCatch.h"
#include "core/AvailableCores.h"
#include "gfx/PangoFontFactory.h"
#include "model/CheckedForms.h"
#include "model/Form.h"
#include "model/ProcessScope.h"
#include "print/CupsPrinter.h"
#include "print/PrintView.h"
#include "render/CairoPagePipeline.h"
#include "res/Strings.h"

namespace {

// Writes every message to the error stream; a question gets the answer the
// command line gave (--yes: OK, otherwise Cancel, so nothing goes ahead
// unconfirmed).
class CConsoleMessageService : public CMessageService {
public:
    CConsoleMessageService(std::ostream& err, bool bYes, CTerminalProgress& progress)
        : m_err(err), m_bYes(bYes), m_progress(progress) {}
    int MessageBox(const std::string& strText, unsigned nType) override {
        m_progress.Clear();
        m_err << "kestrin: " << strText << '\n';
        if ((nType & 0x0F) != MB_OKCANCEL) return IDOK;
        if (m_bYes) return IDOK;
        m_err << "kestrin: " << LoadString(IDS_PRINT_ANSWER_WITH_YES) << '\n';
        return IDCANCEL;
    }

private:
    std::ostream& m_err;
    bool m_bYes;
    CTerminalProgress& m_progress;
};

// The job's pages on the terminal's progress line.
class CTerminalJobProgress : public CPrintProgress {
public:
    explicit CTerminalJobProgress(CTerminalProgress& progress) : m_progress(progress) {}
    void BeginJob(const std::string&, const std::string&, const std::string&, int nPages) override {
        m_nPages = nPages;
    }
    bool OnPage(int nPage) override {
        m_progress.PagesDone(nPage - 1, m_nPages);
        return true;
    }
    void EndJob() override { m_progress.Clear(); }
    int GetPages() const { return m_nPages; }

private:
    CTerminalProgress& m_progress;
    int m_nPages = 0;
};

int PrintFile(const CPrintRequest& args, const std::string& strFile, CTerminalProgress& progress, std::ostream& out,
              std::ostream& err) {
    // The checked forms are the job, in file order.
    CChosenJob chosen(strFile, [&progress](const CForm& form, int nFormsRead) {
        progress.FormsRead(nFormsRead);
        return IsChecked(form);
    });
    progress.Clear();
    // Nobody watches an unattended print: after a syntax error the forms read
    // so far are not printed as if the file were complete, and an empty file
    // is said to hold no form.
    const CLoadedFile& file = chosen.GetFile();
    if (file.m_nExit != EXIT_CLI_OK) {
        // Named by the file, not the program, as in the other modes.
        err << file.FailureMessage() << '\n';
        return file.m_nExit;
    }
    if (chosen.GetPages().GetFormCount() == 0) {
        ShowMessage(LoadString(IDS_PRINT_NOTHING_CHECKED), MB_OK | MB_ICONEXCLAMATION);
        return EXIT_CLI_PRINT;
    }

    // A process limit that leaves drawing no thread is a message and exit 3,
    // not a trap, and nothing reaches the printer.
    if (const std::string strThread = ThreadStartError(); !strThread.empty()) {
        ShowMessage(ThreadFailureText(strThread), MB_OK | MB_ICONEXCLAMATION);
        return EXIT_CLI_IO;
    }
    // The job being sent when a thread fails is withdrawn before the
    // process ends.
    CPrintView* pSending = nullptr;
    const CThreadFailureCatch threadCatch(
        [&err, &pSending](const std::string& strReason) {
            if (pSending != nullptr) pSending->WithdrawJob();
            ShowMessage(ThreadFailureText(strReason), MB_OK | MB_ICONEXCLAMATION);
            err.flush();
        },
        EXIT_CLI_IO);

    const std::string strName = args.bHavePrinter ? args.strPrinter : GetChosenPrinterName();
    int nOpenError = OPEN_OK;
    std::unique_ptr<CCupsPrinter> pPrinter = CCupsPrinter::Open(strName, &nOpenError);
    if (!pPrinter) {
        ShowMessage(GetOpenErrorText(nOpenError, strName), MB_OK | MB_ICONEXCLAMATION);
        return EXIT_CLI_PRINT;
    }

    // Copies and sides the queue cannot do are refused before anything is
    // sent, rather than left to the printer to ignore.
    const CJobOptions& options = args.jobOptions;
    if (options.nSides != SIDES_DEFAULT || options.nCopies > 1) {
        const CJobCapabilities caps = pPrinter->GetJobCapabilities();
        if (options.nSides != SIDES_DEFAULT && !caps.HasSides(options.nSides)) {
            ShowMessage(FormatMessageText(LoadString(IDS_SIDES_NOT_SUPPORTED),
                                          {pPrinter->GetName(), LoadString(SidesTextId(options.nSides))}),
                        MB_OK | MB_ICONEXCLAMATION);
            return EXIT_CLI_PRINT;
        }
        if (options.nCopies > caps.nMaxCopies) {
            ShowMessage(FormatMessageText(LoadString(IDS_COPIES_TOO_MANY),
                                          {pPrinter->GetName(), std::to_string(caps.nMaxCopies)}),
                        MB_OK | MB_ICONEXCLAMATION);
            return EXIT_CLI_PRINT;
        }
    }
    pPrinter->SetJobOptions(options);
    // A queue that puts a job on one medium gets a job per run of paper:
    // the one line says so (a queue that keeps each page's paper prints
    // silently, as ever).
    if (pPrinter->GetPaperHandling() == PAPER_PER_JOB) {
        ShowMessage(pPrinter->GetName() + ": " + GetPaperHandlingText(PAPER_PER_JOB), MB_OK | MB_ICONINFORMATION);
    }

    // The Pango fonts for the length of the job.
    CPangoFontFactory factory;
    CPrintView view(pPrinter.get());
    view.SetFontFactory(&factory);
    CTerminalJobProgress jobProgress(progress);
    view.SetProgress(&jobProgress);
    // Nothing else runs in this process: a long job is drawn on every core.
    view.SetWorkerProcesses(AvailableCores());
    view.SetDocumentTitle(std::filesystem::path(strFile).filename().string());
    view.SetChosenPages(&chosen.GetPages(), std::move(chosen.GetNumbers()));
    pSending = &view;
    const int nResult = view.PrintForms();
    pSending = nullptr;
    if (nResult == PRINT_DONE) {
        if (!args.bQuiet) {
            out << FormatMessageText(LoadPluralString(IDS_PRINT_SENT, static_cast<unsigned long>(jobProgress.GetPages())),
                                     {pPrinter->GetName(), std::to_string(pPrinter->GetLastJobId()),
                                      std::to_string(jobProgress.GetPages())})
                << '\n';
        }
        return EXIT_CLI_OK;
    }
    if (nResult == PRINT_NOTHING) ShowMessage(LoadString(IDS_PRINT_NOTHING_CHECKED), MB_OK | MB_ICONEXCLAMATION);
    return EXIT_CLI_PRINT;
}

}  // namespace

int RunPrintCommand(const CPrintRequest& request, const std::string& strFile, std::ostream& out, std::ostream& err) {
    KeepHeapBetweenPages();
    // Messages go to the same stream: the progress line is wiped first.
    CTerminalProgress progress(err, CTerminalProgress::IsWanted(request.bQuiet));
    CConsoleMessageService service(err, request.bYes, progress);
    CProcessScope scope;
    scope.SetMessageService(&service);
    try {
        return PrintFile(request, strFile, progress, out, err);
    } catch (const std::exception& e) {
        // A failure of the print system or the drawing stops the job with
        // its reason, never the program.
        ShowMessage(e.what(), MB_OK | MB_ICONEXCLAMATION);
    } catch (...) {
        ShowMessage("an unexpected error stopped printing", MB_OK | MB_ICONEXCLAMATION);
    }
    return EXIT_CLI_PRINT;
}
