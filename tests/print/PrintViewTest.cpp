// The print engine against a fake printer: which form page each job page is,
// the margin and paper checks with their messages, the pages' paper in the
// PostScript, the offset and clip of each page, cancelling and refusal.

#include <gtest/gtest.h>

#include <regex>
#include <utility>

#include "core/RecordingMessageService.h"
#include "gfx/PangoFontFactory.h"
#include "gfx/RecordingDeviceContext.h"
#include "print/PrintView.h"
#include "res/Strings.h"
#include "tests/print/PrintTestSupport.h"

namespace {

struct CRangeCase {
    const char* pszName;
    std::vector<int> pageCounts;                  // pages of each form
    // Ranges count pages from 1 and include both ends, unlike the expected pairs: {2, 2} on the
    // second form is (1, 1) there. One entry is needed for each form, since the test indexes both
    // lists together.
    std::vector<std::pair<int, int>> ranges;      // per form; {0, 0} = whole form
    std::vector<std::pair<int, int>> expected;    // job page -> (form, page), 0-based
};

// Job pages run through the forms in the order they were added. In the first case three whole-form
// pages and page 2 of the second form make four job pages. A range is limited to the pages that
// exist, so {0, 9} on three pages gives all three, while {3, 2} gives none.
TEST(PrintViewJobPages, MapsJobPagesToFormPages) {
    const std::vector<CRangeCase> cases = {
        {"two forms, second limited to its page 2", {3, 2}, {{0, 0}, {2, 2}}, {{0, 0}, {0, 1}, {0, 2}, {1, 1}}},
        {"range of the last page only", {4}, {{4, 4}}, {{0, 3}}},
        {"range in the middle", {5}, {{2, 4}}, {{0, 1}, {0, 2}, {0, 3}}},
        {"ranges on both forms", {3, 3}, {{2, 3}, {1, 1}}, {{0, 1}, {0, 2}, {1, 0}}},
        {"a range past the form's pages prints the pages there are", {3}, {{0, 9}}, {{0, 0}, {0, 1}, {0, 2}}},
        {"a range that starts after it ends prints nothing", {3}, {{3, 2}}, {}},
        {"no forms", {}, {}, {}},
    };
    for (const CRangeCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        // The view is given plain pointers, so the forms are declared before it and outlive it.
        // Growing the vector moves only the owning pointers, and the addresses already handed to
        // the view stay good.
        std::vector<std::unique_ptr<CForm>> forms;
        CPrintView view;
        for (std::size_t i = 0; i < c.pageCounts.size(); ++i) {
            forms.push_back(MakeForm(c.pageCounts[i]));
            if (c.ranges[i] != std::pair<int, int>{0, 0}) {
                forms.back()->m_bPrintRange = 1;
                forms.back()->m_nStartPage = c.ranges[i].first;
                forms.back()->m_nEndPage = c.ranges[i].second;
            }
            view.AddForm(forms.back().get());
        }
        // This stops the case when the count is wrong, before the loop compares page by page.
        ASSERT_EQ(view.GetJobPageCount(), static_cast<int>(c.expected.size()));
        for (std::size_t j = 0; j < c.expected.size(); ++j) {
            const auto [nForm, nPage] = c.expected[j];
            EXPECT_EQ(view.GetJobPage(static_cast<int>(j)), forms[static_cast<std::size_t>(nForm)]->GetPage(nPage))
                << "job page " << j;
        }
        // One past the last page gives null; for an empty job that is already index 0.
        EXPECT_EQ(view.GetJobPage(static_cast<int>(c.expected.size())), nullptr);
        const std::vector<CFormPage*> pages = view.GetJobPages();
        ASSERT_EQ(pages.size(), c.expected.size());
        for (std::size_t j = 0; j < pages.size(); ++j) EXPECT_EQ(pages[j], view.GetJobPage(static_cast<int>(j)));
        EXPECT_EQ(view.GetJobPage(-1), nullptr);
    }
}

TEST(PrintViewJobPages, NewFormPrintsWholeAndRangeFlagSwitchesToRange) {
    auto pForm = MakeForm(3);
    EXPECT_EQ(CPrintView::GetPagesInJob(*pForm), 3);
    pForm->m_bPrintRange = 1;
    // m_nEndPage keeps its default here. The count of 2, for pages 2 and 3, holds only while that
    // default reaches the last page.
    pForm->m_nStartPage = 2;
    EXPECT_EQ(CPrintView::GetPagesInJob(*pForm), 2);
}

// Nothing hands m_messages to the view, yet the view's messages are read from it, so it has to
// exist for as long as a job runs. Each test gets a new recorder and a new printer.
class PrintViewChecks : public ::testing::Test {
protected:
    CRecordingMessageService m_messages;
    CFakePrinter m_printer;
};

// A message's first line: the paper message names the page on its second.
std::string FirstLine(const std::string& strText) { return strText.substr(0, strText.find('\n')); }

// Printer margins are in hundredths of a millimetre and form margins in millimetres, so
// Uniform(500) matches a form margin of 5.0.
CPrinterMargins Uniform(int n) {
    return CPrinterMargins{n, n, n, n};
}

struct CCheckCase {
    const char* pszName;
    std::vector<CPageSpec> pages;
    CPrinterMargins defaultMargins;
    bool bA3;
    int nAnswer;                        // answer to a question
    std::vector<int> expectedMessages;  // string ids, in order
    int nExpectedResult;
};

TEST_F(PrintViewChecks, MarginAndPaperChecks) {
    const CPageSpec a4{PAPER_A4, DIR_PORTRAIT, 20.0, ""};
    const CPageSpec a3{PAPER_A3, DIR_LANDSCAPE, 20.0, ""};
    const CPageSpec a4Narrow{PAPER_A4, DIR_PORTRAIT, 4.99, ""};
    const CPageSpec a4Exact{PAPER_A4, DIR_PORTRAIT, 5.0, ""};
    const CPageSpec a4Zero{PAPER_A4, DIR_PORTRAIT, 0.0, ""};
    const std::vector<CCheckCase> cases = {
        {"margins inside the printable area", {a4, a3}, Uniform(500), true, IDOK, {}, PRINT_DONE},
        {"margins equal to the printer's", {a4Exact}, Uniform(500), true, IDOK, {}, PRINT_DONE},
        {"margins smaller, cancelled", {a4Narrow}, Uniform(500), true, IDCANCEL, {IDS_MARGIN_OUTSIDE},
         PRINT_STOPPED},
        {"margins smaller, OK", {a4Narrow}, Uniform(500), true, IDOK, {IDS_MARGIN_OUTSIDE}, PRINT_DONE},
        {"zero margins, cancelled", {a4Zero, a4}, Uniform(10), true, IDCANCEL, {IDS_MARGIN_OUTSIDE},
         PRINT_STOPPED},
        {"only the first page is compared", {a4, a4Zero, a4Zero}, Uniform(500), true, IDOK, {}, PRINT_DONE},
        {"one side is enough", {a4}, CPrinterMargins{0, 0, 0, 2001}, true, IDCANCEL, {IDS_MARGIN_OUTSIDE},
         PRINT_STOPPED},
        {"no A3 among A4 pages", {a4, a3, a4}, Uniform(0), false, IDOK, {IDS_PAPER_NOT_SUPPORTED}, PRINT_STOPPED},
        {"no A3, after the margin question was answered OK", {a4Zero, a3}, Uniform(100), false, IDOK,
         {IDS_MARGIN_OUTSIDE, IDS_PAPER_NOT_SUPPORTED}, PRINT_STOPPED},
        {"no A3 but only A4 pages", {a4, a4}, Uniform(0), false, IDOK, {}, PRINT_DONE},
    };
    for (const CCheckCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        m_messages.Clear();
        // Answers are queued only for the question the case expects, so
        // none is left over for the next case.
        if (!c.expectedMessages.empty() && c.expectedMessages[0] == IDS_MARGIN_OUTSIDE) {
            m_messages.QueueAnswer(c.nAnswer);
        }
        // The printer serves all the cases, so jobs left from an earlier one would spoil the count
        // below.
        m_printer.m_jobs.clear();
        m_printer.m_default = c.defaultMargins;
        m_printer.m_bA3 = c.bA3;

        auto pForm = MakeForm(c.pages);
        CPrintView view(&m_printer);
        view.AddForm(pForm.get());
        EXPECT_EQ(view.PrintForms(), c.nExpectedResult);

        ASSERT_EQ(m_messages.m_messages.size(), c.expectedMessages.size());
        for (std::size_t i = 0; i < c.expectedMessages.size(); ++i) {
            EXPECT_EQ(FirstLine(m_messages.m_messages[i].m_strText), LoadString(c.expectedMessages[i]));
            const unsigned nExpectedType = c.expectedMessages[i] == IDS_MARGIN_OUTSIDE
                                               ? (MB_OKCANCEL | MB_ICONQUESTION)
                                               : (MB_OK | MB_ICONEXCLAMATION);
            EXPECT_EQ(m_messages.m_messages[i].m_nType, nExpectedType);
        }
        EXPECT_EQ(m_printer.m_jobs.size(), c.nExpectedResult == PRINT_DONE ? 1u : 0u);
        // The view lets go of its forms whether the job was printed or stopped, so a further job
        // has to add them again.
        EXPECT_TRUE(view.GetForms().empty());
    }
}

TEST_F(PrintViewChecks, PrinterWithoutPapersGetsPaperMessage) {
    // m_bA4 stays true, so it is the media count of zero alone that makes the printer count as
    // having no paper. The form has neither title nor number, which is why the message shows
    // dashes and no number.
    m_printer.m_nMediaCount = 0;
    auto pForm = MakeForm(1);
    CPrintView view(&m_printer);
    view.AddForm(pForm.get());
    EXPECT_EQ(view.PrintForms(), PRINT_STOPPED);
    ASSERT_EQ(m_messages.m_messages.size(), 1u);
    EXPECT_EQ(m_messages.m_messages[0].m_strText,
              LoadString(IDS_PAPER_NOT_SUPPORTED) + "\n帳票「----」の用紙 A4縦 が ﾌﾟﾘﾝﾀ fake にありません。");
    EXPECT_TRUE(m_printer.m_jobs.empty());
}

// The paper message names the first job page the printer lacks paper for:
// its form by number and title, its paper and the printer.
TEST_F(PrintViewChecks, PaperMessageNamesTheFormThePaperAndThePrinter) {
    struct CCase {
        const char* pszName;
        std::pair<int, int> secondRange;  // of the second form; {0, 0} = whole form
        int nSecondNumber;
        std::string strWhere;
    };
    const std::vector<CCase> cases = {
        {"the first A3 page, with the form's number", {0, 0}, 7, "帳票 7「請求書」の用紙 A3横 が ﾌﾟﾘﾝﾀ ka4 にありません。"},
        {"pages outside the range are not printed", {3, 3}, 7, "帳票 7「請求書」の用紙 A3縦 が ﾌﾟﾘﾝﾀ ka4 にありません。"},
        {"a form without a number", {0, 0}, 0, "帳票「請求書」の用紙 A3横 が ﾌﾟﾘﾝﾀ ka4 にありません。"},
    };
    // With A4 present and A3 missing, the first form passes and the message has to name the second
    // one, even though the first has a number and a title too.
    m_printer.m_strName = "ka4";
    m_printer.m_bA3 = false;
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        m_messages.Clear();
        auto pFirst = MakeForm({{PAPER_A4, DIR_LANDSCAPE, 20.0, "納品書"}});
        auto pSecond = MakeForm({{PAPER_A4, DIR_PORTRAIT, 20.0, "請求書"},
                                 {PAPER_A3, DIR_LANDSCAPE, 20.0, ""},
                                 {PAPER_A3, DIR_PORTRAIT, 20.0, ""}});
        // The range 3 to 3 leaves out the landscape A3 page, so the portrait one becomes the first
        // page without paper and the message changes from A3横 to A3縦.
        if (c.secondRange != std::pair<int, int>{0, 0}) {
            pSecond->m_bPrintRange = 1;
            pSecond->m_nStartPage = c.secondRange.first;
            pSecond->m_nEndPage = c.secondRange.second;
        }
        CPrintView view(&m_printer);
        view.AddForm(pFirst.get(), 2);
        view.AddForm(pSecond.get(), c.nSecondNumber);
        EXPECT_EQ(view.PrintForms(), PRINT_STOPPED);
        ASSERT_EQ(m_messages.m_messages.size(), 1u);
        EXPECT_EQ(m_messages.m_messages[0].m_strText, LoadString(IDS_PAPER_NOT_SUPPORTED) + "\n" + c.strWhere);
    }
    // The jobs are not cleared between the cases, so this one check covers all three.
    EXPECT_TRUE(m_printer.m_jobs.empty());
}

