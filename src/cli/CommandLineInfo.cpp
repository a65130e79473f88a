#include "cli/CommandLineInfo.h"

#include <array>
#include <charconv>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "cli/PrintJobProtocol.h"
#include "res/Strings.h"

namespace {

// The modes of the program, as bits, so that an option can name the modes
// it belongs to.
enum : unsigned {
    IN_WINDOW = 1u << 0,    // FILE (or nothing): the window
    IN_PRINT_P = 1u << 1,   // -p FILE
    IN_PRINT_TO = 1u << 2,  // --pt FILE PRINTER [DRIVER PORT]
    IN_REGISTER = 1u << 3,  // --register, --unregister
    IN_CHECK = 1u << 4,
    IN_DUMP = 1u << 5,
    IN_EXPORT = 1u << 6,
    IN_PRINT = 1u << 7,
    IN_INFO = 1u << 8,  // --help, --version
};

// What an option takes after it.
enum : int {
    ARG_NONE = 0,   // nothing: --yes
    ARG_VALUE = 1,  // one value: --copies=2, --copies 2, -pFILE, -p FILE
    ARG_REST = 2,   // every argument after it, as names, also those that start with "-"
};

using OptionAction = bool (*)(CCommandLineInfo& info, const std::string& strOption, const std::string& strValue,
                              std::string& strError);

struct COption {
    std::string_view strLong;  // without its "--"; empty when there is only the short one
    char chShort;              // 0 when there is none
    int nArgument;
    // What a missing value is called in the message ("--copies needs N").
    std::string_view strValueName;
    // A mode switch: the command it selects; -1 for an option of modes.
    int nCommand;
    // The modes the option is for; a mode switch's own mode.
    unsigned nModes;
    // Takes the value in (nullptr: nothing to take).
    OptionAction action;
};

bool SetEmptyNameError(std::string& strError) {
    strError = LoadString(IDS_CMDLINE_EMPTY_NAME);
    return false;
}

// A number of copies: digits only, 1 to the largest int; 0 when it is not.
int ParseCopies(const std::string& str) {
    int nCopies = 0;
    if (str.empty() || str.front() < '0' || str.front() > '9') return 0;
    const auto [pEnd, error] = std::from_chars(str.data(), str.data() + str.size(), nCopies);
    if (error != std::errc() || pEnd != str.data() + str.size()) return 0;
    return nCopies;
}

bool TakePrintFile(CCommandLineInfo& info, const std::string&, const std::string& strValue, std::string& strError) {
    if (strValue.empty()) return SetEmptyNameError(strError);
    info.m_strFileName = strValue;
    return true;
}

bool TakeExportOption(CCommandLineInfo& info, const std::string& strOption, const std::string& strValue,
                      std::string& strError) {
    return SetExportOption(info.m_export, strOption, strValue, strError);
}

bool TakeQuiet(CCommandLineInfo& info, const std::string&, const std::string&, std::string&) {
    info.m_export.bQuiet = true;
    info.m_print.bQuiet = true;
    return true;
}

bool TakeYes(CCommandLineInfo& info, const std::string&, const std::string&, std::string&) {
    info.m_print.bYes = true;
    return true;
}

bool TakePrinter(CCommandLineInfo& info, const std::string&, const std::string& strValue, std::string& strError) {
    if (strValue.empty()) return SetEmptyNameError(strError);
    info.m_print.strPrinter = strValue;
    info.m_print.bHavePrinter = true;
    return true;
}

bool TakeCopies(CCommandLineInfo& info, const std::string&, const std::string& strValue, std::string& strError) {
    info.m_print.jobOptions.nCopies = ParseCopies(strValue);
    if (info.m_print.jobOptions.nCopies >= 1) return true;
    strError = FormatMessageText(LoadString(IDS_CMDLINE_BAD_COPIES), {strValue});
    return false;
}

bool TakeSides(CCommandLineInfo& info, const std::string&, const std::string& strValue, std::string& strError) {
    const int nSides = ParseSides(strValue);
    if (nSides < 0) {
        strError = FormatMessageText(LoadString(IDS_CMDLINE_BAD_SIDES), {strValue});
        return false;
    }
    info.m_print.jobOptions.nSides = nSides;
    return true;
}

bool TakeNewWindow(CCommandLineInfo& info, const std::string&, const std::string&, std::string&) {
    info.m_bNewWindow = true;
    return true;
}

// An X11 window id: decimal, or hexadecimal after 0x as X11 tools print it.
bool TakeEmbedWindow(CCommandLineInfo& info, const std::string&, const std::string& strValue, std::string& strError) {
    std::size_t nUsed = 0;
    try {
        if (!strValue.empty() && strValue[0] >= '0' && strValue[0] <= '9') {
            info.m_nEmbedWindow = std::stoull(strValue, &nUsed, 0);
        }
    } catch (const std::exception&) {
        nUsed = 0;
    }
    if (nUsed != 0 && nUsed == strValue.size() && info.m_nEmbedWindow != 0) return true;
    strError = "--embed needs a WINDOW-ID";
    return false;
}

template <int nStyle>
bool TakeDumpStyle(CCommandLineInfo& info, const std::string& strOption, const std::string&, std::string& strError) {
    if (info.m_nDumpStyle != DUMP_STYLE_AUTO) {
        strError = FormatMessageText(LoadString(IDS_CMDLINE_NOT_TOGETHER), {info.m_strDumpStyleOption, strOption});
        return false;
    }
    info.m_nDumpStyle = nStyle;
    info.m_strDumpStyleOption = strOption;
    return true;
}

// Every option of every mode. A new option is one line here (and, when it
// has a value, a function that takes it in); a new mode is one more line in
// kModes below.
constexpr std::array kOptions = {
    // Mode switches.
    COption{"check", 0, ARG_NONE, "", CMD_CHECK, IN_CHECK, nullptr},
    COption{"dump", 0, ARG_NONE, "", CMD_DUMP, IN_DUMP, nullptr},
    COption{"export", 0, ARG_NONE, "", CMD_EXPORT, IN_EXPORT, nullptr},
    COption{"print", 0, ARG_NONE, "", CMD_PRINT, IN_PRINT, nullptr},
    COption{"", 'p', ARG_VALUE, "FILE", CMD_FILE_PRINT, IN_PRINT_P, TakePrintFile},
    COption{"pt", 0, ARG_REST, "", CMD_FILE_PRINT_TO, IN_PRINT_TO, nullptr},
    COption{"register", 0, ARG_NONE, "", CMD_REGISTER, IN_REGISTER, nullptr},
    COption{"unregister", 0, ARG_NONE, "", CMD_UNREGISTER, IN_REGISTER, nullptr},
    COption{"help", 'h', ARG_NONE, "", CMD_HELP, IN_INFO, nullptr},
    COption{"version", 'V', ARG_NONE, "", CMD_VERSION, IN_INFO, nullptr},
    // The window.
    COption{"new-window", 0, ARG_NONE, "", -1, IN_WINDOW, TakeNewWindow},
    COption{"embed", 0, ARG_VALUE, "WINDOW-ID", -1, IN_WINDOW, TakeEmbedWindow},
    // --dump.
    COption{"compact", 0, ARG_NONE, "", -1, IN_DUMP, TakeDumpStyle<DUMP_STYLE_COMPACT>},
    COption{"pretty", 0, ARG_NONE, "", -1, IN_DUMP, TakeDumpStyle<DUMP_STYLE_PRETTY>},
    COption{"lines", 0, ARG_NONE, "", -1, IN_DUMP, TakeDumpStyle<DUMP_STYLE_LINES>},
    // --export.
    COption{"format", 0, ARG_VALUE, "F", -1, IN_EXPORT, TakeExportOption},
    COption{"forms", 0, ARG_VALUE, "LIST", -1, IN_EXPORT, TakeExportOption},
    COption{"checked", 0, ARG_NONE, "", -1, IN_EXPORT, TakeExportOption},
    COption{"form", 0, ARG_VALUE, "N", -1, IN_EXPORT, TakeExportOption},
    COption{"page", 0, ARG_VALUE, "N", -1, IN_EXPORT, TakeExportOption},
    COption{"zoom", 0, ARG_VALUE, "Z", -1, IN_EXPORT, TakeExportOption},
    COption{"dpi", 0, ARG_VALUE, "D", -1, IN_EXPORT, TakeExportOption},
    COption{"jobs", 0, ARG_VALUE, "N", -1, IN_EXPORT, TakeExportOption},
    // --print.
    COption{"printer", 0, ARG_VALUE, "NAME", -1, IN_PRINT, TakePrinter},
    COption{"copies", 0, ARG_VALUE, "N", -1, IN_PRINT, TakeCopies},
    COption{"sides", 0, ARG_VALUE, "one, two-long or two-short", -1, IN_PRINT, TakeSides},
    COption{"yes", 'y', ARG_NONE, "", -1, IN_PRINT, TakeYes},
    COption{"quiet", 'q', ARG_NONE, "", -1, IN_EXPORT | IN_PRINT, TakeQuiet},
};

// The names (the arguments that are not options) each mode takes.
struct CModeNames {
    unsigned nMode;
    std::string_view strSwitch;  // how the mode is named in messages
    std::size_t nMin;
    std::size_t nMax;
    std::string_view strNames;  // what the names are, for "--check needs FILE"
};

constexpr std::array kModes = {
    CModeNames{IN_WINDOW, "", 0, 1, "FILE"},
    CModeNames{IN_PRINT_P, "-p", 0, 0, ""},
    CModeNames{IN_PRINT_TO, "--pt", 2, 4, ""},
    CModeNames{IN_REGISTER, "", 0, 0, ""},
    CModeNames{IN_CHECK, "--check", 1, 1, "FILE"},
    CModeNames{IN_DUMP, "--dump", 1, 1, "FILE"},
    CModeNames{IN_EXPORT, "--export", 2, 2, "OUT and FILE"},
    CModeNames{IN_PRINT, "--print", 1, 1, "FILE"},
    CModeNames{IN_INFO, "", 0, 0, ""},
};

const CModeNames& ModeOf(unsigned nMode) {
    for (const CModeNames& mode : kModes) {
        if (mode.nMode == nMode) return mode;
    }
    return kModes.front();
}

std::string SpelledName(const COption& option) {
    return option.strLong.empty() ? std::string("-") + option.chShort : "--" + std::string(option.strLong);
}

// The modes an option is for, as a user names them: "--export and --print".
std::string ModesNamed(unsigned nModes) {
    std::string str;
    for (const CModeNames& mode : kModes) {
        if ((nModes & mode.nMode) == 0 || mode.strSwitch.empty()) continue;
        if (!str.empty()) str += " and ";
        str += mode.strSwitch;
    }
    return str;
}

CCommandLineInfo UsageError(std::string strError) {
    CCommandLineInfo info;
    info.m_nCommand = CMD_USAGE_ERROR;
    info.m_strError = std::move(strError);
    return info;
}

// The long option strName (without "--") stands for: the one of that name,
// or else the only one it is the start of. nullptr with the reason otherwise.
const COption* FindLong(std::string_view strName, std::string& strError) {
    const COption* pFound = nullptr;
    std::string strCandidates;
    int nCandidates = 0;
    for (const COption& option : kOptions) {
        if (option.strLong.empty()) continue;
        if (option.strLong == strName) return &option;
        if (!strName.empty() && option.strLong.substr(0, strName.size()) == strName) {
            pFound = &option;
            strCandidates += (nCandidates++ == 0 ? "" : ", ") + SpelledName(option);
        }
    }
    if (nCandidates == 1) return pFound;
    const std::string strSpelled = "--" + std::string(strName);
    strError = nCandidates == 0 ? FormatMessageText(LoadString(IDS_CMDLINE_UNKNOWN_SWITCH), {strSpelled})
                                : FormatMessageText(LoadString(IDS_CMDLINE_AMBIGUOUS), {strSpelled, strCandidates});
    return nullptr;
}

const COption* FindShort(char ch) {
    for (const COption& option : kOptions) {
        if (option.chShort == ch) return &option;
    }
    return nullptr;
}

// An option as it was given.
struct CGiven {
    const COption* pOption;
    std::string strValue;
};

// Reads the arguments into the options given (in order, with their values)
// and the names; false with the reason at the first argument that is wrong.
class CArgumentReader {
public:
    explicit CArgumentReader(const std::vector<std::string>& args) : m_args(args) {}

