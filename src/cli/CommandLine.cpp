/*
 * Tries the reading modes first, then runs an export under the guard; an empty result leaves other
 * commands to the caller.
 */
#include "cli/CommandLine.h"

#include <ostream>

#include "cli/CommandLineInfo.h"
#include "cli/ExportCommand.h"

std::optional<int> RunCommandLineMode(const CCommandLineInfo& info, std::ostream& out, std::ostream& err) {
    if (auto nExit = RunReadingMode(info, out, err)) return nExit;
    if (info.m_nCommand != CMD_EXPORT) return std::nullopt;
    return RunGuarded(err, [&] { return RunExport(info.m_export, out, err); });
}