TEST_F(PrintViewChecks, MarginCheckFollowsTheScale) {
    // 10 mm of printer margin at scale 2.0 compare as 5 mm of form margin.
    m_printer.m_default = Uniform(1000);
    // 6 mm is 600, above the 500 that remains of the printer's 1000 at scale 2.0. Without the
    // scale 600 would be too small and the question would come up.
    auto pForm = MakeForm({{PAPER_A4, DIR_PORTRAIT, 6.0, ""}});
    CPrintView view(&m_printer);
    view.AddForm(pForm.get());
    // The checks are run directly because PrintForms is given no scale. PRINT_DONE here means that
    // they let the job go on, not that anything was printed.
    ASSERT_EQ(view.OnPreparePrinting(2.0), PRINT_DONE);
    EXPECT_TRUE(m_messages.m_messages.empty());
}

TEST_F(PrintViewChecks, NoPrinterUnreachablePrinterAndRefusedJob) {
    // One form serves all three views in turn, since a view does not own what it is given.
    auto pForm = MakeForm(2);
    {
        CPrintView view(nullptr);
        view.AddForm(pForm.get());
        EXPECT_EQ(view.PrintForms(), PRINT_FAILED);
        ASSERT_EQ(m_messages.m_messages.size(), 1u);
        EXPECT_EQ(m_messages.m_messages[0].m_strText, LoadString(IDS_NO_PRINTER));
        EXPECT_TRUE(view.GetForms().empty());
    }
    m_messages.Clear();
    {
        m_printer.m_nDefaultQuery = PRINTER_UNREACHABLE;
        m_printer.m_strName = "office";
        CPrintView view(&m_printer);
        view.AddForm(pForm.get());
        EXPECT_EQ(view.PrintForms(), PRINT_FAILED);
        ASSERT_EQ(m_messages.m_messages.size(), 1u);
        EXPECT_EQ(m_messages.m_messages[0].m_strText,
                  FormatMessageText(LoadString(IDS_PRINTER_UNREACHABLE), {"office"}));
        EXPECT_TRUE(m_printer.m_jobs.empty());
    }
    m_messages.Clear();
    {
        // The query has to succeed again, or the job would end at the unreachable printer and not
        // get as far as being refused.
        m_printer.m_nDefaultQuery = PRINTER_OK;
        m_printer.m_bAccept = false;
        CPrintView view(&m_printer);
        view.AddForm(pForm.get());
        EXPECT_EQ(view.PrintForms(), PRINT_FAILED);
        ASSERT_EQ(m_messages.m_messages.size(), 1u);
        // The printer's own reason comes below the failure.
        EXPECT_EQ(m_messages.m_messages[0].m_strText,
                  LoadString(IDP_FAILED_TO_START_PRINT) + "\n" +
                      FormatMessageText(LoadString(IDS_PRINT_SYSTEM_SAYS), {"refused"}));
    }
}

