// The program's command line, case by case.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CommandLineInfo.h"
#include "res/Strings.h"

namespace {

struct ParseCase {
    const char* name;
    std::vector<std::string> args;
    int nCommand;
    std::string strFile;
    std::string strPrinter;
    std::string strDriver;
    std::string strPort;
};

class CommandLineParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CommandLineParse, GivesCommandAndNames) {
    const ParseCase& c = GetParam();
    CCommandLineInfo info = CCommandLineInfo::Parse(c.args);
    EXPECT_EQ(info.m_nCommand, c.nCommand) << info.m_strError;
    EXPECT_EQ(info.m_strFileName, c.strFile);
    EXPECT_EQ(info.m_strPrinterName, c.strPrinter);
    EXPECT_EQ(info.m_strDriverName, c.strDriver);
    EXPECT_EQ(info.m_strPortName, c.strPort);
    EXPECT_TRUE(info.m_strError.empty()) << info.m_strError;
}

const ParseCase kValid[] = {
    {"Empty", {}, CMD_FILE_NEW, "", "", "", ""},
    {"File", {"forms.ksf"}, CMD_FILE_OPEN, "forms.ksf", "", "", ""},
    // A leading slash is an absolute path, never a switch.
    {"SlashIsPath", {"/p"}, CMD_FILE_OPEN, "/p", "", "", ""},
    {"AbsolutePath", {"/home/u/帳票 1.ksf"}, CMD_FILE_OPEN, "/home/u/帳票 1.ksf", "", "", ""},
    {"DashAlone", {"-"}, CMD_FILE_OPEN, "-", "", "", ""},
    {"AfterDoubleDash", {"--", "-p"}, CMD_FILE_OPEN, "-p", "", "", ""},
    {"ModeNameAfterDoubleDash", {"--", "--check"}, CMD_FILE_OPEN, "--check", "", "", ""},
    {"Print", {"-p", "a.ksf"}, CMD_FILE_PRINT, "a.ksf", "", "", ""},
    // The argument of -p is a name as it stands.
    {"PrintDashFile", {"-p", "-x.ksf"}, CMD_FILE_PRINT, "-x.ksf", "", "", ""},
    {"PrintModeNamedFile", {"-p", "--check"}, CMD_FILE_PRINT, "--check", "", "", ""},
    {"PrintTo", {"--pt", "a.ksf", "Office"}, CMD_FILE_PRINT_TO, "a.ksf", "Office", "", ""},
    {"PrintToDriverPort", {"--pt", "a.ksf", "Office", "drv", "lpt1"}, CMD_FILE_PRINT_TO, "a.ksf", "Office", "drv",
     "lpt1"},
    {"PrintToOddNames", {"--pt", "-a.ksf", "--register; rm -rf ~", "$(x)", "`y`"}, CMD_FILE_PRINT_TO, "-a.ksf",
     "--register; rm -rf ~", "$(x)", "`y`"},
    {"Register", {"--register"}, CMD_REGISTER, "", "", "", ""},
    {"Unregister", {"--unregister"}, CMD_UNREGISTER, "", "", "", ""},
};

INSTANTIATE_TEST_SUITE_P(Valid, CommandLineParse, ::testing::ValuesIn(kValid),
                         [](const auto& info) { return std::string(info.param.name); });

struct ModeCase {
    std::vector<std::string> args;
    std::string strMode;
};

TEST(CommandLineParseModes, WindowLessModesAreHandedOn) {
    const ModeCase cases[] = {
        {{"--check", "a.ksf"}, "--check"},
        {{"--dump", "a.ksf"}, "--dump"},
        {{"--export", "pdf", "a.ksf", "out.pdf"}, "--export"},
        {{"--export=pdf", "a.ksf"}, "--export=pdf"},
        {{"--print", "a.ksf"}, "--print"},
        {{"--help"}, "--help"},
        {{"--version"}, "--version"},
        // The mode runner judges what else is on the line.
        {{"a.ksf", "--check"}, "--check"},
        {{"--check", "-p", "x"}, "--check"},
    };
    for (const ModeCase& c : cases) {
        CCommandLineInfo info = CCommandLineInfo::Parse(c.args);
        EXPECT_EQ(info.m_nCommand, CMD_MODE) << c.strMode;
        EXPECT_EQ(info.m_strMode, c.strMode);
        EXPECT_FALSE(info.NeedsWindow());
    }
}

TEST(CommandLineParseErrors, UsageErrorsSayWhatIsWrong) {
    struct ErrorCase {
        std::vector<std::string> args;
        std::string strNeedle;  // a part of the message that names the fault
    };
    const ErrorCase cases[] = {
        {{"-p"}, "-p needs a file name"},
        {{"--pt"}, "--pt needs"},
        {{"--pt", "a.ksf"}, "--pt needs"},
        {{"--pt", "a.ksf", "Office", "drv"}, "--pt needs"},
        {{"--pt", "a.ksf", "Office", "drv", "port", "more"}, "--pt needs"},
        {{"a.ksf", "b.ksf"}, "only one file or command can be given: b.ksf"},
        {{"a.ksf", "-p", "b.ksf"}, "only one file or command can be given: -p"},
        {{"-p", "a.ksf", "b.ksf"}, "only one file or command can be given: b.ksf"},
        {{"--register", "--unregister"}, "only one file or command can be given: --unregister"},
        {{"--register", "a.ksf"}, "only one file or command can be given: a.ksf"},
        {{"-x"}, "unknown option: -x"},
        {{"/p", "-P"}, "unknown option: -P"},
        {{"--Register"}, "unknown option: --Register"},
        {{"--checks"}, "unknown option: --checks"},
        {{"-Embedding"}, "unknown option: -Embedding"},
        {{""}, "empty"},
        {{"-p", ""}, "empty"},
        {{"--pt", "a.ksf", ""}, "empty"},
    };
    for (const ErrorCase& c : cases) {
        CCommandLineInfo info = CCommandLineInfo::Parse(c.args);
        std::string strLine;
        for (const auto& a : c.args) strLine += "[" + a + "]";
        EXPECT_EQ(info.m_nCommand, CMD_USAGE_ERROR) << strLine;
        EXPECT_NE(info.m_strError.find(c.strNeedle), std::string::npos) << strLine << ": " << info.m_strError;
        EXPECT_FALSE(info.NeedsWindow());
    }
}

TEST(CommandLineParseArgv, SkipsProgramName) {
    char prog[] = "kestrin";
    char p[] = "-p";
    char file[] = "x.ksf";
    char* argv[] = {prog, p, file, nullptr};
    CCommandLineInfo info = CCommandLineInfo::Parse(3, argv);
    EXPECT_EQ(info.m_nCommand, CMD_FILE_PRINT);
    EXPECT_EQ(info.m_strFileName, "x.ksf");
    EXPECT_FALSE(CCommandLineInfo::UsageText().empty());
}

}  // namespace
