#include "cli/CommandLineInfo.h"

#include <array>
#include <charconv>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "res/Strings.h"

namespace {

// Switches of the window-less modes; each must be the first argument.
constexpr std::array<std::string_view, 8> kModeSwitches = {
    "--check", "--dump", "--export", "--print", "--help", "-h", "--version", "-V",
};

bool IsModeSwitch(std::string_view arg) {
    for (std::string_view name : kModeSwitches) {
        if (arg == name) return true;
        if (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=') return true;
    }
    return false;
}

bool IsSwitch(std::string_view arg) { return arg.size() > 1 && arg[0] == '-'; }

// In the arguments of a mode an option starts with "--"; "-" alone is
// standard input and "-x" a file name.
bool IsModeOption(std::string_view arg) { return arg.size() >= 2 && arg[0] == '-' && arg[1] == '-'; }

CCommandLineInfo UsageError(std::string strError) {
    CCommandLineInfo info;
    info.m_nCommand = CMD_USAGE_ERROR;
    info.m_strError = std::move(strError);
    return info;
}

// --check FILE, --dump FILE.
CCommandLineInfo ParseLoadMode(int nCommand, const std::string& strMode, const std::vector<std::string>& rest) {
    CCommandLineInfo info;
    info.m_nCommand = nCommand;
    bool bHaveFile = false;
    bool bOptionsEnded = false;
    for (const std::string& arg : rest) {
        if (!bOptionsEnded && arg == "--") {
            bOptionsEnded = true;
        } else if (!bOptionsEnded && IsModeOption(arg)) {
            return UsageError(FormatMessageText(LoadString(IDS_CMDLINE_UNKNOWN_SWITCH), {arg}));
        } else if (bHaveFile) {
            return UsageError("unexpected argument " + arg);
        } else {
            info.m_strFileName = arg;
            bHaveFile = true;
        }
    }
    if (!bHaveFile) return UsageError(strMode + " needs a FILE");
    if (info.m_strFileName.empty()) return UsageError(LoadString(IDS_CMDLINE_EMPTY_NAME));
    return info;
}

// A number of copies: digits only, 1 to the largest int; 0 when it is not.
int ParseCopies(const std::string& str) {
    int nCopies = 0;
    if (str.empty() || str.front() < '0' || str.front() > '9') return 0;
    const auto [pEnd, error] = std::from_chars(str.data(), str.data() + str.size(), nCopies);
    if (error != std::errc() || pEnd != str.data() + str.size()) return 0;
    return nCopies;
}

// --print FILE [--printer NAME] [--copies N] [--sides S] [--yes].
CCommandLineInfo ParsePrintMode(const std::vector<std::string>& rest) {
    CCommandLineInfo info;
    info.m_nCommand = CMD_PRINT;
    CPrintRequest& print = info.m_print;
    bool bHaveFile = false;
    bool bHaveCopies = false;
    bool bOptionsEnded = false;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const std::string& arg = rest[i];
        if (bOptionsEnded || !IsModeOption(arg)) {
            if (bHaveFile) return UsageError("unexpected argument " + arg);
            print.strFile = arg;
            bHaveFile = true;
        } else if (arg == "--") {
            bOptionsEnded = true;
        } else if (arg == "--yes") {
            if (print.bYes) return UsageError("--yes given twice");
            print.bYes = true;
        } else if (arg == "--quiet") {
            print.bQuiet = true;
        } else if (arg == "--printer") {
            if (print.bHavePrinter) return UsageError("--printer given twice");
            if (i + 1 >= rest.size() || rest[i + 1].empty()) return UsageError("--printer needs a NAME");
            print.strPrinter = rest[++i];
            print.bHavePrinter = true;
        } else if (arg == "--copies") {
            if (bHaveCopies) return UsageError("--copies given twice");
            if (i + 1 >= rest.size()) return UsageError("--copies needs a number N");
            const std::string& strValue = rest[++i];
            print.jobOptions.nCopies = ParseCopies(strValue);
            if (print.jobOptions.nCopies < 1)
                return UsageError(FormatMessageText(LoadString(IDS_CMDLINE_BAD_COPIES), {strValue}));
            bHaveCopies = true;
        } else if (arg == "--sides") {
            if (print.jobOptions.nSides != SIDES_DEFAULT) return UsageError("--sides given twice");
            if (i + 1 >= rest.size()) return UsageError("--sides needs one, two-long or two-short");
            const std::string& strValue = rest[++i];
            const int nSides = ParseSides(strValue);
            if (nSides < 0) return UsageError(FormatMessageText(LoadString(IDS_CMDLINE_BAD_SIDES), {strValue}));
            print.jobOptions.nSides = nSides;
        } else {
            return UsageError(FormatMessageText(LoadString(IDS_CMDLINE_UNKNOWN_SWITCH), {arg}));
        }
    }
    if (!bHaveFile || print.strFile.empty()) return UsageError("--print needs a FILE");
    info.m_strFileName = print.strFile;
    info.m_strPrinterName = print.strPrinter;
    return info;
}

CCommandLineInfo ParseMode(const std::string& strMode, const std::vector<std::string>& rest) {
    if (strMode == "--help" || strMode == "-h" || strMode == "--version" || strMode == "-V") {
        if (!rest.empty()) return UsageError(strMode + " takes no argument");
        CCommandLineInfo info;
        info.m_nCommand = strMode == "--help" || strMode == "-h" ? CMD_HELP : CMD_VERSION;
        return info;
    }
    if (strMode == "--check") return ParseLoadMode(CMD_CHECK, strMode, rest);
    if (strMode == "--dump") return ParseLoadMode(CMD_DUMP, strMode, rest);
    if (strMode == "--print") return ParsePrintMode(rest);
    if (strMode == "--export") {
        CCommandLineInfo info;
        std::string strError;
        if (!ParseExportArguments(rest, info.m_export, strError)) return UsageError(strError);
        info.m_nCommand = CMD_EXPORT;
        info.m_strFileName = info.m_export.strInput;
        return info;
    }
    // "--export=pdf" and the like: the modes take no value of their own.
    return UsageError(FormatMessageText(LoadString(IDS_CMDLINE_UNKNOWN_SWITCH), {strMode}));
}

}  // namespace