// The range 3 to 1 holds no page. That has its own result, PRINT_NOTHING, apart from the stopped
// and failed jobs, which do show a message.
TEST_F(PrintViewChecks, EmptyJobSendsNothingAndAsksNothing) {
    auto pForm = MakeForm(3);
    pForm->m_bPrintRange = 1;
    pForm->m_nStartPage = 3;
    pForm->m_nEndPage = 1;
    CPrintView view(&m_printer);
    view.AddForm(pForm.get());
    EXPECT_EQ(view.PrintForms(), PRINT_NOTHING);
    EXPECT_TRUE(m_messages.m_messages.empty());
    EXPECT_TRUE(m_printer.m_jobs.empty());
}

// The limit counts characters, not bytes, so a title is not cut inside a UTF-8 sequence. Each 帳
// takes three bytes, so 35 of them are cut to 31 * 3 = 93 bytes. The half-width kana also count
// one each: 3 of them and 28 letters make 31.
TEST(PrintViewTitle, JobTitleIsCutToThirtyOneCharacters) {
    const std::string strJapanese35 = [] {
        std::string s;
        for (int i = 0; i < 35; ++i) s += "帳";
        return s;
    }();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"forms.ksf", "forms.ksf"},
        {std::string(31, 'a'), std::string(31, 'a')},
        {std::string(40, 'b'), std::string(31, 'b')},
        {strJapanese35, strJapanese35.substr(0, 31 * 3)},
        {"ﾃｽﾄ" + std::string(30, 'c'), "ﾃｽﾄ" + std::string(28, 'c')},
        {"", ""},
    };
    for (const auto& [strTitle, strExpected] : cases) {
        CPrintView view;
        view.SetDocumentTitle(strTitle);
        EXPECT_EQ(view.GetJobTitle(), strExpected) << strTitle;
    }
}