    bool Read() {
        bool bOptionsEnded = false;
        for (; m_i < m_args.size(); ++m_i) {
            const std::string& arg = m_args[m_i];
            if (bOptionsEnded || arg.size() < 2 || arg[0] != '-') {
                m_names.push_back(arg);
            } else if (arg == "--") {
                bOptionsEnded = true;
            } else if (arg[1] == '-') {
                if (!ReadLong(arg)) return false;
            } else if (!ReadShort(arg)) {
                return false;
            }
            // --help and --version answer at once, whatever follows.
            if (m_pMode != nullptr && m_pMode->nModes == IN_INFO) return true;
        }
        return true;
    }

    std::vector<CGiven> m_given;
    std::vector<std::string> m_names;
    const COption* m_pMode = nullptr;
    std::string m_strError;

private:
    bool ReadLong(const std::string& arg) {
        const std::size_t nEquals = arg.find('=');
        const std::string_view strName =
            std::string_view(arg).substr(2, nEquals == std::string::npos ? std::string::npos : nEquals - 2);
        const COption* pOption = FindLong(strName, m_strError);
        if (pOption == nullptr) return false;
        std::optional<std::string> value;
        if (nEquals != std::string::npos) value = arg.substr(nEquals + 1);
        return Take(*pOption, std::move(value));
    }

