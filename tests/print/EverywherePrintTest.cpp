// Printing on a driverless queue, which puts a whole job on one medium: the
// checked forms go as one job per run of pages on the same paper and
// direction, each with that paper as its medium, from --print and from the
// window; the PostScript queue still gets one job.

#include <gtest/gtest.h>

#include <cups/cups.h>

#include <filesystem>
#include <sstream>

#include "cli/CommandLine.h"
#include "cli/CommandLineInfo.h"
#include "print/CupsPrinter.h"
#include "cli/PrintCommand.h"
#include "res/Strings.h"
#include "tests/print/CupsTestFixture.h"

namespace fs = std::filesystem;

namespace {

const std::string FIXTURES = std::string(KESTRIN_TEST_DIR) + "/print/fixtures/";

class EverywherePrint : public CEverywhereTest {
protected:
    void SetUp() override {
        CEverywhereTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        m_dir = fs::temp_directory_path() / UniqueToken();
        fs::create_directories(m_dir);
    }
    void TearDown() override {
        std::error_code ec;
        if (!m_dir.empty()) fs::remove_all(m_dir, ec);
    }

    // A copy of a fixture named after a fresh token, which the jobs' names
    // then hold.
    std::string CopyFixture(const std::string& strFixture, std::string& strToken) {
        strToken = UniqueToken();
        const fs::path path = m_dir / (strToken + ".ksf");
        fs::copy_file(FIXTURES + strFixture, path);
        return path.string();
    }

    int Print(std::vector<std::string> args) {
        m_err.str("");
        args.insert(args.begin(), "--print");
        const CCommandLineInfo info = CCommandLineInfo::Parse(args);
        if (info.m_nCommand != CMD_PRINT) return -1;
        return RunPrintCommand(info.m_print, info.m_strFileName, m_out, m_err);
    }

    fs::path m_dir;
    std::ostringstream m_out;
    std::ostringstream m_err;
};

TEST_F(EverywherePrint, QueuesTellWhetherTheyKeepEachPagesPaper) {
    const struct {
        const char* pszQueue;
        int nHandling;
    } cases[] = {{"kipp", PAPER_PER_JOB}, {"kpdf", PAPER_PER_PAGE}};
    for (const auto& c : cases) {
        std::unique_ptr<CCupsPrinter> pPrinter = CCupsPrinter::Open(Queue(c.pszQueue));
        ASSERT_TRUE(pPrinter) << c.pszQueue;
        EXPECT_EQ(pPrinter->GetPaperHandling(), c.nHandling) << c.pszQueue;
        EXPECT_EQ(pPrinter->GetJobCapabilities().nPaperHandling, c.nHandling) << c.pszQueue;
    }
}

TEST_F(EverywherePrint, EachRunOfPaperIsAJobOnThatMediumInPageOrder) {
    std::string strToken;
    const std::string strFile = CopyFixture("mixed-papers.ksf", strToken);
    ASSERT_EQ(Print({strFile, "--printer", Queue("kipp"), "--yes"}), EXIT_CLI_OK) << m_err.str();
    // The one line about the queue.
    EXPECT_NE(m_err.str().find(LoadString(IDS_PAPER_PER_JOB)), std::string::npos) << m_err.str();

    // A4 portrait twice, A3 landscape, A4 landscape: three runs.
    const std::vector<CIppEvePrinter::CJob> jobs = s_pPrinter->WaitForJobs(strToken, 3);
    ExpectPapers(jobs, "434", {2, 1, 1});
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_NE(jobs[0].strName.find(" 1/3"), std::string::npos) << jobs[0].strName;
    EXPECT_NE(jobs[2].strName.find(" 3/3"), std::string::npos) << jobs[2].strName;
}

TEST_F(EverywherePrint, CopiesAreCompleteSetsAndSidesGoWithEveryRun) {
    std::string strToken;
    const std::string strFile = CopyFixture("mixed-papers.ksf", strToken);
    ASSERT_EQ(Print({strFile, "--printer", Queue("kipp"), "--yes", "--copies", "2", "--sides", "two-long"}),
              EXIT_CLI_OK)
        << m_err.str();
    const std::vector<CIppEvePrinter::CJob> jobs = s_pPrinter->WaitForJobs(strToken, 6);
    ExpectPapers(jobs, "434434", {2, 1, 1, 2, 1, 1});
    for (const CIppEvePrinter::CJob& job : jobs) EXPECT_EQ(job.strSides, "two-sided-long-edge") << job.strName;
}

TEST_F(EverywherePrint, RunThatFailsTheMarginCheckSendsNothing) {
    // The A3 run has no margins, the printer 4.23 mm: the question is
    // answered Cancel without --yes, before the A4 run is sent.
    std::string strToken;
    const std::string strFile = CopyFixture("a3-narrow-margins.ksf", strToken);
    const int nBefore = s_pSandbox->CountJobs(Queue("kipp"));
    EXPECT_EQ(Print({strFile, "--printer", Queue("kipp")}), EXIT_CLI_PRINT);
    EXPECT_NE(m_err.str().find(LoadString(IDS_MARGIN_OUTSIDE)), std::string::npos) << m_err.str();
    EXPECT_EQ(s_pSandbox->CountJobs(Queue("kipp")), nBefore);
}

TEST_F(EverywherePrint, PostScriptQueueStillGetsOneJob) {
    std::string strToken;
    const std::string strFile = CopyFixture("mixed-papers.ksf", strToken);
    const int nBefore = s_pSandbox->CountJobs(Queue("kpdf"));
    ASSERT_EQ(Print({strFile, "--printer", Queue("kpdf"), "--yes"}), EXIT_CLI_OK) << m_err.str();
    EXPECT_EQ(m_err.str(), "");
    const std::string strPdf = s_pSandbox->WaitForJobPdf(strToken);
    ASSERT_FALSE(strPdf.empty()) << s_pSandbox->GetLog();
    EXPECT_EQ(PdfPages(strPdf).size(), 4u);
    fs::remove(strPdf);
    EXPECT_EQ(s_pSandbox->CountJobs(Queue("kpdf")), nBefore + 1);
}

}  // namespace
