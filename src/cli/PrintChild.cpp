#include "cli/PrintChild.h"

#include <malloc.h>
#include <signal.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli/ChosenJob.h"
#include "cli/CommandLine.h"
#include "cli/PrintJobProtocol.h"
#include "core/AvailableCores.h"
#include "core/MessageService.h"
#include "gfx/PangoFontFactory.h"
#include "lang/ParallelReader.h"
#include "model/Form.h"
#include "model/ProcessScope.h"
#include "print/CupsPrinter.h"
#include "print/PrintView.h"
#include "render/CairoPagePipeline.h"

namespace {

// Set by SIGTERM: the window cancelled the job, or went away. Read by the
// thread that waits for the printer as well.
std::atomic<int> g_bStop{0};
static_assert(std::atomic<int>::is_always_lock_free);

void OnStopSignal(int) { g_bStop = 1; }

// The description is a few dozen bytes a form; past this it is not one.
constexpr std::size_t kMaxDescription = std::size_t{1} << 30;

// Writes the report's lines. A window that no longer reads stops the job.
class CReport {
public:
    explicit CReport(int fd) : m_fd(fd) {}
    void Write(const std::string& strLine) {
        std::size_t nDone = 0;
        while (!m_bLost && nDone < strLine.size()) {
            const ssize_t n = ::write(m_fd, strLine.data() + nDone, strLine.size() - nDone);
            if (n > 0) {
                nDone += static_cast<std::size_t>(n);
            } else if (n < 0 && errno != EINTR) {
                m_bLost = true;
                g_bStop = 1;
            }
        }
    }

private:
    int m_fd;
    bool m_bLost = false;
};

// Every message goes to the window; a question was answered there before
// the job started (the margin question), so it goes ahead.
class CReportingMessageService : public CMessageService {
public:
    explicit CReportingMessageService(CReport& report) : m_report(report) {}
    int MessageBox(const std::string& strText, unsigned nType) override {
        if ((nType & 0x0F) == MB_OKCANCEL) return IDOK;
        m_report.Write(ReportMessageLine(nType, strText));
        return IDOK;
    }

private:
    CReport& m_report;
};

// The pages as the window's dialog hears of them.
class CReportingProgress : public CPrintProgress {
public:
    explicit CReportingProgress(CReport& report) : m_report(report) {}
    void BeginJob(const std::string&, const std::string&, const std::string&, int nPages) override {
        m_report.Write(ReportPagesLine(nPages));
    }
    bool OnPage(int nPage) override {
        if (g_bStop != 0) return false;
        m_report.Write(ReportPageLine(nPage));
        return g_bStop == 0;
    }
    void EndJob() override {}

private:
    CReport& m_report;
};

// Reads the description on from fd to its end, or with bFormsOnly only
// until its forms are in. False with strError empty when the job stopped
// (or pbAbandon was set) first.
bool ReadAll(int fd, std::string& strText, std::string& strError, bool bFormsOnly = false,
             const std::atomic<bool>* pbAbandon = nullptr) {
    char achBuffer[1 << 16];
    for (;;) {
        if (bFormsOnly) {
            // The line that closes the forms may have come in pieces.
            const std::size_t nFrom = strText.size() > sizeof achBuffer + 32 ? strText.size() - sizeof achBuffer - 32 : 0;
            if (JobFormsLength(std::string_view(strText).substr(nFrom)) != std::string_view::npos) return true;
        }
        if (g_bStop != 0 || (pbAbandon != nullptr && *pbAbandon)) return false;
        // Waits a little at a time, so that a stop is seen however long the
        // window takes.
        pollfd poll{fd, POLLIN, 0};
        const int nReady = ::poll(&poll, 1, 50);
        if (nReady == 0 || (nReady < 0 && errno == EINTR)) continue;
        const ssize_t n = nReady < 0 ? -1 : ::read(fd, achBuffer, sizeof achBuffer);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            strError = std::string("the job description: ") + std::strerror(errno);
            return false;
        }
        strText.append(achBuffer, static_cast<std::size_t>(n));
        if (strText.size() > kMaxDescription) {
            strError = "the job description is too long";
            return false;
        }
    }
}

// The rest of the description, and the printer it names opened, got on a
// thread of its own while the file is read: the window sends them once its
// checks have passed, which may be before the reading ends.
class CPrinterWait {
public:
    CPrinterWait(int fd, std::string strText) : m_strText(std::move(strText)) {
        m_thread = std::thread([this, fd] {
            try {
                Run(fd);
            } catch (const std::exception& e) {
                m_pPrinter.reset();
                m_strMessage = e.what();
            } catch (...) {
                m_pPrinter.reset();
                m_strMessage = "an unexpected error stopped printing";
            }
        });
    }
    ~CPrinterWait() {
        m_bAbandon = true;
        if (m_thread.joinable()) m_thread.join();
    }
    CPrinterWait(const CPrinterWait&) = delete;
    CPrinterWait& operator=(const CPrinterWait&) = delete;

