// kestrin --print: the checked forms of a file printed without a window on a
// private scheduler, and every way the command stops with its message and
// exit code.

#include <gtest/gtest.h>

#include <cups/cups.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "cli/CommandLine.h"
#include "cli/CommandLineInfo.h"
#include "cli/PrintCommand.h"
#include "res/Strings.h"
#include "tests/print/CupsTestFixture.h"

namespace fs = std::filesystem;

namespace {

// Ends in a slash, so a fixture's name is simply appended to it.
const std::string FIXTURES = std::string(KESTRIN_TEST_DIR) + "/print/fixtures/";

// Each test works in a directory of its own and sends jobs to queues of a sandbox that the tests
// share through a static pointer, so job counts are compared with a count taken beforehand. Most
// tests call the command inside this process through Run; those that need the real process start
// the built program instead.
class PrintCommand : public CCupsTest {
protected:
    void SetUp() override {
        // The base comes first because it may skip or fail the test. GoogleTest only returns from
        // the function that skipped or failed, so without the check that follows this SetUp would
        // carry on regardless.
        CCupsTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        m_dir = fs::temp_directory_path() / UniqueToken();
        fs::create_directories(m_dir);
    }
    void TearDown() override {
        std::error_code ec;
        // m_dir is still empty when SetUp returned early, and then there is nothing to remove. The
        // error_code overload keeps a failed removal from throwing out of the teardown.
        if (!m_dir.empty()) fs::remove_all(m_dir, ec);
        CCupsTest::TearDown();
    }

    // A copy of a fixture under a name no other job uses, since the job and
    // with it the PDF are named after the file.
    std::string CopyFixture(const std::string& strFixture, std::string* pstrToken) {
        *pstrToken = UniqueToken();
        // The token becomes the stem of the file name, and callers hand the same token to FetchPdf
        // or GetJobAttributes to find the job again. pstrToken must not be null and is overwritten
        // by each call.
        const fs::path path = m_dir / (*pstrToken + ".ksf");
        // Without copy options copy_file throws if the target exists, so a token used twice in
        // this directory would show at once.
        fs::copy_file(FIXTURES + strFixture, path);
        return path.string();
    }

    // Takes the command line through the parser and the print command in this process and returns
    // the exit code. A line that parses but asks for something other than printing gives -1, and
    // nothing is run.
    int Run(const std::vector<std::string>& args) {
        // m_err holds the text of the latest run alone, so a test that needs it after another Run
        // must copy it first. m_out is emptied further down, only when a print follows, and keeps
        // its old text after a usage error.
        m_err.str("");
        const CCommandLineInfo info = CCommandLineInfo::Parse(args);
        if (info.m_nCommand == CMD_USAGE_ERROR) return ReportUsageError(info.m_strError, m_err);
        if (info.m_nCommand != CMD_PRINT) return -1;
        m_out.str("");
        return RunPrintCommand(info.m_print, info.m_strFileName, m_out, m_err);
    }

    // Looks for the string anywhere in the error text, so a prefix or further messages do no harm.
    // It searches for the string as loaded, without filling inserts; tests of messages with
    // inserts build them with FormatMessageText.
    bool ErrorSays(int nId) const { return m_err.str().find(LoadString(nId)) != std::string::npos; }

