// Printing for real: a private CUPS scheduler with cups-pdf queues, jobs made
// by the engine, and the PDF files that come out read back with the poppler
// tools.

#include <gtest/gtest.h>

#include <cups/cups.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "cli/LoadedFile.h"
#include "lang/ParallelReader.h"
#include "render/ChosenPages.h"

#include "core/RecordingMessageService.h"
#include "gfx/PangoFontFactory.h"
#include "print/CupsPrinter.h"
#include "print/PrintView.h"
#include "res/Strings.h"
#include "tests/print/CupsTestFixture.h"
#include "tests/print/PrintTestSupport.h"

namespace {

class CupsPrint : public CCupsTest {
protected:
    void SetUp() override {
        CCupsTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
    }

    std::unique_ptr<CCupsPrinter> OpenPrinter(const std::string& strName) {
        int nError = -1;
        auto pPrinter = CCupsPrinter::Open(strName, &nError);
        EXPECT_EQ(nError, OPEN_OK) << strName;
        return pPrinter;
    }

    // Prints the forms on a queue under a fresh title and returns the PDF
    // that came out (empty when none did).
    std::string PrintAndFetch(const std::string& strQueue, const std::vector<CForm*>& forms, int* pnResult) {
        auto pPrinter = OpenPrinter(strQueue);
        if (!pPrinter) return std::string();
        const std::string strToken = UniqueToken();
        CPrintView view(pPrinter.get());
        view.SetFontFactory(&m_factory);
        view.SetDocumentTitle(strToken);
        for (CForm* pForm : forms) view.AddForm(pForm);
        *pnResult = view.PrintForms();
        if (*pnResult != PRINT_DONE) return std::string();
        EXPECT_EQ(s_pSandbox->WaitForJob(pPrinter->GetLastJobId()), IPP_JSTATE_COMPLETED) << s_pSandbox->GetLog();
        return FetchPdf(strToken);
    }

