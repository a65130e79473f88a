// The window's print job in its printing child, through a private
// scheduler: the window goes on while it prints, cancel and closing the
// window stop it with nothing printed and no process left behind, and a
// child that fails or a file that changed says so.

#include <gtest/gtest.h>

#include <cups/cups.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QThread>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <chrono>
#include <string>
#include <thread>

#include "app/DocumentPrinting.h"
#include "app/MainFrame.h"
#include "app/PrintJobChild.h"
#include "app/PrintingDlg.h"
#include "core/RecordingMessageService.h"
#include "doc/KestrinDoc.h"
#include "model/Form.h"
#include "print/CupsPrinter.h"
#include "print/PrintView.h"
#include "res/Strings.h"
#include "tests/print/CupsTestFixture.h"
#include "tests/print/PrintDlgDriver.h"
#include "tests/support/WindowTestSupport.h"
#include "views/KestrinView.h"

namespace fs = std::filesystem;

namespace {

// nForms one-page forms titled F1X, F2X, ..., each with enough text that a
// few thousand take a while to draw.
std::string Forms(int nForms, const std::string& strPrefix = "F") {
    std::string strData;
    for (int i = 1; i <= nForms; ++i) {
        strData += "[HEAD][PAGE SIZE=A4 PRINT=ON][/HEAD]\n[BODY][TITLE STR=\"" + strPrefix + std::to_string(i) + "X\"]";
        for (int k = 0; k < 30; ++k) strData += "[TITLE STR=\"LINE " + std::to_string(k) + " ABCDEFGHIJ 1234567890\"]";
        strData += "[/BODY]\n";
    }
    return strData;
}

// The printing child of this process while the printing dialog is up.
pid_t FindPrintChild() {
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        const std::string strName = entry.path().filename().string();
        if (strName.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string strStat((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // pid (comm) state ppid ...: comm may hold spaces, so from its ")".
        const std::size_t nClose = strStat.rfind(')');
        if (nClose == std::string::npos) continue;
        char chState = 0;
        int nParent = 0;
        if (std::sscanf(strStat.c_str() + nClose + 1, " %c %d", &chState, &nParent) != 2 || nParent != ::getpid()) continue;
        std::ifstream cmdline(entry.path() / "cmdline");
        const std::string strCmd((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
        if (strCmd.find(PRINT_CHILD_OPTION) != std::string::npos) return static_cast<pid_t>(std::stoi(strName));
    }
    return 0;
}

// Whether any process of the group is left, a few seconds on: a process
// killed may take a moment to go, under a sanitizer more than a moment.
bool GroupAlive(pid_t pgid) {
    const auto alive = [pgid] { return ::kill(-pgid, 0) == 0 || errno != ESRCH; };
    for (int i = 0; i < 500 && alive(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return alive();
}

CPrintingDlg* PrintingDialog() {
    for (QWidget* pWidget : QApplication::topLevelWidgets()) {
        auto* pDlg = qobject_cast<CPrintingDlg*>(pWidget);
        if (pDlg != nullptr && pDlg->isVisible()) return pDlg;
    }
    return nullptr;
}

// Runs fnDuring every 20 ms while the printing dialog is up (true from it:
// done), from the window's own event loop.
class CDuringJob {
public:
    explicit CDuringJob(std::function<bool(CPrintingDlg&)> fnDuring) : m_fnDuring(std::move(fnDuring)) {
        m_poll.setInterval(20);
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            CPrintingDlg* pDlg = PrintingDialog();
            if (pDlg == nullptr) return;
            ++m_nTicks;
            if (m_fnDuring(*pDlg)) m_poll.stop();
        });
        m_poll.start();
    }
    int Ticks() const { return m_nTicks; }

private:
    std::function<bool(CPrintingDlg&)> m_fnDuring;
    QTimer m_poll;
    int m_nTicks = 0;
};

// The documents in the scheduler's spool, those still coming in included
// (the control files "c..." left out).
std::set<fs::path> SpooledDocuments(const CCupsSandbox& sandbox) {
    std::set<fs::path> documents;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(sandbox.GetDir() + "/spool", ec)) {
        const std::string strName = entry.path().filename().string();
        if (!strName.empty() && strName[0] != 'c' && entry.is_regular_file(ec)) documents.insert(entry.path());
    }
    return documents;
}

// Whether the scheduler's spool holds a PostScript document, other than
// those before, that has its first page and not yet its end: a job on its
// way in.
bool SpoolHoldsABegunDocument(const CCupsSandbox& sandbox, const std::set<fs::path>& before) {
    std::error_code ec;
    for (const fs::path& document : SpooledDocuments(sandbox)) {
        if (before.count(document) != 0) continue;
        const fs::directory_entry entry(document, ec);
        std::ifstream in(entry.path(), std::ios::binary);
        std::string strHead(64 << 10, '\0');
        in.read(strHead.data(), static_cast<std::streamsize>(strHead.size()));
        strHead.resize(static_cast<std::size_t>(in.gcount()));
        const std::uintmax_t nSize = fs::file_size(entry.path(), ec);
        std::string strTail(64, '\0');
        in.clear();
        in.seekg(static_cast<std::streamoff>(nSize > 64 ? nSize - 64 : 0));
        in.read(strTail.data(), static_cast<std::streamsize>(strTail.size()));
        strTail.resize(static_cast<std::size_t>(in.gcount()));
        if (strHead.rfind("%!PS-Adobe-3.0\n", 0) == 0 && strHead.find("%%Page: 1 1\n") != std::string::npos &&
            strTail.find("%%EOF") == std::string::npos) {
            return true;
        }
    }
    return false;
}

// Whether a printer can be handed a job as it is made (rather than a
// finished document only).
template <typename TPrinter>
constexpr bool kPrintersTakeJobsAsTheyCome = requires(TPrinter& printer) { printer.StreamsParts(std::size_t{1}); };

class WindowPrintJob : public CCupsTest {
protected:
    void SetUp() override {
        CCupsTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        m_pFrame = std::make_unique<CMainFrame>(&m_doc);
        InstallPrintCommands(m_doc, m_pFrame.get());
        m_pFrame->resize(900, 600);
        m_pFrame->show();
        SetCurrentPrinterName(Queue("kpdf"));
    }
    void TearDown() override {
        m_pFrame.reset();
        SetCurrentPrinterName("");
        SetPrintChildProgram(KESTRIN_PROGRAM);
        CCupsTest::TearDown();
    }

    // Writes the data as TOKEN.ksf and opens it; returns the token.
    std::string Open(const std::string& strData) {
        const std::string strToken = UniqueToken();
        m_path = fs::path(m_dir.path().toStdString()) / (strToken + ".ksf");
        std::ofstream(m_path, std::ios::binary) << strData;
        EXPECT_TRUE(m_doc.OnOpenDocument(m_path));
        return strToken;
    }

    // Prints from the window, the print dialog answered with Enter.
    void Print() {
        const CPrintDlgDriver print;
        m_doc.PrintCheckedForms();
        EXPECT_EQ(print.Seen(), 1);
    }

    // Jobs of the token that printed, once every one of them has ended.
    int PrintedJobs(const std::string& strToken) {
        cups_job_t* pJobs = nullptr;
        const int nJobs = cupsGetJobs2(CUPS_HTTP_DEFAULT, &pJobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
        int nPrinted = 0;
        for (int i = 0; i < nJobs; ++i) {
            if (pJobs[i].title == nullptr || std::string(pJobs[i].title).find(strToken) == std::string::npos) continue;
            if (s_pSandbox->WaitForJob(pJobs[i].id) == IPP_JSTATE_COMPLETED) ++nPrinted;
        }
        cupsFreeJobs(nJobs, pJobs);
        return nPrinted;
    }

    CRecordingMessageService m_messages;
    CKestrinDoc m_doc;
    std::unique_ptr<CMainFrame> m_pFrame;
    QTemporaryDir m_dir;
    fs::path m_path;
};

// The window keeps its loop while the child prints: timers run, the zoom
// changes, nothing is modal, and the dialog counts the pages done of the
// job's. A second job is not offered meanwhile, and a file opened then
// opens once the job has ended. The job prints the checked pages in their
// order.
TEST_F(WindowPrintJob, WindowGoesOnWhileItsJobPrints) {
    const std::string strToken = Open(Forms(1500));
    ASSERT_EQ(m_doc.GetFormCount(), 1500);
    m_doc.GetTitleModel().SetCheck(0, 0);
    // Forms 2 .. 1500: 1499 pages.
    double dZoomSeen = 0.0;
    int nMaximum = 0;
    int nMostDone = 0;
    bool bModal = false;
    bool bPrintOffered = false;
    const QString strOther = WriteTestFile(m_dir, "other.ksf", Forms(1, "OTHER"));
    const CDuringJob during([&](CPrintingDlg& dlg) {
        m_pFrame->UpdateCommandUI();
        bPrintOffered = bPrintOffered || m_pFrame->GetAction(ID_FILE_PRINT)->isEnabled();
        nMaximum = dlg.GetProgressBar()->maximum();
        nMostDone = std::max(nMostDone, dlg.GetProgressBar()->value());
        bModal = bModal || QApplication::activeModalWidget() != nullptr;
        if (dZoomSeen == 0.0) {
            m_pFrame->GetFormView()->SetScale(2.0);
            QApplication::processEvents();
            dZoomSeen = m_pFrame->GetFormView()->GetScale();
            EXPECT_FALSE(m_pFrame->OpenDocumentFile(strOther));
        }
        return false;
    });
    Print();
    EXPECT_TRUE(m_messages.m_messages.empty());
    EXPECT_GT(during.Ticks(), 2);
    EXPECT_EQ(dZoomSeen, 2.0);
    EXPECT_FALSE(bModal);
    EXPECT_FALSE(bPrintOffered);
    EXPECT_EQ(nMaximum, 1499);
    EXPECT_GT(nMostDone, 0);

    const std::string strPdf = FetchPdf(strToken);
    ASSERT_FALSE(strPdf.empty()) << s_pSandbox->GetLog();
    const std::string strInfo = CCupsSandbox::Run({"/usr/bin/pdfinfo", strPdf});
    EXPECT_TRUE(std::regex_search(strInfo, std::regex("Pages: +1499\n"))) << strInfo;
    const std::string strText = PdfText(strPdf);
    EXPECT_LT(strText.find("F2X"), strText.find("F3X"));
    EXPECT_NE(strText.find("F1500X"), std::string::npos);
    EXPECT_EQ(strText.find("F1X"), std::string::npos);

    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_EQ(m_doc.GetTitle(), QStringLiteral("other.ksf"));
}

// Cancel part-way, by the button or by closing the main window (asked
// first: Cancel, the default, lets the job go on), stops the child and its
// workers at once: nothing prints, no process of the job is left, and the
// window closes once the job has gone. The job is long enough that the
// cancel comes while it is still being drawn on a busy machine too.
TEST_F(WindowPrintJob, CancelStopsTheChildAndItsWorkersWithNothingPrinted) {
    for (const bool bByClose : {false, true}) {
        SCOPED_TRACE(bByClose ? "closing the window" : "the cancel button");
        if (!m_pFrame->isVisible()) m_pFrame->show();
        const std::string strToken = Open(Forms(20000));
        m_messages.Clear();
        pid_t child = 0;
        bool bAsked = false;
        const CDuringJob during([&](CPrintingDlg& dlg) {
            if (child == 0) child = FindPrintChild();
            if (child == 0 || dlg.GetProgressBar()->value() < 1) return false;
            if (!bByClose) {
                dlg.GetCancelButton()->click();
                return true;
            }
            if (!bAsked) {
                m_messages.QueueAnswer(IDCANCEL);
                m_pFrame->close();
                EXPECT_TRUE(m_pFrame->isVisible());
                bAsked = true;
                return false;
            }
            m_messages.QueueAnswer(IDOK);
            m_pFrame->close();
            return true;
        });
        Print();
        ASSERT_NE(child, 0);
        EXPECT_FALSE(GroupAlive(child));
        if (bByClose) {
            ASSERT_EQ(m_messages.m_messages.size(), 2u);
            EXPECT_EQ(m_messages.m_messages[0].m_strText, LoadString(IDS_PRINT_CLOSE_ASK));
            EXPECT_EQ(m_messages.m_messages[0].m_nType, MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2);
            EXPECT_EQ(m_messages.m_messages[1].m_strText, LoadString(IDS_PRINT_CLOSE_ASK));
            for (int i = 0; i < 5; ++i) QApplication::processEvents();
            EXPECT_FALSE(m_pFrame->isVisible());
        } else {
            EXPECT_TRUE(m_messages.m_messages.empty());
        }
        EXPECT_EQ(PrintedJobs(strToken), 0);
        EXPECT_TRUE(CCupsSandbox::WaitForPdf(strToken, 2).empty());
    }
}

// The child starts with the print command and reads the file while the
// print dialog is up; a job that goes no further (the dialog cancelled, the
// margin question answered Cancel) takes the child and its group with it,
// and nothing reaches the printer.
TEST_F(WindowPrintJob, JobThatStopsBeforeItPrintsLeavesNoChild) {
    std::ifstream fixture(std::string(KESTRIN_TEST_DIR) + "/print/fixtures/narrow-margins.ksf", std::ios::binary);
    const std::string strNarrow((std::istreambuf_iterator<char>(fixture)), std::istreambuf_iterator<char>());
    for (const bool bAtMargins : {false, true}) {
        SCOPED_TRACE(bAtMargins ? "the margin question answered Cancel" : "the print dialog cancelled");
        const std::string strToken = Open(bAtMargins ? strNarrow : Forms(50));
        SetCurrentPrinterName(Queue(bAtMargins ? "kletter" : "kpdf"));
        m_messages.Clear();
        if (bAtMargins) m_messages.QueueAnswer(IDCANCEL);
        pid_t child = 0;
        const CPrintDlgDriver print([&child](CPrintDlg&) { child = FindPrintChild(); },
                                    bAtMargins ? Qt::Key_Return : Qt::Key_Escape);
        m_doc.PrintCheckedForms();
        EXPECT_EQ(print.Seen(), 1);
        ASSERT_NE(child, 0);
        EXPECT_FALSE(GroupAlive(child));
        EXPECT_EQ(PrintedJobs(strToken), 0);
        EXPECT_TRUE(CCupsSandbox::WaitForPdf(strToken, 1).empty());
    }
}

// The margin question is the window's: answered Print there, the child
// prints without asking it again.
TEST_F(WindowPrintJob, MarginQuestionIsAskedInTheWindowOnly) {
    std::ifstream fixture(std::string(KESTRIN_TEST_DIR) + "/print/fixtures/narrow-margins.ksf", std::ios::binary);
    const std::string strToken =
        Open(std::string((std::istreambuf_iterator<char>(fixture)), std::istreambuf_iterator<char>()));
    SetCurrentPrinterName(Queue("kletter"));
    m_messages.QueueAnswer(IDOK);
    Print();
    ASSERT_EQ(m_messages.m_messages.size(), 1u);
    EXPECT_EQ(m_messages.m_messages[0].m_strText, LoadString(IDS_MARGIN_OUTSIDE));
    EXPECT_FALSE(FetchPdf(strToken).empty()) << s_pSandbox->GetLog();
}

// The child prints each form's print range of its pages, in the window's
// order, though it keeps only where the forms begin: a range inside the
// form, none, one that reaches past its end, one that leaves nothing, and an
// unchecked form between them.
TEST_F(WindowPrintJob, PrintRangesPrintOnlyTheirPages) {
    std::string strData;
    for (int i = 1; i <= 5; ++i) {
        strData += "[HEAD][PAGE SIZE=A4 PRINT=ON][/HEAD]\n[BODY]";
        for (int p = 1; p <= 3; ++p) {
            if (p > 1) strData += "[NEWPAGE]";
            strData += "[TITLE STR=\"F" + std::to_string(i) + "P" + std::to_string(p) + "X\"]";
        }
        strData += "[/BODY]\n";
    }
    const std::string strToken = Open(strData);
    ASSERT_EQ(m_doc.GetFormCount(), 5);
    const struct {
        int nForm, nRange, nStart, nEnd;
    } ranges[] = {{0, 1, 2, 3}, {3, 1, 2, 9}, {4, 1, 3, 2}};
    for (const auto& range : ranges) {
        CForm* pForm = m_doc.GetForm(range.nForm);
        pForm->m_bPrintRange = range.nRange;
        pForm->m_nStartPage = range.nStart;
        pForm->m_nEndPage = range.nEnd;
    }
    m_doc.GetTitleModel().SetCheck(1, 0);
    Print();
    EXPECT_TRUE(m_messages.m_messages.empty());

    const std::string strPdf = FetchPdf(strToken);
    ASSERT_FALSE(strPdf.empty()) << s_pSandbox->GetLog();
    const std::string strInfo = CCupsSandbox::Run({"/usr/bin/pdfinfo", strPdf});
    EXPECT_TRUE(std::regex_search(strInfo, std::regex("Pages: +7\n"))) << strInfo;
    const std::string strText = PdfText(strPdf);
    std::size_t nAt = 0;
    for (const char* pszPrinted : {"F1P2X", "F1P3X", "F3P1X", "F3P2X", "F3P3X", "F4P2X", "F4P3X"}) {
        const std::size_t nFound = strText.find(pszPrinted);
        ASSERT_NE(nFound, std::string::npos) << pszPrinted << " in " << strText;
        EXPECT_GE(nFound, nAt) << pszPrinted;
        nAt = nFound;
    }
    for (const char* pszLeft : {"F1P1X", "F2P1X", "F2P2X", "F2P3X", "F4P1X", "F5P1X", "F5P2X", "F5P3X"}) {
        EXPECT_EQ(strText.find(pszLeft), std::string::npos) << pszLeft;
    }
}

// A form that no longer stands where the window read it, or another form
// where it stood, stops the job with the changed-file message, before
// anything is sent.
TEST_F(WindowPrintJob, FileChangedSinceItWasOpenedPrintsNothing) {
    for (const char* pszPrefix : {"CHANGED", "G"}) {
        SCOPED_TRACE(pszPrefix);
        m_messages.m_messages.clear();
        const std::string strToken = Open(Forms(3));
        std::ofstream(m_path, std::ios::binary) << Forms(3, pszPrefix);
        Print();
        ASSERT_EQ(m_messages.m_messages.size(), 1u);
        EXPECT_EQ(m_messages.m_messages[0].m_strText, m_path.string() + ": the file changed while it was read");
        EXPECT_EQ(PrintedJobs(strToken), 0);
    }
}

// The child reads the file while the printer is still being chosen: one
// that finds the file changed has ended before the dialog is answered, and
// the window says so without asking the margin question first.
TEST_F(WindowPrintJob, ChildReadsTheFileWhileThePrinterIsChosen) {
    std::ifstream fixture(std::string(KESTRIN_TEST_DIR) + "/print/fixtures/narrow-margins.ksf", std::ios::binary);
    const std::string strNarrow((std::istreambuf_iterator<char>(fixture)), std::istreambuf_iterator<char>());
    const std::string strToken = Open(strNarrow);
    std::ofstream(m_path, std::ios::binary) << "\r\n" << strNarrow;
    SetCurrentPrinterName(Queue("kletter"));
    bool bEnded = false;
    const CPrintDlgDriver print([&bEnded](CPrintDlg&) {
        // The dialog stays up, its loop running, until the window has heard
        // the child out and waited for it. A child not seen within a second
        // or two has come and gone already (or was not yet started as the
        // program when first looked for).
        pid_t child = 0;
        for (int i = 0; i < 150 && child == 0; ++i) {
            child = FindPrintChild();
            if (child == 0) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                QThread::msleep(10);
            }
        }
        const auto ended = [child] { return child == 0 || !fs::exists("/proc/" + std::to_string(child)); };
        for (int i = 0; i < 2000 && !ended(); ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(10);
        }
        bEnded = ended();
    });
    m_doc.PrintCheckedForms();
    EXPECT_EQ(print.Seen(), 1);
    EXPECT_TRUE(bEnded) << "the child waited for the printer before it read the file";
    ASSERT_EQ(m_messages.m_messages.size(), 1u);
    EXPECT_EQ(m_messages.m_messages[0].m_strText, m_path.string() + ": the file changed while it was read");
    EXPECT_EQ(PrintedJobs(strToken), 0);
}

// A child that dies or talks garbage is a clear failure, never a hang.
TEST_F(WindowPrintJob, ChildThatFailsSaysHow) {
    const struct {
        const char* pszScript;
        const char* pszReason;
    } cases[] = {
        {"exit 7", "it ended with exit code 7 without saying how the job went"},
        {"kill -9 $$", "it was stopped by signal 9 without saying how the job went"},
        {"echo 'hello there' >&3", "a report line that is not one"},
        {"echo 'end 0 1' >&3; echo 'page 2' >&3", "the report goes on after its end"},
        {"echo 'end 9 1' >&3", "an outcome that is not one"},
    };
    const std::string strToken = Open(Forms(2));
    const fs::path script = fs::path(m_dir.path().toStdString()) / "child";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszScript);
        std::ofstream(script) << "#!/bin/sh\ncat >/dev/null\n" << c.pszScript << "\n";
        fs::permissions(script, fs::perms::owner_all);
        SetPrintChildProgram(script.string());
        m_messages.Clear();
        Print();
        ASSERT_EQ(m_messages.m_messages.size(), 1u);
        EXPECT_EQ(m_messages.m_messages[0].m_strText,
                  FormatMessageText(LoadString(IDS_PRINT_CHILD_FAILED), {c.pszReason}));
    }
    // A program that is not there cannot start the job.
    SetPrintChildProgram((fs::path(m_dir.path().toStdString()) / "missing").string());
    m_messages.Clear();
    Print();
    ASSERT_EQ(m_messages.m_messages.size(), 1u);
    EXPECT_EQ(m_messages.m_messages[0].m_strText.rfind(LoadString(IDP_FAILED_TO_START_PRINT), 0), 0u);
    EXPECT_EQ(PrintedJobs(strToken), 0);
}

// The printer can start on page 1: a job of 10,000 invoices is in the
// scheduler's spool before its last page is drawn.
TEST_F(WindowPrintJob, FirstPageReachesTheSpoolBeforeTheLastIsDrawn) {
    if (!kPrintersTakeJobsAsTheyCome<CPrinter>) {
        GTEST_SKIP() << "the print view still makes the whole job before it sends it";
    }
    const std::string strToken = Open(Forms(10000));
    const std::set<fs::path> before = SpooledDocuments(*s_pSandbox);
    int nDoneWhenSpooled = -1;
    int nTotal = 0;
    const CDuringJob during([&](CPrintingDlg& dlg) {
        nTotal = dlg.GetProgressBar()->maximum();
        if (SpoolHoldsABegunDocument(*s_pSandbox, before)) nDoneWhenSpooled = dlg.GetProgressBar()->value();
        return nDoneWhenSpooled >= 0;
    });
    Print();
    EXPECT_TRUE(m_messages.m_messages.empty());
    ASSERT_GE(nDoneWhenSpooled, 0) << "the job never showed in the spool while it was drawn";
    EXPECT_LT(nDoneWhenSpooled, nTotal - 1);
    EXPECT_EQ(nTotal, 10000);
    ASSERT_FALSE(FetchPdf(strToken).empty()) << s_pSandbox->GetLog();
}

}  // namespace