    fs::path m_dir;
    std::ostringstream m_out;
    std::ostringstream m_err;
};

TEST_F(PrintCommand, PrintsTheCheckedFormsOnThePrinterAsked) {
    std::string strToken;
    const std::string strFile = CopyFixture("three-sizes.ksf", &strToken);
    // The printer is given here as --printer=NAME and in the second run as two arguments, so both
    // spellings are covered.
    ASSERT_EQ(Run({"--print", strFile, "--printer=" + Queue("kpdf")}), EXIT_CLI_OK) << m_err.str();
    EXPECT_EQ(m_err.str(), "");
    // What was sent, as the print system numbered it.
    const std::regex sent("sent job " + Queue("kpdf") + "-([0-9]+) to " + Queue("kpdf") + ": 3 pages\n");
    // regex_match has to cover the whole output, so this one line must be all that was written.
    // The job number may be any digits, since it depends on what the scheduler has numbered
    // before.
    EXPECT_TRUE(std::regex_match(m_out.str(), sent)) << m_out.str();
    // strToken is overwritten with the name of the second copy, so the PDF fetched below is that
    // of the quiet run.
    ASSERT_EQ(Run({"--print", CopyFixture("three-sizes.ksf", &strToken), "-q", "--printer", Queue("kpdf")}),
              EXIT_CLI_OK);
    EXPECT_EQ(m_out.str(), "") << "--quiet says nothing";

    const std::string strPdf = FetchPdf(strToken);
    ASSERT_FALSE(strPdf.empty()) << s_pSandbox->GetLog();
    const auto pages = PdfPages(strPdf);
    ASSERT_EQ(pages.size(), 3u);
    // Sizes are in millimetres, width first: A4 upright, A3 lying, A4 lying. Every page keeps the
    // size and direction of its own form within the one job.
    ExpectPageSize(pages[0], 210, 297);
    ExpectPageSize(pages[1], 420, 297);
    ExpectPageSize(pages[2], 297, 210);
    const std::string strText = PdfText(strPdf);
    EXPECT_NE(strText.find("FIRSTA4"), std::string::npos);
    EXPECT_NE(strText.find("SECONDA3"), std::string::npos);
    EXPECT_NE(strText.find("THIRDA4"), std::string::npos);
    // The page count alone would not tell which forms were printed; the text shows that the three
    // expected ones came through and the unchecked one did not.
    EXPECT_EQ(strText.find("UNCHECKED"), std::string::npos);
}

TEST_F(PrintCommand, MarginQuestionIsAnsweredByYes) {
    const int nJobsBefore = s_pSandbox->CountJobs(Queue("kmargins"));
    std::string strDeclined, strDefault, strConfirmed;

    // Without --yes the margin question counts as declined: the message appears together with the
    // hint how to answer it, the exit code is that of a failed print, and the queue gets no job.
    EXPECT_EQ(Run({"--print", CopyFixture("narrow-margins.ksf", &strDeclined), "--printer", Queue("kmargins")}),
              EXIT_CLI_PRINT);
    EXPECT_TRUE(ErrorSays(IDS_MARGIN_OUTSIDE)) << m_err.str();
    EXPECT_TRUE(ErrorSays(IDS_PRINT_ANSWER_WITH_YES)) << m_err.str();
    EXPECT_EQ(m_out.str(), "");
    EXPECT_EQ(s_pSandbox->CountJobs(Queue("kmargins")), nJobsBefore);

    // The default printer is taken when none is named; --yes may come first.
    EXPECT_EQ(Run({"--print", "--yes", CopyFixture("narrow-margins.ksf", &strDefault)}), EXIT_CLI_OK) << m_err.str();
    // The same form on another queue raises no question, so the message depends on the margins of
    // the queue and not on the form alone.
    EXPECT_FALSE(ErrorSays(IDS_MARGIN_OUTSIDE)) << "kpdf has no unprintable margins";

    EXPECT_EQ(Run({"--print", CopyFixture("narrow-margins.ksf", &strConfirmed), "--printer", Queue("kmargins"), "--yes"}),
              EXIT_CLI_OK)
        << m_err.str();
    // --yes answers the question but does not silence it: the message is still written, and
    // exactly one job is added to the queue.
    EXPECT_TRUE(ErrorSays(IDS_MARGIN_OUTSIDE)) << m_err.str();
    EXPECT_EQ(s_pSandbox->CountJobs(Queue("kmargins")), nJobsBefore + 1);

    EXPECT_FALSE(FetchPdf(strDefault).empty());
    const std::string strPdf = FetchPdf(strConfirmed);
    ASSERT_FALSE(strPdf.empty()) << s_pSandbox->GetLog();
    EXPECT_NE(PdfText(strPdf).find("NARROWMARGINS"), std::string::npos);
}

// The form that goes to kpdf without a question is held back here, because this queue has margins
// the form does not respect. As no --yes is given, the count of jobs must stay as it was.
TEST_F(PrintCommand, OfficeQueueAsksAboutFormsWithoutMargins) {
    const int nJobsBefore = s_pSandbox->CountJobs(Queue("kletter"));
    std::string strToken;
    EXPECT_EQ(Run({"--print", CopyFixture("narrow-margins.ksf", &strToken), "--printer", Queue("kletter")}),
              EXIT_CLI_PRINT);
    EXPECT_TRUE(ErrorSays(IDS_MARGIN_OUTSIDE)) << m_err.str();
    EXPECT_EQ(s_pSandbox->CountJobs(Queue("kletter")), nJobsBefore);
}

TEST_F(PrintCommand, RefusedJobGivesThePrintSystemsReason) {
    const std::string strQueue = Queue("kpdf");
    int nStatus = -1;
    // The queue is shared with the other tests, so cupsreject has to be undone by cupsaccept
    // within this test, or later jobs to kpdf would be refused too.
    CCupsSandbox::Run({"/usr/sbin/cupsreject", strQueue}, &nStatus);
    ASSERT_EQ(nStatus, 0) << s_pSandbox->GetLog();
    std::string strToken;
    // The exit code is only stored here and checked after cupsaccept has run, so that no failing
    // check can leave the test with the queue still closed.
    const int nExit = Run({"--print", CopyFixture("three-sizes.ksf", &strToken), "--printer", strQueue});
    CCupsSandbox::Run({"/usr/sbin/cupsaccept", strQueue}, &nStatus);
    EXPECT_EQ(nExit, EXIT_CLI_PRINT);
    EXPECT_TRUE(ErrorSays(IDP_FAILED_TO_START_PRINT)) << m_err.str();
    EXPECT_NE(m_err.str().find(strQueue), std::string::npos) << m_err.str();
}

TEST_F(PrintCommand, StopsWithItsMessageAndExitCode) {
    struct CCase {
        const char* pszName;
        std::string strFixture;  // empty: a file that does not exist
        std::vector<std::string> extra;
        int nExit;
        int nMessage;  // 0: only the exit code is checked
    };
    // The table mixes causes found at different stages: the printer's name, the queue's paper, the
    // forms checked, the file's syntax and the file itself. The syntax case also carries a valid
    // --copies=2, which must not change the outcome.
    const std::vector<CCase> cases = {
        {"a queue without A3", "three-sizes.ksf", {"--printer", Queue("ka4only")}, EXIT_CLI_PRINT, IDS_PAPER_NOT_SUPPORTED},
        {"no such printer", "three-sizes.ksf", {"--printer", "nowhere"}, EXIT_CLI_PRINT, 0},
        {"a printer name that could be a path", "three-sizes.ksf", {"--printer", "../admin"}, EXIT_CLI_PRINT,
         IDS_BAD_PRINTER_NAME},
        {"no form checked", "none-checked.ksf", {}, EXIT_CLI_PRINT, IDS_PRINT_NOTHING_CHECKED},
        {"a syntax error prints nothing", "syntax-error.ksf", {"--copies=2"}, EXIT_CLI_SYNTAX, 0},
        {"a file that does not exist", "", {}, EXIT_CLI_IO, 0},
    };
    const int nJobsBefore = s_pSandbox->CountJobs("");
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        std::string strToken;
        // The missing file is looked for in the test's own directory, where nothing creates it.
        // strToken stays empty in that case and is not used afterwards.
        const std::string strFile =
            c.strFixture.empty() ? (m_dir / "missing.ksf").string() : CopyFixture(c.strFixture, &strToken);
        std::vector<std::string> args = {"--print", strFile};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        EXPECT_EQ(Run(args), c.nExit) << m_err.str();
        // Every case has to say something, also those whose text is not compared because nMessage
        // is 0.
        EXPECT_FALSE(m_err.str().empty());
        // A file that cannot be printed is named first.
        if (c.nExit != EXIT_CLI_PRINT) {
            // rfind with position 0 can match only at the very start, so this asks whether the
            // text begins with the file's name. It applies to the syntax and the missing file
            // cases; the others concern the printer or the choice of forms.
            EXPECT_EQ(m_err.str().rfind(strFile + ": ", 0), 0u) << m_err.str();
        }
        if (c.nMessage != 0) {
            EXPECT_TRUE(ErrorSays(c.nMessage)) << m_err.str();
        }
    }
    // Counted once after the loop: if a single case had sent a job, the numbers would differ.
    EXPECT_EQ(s_pSandbox->CountJobs(""), nJobsBefore);
}

