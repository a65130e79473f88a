/*
 * Picks by m_nCommand the function that carries out a parsed command line and returns its exit
 * code. The export and print modes run inside RunGuarded, which also takes the error stream; any
 * other command goes to RunReadingMode.
 */
#include "cli/DrawingModes.h"

#include <unistd.h>

#include <ostream>

#include "cli/CommandLine.h"
#include "cli/CommandLineInfo.h"
#include "cli/ExportCommand.h"
#include "cli/PrintChild.h"
#include "cli/PrintCommand.h"
#include "cli/PrintJobProtocol.h"

int RunDrawingMode(const CCommandLineInfo& info, std::ostream& out, std::ostream& err) {
    switch (info.m_nCommand) {
        case CMD_EXPORT:
            return RunGuarded(err, [&] { return RunExport(info.m_export, info.m_strFileName, out, err); });
        case CMD_FILE_PRINT:
        case CMD_FILE_PRINT_TO:
        case CMD_PRINT:
            // -p and --pt print exactly as --print does.
            return RunGuarded(err, [&] { return RunPrintCommand(info.m_print, info.m_strFileName, out, err); });
        case CMD_PRINT_CHILD:
            // The child works on two descriptors, standard input and PRINT_CHILD_REPORT_FD,
            // instead of the out stream.
            return RunGuarded(err, [] { return RunPrintChild(STDIN_FILENO, PRINT_CHILD_REPORT_FD); });
        default:
            return RunReadingMode(info, out, err);
    }
}