    // Waits for the printer; null when there is none, with the message to
    // show (none when the job stopped first).
    std::unique_ptr<CCupsPrinter> Take(CPrintJobDescription& job, std::string& strMessage) {
        m_thread.join();
        job.strPrinter = m_whole.strPrinter;
        job.options = m_whole.options;
        strMessage = m_strMessage;
        return std::move(m_pPrinter);
    }

private:
    void Run(int fd) {
        std::string strError;
        if (!ReadAll(fd, m_strText, strError, false, &m_bAbandon)) {
            m_strMessage = strError;
            return;
        }
        if (!ReadJobDescription(m_strText, m_whole, strError)) {
            m_strMessage = strError;
            return;
        }
        std::string().swap(m_strText);
        if (g_bStop != 0 || m_bAbandon) return;
        int nOpenError = OPEN_OK;
        m_pPrinter = CCupsPrinter::Open(m_whole.strPrinter, &nOpenError);
        if (!m_pPrinter) m_strMessage = GetOpenErrorText(nOpenError, m_whole.strPrinter);
    }

    std::string m_strText;
    std::atomic<bool> m_bAbandon{false};
    CPrintJobDescription m_whole;
    std::unique_ptr<CCupsPrinter> m_pPrinter;
    std::string m_strMessage;
    std::thread m_thread;
};

// What a read of the file says when it has changed since it was read.
std::string ChangedText(const std::string& strFile) {
    try {
        return CFileByteSource(strFile).ChangedMessage();
    } catch (const CInputError& e) {
        return e.what();
    }
}

// A form of the job by where it begins, and what the read found there.
struct CWantedForm {
    std::int64_t nOffset = -1;
    std::uint64_t nPrint = 0;
    std::size_t nJob = 0;     // its place in the job
    bool bFound = false;      // the form the window read stands there
    std::size_t nChosen = 0;  // among the chosen forms, in file order
    std::size_t nFirstPage = 0;
    int nPages = 0;
};

// Reads the job's forms again and prints them, on the printer that comes
// meanwhile.
int PrintJob(CPrintJobDescription& job, CReport& report, CPrinterWait& printer) {
    // The file read again as --print reads it, on every core, keeping only
    // where the job's forms begin and their pages' papers; each must be the
    // form the window read where it read it.
    std::vector<CWantedForm> wanted(job.forms.size());
    for (std::size_t i = 0; i < job.forms.size(); ++i) {
        wanted[i].nOffset = job.forms[i].nOffset;
        wanted[i].nPrint = job.forms[i].nPrint;
        wanted[i].nJob = i;
    }
    std::sort(wanted.begin(), wanted.end(), [](const CWantedForm& a, const CWantedForm& b) {
        return a.nOffset != b.nOffset ? a.nOffset < b.nOffset : a.nJob < b.nJob;
    });
    std::size_t nChosen = 0;
    std::size_t nChosenPages = 0;
    CChosenJob chosen(job.strFile, [&](const CForm& form, int) {
        if (g_bStop != 0) return false;
        const auto [itFirst, itEnd] = std::equal_range(
            wanted.begin(), wanted.end(), CWantedForm{form.m_nSourceOffset},
            [](const CWantedForm& a, const CWantedForm& b) { return a.nOffset < b.nOffset; });
        if (itFirst == itEnd) return false;
        const std::uint64_t nPrint = FormPrint(form);
        if (std::any_of(itFirst, itEnd, [nPrint](const CWantedForm& w) { return w.nPrint != nPrint; })) return false;
        for (auto it = itFirst; it != itEnd; ++it) {
            it->bFound = true;
            it->nChosen = nChosen;
            it->nFirstPage = nChosenPages;
            it->nPages = form.GetPageCount();
        }
        ++nChosen;
        nChosenPages += static_cast<std::size_t>(std::max(form.GetPageCount(), 0));
        return true;
    });
    if (g_bStop != 0) return PRINT_CANCELLED;
    const CLoadedFile& file = chosen.GetFile();
    if (std::any_of(wanted.begin(), wanted.end(), [](const CWantedForm& w) { return !w.bFound; })) {
        // A file that could not be read says why; one read to its end (or to
        // an error past the job's forms) has changed.
        const bool bUnread = file.m_nExit == EXIT_CLI_IO || file.m_nExit == EXIT_CLI_NO_FORM;
        ShowMessage(bUnread ? file.FailureMessage() : ChangedText(job.strFile), MB_OK | MB_ICONEXCLAMATION);
        return PRINT_FAILED;
    }
    // The job's pages: each form's print range of its pages, in job order;
    // each chosen form named by the number the window gave it.
    std::vector<std::size_t> byJob(job.forms.size());
    for (std::size_t w = 0; w < wanted.size(); ++w) byJob[wanted[w].nJob] = w;
    std::vector<int> numbers(nChosen);
    std::vector<CChosenSpan> spans;
    for (std::size_t i = 0; i < job.forms.size(); ++i) {
        const CPrintJobForm& form = job.forms[i];
        const CWantedForm& found = wanted[byJob[i]];
        numbers[found.nChosen] = form.nNumber;
        int nFirst = 0;
        const int nCount = CPrintView::GetPagesInJob(found.nPages, form.nRange, form.nStart, form.nEnd, nFirst);
        const CChosenSpan span{found.nFirstPage + static_cast<std::size_t>(nFirst), static_cast<std::size_t>(nCount)};
        if (!spans.empty() && spans.back().nFirst + spans.back().nCount == span.nFirst) {
            spans.back().nCount += span.nCount;
        } else {
            spans.push_back(span);
        }
    }

    std::string strMessage;
    std::unique_ptr<CCupsPrinter> pPrinter = printer.Take(job, strMessage);
    if (!pPrinter) {
        if (!strMessage.empty()) ShowMessage(strMessage, MB_OK | MB_ICONEXCLAMATION);
        return g_bStop != 0 ? PRINT_CANCELLED : PRINT_FAILED;
    }
    pPrinter->SetJobOptions(job.options);
    if (g_bStop != 0) return PRINT_CANCELLED;

    CPangoFontFactory factory;
    CPrintView view(pPrinter.get());
    view.SetFontFactory(&factory);
    CReportingProgress progress(report);
    view.SetProgress(&progress);
    // The window's job on every core, as --print draws it.
    view.SetWorkerProcesses(AvailableCores());
    view.SetDocumentTitle(job.strTitle);
    view.SetChosenPages(&chosen.GetPages(), std::move(numbers), std::move(spans));
    const int nResult = view.PrintForms();
    if (nResult == PRINT_DONE) report.Write(ReportEndLine(nResult, pPrinter->GetLastJobId()));
    return nResult;
}

}  // namespace