// Two collated copies on both sides: the job carries the options, and the
// queue, which makes its copies in the PostScript, prints each copy as a
// whole set on sheets of its own (a blank back after the odd last page).
TEST_F(PrintCommand, CopiesAndSidesGoWithTheJob) {
    std::string strToken;
    const std::string strFile = CopyFixture("three-sizes.ksf", &strToken);
    // The short name two-long has to reach the job as the IPP keyword two-sided-long-edge, which
    // is checked in the attributes below.
    ASSERT_EQ(Run({"--print", strFile, "--printer", Queue("kduplex"), "--copies", "2", "--sides", "two-long"}),
              EXIT_CLI_OK)
        << m_err.str();
    const std::string strPdf = FetchPdf(strToken);
    ASSERT_FALSE(strPdf.empty()) << s_pSandbox->GetLog();
    const std::map<std::string, std::string> attrs = s_pSandbox->GetJobAttributes(strToken);
    // The map is const, so operator[] cannot be used, and at() would throw on a missing attribute.
    // The fallback to an empty string turns a missing attribute into an ordinary failed
    // comparison.
    EXPECT_EQ(attrs.count("copies") ? attrs.at("copies") : "", "2");
    EXPECT_EQ(attrs.count("sides") ? attrs.at("sides") : "", "two-sided-long-edge");
    EXPECT_EQ(attrs.count("multiple-document-handling") ? attrs.at("multiple-document-handling") : "",
              "separate-documents-collated-copies");

    const auto pages = PdfPages(strPdf);
    // Three forms and one blank back make 4 pages a copy, and two copies make 8. Uncollated copies
    // or a missing blank would change the count or the order of sizes below.
    ASSERT_EQ(pages.size(), 8u);
    // The copies begin at index 0 and 4. Index 3 and 7 are the blank backs, whose size is not
    // checked.
    for (std::size_t nCopy : {0u, 4u}) {
        ExpectPageSize(pages[nCopy], 210, 297);
        ExpectPageSize(pages[nCopy + 1], 420, 297);
        ExpectPageSize(pages[nCopy + 2], 297, 210);
    }

    // One copy, the printer's own sides: nothing is asked of the queue.
    std::string strPlain;
    ASSERT_EQ(Run({"--print", CopyFixture("three-sizes.ksf", &strPlain), "--printer", Queue("kduplex")}), EXIT_CLI_OK)
        << m_err.str();
    const std::string strPlainPdf = FetchPdf(strPlain);
    ASSERT_FALSE(strPlainPdf.empty()) << s_pSandbox->GetLog();
    // One-sided there is no back to fill, so the same three forms give 3 pages and not 4.
    EXPECT_EQ(PdfPages(strPlainPdf).size(), 3u);
    const std::map<std::string, std::string> plain = s_pSandbox->GetJobAttributes(strPlain);
    // The attribute may be absent or hold the default value; both mean that nothing special was
    // asked, so the fallback here is the default itself.
    EXPECT_EQ(plain.count("copies") ? plain.at("copies") : "1", "1");
    EXPECT_EQ(plain.count("sides") ? plain.at("sides") : "one-sided", "one-sided");
}