    // Several short options may share one argument; one that takes a value
    // takes the rest of the argument, or else the next one.
    bool ReadShort(const std::string& arg) {
        for (std::size_t k = 1; k < arg.size(); ++k) {
            const COption* pOption = FindShort(arg[k]);
            if (pOption == nullptr) {
                m_strError = FormatMessageText(LoadString(IDS_CMDLINE_UNKNOWN_SWITCH), {std::string("-") + arg[k]});
                return false;
            }
            std::optional<std::string> value;
            if (pOption->nArgument == ARG_VALUE && k + 1 < arg.size()) value = arg.substr(k + 1);
            if (!Take(*pOption, std::move(value))) return false;
            if (pOption->nArgument != ARG_NONE) break;
        }
        return true;
    }

    bool Take(const COption& option, std::optional<std::string> value) {
        const std::string strName = SpelledName(option);
        for (const CGiven& earlier : m_given) {
            if (earlier.pOption == &option) return Fail(IDS_CMDLINE_GIVEN_TWICE, {strName});
        }
        if (option.nArgument != ARG_VALUE && value) return Fail(IDS_CMDLINE_TAKES_NO_VALUE, {strName});
        if (option.nArgument == ARG_VALUE && !value) {
            if (m_i + 1 >= m_args.size()) return Fail(IDS_CMDLINE_NEEDS, {strName, std::string(option.strValueName)});
            value = m_args[++m_i];
        }
        if (option.nArgument == ARG_REST) {
            m_names.insert(m_names.end(), m_args.begin() + static_cast<std::ptrdiff_t>(m_i + 1), m_args.end());
            m_i = m_args.size();
        }
        if (option.nCommand >= 0) {
            if (m_pMode != nullptr) return Fail(IDS_CMDLINE_NOT_TOGETHER, {SpelledName(*m_pMode), strName});
            m_pMode = &option;
        }
        m_given.push_back(CGiven{&option, value.value_or(std::string())});
        return true;
    }