    CRecordingMessageService m_messages;
    CPangoFontFactory m_factory;
};

// Calls a function when the job reaches a page, and goes on or stops there.
class CAtPage : public CPrintProgress {
public:
    CAtPage(int nPage, bool bStop, std::function<void()> at) : m_nPage(nPage), m_bStop(bStop), m_at(std::move(at)) {}
    void BeginJob(const std::string&, const std::string&, const std::string&, int) override {}
    bool OnPage(int nPage) override {
        if (nPage != m_nPage) return true;
        m_at();
        return !m_bStop;
    }
    void EndJob() override {}

private:
    int m_nPage;
    bool m_bStop;
    std::function<void()> m_at;
};

// The document the scheduler is taking in (a request still coming, not a
// job's finished document file, whose name starts with "d"), once more
// than its first 4 KB of PostScript are there: a busy scheduler is given a
// little time to take in what it was sent, and the job cannot end
// meanwhile, as the caller is not drawing. Empty when none came.
std::optional<CCupsSandbox::CSpooled> ComingIn(const CCupsSandbox& sandbox) {
    for (int i = 0; i < 100; ++i) {
        for (const CCupsSandbox::CSpooled& doc : sandbox.GetSpooled()) {
            if (doc.strName[0] != 'd' && doc.strHead.rfind("%!PS-Adobe-3.0\n", 0) == 0 && doc.nSize > 4096) return doc;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
}

// Every font of the PDF is one the job embedded (an IPA face): a page drawn
// before the font it names was defined gets a stand-in under that name.
void ExpectOwnFonts(const std::string& strPdf) {
    const std::string strFonts = CCupsSandbox::Run({"/usr/bin/pdffonts", strPdf});
    EXPECT_NE(strFonts.find("IPA"), std::string::npos) << strFonts;
    EXPECT_EQ(strFonts.find("f-0-"), std::string::npos) << strFonts;
}

// nPages pages on A4, each titled with its number: "STREAM1", "STREAM2"...
std::vector<CPageSpec> NumberedPages(int nPages) {
    std::vector<CPageSpec> pages;
    for (int i = 1; i <= nPages; ++i) pages.push_back({PAPER_A4, DIR_PORTRAIT, 20.0, "STREAM" + std::to_string(i)});
    return pages;
}

// Prints nPages numbered pages on the printer as a job titled strToken,
// progress told of each page; the outcome.
int PrintNumbered(CPrinter& printer, CFontFactory& fonts, int nPages, const std::string& strToken,
                  CPrintProgress& progress) {
    auto pForm = MakeForm(NumberedPages(nPages));
    CPrintView view(&printer);
    view.SetFontFactory(&fonts);
    view.SetProgress(&progress);
    view.SetDocumentTitle(strToken);
    view.AddForm(pForm.get());
    return view.PrintForms();
}

// A job is sent as it is drawn, in the window's way (every page in this
// process): while page 60 of 120 is drawn, the scheduler already holds the
// beginning of the document, page 1 and all, and has not started the job;
// every page comes out, the text of the later parts (whose fonts come with
// their first pages) too.
TEST_F(CupsPrint, ALongJobReachesTheSchedulerWhileItIsDrawn) {
    auto pPrinter = OpenPrinter(Queue("kpdf"));
    ASSERT_TRUE(pPrinter);
    const std::string strToken = UniqueToken();
    std::optional<CCupsSandbox::CSpooled> coming;
    std::vector<int> states;
    CAtPage progress(60, false, [&] {
        coming = ComingIn(*s_pSandbox);
        states = s_pSandbox->GetJobStates(strToken);
    });
    ASSERT_EQ(PrintNumbered(*pPrinter, m_factory, 120, strToken, progress), PRINT_DONE);

    ASSERT_EQ(states.size(), 1u) << "the job was made before its pages were drawn";
    EXPECT_LT(states[0], IPP_JSTATE_PROCESSING) << "a job whose document is coming in does not start";
    ASSERT_TRUE(coming) << "nothing of the document had reached the scheduler";
    EXPECT_NE(coming->strHead.find("%%Pages: (atend)\n"), std::string::npos);
    EXPECT_EQ(coming->strTail.find("%%EOF"), std::string::npos) << "the document was not complete yet";
    EXPECT_GT(coming->nSize, 4096u);

    const std::string strPdf = FetchPdf(strToken);
    ASSERT_FALSE(strPdf.empty()) << s_pSandbox->GetLog();
    EXPECT_EQ(PdfPages(strPdf).size(), 120u);
    const std::string strText = PdfText(strPdf);
    for (const char* pszPage : {"STREAM1\n", "STREAM17\n", "STREAM60\n", "STREAM120\n"}) {
        EXPECT_NE(strText.find(pszPage), std::string::npos) << pszPage;
    }
    ExpectOwnFonts(strPdf);
}

// A queue that prints the last page first (its PPD says so) has the pages
// turned round on the way: its job is drawn whole, every font ahead of the
// pages, before it goes out, and every page keeps its own fonts.
TEST_F(CupsPrint, AQueueThatTurnsThePagesRoundGetsTheDocumentWhole) {
    std::ifstream in(CUPS_PDF_PPD);
    std::string strPpd((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    strPpd.insert(strPpd.find('\n') + 1, "*DefaultOutputOrder: Reverse\n");
    const std::string strPpdFile = std::string(testing::TempDir()) + "/" + UniqueToken() + ".ppd";
    std::ofstream(strPpdFile) << strPpd;
    ASSERT_TRUE(s_pSandbox->AddQueue("kreverse", strPpdFile)) << s_pSandbox->GetError();
    std::filesystem::remove(strPpdFile);
    auto pPrinter = OpenPrinter(Queue("kreverse"));
    ASSERT_TRUE(pPrinter);
    const std::string strToken = UniqueToken();
    std::vector<CCupsSandbox::CSpooled> spooled;
    CAtPage progress(60, false, [&] { spooled = s_pSandbox->GetSpooled(); });
    ASSERT_EQ(PrintNumbered(*pPrinter, m_factory, 120, strToken, progress), PRINT_DONE);
    EXPECT_TRUE(std::none_of(spooled.begin(), spooled.end(),
                             [](const CCupsSandbox::CSpooled& doc) { return doc.strName[0] != 'd'; }))
        << "nothing was coming in while the pages were drawn";
    const std::string strPdf = FetchPdf(strToken);
    ASSERT_FALSE(strPdf.empty()) << s_pSandbox->GetLog();
    EXPECT_EQ(PdfPages(strPdf).size(), 120u);
    const std::string strText = PdfText(strPdf);
    EXPECT_LT(strText.find("STREAM120\n"), strText.find("STREAM1\n")) << "the last page came out first";
    ExpectOwnFonts(strPdf);
}

// A job stopped part-way, by a cancel or by a form that no longer reads as
// it did when the file was read (the drawing reads the forms again), is
// withdrawn from the scheduler before its document is complete: nothing of
// it prints.
TEST_F(CupsPrint, AJobStoppedPartWayPrintsNothing) {
    auto pPrinter = OpenPrinter(Queue("kpdf"));
    ASSERT_TRUE(pPrinter);
    const std::string strFile = std::string(testing::TempDir()) + "/" + UniqueToken() + ".ksf";
    {
        std::ofstream out(strFile, std::ios::binary);
        for (int i = 1; i <= 120; ++i) {
            out << "[HEAD]\r\n[PAGE SIZE=A4 DIR=PORTRAIT PRINT=ON]\r\n[/HEAD]\r\n[BODY]\r\n[TITLE STR=\"STREAM" << i
                << "\" ALIGN=LEFT]\r\n[/BODY]\r\n";
        }
    }
    struct CCase {
        const char* pszName;
        bool bChangeFile;
        int nResult;
    };
    for (const CCase& c : {CCase{"cancelled", false, PRINT_CANCELLED}, CCase{"file changed", true, PRINT_FAILED}}) {
        SCOPED_TRACE(c.pszName);
        m_messages.m_messages.clear();
        CChosenPages pages(CChosenPages::OpenAgain(strFile));
        ASSERT_FALSE(pages.KeepsForms());
        const CLoadedFile loaded = CLoadedFile::Choose(strFile, [&pages](const CForm& form, int) {
            pages.Add(form);
            return false;
        });
        ASSERT_EQ(loaded.m_nExit, 0) << loaded.m_strMessage;
        ASSERT_EQ(pages.GetPageCount(), 120u);
        const std::string strToken = UniqueToken();
        std::optional<CCupsSandbox::CSpooled> coming;
        CAtPage progress(60, !c.bChangeFile, [&] {
            coming = ComingIn(*s_pSandbox);
            if (c.bChangeFile) std::ofstream(strFile, std::ios::binary | std::ios::app) << "\r\n";
        });
        CPrintView view(pPrinter.get());
        view.SetFontFactory(&m_factory);
        view.SetProgress(&progress);
        view.SetDocumentTitle(strToken);
        view.SetChosenPages(&pages);
        EXPECT_EQ(view.PrintForms(), c.nResult);
        ASSERT_TRUE(coming) << "the job had begun to go out";
        EXPECT_EQ(coming->strTail.find("%%EOF"), std::string::npos);
        EXPECT_EQ(s_pSandbox->GetJobStates(strToken), std::vector<int>{IPP_JSTATE_CANCELED});
        EXPECT_TRUE(s_pSandbox->WaitForJobPdf(strToken, 5).empty());
        if (c.bChangeFile) {
            ASSERT_EQ(m_messages.m_messages.size(), 1u);
            EXPECT_EQ(m_messages.m_messages[0].m_strText, pages.ChangedMessage());
        } else {
            EXPECT_TRUE(m_messages.m_messages.empty());
        }
    }
    std::filesystem::remove(strFile);
}

// Two-sided printing as the queue's driver has it; copies up to the
// scheduler's limit.
TEST_F(CupsPrint, CopiesAndSidesAsTheQueueOffersThem) {
    const struct {
        const char* pszQueue;
        std::vector<int> sides;
    } cases[] = {
        {"kpdf", {SIDES_ONE}},
        {"kduplex", {SIDES_ONE, SIDES_TWO_LONG, SIDES_TWO_SHORT}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszQueue);
        auto pPrinter = OpenPrinter(Queue(c.pszQueue));
        ASSERT_TRUE(pPrinter);
        const CJobCapabilities caps = pPrinter->GetJobCapabilities();
        EXPECT_EQ(caps.sides, c.sides);
        EXPECT_EQ(caps.nDefaultSides, SIDES_ONE);
        EXPECT_EQ(caps.nMaxCopies, 9999);
        EXPECT_EQ(caps.nDefaultCopies, 1);
        EXPECT_TRUE(caps.bCollates);
    }
}

TEST_F(CupsPrint, DestinationsMediaAndCurrentPrinter) {
    const auto dests = CCupsPrinter::GetDestinations();
    ASSERT_EQ(dests.size(), 5u);
    EXPECT_EQ(GetCurrentPrinterName(), Queue("kpdf"));
    SetCurrentPrinterName(Queue("kmargins"));
    EXPECT_EQ(GetCurrentPrinterName(), Queue("kmargins"));
    SetCurrentPrinterName("");

    auto pA4Only = OpenPrinter(Queue("ka4only"));
    ASSERT_TRUE(pA4Only);
    EXPECT_GT(pA4Only->GetMediaCount(), 0);
    EXPECT_TRUE(pA4Only->HasPaper(PAPER_A4));
    EXPECT_FALSE(pA4Only->HasPaper(PAPER_A3));

    auto pMargins = OpenPrinter(Queue("kmargins"));
    ASSERT_TRUE(pMargins);
    CPrinterMargins margins;
    ASSERT_EQ(pMargins->GetPaperMargins(PAPER_A3, margins), PRINTER_OK);
    // 14.17 pt = 5 mm at the sides, 12 pt = 4.23 mm at the top, 28.35 pt = 10 mm at the bottom.
    EXPECT_NEAR(margins.left, 500, 2);
    EXPECT_NEAR(margins.right, 500, 2);
    EXPECT_NEAR(margins.top, 423, 2);
    EXPECT_NEAR(margins.bottom, 1000, 2);
    CPrinterMargins defaults;
    ASSERT_EQ(pMargins->GetDefaultMargins(defaults), PRINTER_OK);
    EXPECT_EQ(defaults, margins);

    // The paper of a job that chooses none is the queue's default, A4 here,
    // not the US Letter that CUPS guesses for a queue without a media option.
    auto pLetter = OpenPrinter(Queue("kletter"));
    ASSERT_TRUE(pLetter);
    const CPrinterMargins office{988, 988, 988, 988};
    for (int nPaper : {PAPER_A4, PAPER_A3}) {
        ASSERT_EQ(pLetter->GetPaperMargins(nPaper, margins), PRINTER_OK) << nPaper;
        EXPECT_EQ(margins, office) << nPaper;
    }
    ASSERT_EQ(pLetter->GetDefaultMargins(defaults), PRINTER_OK);
    EXPECT_EQ(defaults, office);

    auto pDefault = OpenPrinter("");
    ASSERT_TRUE(pDefault);
    EXPECT_EQ(pDefault->GetName(), Queue("kpdf"));
    EXPECT_EQ(pDefault->GetPort(), "cups-pdf:/");

}

// A job that ends without its PDF ends the wait at once, with its state, so
// that a failing backend fails the test in seconds and not after the timeout.
TEST_F(CupsPrint, SandboxStopsWaitingForAJobThatDidNotComplete) {
    CCupsSandbox own;
    const bool bStarted = own.Start() && own.AddQueue("kfail", "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd");
    const std::string strQueue = own.Queue("kfail");
    const std::string strPs = own.GetDir() + "/job.ps";
    {
        std::ofstream out(strPs);
        out << "%!PS\nshowpage\n";
    }
    struct CCase {
        const char* pszName;
        bool bStopQueue;  // otherwise the job is held and then cancelled
        int nState;
    };
    for (const CCase& c : {CCase{"a cancelled job", false, IPP_JSTATE_CANCELED},
                           CCase{"a job on a stopped queue", true, IPP_JSTATE_PENDING}}) {
        SCOPED_TRACE(c.pszName);
        ASSERT_TRUE(bStarted) << own.GetError();
        int nStatus = -1;
        if (c.bStopQueue) CCupsSandbox::Run({"/usr/sbin/cupsdisable", strQueue}, &nStatus);
        cups_option_t* pOptions = nullptr;
        const int nOptions = c.bStopQueue ? 0 : cupsAddOption("job-hold-until", "indefinite", 0, &pOptions);
        const std::string strToken = UniqueToken();
        const int nJob = cupsPrintFile(strQueue.c_str(), strPs.c_str(), strToken.c_str(), nOptions, pOptions);
        cupsFreeOptions(nOptions, pOptions);
        ASSERT_GT(nJob, 0) << cupsLastErrorString();
        if (!c.bStopQueue) {
            ASSERT_EQ(cupsCancelJob(strQueue.c_str(), nJob), 1) << cupsLastErrorString();
        }

        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(own.WaitForJob(nJob), c.nState);
        EXPECT_EQ(own.WaitForJobPdf(strToken), "");
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    }
    own.Stop();
    setenv("CUPS_SERVER", s_pSandbox->GetSocket().c_str(), 1);
    cupsSetServer(s_pSandbox->GetSocket().c_str());
}

// The default paper follows the queue when its administrator changes it.
TEST_F(CupsPrint, DefaultMarginsFollowTheQueuesDefaultPaper) {
    const std::string strQueue = Queue("kletter");
    int nStatus = -1;
    CCupsSandbox::Run({"/usr/sbin/lpadmin", "-p", strQueue, "-o", "media=na_letter_8.5x11in"}, &nStatus);
    ASSERT_EQ(nStatus, 0) << s_pSandbox->GetLog();
    auto pPrinter = OpenPrinter(strQueue);
    CPrinterMargins margins{1, 1, 1, 1};
    const int nResult = pPrinter ? pPrinter->GetDefaultMargins(margins) : -1;
    CCupsSandbox::Run({"/usr/sbin/lpadmin", "-p", strQueue, "-o", "media=iso_a4_210x297mm"}, &nStatus);
    EXPECT_EQ(nStatus, 0);
    ASSERT_EQ(nResult, PRINTER_OK);
    EXPECT_EQ(margins, (CPrinterMargins{0, 0, 0, 0}));
}

TEST(CupsPrinterPort, ShownWithoutCredentials) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ipp://alice:secret@printer.example/ipp/print", "ipp://printer.example/ipp/print"},
        {"smb://bob:pw@server/queue", "smb://server/queue"},
        {"socket://10.0.0.5:9100", "socket://10.0.0.5:9100"},
        {"cups-pdf:/", "cups-pdf:/"},
        {"ipp://printer.example/a@b", "ipp://printer.example/a@b"},
        {"not a uri", "not a uri"},
        {"carol:pw@host", ""},
    };
    for (const auto& [strUri, strShown] : cases) EXPECT_EQ(CCupsPrinter::HideCredentials(strUri), strShown) << strUri;
}

TEST_F(CupsPrint, OpenReportsWhyItFails) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"no-such-queue", OPEN_NOT_FOUND},
        {"bad name", OPEN_BAD_NAME},
        {"../admin", OPEN_BAD_NAME},
        {"q#1", OPEN_BAD_NAME},
    };
    for (const auto& [strName, nExpected] : cases) {
        int nError = -1;
        EXPECT_EQ(CCupsPrinter::Open(strName, &nError), nullptr) << strName;
        EXPECT_EQ(nError, nExpected) << strName;
    }

