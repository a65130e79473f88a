#pragma once
// kestrin --print FILE [--printer NAME] [--yes]: prints the checked forms of
// a file on the current printer (or NAME) without a window, with the same
// engine, checks and messages as the print command. Messages go to standard
// error; the margin question is answered OK with --yes and Cancel without.

#include <iosfwd>
#include <optional>

// The exit code of the print mode, or nullopt when the arguments do not ask
// for it (the first argument is not --print).
std::optional<int> RunPrintCommand(int argc, char** argv, std::ostream& err);