    bool Fail(int nId, std::initializer_list<std::string> inserts) {
        m_strError = FormatMessageText(LoadString(nId), inserts);
        return false;
    }

    const std::vector<std::string>& m_args;
    std::size_t m_i = 0;
};

// The names a mode was given: how many, and where they go.
bool TakeNames(CCommandLineInfo& info, unsigned nMode, const std::vector<std::string>& names,
               const std::vector<CGiven>& given, std::string& strError) {
    const CModeNames& mode = ModeOf(nMode);
    if (names.size() > mode.nMax || names.size() < mode.nMin || (nMode == IN_PRINT_TO && names.size() == 3)) {
        if (nMode == IN_PRINT_TO) {
            strError = LoadString(IDS_CMDLINE_PRINT_TO_ARGS);
        } else if (names.size() < mode.nMin) {
            strError = FormatMessageText(LoadString(IDS_CMDLINE_NEEDS),
                                         {std::string(mode.strSwitch), std::string(mode.strNames)});
        } else {
            strError = FormatMessageText(LoadString(nMode == IN_WINDOW ? IDS_CMDLINE_TOO_MANY : IDS_CMDLINE_UNEXPECTED),
                                         {names[mode.nMax]});
        }
        return false;
    }
    for (const std::string& strName : names) {
        if (strName.empty()) return SetEmptyNameError(strError);
    }
    switch (nMode) {
        case IN_WINDOW:
            if (!names.empty()) {
                info.m_nCommand = CMD_FILE_OPEN;
                info.m_strFileName = names[0];
            }
            break;
        case IN_PRINT_TO:
            info.m_strFileName = names[0];
            info.m_print.strPrinter = names[1];
            info.m_print.bHavePrinter = true;
            if (names.size() == 4) {
                info.m_strDriverName = names[2];
                info.m_strPortName = names[3];
            }
            break;
        case IN_EXPORT: {
            info.m_export.strOutput = names[0];
            info.m_strFileName = names[1];
            std::vector<std::pair<std::string, std::string>> options;
            for (const CGiven& option : given) options.emplace_back(SpelledName(*option.pOption), option.strValue);
            return FinishExportRequest(info.m_export, options, strError);
        }
        case IN_CHECK:
        case IN_DUMP:
        case IN_PRINT:
            info.m_strFileName = names[0];
            break;
        default:
            break;
    }
    return true;
}

}  // namespace

