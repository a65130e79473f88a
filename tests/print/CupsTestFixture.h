#pragma once
// CCupsTest: a test fixture whose suite shares one private scheduler with the
// queues every print test uses, by their names in the tests (Queue gives the
// scheduler's): "kpdf" (the cups-pdf driver, default), "ka4only" (A4 only)
// "kmargins" (A4 and A3 with unprintable margins: 5 mm at the sides,
// 4.23 mm at the top, 10 mm at the bottom), "kletter" (A4 by default, A4
// and A3 with 9.88 mm margins all round, borderless US Letter, no media
// option: an ordinary office queue) and "kduplex" (A4 and A3 without
// margins, two-sided printing, copies made in the PostScript so that they
// reach the PDF). A suite that needs other queues starts
// the scheduler with them in its own SetUpTestSuite (StartSandbox).

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/print/CupsSandbox.h"

struct CPdfPage {
    double dWidth = 0.0;  // points
    double dHeight = 0.0;
};

inline std::vector<CPdfPage> PdfPages(const std::string& strPdf) {
    const std::string strInfo = CCupsSandbox::Run({"/usr/bin/pdfinfo", "-f", "1", "-l", "999", strPdf});
    std::vector<CPdfPage> pages;
    static const std::regex re(R"(Page\s+\d+ size:\s+([\d.]+) x ([\d.]+) pts)");
    for (auto it = std::sregex_iterator(strInfo.begin(), strInfo.end(), re); it != std::sregex_iterator(); ++it) {
        pages.push_back({std::stod((*it)[1]), std::stod((*it)[2])});
    }
    return pages;
}

inline std::string PdfText(const std::string& strPdf) {
    return CCupsSandbox::Run({"/usr/bin/pdftotext", "-layout", strPdf, "-"});
}

// The left edge, in points, of the first word of the PDF equal to strWord;
// -1 when there is none.
inline double WordLeft(const std::string& strPdf, const std::string& strWord) {
    const std::string strHtml = CCupsSandbox::Run({"/usr/bin/pdftotext", "-bbox", strPdf, "-"});
    const std::regex re("<word xMin=\"([\\d.]+)\"[^>]*>" + strWord + "</word>");
    std::smatch m;
    return std::regex_search(strHtml, m, re) ? std::stod(m[1]) : -1.0;
}

inline void ExpectPageSize(const CPdfPage& page, double dWidthMm, double dHeightMm) {
    EXPECT_NEAR(page.dWidth, dWidthMm * 72.0 / 25.4, 2.0);
    EXPECT_NEAR(page.dHeight, dHeightMm * 72.0 / 25.4, 2.0);
}

// A name no other job of any test process uses: cups-pdf names its files
// after the job title, and tests run in parallel.
inline std::string UniqueToken() {
    static int nCounter = 0;
    return "kestrin" + std::to_string(getpid()) + "x" + std::to_string(++nCounter);
}

// The cups-pdf driver's own PPD.
inline const std::string CUPS_PDF_PPD = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";

class CCupsTest : public ::testing::Test {
protected:
    struct CQueue {
        std::string strName;
        std::string strPpd;
        bool bDefault = false;
    };

    static void SetUpTestSuite() {
        const std::string strFixtures = std::string(KESTRIN_TEST_DIR) + "/print/fixtures/";
        StartSandbox({{"kpdf", CUPS_PDF_PPD, true},
                      {"ka4only", strFixtures + "a4-only.ppd"},
                      {"kmargins", strFixtures + "margins.ppd"},
                      {"kletter", strFixtures + "letter-first.ppd"},
                      {"kduplex", strFixtures + "duplex.ppd"}});
    }
    // Starts the suite's scheduler with these queues (nothing when CUPS is
    // not installed: the tests then skip).
    static void StartSandbox(const std::vector<CQueue>& queues) {
        if (!CCupsSandbox::IsAvailable()) return;
        s_pSandbox = new CCupsSandbox;
        s_bStarted = s_pSandbox->Start();
        for (const CQueue& queue : queues)
            s_bStarted = s_bStarted && s_pSandbox->AddQueue(queue.strName, queue.strPpd, queue.bDefault);
    }
    static void TearDownTestSuite() {
        delete s_pSandbox;
        s_pSandbox = nullptr;
        s_bStarted = false;
    }