    // A scheduler that does not answer is told apart from a missing queue.
    const std::string strDead = s_pSandbox->GetDir() + "/nobody.sock";
    cupsSetServer(strDead.c_str());
    for (const std::string& strName : {Queue("kpdf"), std::string()}) {
        int nError = -1;
        EXPECT_EQ(CCupsPrinter::Open(strName, &nError), nullptr) << strName;
        EXPECT_EQ(nError, OPEN_UNREACHABLE) << strName;
    }
    cupsSetServer(s_pSandbox->GetSocket().c_str());
}

// A scheduler that takes the connection and never answers: every question
// ends within the timeout, and it is told apart from having no printer.
TEST_F(CupsPrint, SchedulerThatNeverAnswersTimesOut) {
    CSilentScheduler silent;
    ASSERT_TRUE(silent.Start()) << silent.GetError();
    CPrintServerScope scope(silent.GetSocket(), *s_pSandbox);
    SetPrintSystemTimeout(1000);
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& strName : {Queue("kpdf"), std::string()}) {
        int nError = -1;
        EXPECT_EQ(CCupsPrinter::Open(strName, &nError), nullptr) << strName;
        EXPECT_EQ(nError, OPEN_NO_ANSWER) << strName;
    }
    int nError = -1;
    EXPECT_TRUE(CCupsPrinter::GetDestinations(&nError).empty());
    EXPECT_EQ(nError, OPEN_NO_ANSWER);
    EXPECT_EQ(GetCurrentPrinterName(), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(12));
    SetPrintSystemTimeout(5000);
    EXPECT_EQ(GetOpenErrorText(OPEN_NO_ANSWER, Queue("kpdf")), LoadString(IDS_PRINT_SYSTEM_NO_ANSWER));
}