CCommandLineInfo CCommandLineInfo::Parse(const std::vector<std::string>& args) {
    // The window's printing child takes nothing else, and is not offered.
    if (args.size() == 1 && args[0] == PRINT_CHILD_OPTION) {
        CCommandLineInfo info;
        info.m_nCommand = CMD_PRINT_CHILD;
        return info;
    }
    CArgumentReader reader(args);
    if (!reader.Read()) return UsageError(reader.m_strError);

    CCommandLineInfo info;
    const unsigned nMode = reader.m_pMode != nullptr ? reader.m_pMode->nModes : IN_WINDOW;
    if (reader.m_pMode != nullptr) info.m_nCommand = reader.m_pMode->nCommand;
    if (nMode == IN_INFO) return info;
    std::string strError;
    for (const CGiven& option : reader.m_given) {
        const COption& spec = *option.pOption;
        const std::string strName = SpelledName(spec);
        if ((spec.nModes & nMode) == 0) {
            return UsageError(
                FormatMessageText(LoadString(IDS_CMDLINE_NOT_FOR_MODE), {strName, ModesNamed(spec.nModes)}));
        }
        if (spec.action != nullptr && !spec.action(info, strName, option.strValue, strError)) {
            return UsageError(strError);
        }
    }
    if (!TakeNames(info, nMode, reader.m_names, reader.m_given, strError)) return UsageError(strError);
    info.m_strPrinterName = info.m_print.strPrinter;
    return info;
}

CCommandLineInfo CCommandLineInfo::Parse(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    CCommandLineInfo info = Parse(args);
    if (argc > 0 && argv[0] != nullptr) info.m_strProgram = argv[0];
    return info;
}

const std::string& CCommandLineInfo::UsageText() { return LoadString(IDS_CMDLINE_USAGE); }