// What the queue cannot do is refused before anything is sent.
TEST_F(PrintCommand, SidesOrCopiesTheQueueLacksAreRefused) {
    struct CCase {
        std::vector<std::string> options;
        std::string strMessage;
    };
    const std::string strQueue = Queue("kpdf");
    // The sides are given once by the short name and once by the IPP keyword, and both lead to the
    // same kind of message. 10000 is one more than the 9999 copies that the message names as the
    // limit.
    const std::vector<CCase> cases = {
        {{"--sides", "two-long"},
         FormatMessageText(LoadString(IDS_SIDES_NOT_SUPPORTED), {strQueue, LoadString(IDS_SIDES_TWO_LONG)})},
        {{"--sides", "two-sided-short-edge", "--copies", "3"},
         FormatMessageText(LoadString(IDS_SIDES_NOT_SUPPORTED), {strQueue, LoadString(IDS_SIDES_TWO_SHORT)})},
        {{"--copies", "10000"}, FormatMessageText(LoadString(IDS_COPIES_TOO_MANY), {strQueue, "9999"})},
    };
    const int nJobsBefore = s_pSandbox->CountJobs("");
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.strMessage);
        std::string strToken;
        std::vector<std::string> args = {"--print", CopyFixture("three-sizes.ksf", &strToken), "--printer", strQueue};
        args.insert(args.end(), c.options.begin(), c.options.end());
        EXPECT_EQ(Run(args), EXIT_CLI_PRINT);
        // The whole text is compared, so one message and no more may appear. In the second case,
        // which gives sides and copies together, that is the one about the sides.
        EXPECT_EQ(m_err.str(), "kestrin: " + c.strMessage + "\n");
    }
    EXPECT_EQ(s_pSandbox->CountJobs(""), nJobsBefore);
}