TEST_F(CupsPrint, EachPageComesOutOnItsOwnPaper) {
    auto pForm = MakeForm({{PAPER_A4, DIR_PORTRAIT, 20.0, "PORTRAITA4"},
                           {PAPER_A3, DIR_LANDSCAPE, 20.0, "LANDSCAPEA3"},
                           {PAPER_A4, DIR_LANDSCAPE, 20.0, "LANDSCAPEA4"}});
    int nResult = -1;
    const std::string strPdf = PrintAndFetch(Queue("kpdf"), {pForm.get()}, &nResult);
    ASSERT_EQ(nResult, PRINT_DONE);
    ASSERT_FALSE(strPdf.empty()) << "no PDF in " << CCupsSandbox::GetPdfDir() << "\n" << s_pSandbox->GetLog();

    const auto pages = PdfPages(strPdf);
    ASSERT_EQ(pages.size(), 3u);
    ExpectPageSize(pages[0], 210, 297);
    ExpectPageSize(pages[1], 420, 297);
    ExpectPageSize(pages[2], 297, 210);

    const std::string strText = PdfText(strPdf);
    const auto n1 = strText.find("PORTRAITA4");
    const auto n2 = strText.find("LANDSCAPEA3");
    const auto n3 = strText.find("LANDSCAPEA4");
    ASSERT_NE(n1, std::string::npos) << strText;
    ASSERT_NE(n2, std::string::npos) << strText;
    ASSERT_NE(n3, std::string::npos) << strText;
    EXPECT_LT(n1, n2);
    EXPECT_LT(n2, n3);
    // The title sits on the 20 mm left margin.
    EXPECT_NEAR(WordLeft(strPdf, "PORTRAITA4"), 20.0 * 72.0 / 25.4, 1.5);
    EXPECT_TRUE(m_messages.m_messages.empty());
}

