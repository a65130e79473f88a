// The program's command line, case by case.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/CommandLineInfo.h"
#include "res/Strings.h"

namespace {

// Feeds argument lists to CCommandLineInfo::Parse and compares the command, names, print options
// or error text that come back. Valid lines run as a parameterised suite, one test for each row;
// the tables of modes, print options and errors are walked by loops inside single tests, whose
// messages therefore carry arguments to tell the rows apart. The lists leave out the program name,
// except in the last test, which goes through the argc/argv overload. The tests share no state.
struct ParseCase {
    const char* name;
    std::vector<std::string> args;
    int nCommand;
    std::string strFile;
    std::string strPrinter;
    std::string strDriver;
    std::string strPort;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// ParseCase. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class CommandLineParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CommandLineParse, GivesCommandAndNames) {
    const ParseCase& c = GetParam();
    CCommandLineInfo info = CCommandLineInfo::Parse(c.args);
    // The parser's own message goes with the failure, so that a row refused by mistake says why.
    EXPECT_EQ(info.m_nCommand, c.nCommand) << info.m_strError;
    // The names are compared even where a row expects them empty: a file name that strayed into
    // the printer, driver or port would show here.
    EXPECT_EQ(info.m_strFileName, c.strFile);
    EXPECT_EQ(info.m_strPrinterName, c.strPrinter);
    EXPECT_EQ(info.m_strDriverName, c.strDriver);
    EXPECT_EQ(info.m_strPortName, c.strPort);
    EXPECT_TRUE(info.m_strError.empty()) << info.m_strError;
}

// The values after the arguments are command, file, printer, driver and port, in the order of
// ParseCase. --pt takes a file and a printer, or those two with driver and port: "a.ksf Office"
// leaves the last two empty, "a.ksf Office drv lpt1" fills them, and three names are a usage error
// in the table further down.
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

// The row's name ends the test's name, as in Valid/CommandLineParse.GivesCommandAndNames/Empty.
// GoogleTest wants these names unique and made of letters and digits, so a dash or a repeated name
// in the table stops the program before a test runs.
INSTANTIATE_TEST_SUITE_P(Valid, CommandLineParse, ::testing::ValuesIn(kValid),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLineParseModes, WindowLessModesAreReadWithTheirOptions) {
    const struct {
        std::vector<std::string> args;
        int nCommand;
        // For --export this is the second name, since the first is the output: "--export out.pdf
        // a.ksf" expects a.ksf here, and a lone "-" counts as the output name too.
        std::string strFile;
    } cases[] = {
        {{"--check", "a.ksf"}, CMD_CHECK, "a.ksf"},
        {{"--dump", "a.ksf"}, CMD_DUMP, "a.ksf"},
        {{"--check", "--", "--odd.ksf"}, CMD_CHECK, "--odd.ksf"},
        {{"--dump", "--", "-x.ksf"}, CMD_DUMP, "-x.ksf"},
        // Options and names in any order, a mode included.
        {{"a.ksf", "--check"}, CMD_CHECK, "a.ksf"},
        {{"--lines", "a.ksf", "--du"}, CMD_DUMP, "a.ksf"},
        {{"--export", "--format=png", "-", "a.ksf"}, CMD_EXPORT, "a.ksf"},
        {{"a.ksf", "--printer=x", "--print"}, CMD_PRINT, "a.ksf"},
        // --help and --version answer whatever follows them.
        {{"--help", "x", "--bogus"}, CMD_HELP, ""},
        {{"-V", "x"}, CMD_VERSION, ""},
        {{"--export", "out.pdf", "a.ksf"}, CMD_EXPORT, "a.ksf"},
        {{"--print", "a.ksf"}, CMD_PRINT, "a.ksf"},
        {{"--print", "--", "--yes"}, CMD_PRINT, "--yes"},
        {{"--help"}, CMD_HELP, ""},
        {{"-h"}, CMD_HELP, ""},
        {{"--version"}, CMD_VERSION, ""},
        {{"-V"}, CMD_VERSION, ""},
    };
    // Long options may be shortened while one match remains, so --du in the table is read as
    // --dump. The labels use args[0], which needs every row to have at least one argument.
    for (const auto& c : cases) {
        CCommandLineInfo info = CCommandLineInfo::Parse(c.args);
        EXPECT_EQ(info.m_nCommand, c.nCommand) << c.args[0] << ": " << info.m_strError;
        EXPECT_EQ(info.m_strFileName, c.strFile) << c.args[0];
        EXPECT_FALSE(info.NeedsWindow());
    }
}

// --print, -p and --pt all fill m_print, so the code that prints can read one structure whichever
// way the command was given.
TEST(CommandLineParseModes, PrintCommandsShareOneRequest) {
    CCommandLineInfo print = CCommandLineInfo::Parse({"--print", "a.ksf", "--yes", "--printer", "Office"});
    // Stops here when the line was refused, because the fields below would then say nothing about
    // the options.
    ASSERT_EQ(print.m_nCommand, CMD_PRINT) << print.m_strError;
    EXPECT_EQ(print.m_strFileName, "a.ksf");
    EXPECT_EQ(print.m_print.strPrinter, "Office");
    EXPECT_TRUE(print.m_print.bHavePrinter);
    EXPECT_TRUE(print.m_print.bYes);

    // -p and --pt never answer the margin question with OK.
    CCommandLineInfo p = CCommandLineInfo::Parse({"-p", "--odd.ksf"});
    EXPECT_EQ(p.m_strFileName, "--odd.ksf");
    // bHavePrinter tells "no printer named" apart from a named one, without relying on the text of
    // strPrinter.
    EXPECT_FALSE(p.m_print.bHavePrinter);
    EXPECT_FALSE(p.m_print.bYes);
    CCommandLineInfo pt = CCommandLineInfo::Parse({"--pt", "a.ksf", "Office", "drv", "port"});
    EXPECT_EQ(pt.m_strFileName, "a.ksf");
    // The printer that --pt takes by position lands in the same field as the value of --printer.
    // The separate m_strPrinterName is checked by the rows of kValid.
    EXPECT_EQ(pt.m_print.strPrinter, "Office");
    EXPECT_TRUE(pt.m_print.bHavePrinter);
    EXPECT_FALSE(pt.m_print.bYes);
}

// Values may follow an equals sign or stand as the next argument, and the option names may be
// shortened (--cop=4, --si one). Copies are read as decimal, so 007 gives 7. The largest number
// taken is 2147483647; one more is refused in the error table. Without the options the result is 1
// copy and SIDES_DEFAULT.
TEST(CommandLineParseModes, PrintTakesCopiesAndSides) {
    const struct {
        std::vector<std::string> args;
        int nCopies;
        int nSides;
    } cases[] = {
        {{"--print", "a.ksf"}, 1, SIDES_DEFAULT},
        {{"--print", "a.ksf", "--copies", "2"}, 2, SIDES_DEFAULT},
        {{"--print", "a.ksf", "--copies=2", "--sides=two-long"}, 2, SIDES_TWO_LONG},
        {{"--print", "a.ksf", "--cop=4", "--si", "one"}, 4, SIDES_ONE},
        {{"--print", "--copies", "007", "a.ksf"}, 7, SIDES_DEFAULT},
        {{"--print", "a.ksf", "--copies", "2147483647"}, 2147483647, SIDES_DEFAULT},
        {{"--print", "a.ksf", "--sides", "one"}, 1, SIDES_ONE},
        {{"--print", "a.ksf", "--sides", "two-long", "--copies", "3"}, 3, SIDES_TWO_LONG},
        {{"--print", "a.ksf", "--sides", "two-short"}, 1, SIDES_TWO_SHORT},
        // The print system's own names are understood as well.
        {{"--print", "a.ksf", "--sides", "two-sided-long-edge"}, 1, SIDES_TWO_LONG},
        {{"--print", "a.ksf", "--sides", "one-sided"}, 1, SIDES_ONE},
        // After "--" they are file names.
        {{"--print", "--", "--copies"}, 1, SIDES_DEFAULT},
    };
    for (const auto& c : cases) {
        const CCommandLineInfo info = CCommandLineInfo::Parse(c.args);
        // ASSERT ends the whole test at the first refused row, so the rows after it are not tried.
        ASSERT_EQ(info.m_nCommand, CMD_PRINT) << c.args.back() << ": " << info.m_strError;
        EXPECT_EQ(info.m_print.jobOptions.nCopies, c.nCopies) << c.args.back();
        EXPECT_EQ(info.m_print.jobOptions.nSides, c.nSides) << c.args.back();
    }
}

TEST(CommandLineParseErrors, UsageErrorsSayWhatIsWrong) {
    struct ErrorCase {
        std::vector<std::string> args;
        std::string strNeedle;  // a part of the message that names the fault
    };
    // --pr fits three options and is refused, while --print is an exact name and wins although
    // --printer begins with it too. A single dash introduces short options, so -Embedding is
    // reported by its first letter, as -E. An option given twice is an error even with the same
    // value, and -q is reported under its long name, --quiet.
    const ErrorCase cases[] = {
        {{"-p"}, "-p needs FILE"},
        {{"--pt"}, "--pt needs"},
        {{"--pt", "a.ksf"}, "--pt needs"},
        {{"--pt", "a.ksf", "Office", "drv"}, "--pt needs"},
        {{"--pt", "a.ksf", "Office", "drv", "port", "more"}, "--pt needs"},
        {{"a.ksf", "b.ksf"}, "only one file or command can be given: b.ksf"},
        {{"a.ksf", "-p", "b.ksf"}, "unexpected argument a.ksf"},
        {{"-p", "a.ksf", "b.ksf"}, "unexpected argument b.ksf"},
        {{"--register", "--unregister"}, "--register and --unregister cannot be used together"},
        {{"--register", "a.ksf"}, "unexpected argument a.ksf"},
        {{"--pr", "a.ksf"}, "option --pr is ambiguous: --print, --pretty, --printer"},
        {{"--print", "a.ksf", "--yes=no"}, "--yes takes no value"},
        {{"-x"}, "unknown option: -x"},
        {{"/p", "-P"}, "unknown option: -P"},
        {{"--Register"}, "unknown option: --Register"},
        {{"--checks"}, "unknown option: --checks"},
        {{"-Embedding"}, "unknown option: -E"},
        {{"--dump", "-x.ksf"}, "unknown option: -x"},
        // A mode takes no value of its own, and one mode is all.
        {{"--export=pdf", "a.ksf"}, "--export takes no value"},
        {{"--check", "-p", "x"}, "--check and -p cannot be used together"},
        {{"--check"}, "--check needs FILE"},
        {{"--check", "--"}, "--check needs FILE"},
        {{"--dump", "--check"}, "--dump and --check cannot be used together"},
        {{"--print"}, "--print needs FILE"},
        {{"--print", "a.ksf", "b.ksf"}, "unexpected argument b.ksf"},
        {{"--print", "a.ksf", "--printer"}, "--printer needs NAME"},
        {{"--print", "a.ksf", "--printer="}, "empty"},
        {{"--print", "a.ksf", "--yes", "--yes"}, "--yes given twice"},
        {{"--print", "a.ksf", "--colour"}, "unknown option: --colour"},
        {{"--print", "a.ksf", "--copies"}, "--copies needs N"},
        {{"--print", "a.ksf", "--copies", "0"}, "--copies needs a whole number from 1 up, not '0'"},
        {{"--print", "a.ksf", "--copies", "-2"}, "not '-2'"},
        {{"--print", "a.ksf", "--copies", "+2"}, "not '+2'"},
        {{"--print", "a.ksf", "--copies", "two"}, "not 'two'"},
        {{"--print", "a.ksf", "--copies", "2x"}, "not '2x'"},
        {{"--print", "a.ksf", "--copies", ""}, "not ''"},
        {{"--print", "a.ksf", "--copies", "2147483648"}, "not '2147483648'"},
        {{"--print", "a.ksf", "--copies", "1", "--copies", "2"}, "--copies given twice"},
        {{"--print", "a.ksf", "--sides"}, "--sides needs one, two-long or two-short"},
        {{"--print", "a.ksf", "--sides", "both"}, "--sides must be one, two-long or two-short, not 'both'"},
        {{"--print", "a.ksf", "--sides", "TWO-LONG"}, "not 'TWO-LONG'"},
        {{"--print", "a.ksf", "--sides", "one", "--sides", "one"}, "--sides given twice"},
        {{"-p", "a.ksf", "--copies", "2"}, "--copies applies to --print only"},
        {{"--check", "a.ksf", "-q"}, "--quiet applies to --export and --print only"},
        {{"--export", "a.ksf"}, "--export needs OUT and FILE"},
        {{""}, "empty"},
        {{"-p", ""}, "empty"},
        {{"--pt", "a.ksf", ""}, "empty"},
    };
    for (const ErrorCase& c : cases) {
        CCommandLineInfo info = CCommandLineInfo::Parse(c.args);
        std::string strLine;
        // The brackets keep empty arguments visible: the row with "-p" and "" is printed as
        // [-p][].
        for (const auto& a : c.args) strLine += "[" + a + "]";
        EXPECT_EQ(info.m_nCommand, CMD_USAGE_ERROR) << strLine;
        // A search for a part, not a comparison of the whole message: a row pins down the words
        // that name the fault and leaves the rest of the wording free.
        EXPECT_NE(info.m_strError.find(c.strNeedle), std::string::npos) << strLine << ": " << info.m_strError;
        EXPECT_FALSE(info.NeedsWindow());
    }
}

TEST(CommandLineParseArgv, SkipsProgramName) {
    // Built as main receives it: writable arrays, because argv holds char*, and a null after the
    // last argument. The count of 3 includes the program name but not the null, and the result
    // must equal that of the list {"-p", "x.ksf"}.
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
