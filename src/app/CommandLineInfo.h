#pragma once
// CCommandLineInfo: what the program's command line asks for, worked out
// from the argument list alone (no file is opened, nothing is printed), so
// that start-up can act on it and tests can check it case by case.
//
// A leading "/" is a path here; switches start with "-". "--" ends the
// switches: every argument after it is a file name, even one that starts
// with "-". The file name after -p and the file and printer names after
// --pt are taken as they stand, also when they start with "-".

#include <string>
#include <vector>

// What the command line asks for.
enum : int {
    CMD_FILE_NEW = 0,      // no argument: an empty document
    CMD_FILE_OPEN = 1,     // a file name: open it in the window
    CMD_FILE_PRINT = 2,    // -p FILE: print its checked forms on the current printer, no window
    CMD_FILE_PRINT_TO = 3, // --pt FILE PRINTER [DRIVER PORT]: the same on the named printer
    CMD_REGISTER = 4,      // --register: register the file type for the current user
    CMD_UNREGISTER = 5,    // --unregister: remove that registration
    CMD_MODE = 6,          // one of the window-less modes (--check, --dump, --export, --print, --help, --version)
    CMD_USAGE_ERROR = 7,   // the arguments make no sense: m_strError says why
};

class CCommandLineInfo {
public:
    int m_nCommand = CMD_FILE_NEW;
    std::string m_strFileName;
    std::string m_strPrinterName;
    // Accepted for the shape of --pt only; CUPS needs just the printer name.
    std::string m_strDriverName;
    std::string m_strPortName;
    // The switch of CMD_MODE as given (for example "--export" or "--export=pdf").
    std::string m_strMode;
    // For CMD_USAGE_ERROR: one line telling the user what is wrong.
    std::string m_strError;

    // Parses the arguments after the program name.
    static CCommandLineInfo Parse(const std::vector<std::string>& args);
    // Parses argv as main receives it (argv[0] is skipped).
    static CCommandLineInfo Parse(int argc, char** argv);

    // True when the command line needs the main window.
    bool NeedsWindow() const { return m_nCommand == CMD_FILE_NEW || m_nCommand == CMD_FILE_OPEN; }

    // The usage summary printed after a usage error.
    static const std::string& UsageText();
};