TEST_F(CupsPrint, RangePrintsOnlyItsPages) {
    auto pFirst = MakeForm({{PAPER_A4, DIR_PORTRAIT, 20.0, "FIRSTFORM"}});
    auto pSecond = MakeForm({{PAPER_A4, DIR_PORTRAIT, 20.0, "PAGEONE"},
                             {PAPER_A4, DIR_PORTRAIT, 20.0, "PAGETWO"},
                             {PAPER_A3, DIR_PORTRAIT, 20.0, "PAGETHREE"},
                             {PAPER_A4, DIR_PORTRAIT, 20.0, "PAGEFOUR"}});
    pSecond->m_bPrintRange = 1;
    pSecond->m_nStartPage = 2;
    pSecond->m_nEndPage = 3;
    int nResult = -1;
    const std::string strPdf = PrintAndFetch(Queue("kpdf"), {pFirst.get(), pSecond.get()}, &nResult);
    ASSERT_EQ(nResult, PRINT_DONE);
    ASSERT_FALSE(strPdf.empty()) << s_pSandbox->GetLog();

    const auto pages = PdfPages(strPdf);
    ASSERT_EQ(pages.size(), 3u);
    ExpectPageSize(pages[2], 297, 420);
    const std::string strText = PdfText(strPdf);
    EXPECT_NE(strText.find("FIRSTFORM"), std::string::npos);
    EXPECT_NE(strText.find("PAGETWO"), std::string::npos);
    EXPECT_NE(strText.find("PAGETHREE"), std::string::npos);
    EXPECT_EQ(strText.find("PAGEONE"), std::string::npos);
    EXPECT_EQ(strText.find("PAGEFOUR"), std::string::npos);
}