int RunPrintChild(int nDescription, int nReport) {
    // Only the window starts this mode, with a pipe to report on.
    struct stat st {};
    if (::fstat(nReport, &st) != 0 || !S_ISFIFO(st.st_mode)) {
        std::fputs("kestrin: this mode is the window's own\n", stderr);
        return EXIT_CLI_USAGE;
    }
    // A window that goes away takes its job with it.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    struct sigaction stop {};
    stop.sa_handler = OnStopSignal;
    stop.sa_flags = SA_RESTART;
    sigemptyset(&stop.sa_mask);
    ::sigaction(SIGTERM, &stop, nullptr);
    // A report the window no longer reads is an error of the write.
    ::signal(SIGPIPE, SIG_IGN);
    // Large blocks are mapped on their own and given back when freed, at a
    // threshold that the job's description and the reading do not raise:
    // otherwise what they freed stays in the heap that the drawing workers
    // start with and write into.
    ::mallopt(M_MMAP_THRESHOLD, 128 << 10);
    KeepHeapBetweenPages();

    CReport report(nReport);
    CReportingMessageService service(report);
    CProcessScope scope;
    scope.SetMessageService(&service);

    int nResult = PRINT_FAILED;
    try {
        std::string strText;
        std::string strError;
        CPrintJobDescription job;
        // The file is read again as soon as the forms are in; the printer
        // and options follow once the window has chosen and checked.
        if (!ReadAll(nDescription, strText, strError, true)) {
            nResult = g_bStop != 0 ? PRINT_CANCELLED : PRINT_FAILED;
            if (!strError.empty()) ShowMessage(strError, MB_OK | MB_ICONEXCLAMATION);
        } else {
            const std::size_t nForms = JobFormsLength(strText);
            if (!ReadJobForms(std::string_view(strText).substr(0, nForms), job, strError)) {
                ShowMessage(strError, MB_OK | MB_ICONEXCLAMATION);
            } else {
                CPrinterWait printer(nDescription, std::move(strText));
                nResult = PrintJob(job, report, printer);
            }
        }
    } catch (const std::exception& e) {
        ShowMessage(e.what(), MB_OK | MB_ICONEXCLAMATION);
        nResult = PRINT_FAILED;
    } catch (...) {
        ShowMessage("an unexpected error stopped printing", MB_OK | MB_ICONEXCLAMATION);
        nResult = PRINT_FAILED;
    }
    if (nResult != PRINT_DONE) report.Write(ReportEndLine(nResult, 0));
    return nResult == PRINT_DONE ? EXIT_CLI_OK : EXIT_CLI_PRINT;
}