    void SetUp() override {
        if (!CCupsSandbox::IsAvailable()) GTEST_SKIP() << CCupsSandbox::SkipReason();
        ASSERT_TRUE(s_bStarted) << s_pSandbox->GetError() << "\n" << s_pSandbox->GetLog();
    }
    void TearDown() override {
        for (const std::string& strFile : m_outputs) std::filesystem::remove(strFile);
    }

    // The scheduler's name of a queue of the suite.
    static std::string Queue(const std::string& strBase) { return s_pSandbox->Queue(strBase); }

    // The PDF a job titled with strToken produced (removed after the test);
    // empty when the job failed or none came within the time limit.
    std::string FetchPdf(const std::string& strToken) {
        std::string strPdf = s_pSandbox->WaitForJobPdf(strToken);
        if (!strPdf.empty()) m_outputs.push_back(strPdf);
        return strPdf;
    }

    static inline CCupsSandbox* s_pSandbox = nullptr;
    static inline bool s_bStarted = false;
    std::vector<std::string> m_outputs;
};

// CEverywhereTest: a suite with a driverless queue, "kipp", made with
// lpadmin -m everywhere for an IPP Everywhere printer (CIppEvePrinter) that
// keeps what it is sent, beside the PostScript queue "kpdf" (cups-pdf).
class CEverywhereTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!CCupsSandbox::IsAvailable() || !CIppEvePrinter::IsAvailable()) return;
        s_pPrinter = new CIppEvePrinter;
        s_pSandbox = new CCupsSandbox;
        s_bStarted = s_pPrinter->Start();
        if (!s_bStarted) s_strError = s_pPrinter->GetError();
        s_bStarted = s_bStarted && s_pSandbox->Start() && s_pSandbox->AddQueue("kpdf", CUPS_PDF_PPD) &&
                     s_pSandbox->AddEverywhereQueue("kipp", s_pPrinter->GetUri());
        if (!s_bStarted && s_strError.empty()) s_strError = s_pSandbox->GetError();
    }
    static void TearDownTestSuite() {
        delete s_pSandbox;
        delete s_pPrinter;
        s_pSandbox = nullptr;
        s_pPrinter = nullptr;
        s_bStarted = false;
    }
    void SetUp() override {
        if (!CCupsSandbox::IsAvailable()) GTEST_SKIP() << CCupsSandbox::SkipReason();
        if (!CIppEvePrinter::IsAvailable()) GTEST_SKIP() << "ippeveprinter (cups-ipp-utils) is not installed";
        ASSERT_TRUE(s_bStarted) << s_strError;
    }
    static std::string Queue(const std::string& strBase) { return s_pSandbox->Queue(strBase); }

    // Expects the jobs to be, in order, on these papers ('4': A4, '3': A3),
    // each job's medium that paper and every page of its document on it.
    static void ExpectPapers(const std::vector<CIppEvePrinter::CJob>& jobs, const std::string& strPapers,
                             const std::vector<std::size_t>& pageCounts) {
        ASSERT_EQ(jobs.size(), strPapers.size()) << s_pSandbox->GetLog();
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            const bool bA3 = strPapers[i] == '3';
            const std::string strSize = bA3 ? "x-dimension=29700 y-dimension=42000" : "x-dimension=21000 y-dimension=29700";
            EXPECT_NE(jobs[i].strMediaCol.find(strSize), std::string::npos) << "job " << i << ": " << jobs[i].strMediaCol;
            if (i < pageCounts.size()) {
                EXPECT_EQ(jobs[i].pages.size(), pageCounts[i]) << "job " << i;
            }
            const double dShort = (bA3 ? 297.0 : 210.0) * 72.0 / 25.4;
            const double dLong = (bA3 ? 420.0 : 297.0) * 72.0 / 25.4;
            for (const auto& [dWidth, dHeight] : jobs[i].pages) {
                EXPECT_NEAR(std::min(dWidth, dHeight), dShort, 2.0) << "job " << i;
                EXPECT_NEAR(std::max(dWidth, dHeight), dLong, 2.0) << "job " << i;
            }
        }
    }

    static inline CCupsSandbox* s_pSandbox = nullptr;
    static inline CIppEvePrinter* s_pPrinter = nullptr;
    static inline bool s_bStarted = false;
    static inline std::string s_strError;
};