TEST_F(CupsPrint, QueueWithoutA3GetsPaperMessageAndNoJob) {
    auto pForm = MakeForm({{PAPER_A4, DIR_PORTRAIT, 20.0, "A"},
                           {PAPER_A3, DIR_LANDSCAPE, 20.0, "B"},
                           {PAPER_A4, DIR_PORTRAIT, 20.0, "C"}});
    const int nJobsBefore = s_pSandbox->CountJobs(Queue("ka4only"));
    int nResult = -1;
    PrintAndFetch(Queue("ka4only"), {pForm.get()}, &nResult);
    EXPECT_EQ(nResult, PRINT_STOPPED);
    ASSERT_EQ(m_messages.m_messages.size(), 1u);
    EXPECT_EQ(m_messages.m_messages[0].m_strText, LoadString(IDS_PAPER_NOT_SUPPORTED) + "\n帳票「A」の用紙 A3横 が ﾌﾟﾘﾝﾀ " +
                                                      Queue("ka4only") + " にありません。");
    EXPECT_EQ(s_pSandbox->CountJobs(Queue("ka4only")), nJobsBefore);
}

// A queue that refuses the job: the message says so in the print system's
// own words (which name the queue), and nothing is left at the queue.
TEST_F(CupsPrint, RefusedJobGivesThePrintSystemsReason) {
    const std::string strQueue = Queue("kpdf");
    int nStatus = -1;
    CCupsSandbox::Run({"/usr/sbin/cupsreject", "-r", "closed for the test", strQueue}, &nStatus);
    ASSERT_EQ(nStatus, 0) << s_pSandbox->GetLog();
    const int nJobsBefore = s_pSandbox->CountJobs(strQueue);
    auto pForm = MakeForm({{PAPER_A4, DIR_PORTRAIT, 20.0, "REFUSED"}});
    int nResult = -1;
    PrintAndFetch(strQueue, {pForm.get()}, &nResult);
    CCupsSandbox::Run({"/usr/sbin/cupsaccept", strQueue}, &nStatus);

    EXPECT_EQ(nResult, PRINT_FAILED);
    ASSERT_EQ(m_messages.m_messages.size(), 1u);
    const std::string& strText = m_messages.m_messages[0].m_strText;
    EXPECT_EQ(strText.rfind(LoadString(IDP_FAILED_TO_START_PRINT) + "\n", 0), 0u) << strText;
    EXPECT_NE(strText.find(strQueue), std::string::npos) << strText;
    EXPECT_EQ(s_pSandbox->CountJobs(strQueue), nJobsBefore);
}

