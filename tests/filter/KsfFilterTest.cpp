// The CUPS filter kestrintops: run as CUPS runs it (arguments, PPD in the
// environment, standard input or a file), and through a private scheduler
// that knows the form file type from the rule files the package installs.

#include <gtest/gtest.h>

#include <cups/cups.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "res/Strings.h"
#include "tests/print/CupsSandbox.h"
#include "tests/print/CupsTestFixture.h"

namespace fs = std::filesystem;

namespace {

const std::string FILTER = KESTRINTOPS;
const std::string FIXTURES = std::string(KESTRIN_TEST_DIR) + "/filter/fixtures/";
const std::string PRINT_FIXTURES = std::string(KESTRIN_TEST_DIR) + "/print/fixtures/";

std::string ReadFile(const std::string& strPath) {
    std::ifstream in(strPath, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A temporary file, removed with the object.
class CTempFile {
public:
    CTempFile() {
        char szName[] = "/tmp/kestrin-filter-XXXXXX";
        const int fd = mkstemp(szName);
        if (fd >= 0) close(fd);
        m_strPath = szName;
    }
    ~CTempFile() { std::remove(m_strPath.c_str()); }
    CTempFile(const CTempFile&) = delete;
    CTempFile& operator=(const CTempFile&) = delete;
    const std::string& Path() const { return m_strPath; }

private:
    std::string m_strPath;
};

struct CFilterRun {
    int nExit = -1;
    std::string strOut;
    std::string strErr;
};

// Runs the filter as CUPS does: job, user, title, copies, options and an
// optional file; the PPD file in the environment (none when empty) and
// strStdin, if given, on standard input. With nProcessLimit the filter runs
// as another user (one of its own: root is above the limit) under that
// process limit.
CFilterRun RunFilter(const std::string& strOptions, const std::string& strFile, const std::string& strPpd,
                     const std::string& strStdin = "/dev/null", rlim_t nProcessLimit = 0) {
    CTempFile out;
    CTempFile err;
    std::vector<std::string> args = {FILTER, "7", "tester", "job title", "1", strOptions};
    if (!strFile.empty()) args.push_back(strFile);
    // The leak checker of a sanitizer build needs a thread of its own at
    // exit, which a process limit may not leave it.
    const std::string strSanitizer = std::string(getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "") + ":detect_leaks=0";
    const pid_t pid = fork();
    if (pid == 0) {
        const int fdIn = open(strStdin.c_str(), O_RDONLY);
        const int fdOut = open(out.Path().c_str(), O_WRONLY | O_TRUNC);
        const int fdErr = open(err.Path().c_str(), O_WRONLY | O_TRUNC);
        if (fdIn < 0 || fdOut < 0 || fdErr < 0) _exit(126);
        dup2(fdIn, STDIN_FILENO);
        dup2(fdOut, STDOUT_FILENO);
        dup2(fdErr, STDERR_FILENO);
        if (nProcessLimit > 0) {
            const rlimit limit{nProcessLimit, nProcessLimit};
            if (setgid(65531) != 0 || setuid(65531) != 0 || setrlimit(RLIMIT_NPROC, &limit) != 0) _exit(125);
            setenv("ASAN_OPTIONS", strSanitizer.c_str(), 1);
        }
        if (strPpd.empty()) {
            unsetenv("PPD");
        } else {
            setenv("PPD", strPpd.c_str(), 1);
        }
        std::vector<char*> argv;
        for (std::string& s : args) argv.push_back(s.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    CFilterRun run;
    int nStatus = 0;
    if (pid > 0 && waitpid(pid, &nStatus, 0) == pid && WIFEXITED(nStatus)) run.nExit = WEXITSTATUS(nStatus);
    run.strOut = ReadFile(out.Path());
    run.strErr = ReadFile(err.Path());
    return run;
}

// What the PostScript says of its pages: the %%PageMedia of each.
std::vector<std::string> PageMedia(const std::string& strPs) {
    std::vector<std::string> media;
    static const std::regex re(R"(%%PageMedia: (\S+))");
    for (auto it = std::sregex_iterator(strPs.begin(), strPs.end(), re); it != std::sregex_iterator(); ++it)
        media.push_back((*it)[1]);
    return media;
}

// The pages of each job: A4 portrait, A3 landscape and A4 landscape, the
// unchecked A4 landscape form left out.
const std::vector<std::string> MIXED_CHECKED = {"A4", "420x297mm", "297x210mm"};

std::string Error(const std::string& strText) { return "ERROR: " + strText + "\n"; }

}  // namespace

// --- the filter on its own

TEST(KsfFilter, PrintsTheCheckedFormsEachOnItsOwnPaper) {
    const CFilterRun run = RunFilter("", FIXTURES + "mixed.ksf", CUPS_PDF_PPD);
    EXPECT_EQ(run.nExit, 0) << run.strErr;
    EXPECT_EQ(run.strOut.rfind("%!PS-Adobe-3.0", 0), 0u);
    EXPECT_EQ(PageMedia(run.strOut), MIXED_CHECKED);
    EXPECT_EQ(run.strErr, "INFO: 3 pages\n");
}

// Drawing starts threads (the font set-up): under a process limit that
// leaves it none the filter fails the job with the reason and sends nothing,
// and never dies of a trap; with room enough it prints every page, drawn
// here where worker processes cannot run. The job is long enough to be
// drawn in parts.
TEST(KsfFilter, AProcessLimitIsAFailedJobWithItsReasonNotATrap) {
    CTempFile input;
    {
        std::ofstream out(input.Path(), std::ios::binary);
        for (int i = 0; i < 100; ++i) out << "[HEAD][PAGE SIZE=A4 PRINT=ON][/HEAD][BODY][TITLE STR=\"F" << i << "\"][/BODY]\n";
    }
    for (const rlim_t nLimit : {rlim_t{2}, rlim_t{3}, rlim_t{4}, rlim_t{8}, rlim_t{16}, rlim_t{200}}) {
        SCOPED_TRACE("limit " + std::to_string(nLimit));
        const CFilterRun run = RunFilter("", "", CUPS_PDF_PPD, input.Path(), nLimit);
        ASSERT_TRUE(run.nExit == 0 || run.nExit == 1) << "exit " << run.nExit << ": " << run.strErr;
        if (nLimit >= 16) {
            EXPECT_EQ(run.nExit, 0) << run.strErr;
        }
        if (run.nExit == 1) {
            // The limit may strike before the pages are counted or while
            // they are drawn: an INFO line may come first, the reason last.
            const std::string strError = Error("cannot start a thread: Resource temporarily unavailable");
            EXPECT_TRUE(run.strErr == strError || run.strErr == "INFO: 100 pages\n" + strError) << run.strErr;
            EXPECT_EQ(run.strOut, "");
        } else {
            EXPECT_EQ(PageMedia(run.strOut), std::vector<std::string>(100, "A4"));
        }
    }
}

TEST(KsfFilter, ReadsStandardInputWithoutAFileArgument) {
    const CFilterRun fromFile = RunFilter("", FIXTURES + "mixed.ksf", CUPS_PDF_PPD);
    const CFilterRun fromStdin = RunFilter("", "", CUPS_PDF_PPD, FIXTURES + "mixed.ksf");
    EXPECT_EQ(fromStdin.nExit, 0) << fromStdin.strErr;
    // The same document but for the moment it was made.
    static const std::regex date("%%CreationDate:[^\n]*\n");
    EXPECT_EQ(std::regex_replace(fromStdin.strOut, date, ""), std::regex_replace(fromFile.strOut, date, ""));
}

TEST(KsfFilter, OptionPrintsEveryForm) {
    const CFilterRun run = RunFilter("copies=1 kestrin-forms=all", FIXTURES + "mixed.ksf", CUPS_PDF_PPD);
    EXPECT_EQ(run.nExit, 0) << run.strErr;
    EXPECT_EQ(PageMedia(run.strOut), (std::vector<std::string>{"A4", "420x297mm", "297x210mm", "297x210mm"}));
    EXPECT_EQ(RunFilter("kestrin-forms=checked", FIXTURES + "mixed.ksf", CUPS_PDF_PPD).strOut.empty(), false);
}

TEST(KsfFilter, WithoutAPpdEveryPaperIsTakenToBeThere) {
    const CFilterRun run = RunFilter("", FIXTURES + "mixed.ksf", "");
    EXPECT_EQ(run.nExit, 0) << run.strErr;
    EXPECT_EQ(PageMedia(run.strOut), MIXED_CHECKED);
}

TEST(KsfFilter, MarginWarningIsPassedOnAndTheJobPrinted) {
    const CFilterRun run = RunFilter("", FIXTURES + "zero-margins.ksf", PRINT_FIXTURES + "margins.ppd");
    EXPECT_EQ(run.nExit, 0) << run.strErr;
    EXPECT_EQ(PageMedia(run.strOut).size(), 1u);
    EXPECT_EQ(run.strErr, "WARNING: " + LoadString(IDS_MARGIN_OUTSIDE) + "\nINFO: 1 pages\n");
}

// Every way the job is stopped: exit status 1, the reason as an ERROR line,
// and nothing on standard output for the printer.
TEST(KsfFilter, StopsTheJobWithItsReasonAndPrintsNothing) {
    struct CCase {
        const char* pszName;
        std::string strOptions;
        std::string strFile;
        std::string strPpd;
        std::string strErr;
    };
    const std::vector<CCase> cases = {
        {"syntax error", "", FIXTURES + "broken.ksf", CUPS_PDF_PPD,
         Error(FIXTURES + "broken.ksf: 8行目 : 指定されたページサイズは登録されていません (B5)")},
        // Run by hand, without the scheduler's PRINTER, the printer has no name;
        // the line feed before the form's line is a space in a status line.
        {"paper the queue lacks", "", FIXTURES + "mixed.ksf", PRINT_FIXTURES + "a4-only.ppd",
         Error(LoadString(IDS_PAPER_NOT_SUPPORTED) + " " +
               FormatMessageText(LoadString(IDS_PAPER_MISSING_IN), {"SECONDA3", "A3横", ""}))},
        {"nothing checked", "", PRINT_FIXTURES + "none-checked.ksf", CUPS_PDF_PPD,
         Error(LoadString(IDS_PRINT_NOTHING_CHECKED))},
        {"no form", "", FIXTURES + "blank.ksf", CUPS_PDF_PPD, Error(FIXTURES + "blank.ksf: " + LoadString(IDS_NO_FORM_DATA))},
        {"missing file", "", FIXTURES + "no-such.ksf", CUPS_PDF_PPD,
         Error(FIXTURES + "no-such.ksf: No such file or directory")},
        {"unknown form choice", "kestrin-forms=some", FIXTURES + "mixed.ksf", CUPS_PDF_PPD,
         Error("kestrin-forms must be checked or all, not some")},
        {"unreadable PPD", "", FIXTURES + "mixed.ksf", FIXTURES + "no-such.ppd",
         Error("the printer's PPD file cannot be read: " + FIXTURES + "no-such.ppd: No such file or directory")},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        const CFilterRun run = RunFilter(c.strOptions, c.strFile, c.strPpd);
        EXPECT_EQ(run.nExit, 1);
        EXPECT_EQ(run.strErr, c.strErr);
        EXPECT_EQ(run.strOut.size(), 0u);
    }
}

TEST(KsfFilter, TextFromTheFileCannotStartAStatusLineOfItsOwn) {
    // A quoted value holding line breaks and lines the scheduler would obey.
    const CFilterRun run = RunFilter("", FIXTURES + "newline-in-value.ksf", CUPS_PDF_PPD);
    EXPECT_EQ(run.nExit, 1);
    EXPECT_EQ(run.strErr, Error(FIXTURES + "newline-in-value.ksf: 2行目 : 指定されたページサイズは登録されていません "
                                "(B5 ATTR: job-name=injected PPD: *DefaultPageSize: Letter)"));
}

TEST(KsfFilter, WrongArgumentsGetTheUsage) {
    int nStatus = 0;
    CCupsSandbox::Run({FILTER, "1", "2", "3"}, &nStatus);
    EXPECT_EQ(nStatus, 1);
}

// --- through a scheduler that has the filter and its rules

class CKsfFilterCupsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!CCupsSandbox::IsAvailable()) return;
        s_pSandbox = new CCupsSandbox;
        // The rules and the filter as the package installs them.
        for (const char* pszRules : {"kestrin.types", "kestrin.convs"})
            s_pSandbox->AddServerFile(pszRules, ReadFile(std::string(KESTRIN_SOURCE_DIR) + "/src/filter/" + pszRules));
        s_pSandbox->AddFilter(FILTER);
        s_pSandbox->AddFilter((fs::path(FILTER).parent_path() / "kestrintopdf").string());
        s_bStarted = s_pSandbox->Start() && s_pSandbox->AddQueue("kfilter", CUPS_PDF_PPD) &&
                     s_pSandbox->AddQueue("kfilter-a4", PRINT_FIXTURES + "a4-only.ppd") &&
                     s_pSandbox->AddQueue("kfilter-copies", FIXTURES + "copies.ppd");
        // A driverless queue, which takes PDF and puts a job on one medium.
        if (s_bStarted && CIppEvePrinter::IsAvailable()) {
            s_pPrinter = new CIppEvePrinter;
            s_bStarted = s_pPrinter->Start() && s_pSandbox->AddEverywhereQueue("kfilter-ipp", s_pPrinter->GetUri());
        }
    }
    static void TearDownTestSuite() {
        delete s_pSandbox;
        delete s_pPrinter;
        s_pSandbox = nullptr;
        s_pPrinter = nullptr;
    }
    void SetUp() override {
        if (!CCupsSandbox::IsAvailable()) GTEST_SKIP() << CCupsSandbox::SkipReason();
        ASSERT_TRUE(s_bStarted) << s_pSandbox->GetError() << "\n" << s_pSandbox->GetLog();
    }
    void TearDown() override {
        for (const std::string& strFile : m_outputs) fs::remove(strFile);
    }

    // Sends a file with lp (through the shell, so that strRedirect can feed
    // it standard input) and returns the job id, 0 when lp refused.
    // strEnvironment: NAME=VALUE settings lp runs with.
    static int Lp(const std::string& strQueue, const std::string& strTitle, const std::string& strArgs,
                  const std::string& strEnvironment = {}) {
        const std::string strCommand = (strEnvironment.empty() ? "" : "env " + strEnvironment + " ") + "/usr/bin/lp -d " +
                                       s_pSandbox->Queue(strQueue) + " -t " + strTitle + " " + strArgs;
        const std::string strOut = CCupsSandbox::Run({"/bin/sh", "-c", strCommand});
        std::smatch m;
        static const std::regex re(R"(request id is \S+-(\d+) )");
        return std::regex_search(strOut, m, re) ? std::stoi(m[1]) : 0;
    }

    std::vector<CPdfPage> PrintedPages(const std::string& strToken) {
        const std::string strPdf = s_pSandbox->WaitForJobPdf(strToken);
        if (strPdf.empty()) return {};
        m_outputs.push_back(strPdf);
        return PdfPages(strPdf);
    }

    // The job's state and the message its filter left.
    static std::pair<int, std::string> JobState(int nJob) {
        ipp_t* pRequest = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
        const std::string strUri = "ipp://localhost/jobs/" + std::to_string(nJob);
        ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, strUri.c_str());
        ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        ipp_t* pResponse = cupsDoRequest(CUPS_HTTP_DEFAULT, pRequest, "/");
        std::pair<int, std::string> state{0, ""};
        if (pResponse != nullptr) {
            if (ipp_attribute_t* p = ippFindAttribute(pResponse, "job-state", IPP_TAG_ENUM)) state.first = ippGetInteger(p, 0);
            if (ipp_attribute_t* p = ippFindAttribute(pResponse, "job-printer-state-message", IPP_TAG_TEXT))
                state.second = ippGetString(p, 0, nullptr);
            ippDelete(pResponse);
        }
        return state;
    }