TEST(PrintViewOffset, OffsetFollowsDirectionAndRoundsOutwards) {
    const CPrinterMargins margins{423, 500, 611, 1000};  // left, top, right, bottom
    // Hundredths of a millimetre become tenths, rounded up so that the offset is not smaller than
    // the margin: 423 gives 43 and 611 gives 62, while 500 gives exactly 50.
    EXPECT_EQ(CPrintView::ToPrinterOffset(margins, DIR_PORTRAIT), (CRect{43, 50, 62, 100}));
    // Landscape turns the sides by one place: the paper's bottom margin becomes the left one, left
    // becomes top, top becomes right and right becomes bottom.
    EXPECT_EQ(CPrintView::ToPrinterOffset(margins, DIR_LANDSCAPE), (CRect{100, 43, 50, 62}));
    EXPECT_EQ(CPrintView::ToPrinterOffset(CPrinterMargins{}, DIR_PORTRAIT), (CRect{0, 0, 0, 0}));
}

TEST(PrintViewOffset, OnPrintOffsetsClipsToMarginsAndDrawsWithoutWritingThePage) {
    auto pForm = MakeForm({{PAPER_A4, DIR_PORTRAIT, 20.0, "TITLE"}});
    CFormPage& page = *pForm->GetPage(0);
    CRecordingDeviceContext dc;
    CPrintView view;
    view.OnPrint(&dc, page, CPrinterMargins{500, 300, 500, 700});

    // The offset travels in the drawing's context; the page keeps its own.
    EXPECT_EQ(page.m_rcPrinterOffset, CRect{});
    // Inside the margins, measured from the printable corner: 20 - 5 mm left,
    // 20 - 3 mm top, 210 - 10 - 15 mm right, 297 - 10 - 13 mm bottom.
    const auto& calls = dc.GetCalls();
    // front() and back() below need at least one recorded call.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().kind, CRecordedCall::INTERSECT_CLIP);
    // The clip is in tenths of a millimetre, with y negative down the page. In the sums above, 10
    // is the two printer margins of that direction together (5 + 5 and 3 + 7), and 15 and 13 are
    // what the 20 mm form margin leaves beyond the printer's 5 and 7. So 185 mm gives 1850 and 274
    // mm gives -2740.
    EXPECT_EQ(calls.front().rc, (CRect{150, -170, 1850, -2740}));
    // The clip is lifted last, so it covers everything drawn for the page and does not carry over
    // to later drawing on the same context.
    EXPECT_EQ(calls.back().kind, CRecordedCall::RESET_CLIP);
    bool bDrewTitle = false;
    for (const auto& call : calls) {
        if (call.kind == CRecordedCall::DRAW_TEXT && call.strText == "TITLE") bDrewTitle = true;
    }
    EXPECT_TRUE(bDrewTitle);
}

