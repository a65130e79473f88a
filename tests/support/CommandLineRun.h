#pragma once
// Runs a parsed command line as the program does for the modes of the
// command-line library, --export and the modes that only read, with their
// output on out and their messages on err; returns the exit code.

#include <ostream>

#include "cli/CommandLine.h"
#include "cli/CommandLineInfo.h"
#include "cli/ExportCommand.h"

inline int RunCommandLine(const CCommandLineInfo& info, std::ostream& out, std::ostream& err) {
    if (info.m_nCommand != CMD_EXPORT) return RunReadingMode(info, out, err);
    return RunGuarded(err, [&] { return RunExport(info.m_export, info.m_strFileName, out, err); });
}