TEST_F(PrintCommand, UnreachableSchedulerStops) {
    std::string strToken;
    const std::string strFile = CopyFixture("three-sizes.ksf", &strToken);
    // Nothing in this test creates a socket at this path, so connecting to it fails, unlike the
    // silent scheduler of the next test, which takes the connection's place but gives no reply.
    const std::string strDead = s_pSandbox->GetDir() + "/nobody.sock";
    // The command runs in this process and finds the scheduler through libcups, so the server is
    // switched here. It is set back before the first check; otherwise the tests that follow would
    // look for the dead socket as well.
    cupsSetServer(strDead.c_str());
    const int nNamed = Run({"--print", strFile, "--printer", Queue("kpdf")});
    // The text is copied because the next Run empties m_err.
    const std::string strNamed = m_err.str();
    // With no printer named the default has to be asked for first, and there is no queue name to
    // put in the message. So this run expects the message about the print system as a whole.
    const int nDefault = Run({"--print", strFile});
    const std::string strDefault = m_err.str();
    cupsSetServer(s_pSandbox->GetSocket().c_str());

    EXPECT_EQ(nNamed, EXIT_CLI_PRINT);
    EXPECT_NE(strNamed.find(FormatMessageText(LoadString(IDS_PRINTER_UNREACHABLE), {Queue("kpdf")})), std::string::npos)
        << strNamed;
    EXPECT_EQ(nDefault, EXIT_CLI_PRINT);
    EXPECT_NE(strDefault.find(LoadString(IDS_PRINT_SYSTEM_UNREACHABLE)), std::string::npos) << strDefault;
}