// Page sizes in points as each page of the PostScript sets them (cairo
// rounds them up to whole points: A4 is 596 x 842).
std::vector<std::pair<int, int>> PageSizes(const std::string& strPostScript) {
    std::vector<std::pair<int, int>> sizes;
    static const std::regex re(R"((\d+) (\d+) cairo_set_page_size)");
    // The iterators refer to the caller's string, which has to stay alive during the loop. A
    // default-made iterator marks the end.
    for (auto it = std::sregex_iterator(strPostScript.begin(), strPostScript.end(), re); it != std::sregex_iterator();
         ++it) {
        sizes.emplace_back(std::stoi((*it)[1]), std::stoi((*it)[2]));
    }
    return sizes;
}

// Keeps what the view reports and asks it to stop by returning false from OnPage at the chosen
// page. Pages are reported from 1, so a cancel page of 0 lets the whole job through.
class CCancellingProgress : public CPrintProgress {
public:
    explicit CCancellingProgress(int nCancelAt) : m_nCancelAt(nCancelAt) {}
    void BeginJob(const std::string& strTitle, const std::string& strPrinter, const std::string&,
                  int nPages) override {
        m_strTitle = strTitle;
        m_strPrinter = strPrinter;
        m_nPages = nPages;
    }
    bool OnPage(int nPage) override {
        m_pagesSeen.push_back(nPage);
        return nPage != m_nCancelAt;
    }
    void EndJob() override { m_bEnded = true; }