    static inline CCupsSandbox* s_pSandbox = nullptr;
    static inline CIppEvePrinter* s_pPrinter = nullptr;
    static inline bool s_bStarted = false;
    std::vector<std::string> m_outputs;
};

TEST_F(CKsfFilterCupsTest, DriverlessQueueGetsPdfAndAWarningNamingThePapers) {
    if (s_pPrinter == nullptr) GTEST_SKIP() << "ippeveprinter (cups-ipp-utils) is not installed";
    const std::string strToken = UniqueToken();
    const int nJob = Lp("kfilter-ipp", strToken, PRINT_FIXTURES + "mixed-papers.ksf");
    ASSERT_NE(nJob, 0);
    // The job still prints, as one job on the queue's one medium.
    const std::vector<CIppEvePrinter::CJob> jobs = s_pPrinter->WaitForJobs(strToken, 1);
    ASSERT_EQ(jobs.size(), 1u) << s_pSandbox->GetLog();
    EXPECT_EQ(jobs[0].pages.size(), 4u);
    EXPECT_EQ(s_pSandbox->WaitForJob(nJob), IPP_JSTATE_COMPLETED) << s_pSandbox->GetLog();
    const std::string strWarning = FormatMessageText(LoadString(IDS_FILTER_ONE_MEDIUM), {"A4, A3"});
    const std::string strLog = ReadFile(s_pSandbox->GetDir() + "/error_log");
    EXPECT_NE(strLog.find("[Job " + std::to_string(nJob) + "] " + strWarning), std::string::npos) << strLog;
}

