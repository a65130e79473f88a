#pragma once
// The command-line modes that need no window (--check, --dump, --export,
// --help, --version).

#include <iosfwd>
#include <optional>

// Exit codes of the command-line modes.
enum : int {
    EXIT_CLI_OK = 0,
    EXIT_CLI_SYNTAX = 1,    // a syntax or value error in the file
    EXIT_CLI_NO_FORM = 2,   // no form in the file
    EXIT_CLI_IO = 3,        // the file cannot be opened or read
    EXIT_CLI_PRINT = 4,     // printing stopped (a check, the printer)
    EXIT_CLI_USAGE = 64,    // a usage error
};

// Runs the mode the arguments ask for and returns its exit code, or nullopt
// when they ask for the window (no mode option).
std::optional<int> RunCommandLineMode(int argc, char** argv, std::ostream& out, std::ostream& err);