CCommandLineInfo CCommandLineInfo::Parse(const std::vector<std::string>& args) {
    if (!args.empty() && IsModeSwitch(args[0])) {
        return ParseMode(args[0], std::vector<std::string>(args.begin() + 1, args.end()));
    }

    CCommandLineInfo info;
    bool bHaveCommand = false;
    bool bSwitchesEnded = false;
    auto claim = [&bHaveCommand] { return !std::exchange(bHaveCommand, true); };

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!bSwitchesEnded && arg == "--") {
            bSwitchesEnded = true;
            continue;
        }
        if (bSwitchesEnded || !IsSwitch(arg)) {
            if (!claim()) return UsageError(FormatMessageText(LoadString(IDS_CMDLINE_TOO_MANY), {arg}));
            if (arg.empty()) return UsageError(LoadString(IDS_CMDLINE_EMPTY_NAME));
            info.m_nCommand = CMD_FILE_OPEN;
            info.m_strFileName = arg;
            continue;
        }
        if (IsModeSwitch(arg)) return UsageError("the option " + arg + " must come first");
        if (arg == "-p") {
            if (!claim()) return UsageError(FormatMessageText(LoadString(IDS_CMDLINE_TOO_MANY), {arg}));
            if (i + 1 >= args.size()) return UsageError(LoadString(IDS_CMDLINE_PRINT_NEEDS_FILE));
            info.m_nCommand = CMD_FILE_PRINT;
            info.m_strFileName = args[++i];
            if (info.m_strFileName.empty()) return UsageError(LoadString(IDS_CMDLINE_EMPTY_NAME));
            info.m_print.strFile = info.m_strFileName;
            continue;
        }
        if (arg == "--pt") {
            if (!claim()) return UsageError(FormatMessageText(LoadString(IDS_CMDLINE_TOO_MANY), {arg}));
            // FILE PRINTER, or FILE PRINTER DRIVER PORT, and nothing after.
            std::size_t nRest = args.size() - (i + 1);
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
            info.m_print.strFile = info.m_strFileName;
            info.m_print.strPrinter = info.m_strPrinterName;
            info.m_print.bHavePrinter = true;
            i = args.size();
            continue;
        }
        if (arg == "--embed") {
            // Decimal, or hexadecimal after 0x as X11 tools print it.
            const std::string strId = i + 1 < args.size() ? args[i + 1] : std::string();
            std::size_t nUsed = 0;
            try {
                if (!strId.empty() && strId[0] >= '0' && strId[0] <= '9') info.m_nEmbedWindow = std::stoull(strId, &nUsed, 0);
            } catch (const std::exception&) {
                nUsed = 0;
            }
            if (nUsed == 0 || nUsed != strId.size() || info.m_nEmbedWindow == 0)
                return UsageError("--embed needs a WINDOW-ID");
            ++i;
            continue;
        }
        if (arg == "--new-window") {
            info.m_bNewWindow = true;
            continue;
        }
        if (arg == "--register" || arg == "--unregister") {
            if (!claim()) return UsageError(FormatMessageText(LoadString(IDS_CMDLINE_TOO_MANY), {arg}));
            info.m_nCommand = arg == "--register" ? CMD_REGISTER : CMD_UNREGISTER;
            continue;
        }
        return UsageError(FormatMessageText(LoadString(IDS_CMDLINE_UNKNOWN_SWITCH), {arg}));
    }
    return info;
}

CCommandLineInfo CCommandLineInfo::Parse(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    return Parse(args);
}

const std::string& CCommandLineInfo::UsageText() { return LoadString(IDS_CMDLINE_USAGE); }
