#pragma once
// The program library's work: the one switch over the program's modes. The
// program parses its command line once and runs the modes that only read
// itself; it loads the library, with the parsed command line, for the rest.

#include <iosfwd>

class CCommandLineInfo;

// Runs the mode the command line asks for and returns its exit code: a mode
// without a window with its output on out and its messages on err (every
// failure ends in a message and an exit code), the window until it closes.
int RunProgram(const CCommandLineInfo& info, std::ostream& out, std::ostream& err);
