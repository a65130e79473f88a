#pragma once
// The modes that only read and the exit codes every window-less command
// returns.

#include <functional>
#include <iosfwd>
#include <string>

class CCommandLineInfo;

// Exit codes of the command-line modes.
enum : int {
    EXIT_CLI_OK = 0,
    EXIT_CLI_SYNTAX = 1,    // a syntax or value error in the file
    EXIT_CLI_NO_FORM = 2,   // no form in the file
    EXIT_CLI_IO = 3,        // the file cannot be opened or read (or the output written)
    EXIT_CLI_PRINT = 4,     // printing stopped (a check, the printer)
    EXIT_CLI_USAGE = 64,    // a usage error
};

// Runs a mode that only reads (CCommandLineInfo::OnlyReads: a usage error,
// --help, --version, --check, --dump) and returns its exit code; the
// program runs these before it loads the drawing, printing or window
// libraries. No failure escapes as an exception.
int RunReadingMode(const CCommandLineInfo& info, std::ostream& out, std::ostream& err);
// Runs a mode, turning any failure that escapes it into a message on err
// and EXIT_CLI_IO.
int RunGuarded(std::ostream& err, const std::function<int()>& run);

// Writes the one line "kestrin: REASON. Try 'kestrin --help'"; returns
// EXIT_CLI_USAGE.
int ReportUsageError(const std::string& strReason, std::ostream& err);