// A scheduler that never answers: the program (with its own timeout) stops
// within seconds and says so, with or without a printer named.
TEST_F(PrintCommand, SchedulerThatNeverAnswersStopsWithinSeconds) {
    const std::string strProgram = std::string(KESTRIN_BINARY_DIR) + "/src/app/kestrin";
    ASSERT_TRUE(fs::exists(strProgram)) << strProgram << " is not built";
    CSilentScheduler silent;
    ASSERT_TRUE(silent.Start()) << silent.GetError();
    std::string strToken;
    const std::string strFile = CopyFixture("three-sizes.ksf", &strToken);
    const std::string strErrFile = (m_dir / "err.txt").string();
    for (const std::vector<std::string>& extra : {std::vector<std::string>{"--printer", Queue("kpdf")},
                                                  std::vector<std::string>{}}) {
        SCOPED_TRACE(extra.size());
        // In sh -c the argument after the script becomes $0 and the rest $@, so the script runs
        // the program with its arguments unchanged and sends only its errors to the file. exec
        // replaces the shell, so the status is the program's own.
        std::vector<std::string> args = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>\"" + strErrFile + "\"", strProgram,
                                         "--print", strFile};
        args.insert(args.end(), extra.begin(), extra.end());
        // The steady clock is not moved by changes of the system time, so the measured span is the
        // real one.
        const auto start = std::chrono::steady_clock::now();
        int nStatus = -1;
        CCupsSandbox::Run(args, &nStatus, {"CUPS_SERVER=" + silent.GetSocket(), "QT_QPA_PLATFORM=offscreen"});
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
        EXPECT_EQ(nStatus, EXIT_CLI_PRINT);
        // The redirection empties the file at the start of each round, so the text read here
        // belongs to this round only.
        std::ifstream in(strErrFile);
        const std::string strErr((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(strErr.find(LoadString(IDS_PRINT_SYSTEM_NO_ANSWER)), std::string::npos) << strErr;
        // No answer must not be taken for an empty answer: a scheduler that is silent when asked
        // for the default has not said that there is none.
        EXPECT_EQ(strErr.find(LoadString(IDS_NO_PRINTER)), std::string::npos) << strErr;
    }
}

TEST_F(PrintCommand, ProgramRunsThePrintCommand) {
    const std::string strProgram = std::string(KESTRIN_BINARY_DIR) + "/src/app/kestrin";
    ASSERT_TRUE(fs::exists(strProgram)) << strProgram << " is not built";
    std::string strToken;
    const std::string strFile = CopyFixture("three-sizes.ksf", &strToken);
    int nStatus = -1;
    // The child is a separate process and does not see what cupsSetServer set in this one, so the
    // sandbox's socket is passed in CUPS_SERVER. The offscreen platform lets Qt start without a
    // display.
    CCupsSandbox::Run({strProgram, "--print", strFile, "--printer", Queue("kpdf")}, &nStatus,
                      {"CUPS_SERVER=" + s_pSandbox->GetSocket(), "QT_QPA_PLATFORM=offscreen"});
    EXPECT_EQ(nStatus, EXIT_CLI_OK);
    const std::string strPdf = FetchPdf(strToken);
    ASSERT_FALSE(strPdf.empty()) << s_pSandbox->GetLog();
    EXPECT_EQ(PdfPages(strPdf).size(), 3u);

    // The fixture is printed under its own name, since no job is expected and none has to be found
    // afterwards.
    CCupsSandbox::Run({strProgram, "--print", FIXTURES + "three-sizes.ksf", "--printer", Queue("ka4only")}, &nStatus,
                      {"CUPS_SERVER=" + s_pSandbox->GetSocket(), "QT_QPA_PLATFORM=offscreen"});
    EXPECT_EQ(nStatus, EXIT_CLI_PRINT);
}

// Drawing starts threads (the font set-up): under a process limit that
// leaves it none the program says why and exits 3 with nothing sent, and
// never dies of a trap; with room enough it prints. Root is above the
// limit, so the program runs as a user of its own (in the scheduler's group,
// to reach its socket).
TEST_F(PrintCommand, AProcessLimitIsAMessageAndExit3NotATrap) {
    const std::string strProgram = std::string(KESTRIN_BINARY_DIR) + "/src/app/kestrin";
    ASSERT_TRUE(fs::exists(strProgram)) << strProgram << " is not built";
    const group* pLp = getgrnam("lp");
    ASSERT_NE(pLp, nullptr);
    // Long enough to be drawn in parts, by workers where they can run.
    const std::string strFile = (m_dir / (UniqueToken() + ".ksf")).string();
    {
        std::ofstream out(strFile, std::ios::binary);
        // The inner block closes the stream, so that all 100 forms are on disk before the program
        // reads them.
        for (int i = 0; i < 100; ++i) out << "[HEAD][PAGE SIZE=A4 PRINT=ON][/HEAD][BODY][TITLE STR=\"F" << i << "\"][/BODY]\n";
    }
    const std::string strErrFile = (m_dir / "err.txt").string();
    // Jobs of the file that were not withdrawn: a job the limit stops after
    // it went to the scheduler is cancelled there.
    const std::string strTitle = fs::path(strFile).filename().string();
    const auto Kept = [&strTitle] {
        const std::vector<int> states = s_pSandbox->GetJobStates(strTitle);
        return std::count_if(states.begin(), states.end(), [](int n) { return n != IPP_JSTATE_CANCELED; });
    };
    // Up to 8 either outcome is accepted, a clean stop or a complete print, because how many
    // threads are needed is not fixed here. From 16 on the job has to be printed.
    for (const rlim_t nLimit : {rlim_t{2}, rlim_t{3}, rlim_t{4}, rlim_t{8}, rlim_t{16}, rlim_t{200}}) {
        SCOPED_TRACE("limit " + std::to_string(nLimit));
        const auto nJobsBefore = Kept();
        // The leak checker of a sanitizer build needs a thread of its own at
        // exit, which the limit may not leave it.
        const std::string strSanitizer =
            std::string(getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "") + ":detect_leaks=0";
        const pid_t pid = fork();
        if (pid == 0) {
            // The files are opened while the child still has the test's rights, before it changes
            // its user. O_TRUNC drops the text of the previous round.
            const int fd = open(strErrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int fdNull = open("/dev/null", O_WRONLY);
            // The codes 120, 121 and 122 tell which step of the child's preparation failed:
            // redirecting, changing user and limit, or starting the program. _exit leaves without
            // running the exit handlers or flushing the buffers copied from the test process.
            if (fd < 0 || fdNull < 0 || dup2(fd, STDERR_FILENO) < 0 || dup2(fdNull, STDOUT_FILENO) < 0) _exit(120);
            const gid_t gid = pLp->gr_gid;
            // The soft and the hard limit are equal, so the program cannot raise its limit again.
            const rlimit limit{nLimit, nLimit};
            // The order matters: after setuid the child no longer has the right to change its
            // groups. RLIMIT_NPROC counts the processes and threads of the real user, so under a
            // separate user those of the test run do not use it up.
            if (setgroups(1, &gid) != 0 || setgid(gid) != 0 || setuid(65530) != 0 || setrlimit(RLIMIT_NPROC, &limit) != 0)
                _exit(121);
            setenv("CUPS_SERVER", s_pSandbox->GetSocket().c_str(), 1);
            setenv("ASAN_OPTIONS", strSanitizer.c_str(), 1);
            // execl takes a variable argument list, so the closing null must be passed as a
            // pointer and not as a plain 0.
            execl(strProgram.c_str(), strProgram.c_str(), "--print", strFile.c_str(), "--printer",
                  Queue("kpdf").c_str(), static_cast<char*>(nullptr));
            _exit(122);
        }
        int nStatus = 0;
        ASSERT_EQ(waitpid(pid, &nStatus, 0), pid);
        // A program ended by a trap was killed by a signal and has no exit code, so this is
        // checked before WEXITSTATUS is used.
        ASSERT_TRUE(WIFEXITED(nStatus)) << "signal " << (WIFSIGNALED(nStatus) ? WTERMSIG(nStatus) : 0);
        std::ifstream in(strErrFile);
        const std::string strErr((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const int nCode = WEXITSTATUS(nStatus);
        if (nLimit >= 16) {
            EXPECT_EQ(nCode, EXIT_CLI_OK) << strErr;
        }
        // A stop must give exactly this one line and leave the number of kept jobs unchanged. Any
        // other code has to be success with exactly one job more, which also catches the child's
        // own codes from 120 up.
        if (nCode == EXIT_CLI_IO) {
            EXPECT_EQ(strErr, "kestrin: cannot start a thread: Resource temporarily unavailable\n");
            EXPECT_EQ(Kept(), nJobsBefore);
        } else {
            ASSERT_EQ(nCode, EXIT_CLI_OK) << strErr;
            EXPECT_EQ(Kept(), nJobsBefore + 1);
        }
    }
}

// kestrin --print of 10,000 forms to a queue that accepts jobs and prints
// none: while the program still draws, the scheduler's spool already holds
// the beginning of the job's document, page 1 and all, and not its end.
TEST_F(PrintCommand, ALongPrintReachesTheSchedulerBeforeItsEnd) {
    const std::string strProgram = std::string(KESTRIN_BINARY_DIR) + "/src/app/kestrin";
    ASSERT_TRUE(fs::exists(strProgram)) << strProgram << " is not built";
    ASSERT_TRUE(s_pSandbox->AddQueue("kpaused", CUPS_PDF_PPD)) << s_pSandbox->GetError();
    int nStatus = -1;
    // cupsdisable stops the printing but not the accepting of jobs, so the document stays in the
    // spool where it can be looked at.
    CCupsSandbox::Run({"/usr/sbin/cupsdisable", Queue("kpaused")}, &nStatus);
    ASSERT_EQ(nStatus, 0);
    const std::string strFile = (m_dir / (UniqueToken() + ".ksf")).string();
    {
        std::ofstream out(strFile, std::ios::binary);
        for (int i = 1; i <= 10000; ++i) {
            out << "[HEAD][PAGE SIZE=A4 PRINT=ON][/HEAD][BODY][TITLE STR=\"F" << i << "\"]"
                << "[TABLE COLS=3 ROWS=2][TR][TD]A" << i << "[/TD][TD]B[/TD][TD]C[/TD][/TR]"
                << "[TR][TD]D[/TD][TD]E[/TD][TD]F[/TD][/TR][/TABLE][/BODY]\n";
        }
    }
    // The child is started with fork rather than through the sandbox's Run, because the spool has
    // to be watched while the program is still running.
    const pid_t pid = fork();
    if (pid == 0) {
        const int fdNull = open("/dev/null", O_WRONLY);
        if (fdNull < 0 || dup2(fdNull, STDOUT_FILENO) < 0 || dup2(fdNull, STDERR_FILENO) < 0) _exit(120);
        setenv("CUPS_SERVER", s_pSandbox->GetSocket().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        execl(strProgram.c_str(), strProgram.c_str(), "--print", strFile.c_str(), "--printer",
              Queue("kpaused").c_str(), static_cast<char*>(nullptr));
        _exit(122);
    }
    bool bSeenComing = false;
    int nWaited = 0;
    // With WNOHANG waitpid returns 0 as long as the child runs, its pid once it has ended and -1
    // on an error. The last two both end the loop, and the check after it tells them apart.
    while ((nWaited = waitpid(pid, &nStatus, WNOHANG)) == 0) {
        for (const CCupsSandbox::CSpooled& doc : s_pSandbox->GetSpooled(1 << 20)) {
            // CUPS gives received documents names that begin with d, so another first letter means
            // a file still coming in. Its head must already hold the PostScript header and page 1,
            // while its tail must not yet show the end mark.
            if (doc.strName[0] != 'd' && doc.strHead.rfind("%!PS-Adobe-3.0\n", 0) == 0 && doc.strHead.find("%%Page: 1 1\n") != std::string::npos &&
                doc.strTail.find("%%EOF") == std::string::npos) {
                // One sighting is enough, and later rounds do not reset it.
                bSeenComing = true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(nWaited, pid);
    ASSERT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == EXIT_CLI_OK) << nStatus;
    EXPECT_TRUE(bSeenComing) << "page 1 reached the scheduler only with the whole document";
    // The page total is looked for in the tail of the document, so finding 10000 there shows that
    // the end arrived too.
    const std::vector<CCupsSandbox::CSpooled> done = s_pSandbox->GetSpooled(64, 512);
    EXPECT_TRUE(std::any_of(done.begin(), done.end(), [](const CCupsSandbox::CSpooled& doc) {
        return doc.strTail.find("%%Pages: 10000\n") != std::string::npos;
    })) << "the whole document came in";
    // The paused queue would keep the job, so all its jobs are cancelled, and -x removes their
    // files as well.
    CCupsSandbox::Run({"/usr/bin/cancel", "-a", "-x", Queue("kpaused")}, &nStatus);
}

TEST_F(PrintCommand, UsageErrors) {
    // The files named here need not exist, because parsing refuses the line before a file is
    // opened. A repeated --yes and an empty printer name count as errors too.
    const std::vector<std::vector<std::string>> cases = {
        {"--print"},
        {"--print", "a.ksf", "b.ksf"},
        {"--print", "a.ksf", "--printer"},
        {"--print", "a.ksf", "--printer", ""},
        {"--print", "a.ksf", "--colour"},
        {"--print", "a.ksf", "--yes", "--yes"},
        {"--print", "a.ksf", "--copies", "0"},
        {"--print", "a.ksf", "--sides", "both"},
    };
    for (const auto& args : cases) {
        EXPECT_EQ(Run(args), EXIT_CLI_USAGE) << args.size();
        // One line: what is wrong, and where to look.
        const std::string strErr = m_err.str();
        EXPECT_EQ(strErr.rfind("kestrin: ", 0), 0u) << strErr;
        // The first line break must be the last character, which means exactly one line.
        EXPECT_EQ(strErr.find('\n'), strErr.size() - 1) << strErr;
        EXPECT_TRUE(strErr.ends_with(". Try 'kestrin --help'\n")) << strErr;
    }
    EXPECT_EQ(Run({"--check", "a.ksf"}), -1) << "other modes are not the print command's";
    // An empty command line is not a usage error either; Run answers -1 for it.
    EXPECT_EQ(Run({}), -1);
}

}  // namespace