TEST_F(CKsfFilterCupsTest, MixedFileComesOutWithEachPagesSize) {
    const std::string strToken = UniqueToken();
    ASSERT_NE(Lp("kfilter", strToken, FIXTURES + "mixed.ksf"), 0);
    const std::vector<CPdfPage> pages = PrintedPages(strToken);
    ASSERT_EQ(pages.size(), 3u) << s_pSandbox->GetLog();
    ExpectPageSize(pages[0], 210, 297);
    ExpectPageSize(pages[1], 420, 297);
    ExpectPageSize(pages[2], 297, 210);
}

TEST_F(CKsfFilterCupsTest, StandardInputOfLpIsKnownByTheMarker) {
    // The mixed file stored complemented, sent without a name.
    const std::string strPlain = ReadFile(FIXTURES + "mixed.ksf");
    std::string strStored = "RODAR_INFO_BEGIN" + std::string(100, ' ');
    for (const char ch : strPlain) strStored += static_cast<char>(~static_cast<unsigned char>(ch));
    CTempFile stored;
    std::ofstream(stored.Path(), std::ios::binary) << strStored;

    const std::string strToken = UniqueToken();
    ASSERT_NE(Lp("kfilter", strToken, "-o kestrin-forms=all < " + stored.Path()), 0);
    const std::vector<CPdfPage> pages = PrintedPages(strToken);
    ASSERT_EQ(pages.size(), 4u) << s_pSandbox->GetLog();
    ExpectPageSize(pages[3], 297, 210);
}

