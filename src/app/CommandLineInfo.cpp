/*
 * Turns the argument list into one command record in a single pass from left to right. The first
 * file name or command switch claims the command, and a second claim ends the pass with a usage
 * error. A mode switch also ends it, with a fresh record that drops what was gathered before.
 * Texts for the user come from the string resources.
 */
#include "app/CommandLineInfo.h"

#include <array>
#include <string_view>
#include <utility>

#include "res/Strings.h"

namespace {

// Switches of the window-less modes; they are run by the command-line
// runners, which check their own arguments.
constexpr std::array<std::string_view, 6> kModeSwitches = {
    "--check", "--dump", "--export", "--print", "--help", "--version",
};

// Matches a whole name or a name followed by "=": "--export=pdf" matches "--export", but
// "--exporter" does not, its next character being "e".
bool IsModeSwitch(std::string_view arg) {
    for (std::string_view name : kModeSwitches) {
        if (arg == name) return true;
        if (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=') return true;
    }
    return false;
}

// A lone "-" is too short to be a switch and so counts as a file name.
bool IsSwitch(std::string_view arg) { return arg.size() > 1 && arg[0] == '-'; }

CCommandLineInfo UsageError(std::string strError) {
    CCommandLineInfo info;
    info.m_nCommand = CMD_USAGE_ERROR;
    info.m_strError = std::move(strError);
    return info;
}

}  // namespace

CCommandLineInfo CCommandLineInfo::Parse(const std::vector<std::string>& args) {
    CCommandLineInfo info;
    bool bHaveCommand = false;
    bool bSwitchesEnded = false;
    // std::exchange hands back the old flag while setting it, so claim() is true on the first call
    // and false on later ones.
    auto claim = [&bHaveCommand] { return !std::exchange(bHaveCommand, true); };

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!bSwitchesEnded && arg == "--") {
            bSwitchesEnded = true;
            continue;
        }
        if (bSwitchesEnded || !IsSwitch(arg)) {
            // The claim comes before the empty check, so an empty argument after a file name is
            // reported as one too many.
            if (!claim()) return UsageError(FormatMessageText(LoadString(IDS_CMDLINE_TOO_MANY), {arg}));
            if (arg.empty()) return UsageError(LoadString(IDS_CMDLINE_EMPTY_NAME));
            info.m_nCommand = CMD_FILE_OPEN;
            info.m_strFileName = arg;
            continue;
        }
        // This is tested without a claim, so a mode switch after a file name still wins. After
        // "--", or as the name following -p, it is not seen as a switch.
        if (IsModeSwitch(arg)) {
            // The mode runner has its own rules for the whole argument list.
            CCommandLineInfo mode;
            mode.m_nCommand = CMD_MODE;
            mode.m_strMode = arg;
            return mode;
        }
        if (arg == "-p") {
            if (!claim()) return UsageError(FormatMessageText(LoadString(IDS_CMDLINE_TOO_MANY), {arg}));
            if (i + 1 >= args.size()) return UsageError(LoadString(IDS_CMDLINE_PRINT_NEEDS_FILE));
            info.m_nCommand = CMD_FILE_PRINT;
            // Moving i on keeps the loop from reading the file name again as an argument of its
            // own.
            info.m_strFileName = args[++i];
            if (info.m_strFileName.empty()) return UsageError(LoadString(IDS_CMDLINE_EMPTY_NAME));
            continue;
        }
        if (arg == "--pt") {
            if (!claim()) return UsageError(FormatMessageText(LoadString(IDS_CMDLINE_TOO_MANY), {arg}));
            // FILE PRINTER, or FILE PRINTER DRIVER PORT, and nothing after.
            std::size_t nRest = args.size() - (i + 1);
            // For --pt FILE PRINTER alone, i is 0 and nRest is 3 - 1 = 2. A count of 3 would be a
            // driver without its port.
            if (nRest != 2 && nRest != 4) return UsageError(LoadString(IDS_CMDLINE_PRINT_TO_ARGS));
            info.m_nCommand = CMD_FILE_PRINT_TO;
            info.m_strFileName = args[i + 1];
            info.m_strPrinterName = args[i + 2];
            if (nRest == 4) {
                info.m_strDriverName = args[i + 3];
                info.m_strPortName = args[i + 4];
            }
            if (info.m_strFileName.empty() || info.m_strPrinterName.empty())
                return UsageError(LoadString(IDS_CMDLINE_EMPTY_NAME));
            // All remaining arguments have been used, so this ends the loop.
            i = args.size();
            continue;
        }
        if (arg == "--register" || arg == "--unregister") {
            if (!claim()) return UsageError(FormatMessageText(LoadString(IDS_CMDLINE_TOO_MANY), {arg}));
            info.m_nCommand = arg == "--register" ? CMD_REGISTER : CMD_UNREGISTER;
            continue;
        }
        return UsageError(FormatMessageText(LoadString(IDS_CMDLINE_UNKNOWN_SWITCH), {arg}));
    }
    // No arguments, or just "--", leave the default CMD_FILE_NEW.
    return info;
}

CCommandLineInfo CCommandLineInfo::Parse(int argc, char** argv) {
    std::vector<std::string> args;
    // A null entry becomes an empty string, since std::string cannot be built from a null pointer.
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    return Parse(args);
}

const std::string& CCommandLineInfo::UsageText() { return LoadString(IDS_CMDLINE_USAGE); }
