#pragma once
// kestrin --print FILE [--printer NAME] [--yes]: prints the checked forms of
// a file on the current printer (or NAME) without a window, with the same
// engine, checks and messages as the print command. Messages go to standard
// error; the margin question is answered OK with --yes and Cancel without
// (saying so). Unless --quiet, a job sent is reported on out: its queue,
// job id and pages.

#include <iosfwd>
#include <string>

struct CPrintRequest;

// Prints the checked forms of strFile ("-": standard input) as the request
// asks and returns the exit code (CommandLine.h); every failure ends in a
// message on err and an exit code.
int RunPrintCommand(const CPrintRequest& request, const std::string& strFile, std::ostream& out, std::ostream& err);
