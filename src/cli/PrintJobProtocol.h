#pragma once
// The window's print job as it hands it to a printing child of the program
// (kestrin started in its hidden printing mode), and what the child tells
// the window back. Both ways are lines of UTF-8 text ending in "\n"; the
// fields of a line are separated by one space, and a text field has every
// byte below 0x21, 0x7F and "%" written as "%XX" (two upper-case hex
// digits), so that a field never holds a space or a line break.
//
// The description, window to child (the child's standard input, read to
// its end):
//   kestrin-print-job 1
//   file PATH
//   title TITLE
//   form OFFSET NUMBER RANGE START END PRINT    (one per form, in job order)
//   forms COUNT                                  (the number of form lines)
//   printer NAME
//   options COPIES SIDES
//   end
// The window may send the lines up to the forms' count first, when the print
// command starts, and the rest once the printer is chosen and the job's
// checks have passed: the child reads the file meanwhile. A description
// that stops before its end is no job; the child then prints nothing.
// OFFSET is where the form begins in the file (CForm::m_nSourceOffset),
// NUMBER its 1-based number there, RANGE START END its print range
// (m_bPrintRange, m_nStartPage, m_nEndPage), PRINT its FormPrint in hex.
//
// The report, child to window:
//   pages TOTAL          the job's pages are about to be made
//   page N               job page N (1-based) is being made: N - 1 are done
//   message TYPE TEXT    a message to show (TYPE: the MB_ flags, decimal)
//   end RESULT JOB       the outcome (PRINT_DONE etc.) and the job id (0: none)
// Nothing follows "end". A report that stops before it, or holds anything
// else, is a failed job.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/JobOptions.h"

class CForm;

// The hidden option that starts the printing child.
inline constexpr std::string_view PRINT_CHILD_OPTION = "--print-job-child";
// The child's descriptor that the report goes out on (the description comes
// in on its standard input).
inline constexpr int PRINT_CHILD_REPORT_FD = 3;

// One form of the job, as the window read it.
struct CPrintJobForm {
    std::int64_t nOffset = -1;
    int nNumber = 0;
    int nRange = 0;
    int nStart = 0;
    int nEnd = 0;
    std::uint64_t nPrint = 0;
    friend bool operator==(const CPrintJobForm&, const CPrintJobForm&) = default;
};

struct CPrintJobDescription {
    std::string strFile;
    std::string strPrinter;
    CJobOptions options;
    std::string strTitle;
    std::vector<CPrintJobForm> forms;
};

// What tells a form read again from what was read before: its title, its
// pages and each page's paper and direction.
std::uint64_t FormPrint(const CForm& form);
// The form as a job form: where it is, its number, its print range, its print.
CPrintJobForm JobFormOf(const CForm& form, int nNumber);

std::string WriteJobDescription(const CPrintJobDescription& job);
// The description's two pieces: up to the last form, and the rest.
std::string WriteJobForms(const CPrintJobDescription& job);
std::string WriteJobPrinter(const CPrintJobDescription& job);
// False (strError says why) when the text is not a whole description.
bool ReadJobDescription(std::string_view strText, CPrintJobDescription& job, std::string& strError);
// Where the forms of a description end (after the line that counts them),
// or npos while that line has not come whole.
std::size_t JobFormsLength(std::string_view strText);
// Reads the file, title and forms of a description's first piece (up to
// JobFormsLength); false (strError says why) when they are not those.
bool ReadJobForms(std::string_view strText, CPrintJobDescription& job, std::string& strError);

// The report's lines.
std::string ReportPagesLine(int nTotal);
std::string ReportPageLine(int nPage);
std::string ReportMessageLine(unsigned nType, const std::string& strText);
std::string ReportEndLine(int nResult, int nJobId);

// Reads the report as it comes, in pieces of any size.
class CPrintReportReader {
public:
    struct CEvent {
        enum EKind { PAGES, PAGE, MESSAGE, END } nKind = PAGES;
        int nValue = 0;      // PAGES: the total; PAGE: the page; END: the result
        int nJobId = 0;      // END
        unsigned nType = 0;  // MESSAGE
        std::string strText; // MESSAGE
    };

    // Takes the next bytes and appends what they complete to events. False
    // once the report is not one (strError says why): what follows is
    // ignored.
    bool Feed(std::string_view strBytes, std::vector<CEvent>& events);
    bool IsEnded() const { return m_bEnded; }
    bool IsBroken() const { return !m_strError.empty(); }
    const std::string& GetError() const { return m_strError; }

private:
    bool TakeLine(std::string_view strLine, std::vector<CEvent>& events);

    std::string m_strPending;
    bool m_bEnded = false;
    std::string m_strError;
};

// Escapes and unescapes a text field; Unescape is false for a field that is
// not one.
std::string EscapeField(std::string_view str);
bool UnescapeField(std::string_view str, std::string& strOut);