TEST_F(CupsPrint, QueueWithMarginsAsksAboutNarrowMargins) {
    auto pNarrow = MakeForm({{PAPER_A4, DIR_PORTRAIT, 3.0, "NARROW"}});
    const int nJobsBefore = s_pSandbox->CountJobs(Queue("kmargins"));

    m_messages.QueueAnswer(IDCANCEL);
    int nResult = -1;
    PrintAndFetch(Queue("kmargins"), {pNarrow.get()}, &nResult);
    EXPECT_EQ(nResult, PRINT_STOPPED);
    ASSERT_EQ(m_messages.m_messages.size(), 1u);
    EXPECT_EQ(m_messages.m_messages[0].m_strText, LoadString(IDS_MARGIN_OUTSIDE));
    EXPECT_EQ(m_messages.m_messages[0].m_nType, MB_OKCANCEL | MB_ICONQUESTION);
    EXPECT_EQ(s_pSandbox->CountJobs(Queue("kmargins")), nJobsBefore);

    // Margins wide enough: no question, and the drawing is shifted by the
    // unprintable strip so that the title still lands 20 mm from the edge.
    m_messages.Clear();
    auto pWide = MakeForm({{PAPER_A4, DIR_PORTRAIT, 20.0, "WIDEMARGINS"}});
    const std::string strPdf = PrintAndFetch(Queue("kmargins"), {pWide.get()}, &nResult);
    ASSERT_EQ(nResult, PRINT_DONE);
    EXPECT_TRUE(m_messages.m_messages.empty());
    ASSERT_FALSE(strPdf.empty()) << s_pSandbox->GetLog();
    EXPECT_NEAR(WordLeft(strPdf, "WIDEMARGINS"), 20.0 * 72.0 / 25.4, 1.5);
}

}  // namespace
