#pragma once
// kestrintops: the CUPS filter that prints a form file sent to a queue. CUPS
// runs it as
//
//   kestrintops JOB USER TITLE COPIES OPTIONS [FILE]
//
// with the form file in FILE or, without one, on standard input. It writes
// the job's PostScript (each page on its own paper and direction, exactly as
// the print command makes it) to standard output, and its messages as
// "ERROR:", "WARNING:" and "INFO:" lines to standard error. One copy is
// made; copies, page ranges and the other standard options are applied by
// the filters CUPS runs after it.
//
// The forms whose PRINT is ON are printed, or every form with the job option
// kestrin-forms=all. A file that cannot be read, holds a syntax error or no
// form to print, or a page whose paper the queue (its PPD file, from the PPD
// environment variable) lacks, stops the job with the message and prints
// nothing.

#include <cstdio>
#include <string>
#include <vector>

// Exit codes: CUPS stops the job when a filter ends with anything but 0.
enum : int {
    FILTER_OK = 0,
    FILTER_FAILED = 1,
};

// Runs the filter on its arguments (without the program name) and returns
// its exit code; nothing escapes as an exception. With bPdf (the filter run
// as kestrintopdf) the job is written as PDF, each page on its own paper
// size, for queues that take PDF; on a queue whose PPD puts a whole job on
// one medium a WARNING: line then names the papers the file needs.
int RunKsfFilter(const std::vector<std::string>& args, std::FILE* pOut, std::FILE* pErr, bool bPdf = false);

// The language of the filter's messages: that of the job, which the
// scheduler gives the filter as LANG (made from the job's
// attributes-natural-language; pszLang may be null). The scheduler makes
// "en" alone (LANG=en.UTF-8) of a job sent from a C or POSIX locale, so that
// one is taken for C: the messages as written. Called before other threads
// start.
void SetFilterLanguage(const char* pszLang);

// Writes one status line "PREFIX: TEXT" for the scheduler. Control
// characters of the text become blanks, so that no text from a form file can
// start a line of its own (a line beginning "PPD:" or "ATTR:" would change
// the queue's settings), and a text too long for the scheduler's line is cut
// at a character boundary.
void WriteFilterStatus(std::FILE* pErr, const char* pszPrefix, const std::string& strText);
