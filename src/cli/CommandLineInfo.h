#pragma once
// CCommandLineInfo: what the program's command line asks for, worked out
// from the argument list alone (no file is opened, nothing is printed), so
// that start-up can act on it and tests can check it case by case. The
// whole line is read here once, the options of every mode included, from
// one table of options.
//
// Options are read as GNU programs read them: "--copies=2" and "--copies 2"
// alike, a long option by any start of its name that fits no other,
// short options alone or together ("-qy", "-pFILE", "-p FILE"), options
// and names in any order. A leading "/" is a path; "-" alone is a name
// (standard input). "--" ends the options: every argument after it is a
// name, even one that starts with "-". The value of -p, and the file and
// printer names after --pt, are taken as they stand, also when they start
// with "-". --help and --version answer as soon as they are read.

#include <string>
#include <vector>

#include "cli/ExportCommand.h"
#include "cli/FormDump.h"
#include "core/JobOptions.h"

// What the command line asks for.
enum : int {
    CMD_FILE_NEW = 0,       // no argument: an empty document
    CMD_FILE_OPEN = 1,      // a file name: open it in the window
    CMD_FILE_PRINT = 2,     // -p FILE: print its checked forms on the current printer, no window
    CMD_FILE_PRINT_TO = 3,  // --pt FILE PRINTER [DRIVER PORT]: the same on the named printer
    CMD_REGISTER = 4,       // --register: register the file type for the current user
    CMD_UNREGISTER = 5,     // --unregister: remove that registration
    CMD_CHECK = 6,          // --check FILE: read it, report its first error
    CMD_DUMP = 7,           // --dump FILE: its forms as JSON
    CMD_EXPORT = 8,         // --export OUT FILE [options]: m_export
    CMD_PRINT = 9,          // --print FILE [options]: m_print
    CMD_HELP = 10,          // --help, -h
    CMD_VERSION = 11,       // --version, -V
    CMD_USAGE_ERROR = 12,   // the arguments make no sense: m_strError says why
    CMD_PRINT_CHILD = 13,   // the window's printing child (cli/PrintChild.h), never listed
};

// What -p, --pt and --print ask the print command to do.
struct CPrintRequest {
    // The printer asked for; without one the current printer.
    std::string strPrinter;
    bool bHavePrinter = false;
    // The margin question is answered OK (--yes) or Cancel.
    bool bYes = false;
    // No progress on standard error, also when it is a terminal.
    bool bQuiet = false;
    // --copies and --sides (--print only); the printer's defaults otherwise.
    CJobOptions jobOptions;
};

class CCommandLineInfo {
public:
    int m_nCommand = CMD_FILE_NEW;
    // The program as it was started (argv[0]); empty when it came without
    // one, or from a list of arguments alone.
    std::string m_strProgram;
    // The file to open, print, export, check or dump ("-" is standard input
    // for the window-less modes).
    std::string m_strFileName;
    std::string m_strPrinterName;
    // Accepted for the shape of --pt only; CUPS needs just the printer name.
    std::string m_strDriverName;
    std::string m_strPortName;
    // CMD_EXPORT: what to write.
    CExportRequest m_export;
    // CMD_DUMP: DUMP_STYLE_AUTO, or what --pretty, --compact or --lines
    // asked for, and which of them it was.
    int m_nDumpStyle = DUMP_STYLE_AUTO;
    std::string m_strDumpStyleOption;
    // CMD_FILE_PRINT, CMD_FILE_PRINT_TO, CMD_PRINT: what to print.
    CPrintRequest m_print;
    // --new-window: the window stays its own, even with another running.
    bool m_bNewWindow = false;
    // --embed WINDOW-ID: the X11 window to show the views in; 0 for none.
    unsigned long long m_nEmbedWindow = 0;
    // For CMD_USAGE_ERROR: one line telling the user what is wrong.
    std::string m_strError;

    // Parses the arguments after the program name.
    static CCommandLineInfo Parse(const std::vector<std::string>& args);
    // Parses argv as main receives it (argv[0] is skipped).
    static CCommandLineInfo Parse(int argc, char** argv);

    // True when the command line needs the main window.
    bool NeedsWindow() const { return m_nCommand == CMD_FILE_NEW || m_nCommand == CMD_FILE_OPEN; }
    // True for the modes that only read (a usage error, --help, --version,
    // --check, --dump): they need nothing of the drawing, printing or window
    // libraries.
    bool OnlyReads() const {
        return m_nCommand == CMD_USAGE_ERROR || m_nCommand == CMD_HELP || m_nCommand == CMD_VERSION ||
               m_nCommand == CMD_CHECK || m_nCommand == CMD_DUMP;
    }

    // True for the modes that draw or print without a window (--export,
    // --print, -p, --pt, the window's printing child): they need the
    // drawing and printing libraries but not the window's.
    bool DrawsOnly() const {
        return m_nCommand == CMD_EXPORT || m_nCommand == CMD_PRINT || m_nCommand == CMD_FILE_PRINT ||
               m_nCommand == CMD_FILE_PRINT_TO || m_nCommand == CMD_PRINT_CHILD;
    }

    // The usage summary at the head of --help.
    static const std::string& UsageText();
};