TEST_F(CKsfFilterCupsTest, PageRangesAndCopiesApplyAfterTheFilter) {
    const std::string strToken = UniqueToken();
    // A queue that makes its copies in the PostScript, so that they reach the
    // PDF: two collated copies of job pages 2 and 3.
    ASSERT_NE(Lp("kfilter-copies", strToken, "-n 2 -o collate=true -o page-ranges=2-3 " + FIXTURES + "mixed.ksf"), 0);
    const std::vector<CPdfPage> pages = PrintedPages(strToken);
    ASSERT_EQ(pages.size(), 4u) << s_pSandbox->GetLog();
    for (int i : {0, 2}) ExpectPageSize(pages[static_cast<std::size_t>(i)], 420, 297);
    for (int i : {1, 3}) ExpectPageSize(pages[static_cast<std::size_t>(i)], 297, 210);
}

TEST_F(CKsfFilterCupsTest, BrokenFileIsStoppedWithItsMessageAndNothingPrinted) {
    struct CCase {
        const char* pszQueue;
        std::string strFile;
        std::string strMessage;
    };
    const std::vector<CCase> cases = {
        {"kfilter", FIXTURES + "broken.ksf", "8行目 : 指定されたページサイズは登録されていません (B5)"},
        {"kfilter-a4", FIXTURES + "mixed.ksf",
         LoadString(IDS_PAPER_NOT_SUPPORTED) + " 帳票「SECONDA3」の用紙 A3横 が ﾌﾟﾘﾝﾀ " + s_pSandbox->Queue("kfilter-a4") +
             " にありません。"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.strMessage);
        const std::string strToken = UniqueToken();
        const int nJob = Lp(c.pszQueue, strToken, c.strFile);
        ASSERT_NE(nJob, 0);
        EXPECT_EQ(s_pSandbox->WaitForJob(nJob), IPP_JSTATE_STOPPED) << s_pSandbox->GetLog();
        // The message ends the queue's reason, after the name of the file the queue was given.
        EXPECT_TRUE(JobState(nJob).second.ends_with(c.strMessage)) << JobState(nJob).second;
        EXPECT_EQ(CCupsSandbox::WaitForPdf(strToken, 2), "");
        cupsCancelJob2(CUPS_HTTP_DEFAULT, s_pSandbox->Queue(c.pszQueue).c_str(), nJob, 1);
    }
}

