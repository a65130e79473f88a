// The window's print job description and the printing child's report:
// what one side writes the other reads back as it was, and anything else is
// refused with a reason rather than taken for a job or an outcome.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/CommandLineInfo.h"
#include "cli/PrintJobProtocol.h"
#include "model/Form.h"
#include "res/Strings.h"
#include "tests/print/PrintTestSupport.h"

namespace {

CPrintJobDescription SampleJob() {
    CPrintJobDescription job;
    // Names hold spaces, line breaks, "%" and bytes that are not UTF-8.
    job.strFile = "/tmp/a b\n%41\xff/請求書.ksf";
    job.strPrinter = "office 2F";
    job.options = {3, SIDES_TWO_LONG};
    job.strTitle = "";
    job.forms = {{0, 1, 0, 1, 1, 0x0123456789abcdefULL}, {4096, 7, 1, 2, 5, 0xffffffffffffffffULL}};
    return job;
}

TEST(PrintJobDescription, ReadsBackWhatWasWritten) {
    const CPrintJobDescription job = SampleJob();
    const std::string strText = WriteJobDescription(job);
    // One form a line, and no name breaks a line.
    EXPECT_EQ(std::count(strText.begin(), strText.end(), '\n'), 9);
    CPrintJobDescription read;
    std::string strError;
    ASSERT_TRUE(ReadJobDescription(strText, read, strError)) << strError;
    EXPECT_EQ(read.strFile, job.strFile);
    EXPECT_EQ(read.strPrinter, job.strPrinter);
    EXPECT_EQ(read.strTitle, job.strTitle);
    EXPECT_EQ(read.options, job.options);
    EXPECT_EQ(read.forms, job.forms);

    // The forms can go first, when the print command starts, and the
    // printer once it is chosen: the first piece is known to be whole from
    // its own last line, and reads alone, but is no job.
    const std::string strForms = WriteJobForms(job);
    EXPECT_EQ(strForms + WriteJobPrinter(job), strText);
    EXPECT_EQ(JobFormsLength(strText), strForms.size());
    EXPECT_EQ(JobFormsLength(strForms), strForms.size());
    EXPECT_EQ(JobFormsLength(strForms.substr(0, strForms.size() - 1)), std::string::npos);
    EXPECT_EQ(JobFormsLength(strForms.substr(0, strForms.find("\nforms "))), std::string::npos);
    CPrintJobDescription first;
    ASSERT_TRUE(ReadJobForms(strForms, first, strError)) << strError;
    EXPECT_EQ(first.strFile, job.strFile);
    EXPECT_EQ(first.forms, job.forms);
    EXPECT_TRUE(first.strPrinter.empty());
    EXPECT_FALSE(ReadJobDescription(strForms, first, strError));
}

TEST(PrintJobDescription, RefusesWhatIsNotAWholeDescription) {
    const std::string strGood = WriteJobDescription(SampleJob());
    const auto replaced = [&strGood](const std::string& strFrom, const std::string& strTo) {
        std::string str = strGood;
        str.replace(str.find(strFrom), strFrom.size(), strTo);
        return str;
    };
    const std::string cases[] = {
        "",
        strGood.substr(0, strGood.size() - 4),  // no end
        strGood + "form 0 1 0 1 1 0\n",         // more after the end
        replaced("kestrin-print-job 1", "kestrin-print-job 2"),
        replaced("printer office%202F", "printer office 2F"),
        replaced("options 3 2", "options 0 2"),
        replaced("options 3 2", "options 1 9"),
        replaced("form 4096", "form -4096"),
        replaced("form 4096 7", "form 4096 0"),
        replaced("123456789abcdef", "xyz"),
        replaced("%0A", "%0"),
        replaced("file ", "title "),
        replaced("form 0 1 0 1 1 123456789abcdef\nform 4096 7 1 2 5 ffffffffffffffff\nforms 2", "forms 0"),  // no form
        replaced("forms 2", "forms 3"),   // a form missing
        replaced("forms 2\n", ""),        // the forms not closed
    };
    for (const std::string& strText : cases) {
        CPrintJobDescription job;
        std::string strError;
        EXPECT_FALSE(ReadJobDescription(strText, job, strError)) << strText;
        EXPECT_NE(strError.find("the job description"), std::string::npos) << strText;
    }
}

TEST(PrintReport, ReadsLinesInPiecesOfAnySize) {
    const std::string strReport = ReportPagesLine(3) + ReportPageLine(1) +
                                  ReportMessageLine(0x30, "帳票 3 の用紙が\nありません 100%") + ReportPageLine(2) +
                                  ReportEndLine(0, 42);
    for (const std::size_t nPiece : {std::size_t{1}, std::size_t{7}, strReport.size()}) {
        CPrintReportReader reader;
        std::vector<CPrintReportReader::CEvent> events;
        for (std::size_t i = 0; i < strReport.size(); i += nPiece) {
            ASSERT_TRUE(reader.Feed(std::string_view(strReport).substr(i, nPiece), events));
        }
        ASSERT_TRUE(reader.IsEnded());
        ASSERT_EQ(events.size(), 5u);
        EXPECT_EQ(events[0].nKind, CPrintReportReader::CEvent::PAGES);
        EXPECT_EQ(events[0].nValue, 3);
        EXPECT_EQ(events[2].nKind, CPrintReportReader::CEvent::MESSAGE);
        EXPECT_EQ(events[2].nType, 0x30u);
        EXPECT_EQ(events[2].strText, "帳票 3 の用紙が\nありません 100%");
        EXPECT_EQ(events[3].nValue, 2);
        EXPECT_EQ(events[4].nKind, CPrintReportReader::CEvent::END);
        EXPECT_EQ(events[4].nValue, 0);
        EXPECT_EQ(events[4].nJobId, 42);
    }
}

TEST(PrintReport, GarbageBreaksTheReport) {
    const std::string cases[] = {
        "hello\n",
        "page 0\n",
        "page 2 3\n",
        "pages -1\n",
        "message 48 two words\n",
        "end 0\n",
        ReportEndLine(0, 1) + ReportPageLine(1),
        std::string(2 << 20, 'x'),
    };
    for (const std::string& strBytes : cases) {
        CPrintReportReader reader;
        std::vector<CPrintReportReader::CEvent> events;
        EXPECT_FALSE(reader.Feed(strBytes, events)) << strBytes.substr(0, 40);
        EXPECT_TRUE(reader.IsBroken());
        EXPECT_FALSE(reader.IsEnded());
        // Nothing more is taken from a broken report.
        EXPECT_FALSE(reader.Feed(ReportEndLine(0, 1), events));
    }
}

// The print tells a form read again from another: title, pages, papers.
TEST(PrintJobForm, PrintFollowsTitleAndPapers) {
    auto pForm = MakeForm({{PAPER_A4, DIR_PORTRAIT, 20.0, "ONE"}, {PAPER_A3, DIR_LANDSCAPE, 20.0, ""}});
    const std::uint64_t nPrint = FormPrint(*pForm);
    EXPECT_EQ(FormPrint(*MakeForm({{PAPER_A4, DIR_PORTRAIT, 20.0, "ONE"}, {PAPER_A3, DIR_LANDSCAPE, 20.0, ""}})), nPrint);
    EXPECT_NE(FormPrint(*MakeForm({{PAPER_A4, DIR_PORTRAIT, 20.0, "ONE"}, {PAPER_A3, DIR_PORTRAIT, 20.0, ""}})), nPrint);
    EXPECT_NE(FormPrint(*MakeForm({{PAPER_A4, DIR_PORTRAIT, 20.0, "ONE"}})), nPrint);
}

TEST(PrintJobChildMode, IsItsOwnOptionAlone) {
    EXPECT_EQ(CCommandLineInfo::Parse({std::string(PRINT_CHILD_OPTION)}).m_nCommand, CMD_PRINT_CHILD);
    EXPECT_EQ(CCommandLineInfo::Parse({std::string(PRINT_CHILD_OPTION), "x.ksf"}).m_nCommand, CMD_USAGE_ERROR);
    EXPECT_EQ(CCommandLineInfo::UsageText().find(PRINT_CHILD_OPTION), std::string::npos);
    EXPECT_EQ(LoadString(IDS_CMDLINE_HELP).find(PRINT_CHILD_OPTION), std::string::npos);
}

}  // namespace