    int m_nCancelAt;
    std::string m_strTitle;
    std::string m_strPrinter;
    int m_nPages = 0;
    std::vector<int> m_pagesSeen;
    bool m_bEnded = false;
};

// Adds the font factory for the jobs whose PostScript or progress is examined. As a fixture member
// it outlives the views, which only get its address.
class PrintViewJob : public PrintViewChecks {
protected:
    CPangoFontFactory m_factory;
};

TEST_F(PrintViewJob, EachPageGetsItsOwnPaperAndDirection) {
    auto pForm = MakeForm({{PAPER_A4, DIR_PORTRAIT, 20.0, "ONE"},
                           {PAPER_A3, DIR_LANDSCAPE, 20.0, "TWO"},
                           {PAPER_A4, DIR_LANDSCAPE, 20.0, "THREE"},
                           {PAPER_A3, DIR_PORTRAIT, 20.0, "FOUR"}});
    CCancellingProgress progress(0);
    CPrintView view(&m_printer);
    view.SetFontFactory(&m_factory);
    view.SetDocumentTitle("sizes.ksf");
    view.SetProgress(&progress);
    view.AddForm(pForm.get());
    ASSERT_EQ(view.PrintForms(), PRINT_DONE);

    ASSERT_EQ(m_printer.m_jobs.size(), 1u);
    EXPECT_EQ(m_printer.m_jobs[0].strTitle, "sizes.ksf");
    const std::string& ps = m_printer.m_jobs[0].strData;
    EXPECT_EQ(ps.rfind("%!PS", 0), 0u);
    // A3 is 1191 points on its long side and 842 on its short one, and landscape swaps the pair.
    // The mixed order shows a page that kept the size or direction of the one before it.
    EXPECT_EQ(PageSizes(ps), (std::vector<std::pair<int, int>>{{596, 842}, {1191, 842}, {842, 596}, {842, 1191}}));
    EXPECT_EQ(progress.m_pagesSeen, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(progress.m_nPages, 4);
    EXPECT_EQ(progress.m_strPrinter, "fake");
    EXPECT_TRUE(progress.m_bEnded);
}

// A long job drawn by worker processes comes out as the job drawn in this
// process does: every page on its own paper, in order, the dialog told of
// each page in turn; a cancel in the middle sends nothing.
TEST_F(PrintViewJob, LongJobDrawnByWorkersKeepsItsPagesInOrder) {
    std::vector<CPageSpec> specs;
    // Paper changes with a period of three and direction with a period of two, so all four
    // combinations come up within six pages: page 1 is A4 portrait, page 2 A3 landscape, page 4 A4
    // landscape and page 5 A3 portrait.
    for (int i = 0; i < 70; ++i) {
        specs.push_back({i % 3 == 1 ? PAPER_A3 : PAPER_A4, i % 2 == 0 ? DIR_PORTRAIT : DIR_LANDSCAPE, 20.0,
                         "PAGE" + std::to_string(i + 1)});
    }
    auto pForm = MakeForm(specs);
    // The A4 margins are uneven and the A3 ones stay at zero, so the offset changes with the
    // paper. m_default also stays at zero, which keeps the margin question away.
    m_printer.m_a4 = CPrinterMargins{500, 300, 400, 700};
    std::vector<std::string> outputs;
    // No workers first, then four, so outputs[0] is the job drawn in this process and outputs[1]
    // the one to compare with it.
    for (int nWorkers : {0, 4}) {
        SCOPED_TRACE(nWorkers);
        CCancellingProgress progress(0);
        CPrintView view(&m_printer);
        view.SetFontFactory(&m_factory);
        view.SetProgress(&progress);
        view.SetWorkerProcesses(nWorkers);
        view.AddForm(pForm.get());
        ASSERT_EQ(view.PrintForms(), PRINT_DONE);
        ASSERT_EQ(m_printer.m_jobs.size(), 1u);
        outputs.push_back(m_printer.m_jobs[0].strData);
        // Emptied for the next turn's count of one, and for the cancelled job at the end, which
        // must find no job here.
        m_printer.m_jobs.clear();
        std::vector<int> expected(70);
        for (int i = 0; i < 70; ++i) expected[static_cast<std::size_t>(i)] = i + 1;
        EXPECT_EQ(progress.m_pagesSeen, expected);
        EXPECT_TRUE(progress.m_bEnded);
    }
    EXPECT_EQ(PageSizes(outputs[0]), PageSizes(outputs[1]));
    EXPECT_EQ(PageSizes(outputs[1]).size(), 70u);
    // The pages' text, in order, at the same places.
    std::vector<std::string> texts;
    for (const std::string& ps : outputs) {
        std::string strText;
        // Matches a title as the PostScript shows it, for example (PAGE12)Tj, and keeps only the
        // name.
        static const std::regex re(R"(\((PAGE\d+)\)Tj)");
        for (auto it = std::sregex_iterator(ps.begin(), ps.end(), re); it != std::sregex_iterator(); ++it) {
            // The space keeps the names apart, so that PAGE1 at the start is not satisfied by
            // PAGE10.
            strText += (*it)[1].str() + " ";
        }
        texts.push_back(strText);
    }
    EXPECT_EQ(texts[0], texts[1]);
    // Two outputs without any match would also be equal, so this makes sure that titles were found
    // and that they start in page order.
    EXPECT_EQ(texts[1].rfind("PAGE1 PAGE2 PAGE3 ", 0), 0u) << texts[1];

    CCancellingProgress progress(40);
    CPrintView view(&m_printer);
    view.SetFontFactory(&m_factory);
    view.SetProgress(&progress);
    view.SetWorkerProcesses(4);
    view.AddForm(pForm.get());
    EXPECT_EQ(view.PrintForms(), PRINT_CANCELLED);
    EXPECT_TRUE(m_printer.m_jobs.empty());
    EXPECT_TRUE(m_messages.m_messages.empty());
    // No page after the refused one is reported, however many pages the workers had still to
    // deliver.
    EXPECT_EQ(progress.m_pagesSeen.back(), 40);
}

TEST_F(PrintViewJob, CancelledJobSendsNothing) {
    auto pForm = MakeForm(3);
    CCancellingProgress progress(2);
    CPrintView view(&m_printer);
    view.SetFontFactory(&m_factory);
    view.SetProgress(&progress);
    view.AddForm(pForm.get());
    EXPECT_EQ(view.PrintForms(), PRINT_CANCELLED);
    EXPECT_TRUE(m_printer.m_jobs.empty());
    EXPECT_TRUE(m_messages.m_messages.empty());
    // The refused page is itself reported, and page 3 is not. EndJob still comes after a cancel,
    // so a dialog can rely on it to close.
    EXPECT_EQ(progress.m_pagesSeen, (std::vector<int>{1, 2}));
    EXPECT_TRUE(progress.m_bEnded);
}

}  // namespace