// The scheduler hands the filter the language of the job, made from the
// locale of the program that sent it: a job sent from an English locale
// stops with its message in English, while the scheduler runs as it likes.
TEST_F(CKsfFilterCupsTest, BrokenFileStopsInTheLanguageOfTheJob) {
    const fs::path locales = fs::path(s_pSandbox->GetDir()) / "locales";
    fs::create_directories(locales);
    const std::string strLocale = (locales / "en_US.UTF-8").string();
    // localedef warns (exit 1) about details of some locale sources and still writes.
    CCupsSandbox::Run({"/usr/bin/localedef", "-i", "en_US", "-f", "UTF-8", strLocale});
    ASSERT_TRUE(fs::exists(locales / "en_US.UTF-8" / "LC_CTYPE")) << "localedef made no en_US.UTF-8";
    const std::string strToken = UniqueToken();
    const int nJob = Lp("kfilter", strToken, FIXTURES + "broken.ksf", "LANG=en_US.UTF-8 LOCPATH=" + locales.string());
    ASSERT_NE(nJob, 0);
    EXPECT_EQ(s_pSandbox->WaitForJob(nJob), IPP_JSTATE_STOPPED) << s_pSandbox->GetLog();
    EXPECT_TRUE(JobState(nJob).second.ends_with("Line 8: Unknown page size (B5)")) << JobState(nJob).second;
    cupsCancelJob2(CUPS_HTTP_DEFAULT, s_pSandbox->Queue("kfilter").c_str(), nJob, 1);
}
