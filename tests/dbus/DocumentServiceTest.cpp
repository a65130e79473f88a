// The running window on a private session bus (the test runs inside
// dbus-run-session), driven as another program drives it: gdbus calls of
// org.kestrin.Kestrin.Document and org.freedesktop.Application, a second
// "kestrin FILE", and a print of two checked forms into a private
// scheduler's queue.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <regex>
#include <thread>
#include <vector>

#include "tests/print/CupsSandbox.h"
#include "tests/print/CupsTestFixture.h"

namespace fs = std::filesystem;

namespace {

const std::string KESTRIN = KESTRIN_PROGRAM;
const std::string GDBUS = "/usr/bin/gdbus";
// Ends in a dot, so that a bare method name can be appended.
const std::string DOCUMENT = "org.kestrin.Kestrin.Document.";

// A form that fits any printer's margins, titled strTitle, PRINT=OFF.
std::string Form(const std::string& strTitle) {
    return "[HEAD][PAGE SIZE=A4 DIR=PORTRAIT PRINT=OFF][MARGIN TOP=20 LEFT=20 BOTTOM=20 RIGHT=20][/HEAD]\n"
           "[BODY][TITLE STR=\"" + strTitle + "\" ALIGN=LEFT VALIGN=0 FONTSIZE=5][/BODY]\n";
}

// Gives a test its own temporary folder, its own print queue and a list of the processes it
// started. The environment set here is inherited by those processes, so a window reads and writes
// its settings below m_dir.
class DocumentServiceTest : public ::testing::Test {
protected:
    // Both skips come before anything is created. GoogleTest still runs TearDown after a skip,
    // which then finds m_children and m_dir empty.
    void SetUp() override {
        if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) GTEST_SKIP() << "no session bus (run in dbus-run-session)";
        if (!CCupsSandbox::IsAvailable()) GTEST_SKIP() << CCupsSandbox::SkipReason();
        // A writable array, because mkdtemp replaces the six X characters in place.
        char szDir[] = "/tmp/kestrin-dbus-XXXXXX";
        ASSERT_NE(mkdtemp(szDir), nullptr);
        m_dir = szDir;
        // The window's settings go to a home of the test's own.
        setenv("HOME", (m_dir / "home").c_str(), 1);
        // Set as well as HOME, since these variables take precedence over the folders derived from
        // it.
        setenv("XDG_CONFIG_HOME", (m_dir / "home/.config").c_str(), 1);
        setenv("XDG_DATA_HOME", (m_dir / "home/.local/share").c_str(), 1);
        // Lets Qt create the window without a display.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        fs::create_directories(m_dir / "home");
        ASSERT_TRUE(m_sandbox.Start()) << m_sandbox.GetError();
        ASSERT_TRUE(m_sandbox.AddQueue("kdbus", CUPS_PDF_PPD, true)) << m_sandbox.GetLog();
    }
    void TearDown() override {
        // The children go first, as they may still be using the scheduler and the folder removed
        // below. Waiting after the signal also reaps them, so that none outlives its test.
        for (pid_t pid : m_children) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        m_sandbox.Stop();
        if (!m_dir.empty()) fs::remove_all(m_dir);
    }

    std::string Write(const std::string& strName, const std::string& strData) const {
        const fs::path path = m_dir / strName;
        std::ofstream(path, std::ios::binary) << strData;
        return path.string();
    }
    // Runs a program in the background with its standard output in strOut. The program must be
    // given by its full path, because execv does not search PATH. The pid is recorded for
    // TearDown.
    pid_t Start(const std::vector<std::string>& args, const std::string& strOut = "/dev/null") {
        const pid_t pid = fork();
        if (pid == 0) {
            if (std::freopen(strOut.c_str(), "w", stdout) == nullptr) _exit(127);
            std::vector<char*> argv;
            for (const std::string& s : args) argv.push_back(const_cast<char*>(s.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached only when execv fails. _exit leaves without running the exit handlers and
            // stream flushes copied from the test process.
            _exit(127);
        }
        m_children.push_back(pid);
        return pid;
    }
    // A method of the document's object; its printed answer, status in *pn.
    static std::string Call(const std::string& strMethod, const std::vector<std::string>& args = {},
                            const std::string& strPath = "/org/kestrin/Kestrin/window/1", int* pnStatus = nullptr) {
        // gdbus prints the reply as a tuple in GVariant text, so a lone true reads "(true,)" and a
        // list of one title "(['one'],)". The tests compare with exactly that text.
        std::vector<std::string> argv{GDBUS, "call", "--session", "--dest", "org.kestrin.Kestrin", "--object-path",
                                      strPath, "--method", strMethod};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string strOut = CCupsSandbox::Run(argv, pnStatus);
        while (!strOut.empty() && strOut.back() == '\n') strOut.pop_back();
        return strOut;
    }
    // Waits (bounded) until the answer of a document method is strWanted.
    static bool WaitFor(const std::string& strMethod, const std::string& strWanted) {
        // At most 200 tries with pauses of 100 ms, so about 20 seconds plus the time of the calls.
        // While the window is still starting, a failed call merely gives another text and is tried
        // again.
        for (int i = 0; i < 200; ++i) {
            if (Call(DOCUMENT + strMethod) == strWanted) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    fs::path m_dir;
    CCupsSandbox m_sandbox;
    std::vector<pid_t> m_children;
};

TEST_F(DocumentServiceTest, AnotherProgramOpensListsChecksAndPrintsTwoForms) {
    const std::string strFirst = Write("first.ksf", Form("one"));
    // The token becomes the file's name, and the printed PDF is later looked up by it.
    const std::string strToken = UniqueToken();
    const std::string strBatch = Write(strToken + ".ksf", Form("alpha") + Form("beta") + Form("gamma"));
    Start({KESTRIN, strFirst});
    ASSERT_TRUE(WaitFor("GetTitles", "(['one'],)"));

    // The object offers every method and signal of the installed description,
    // each with its signature.
    const std::string strOffered = CCupsSandbox::Run({GDBUS, "introspect", "--session", "--dest", "org.kestrin.Kestrin",
                                                      "--object-path", "/org/kestrin/Kestrin/window/1", "--xml"});
    std::ifstream description(std::string(KESTRIN_SOURCE_DIR) + "/res/dbus/org.kestrin.Kestrin.Document.xml");
    std::stringstream described;
    described << description.rdbuf();
    // Kept in a variable of its own, because the regex iterators point into this text.
    const std::string strDescribed = described.str();
    // The "re" delimiter is needed because the pattern itself holds a parenthesis followed by a
    // quote, which would end a plain raw string.
    static const std::regex reMember(R"re(<(method|signal) name="(\w+)")re");
    static const std::regex reArg(R"re(<arg[^>]*>)re");
    static const std::regex reType(R"re(type="([^"]+)")re");
    int nMembers = 0;
    for (auto it = std::sregex_iterator(strDescribed.begin(), strDescribed.end(), reMember); it != std::sregex_iterator();
         ++it, ++nMembers) {
        const std::string strName = (*it)[2];
        // The argument types of the member as described and as offered.
        const auto types = [&](const std::string& strXml) {
            // The closing quote is part of the search, so that a name does not match a longer one
            // that begins with it.
            const std::size_t nStart = strXml.find("<" + std::string((*it)[1]) + " name=\"" + strName + "\"");
            if (nStart == std::string::npos) return std::string("missing");
            const std::size_t nEnd = strXml.find("</" + std::string((*it)[1]) + ">", nStart);
            const std::string strPart = strXml.substr(nStart, nEnd - nStart);
            // In and out arguments apart: the order of the two kinds varies.
            std::string strIn = "in:";
            std::string strOut = "out:";
            for (auto a = std::sregex_iterator(strPart.begin(), strPart.end(), reArg); a != std::sregex_iterator(); ++a) {
                // A named copy, since the match results refer to the string they were found in. An
                // argument without direction="in", such as a signal's, counts as out.
                const std::string strArg = a->str();
                std::smatch type;
                std::regex_search(strArg, type, reType);
                (strArg.find("direction=\"in\"") != std::string::npos ? strIn : strOut) += " " + type[1].str();
            }
            return strIn + " " + strOut;
        };
        EXPECT_EQ(types(strOffered), types(strDescribed)) << strName;
    }
    // Guards the loop above: with an unreadable description it would find no members and compare
    // nothing.
    EXPECT_EQ(nMembers, 10);

    const std::string strSignals = (m_dir / "signals").string();
    Start({GDBUS, "monitor", "--session", "--dest", "org.kestrin.Kestrin"}, strSignals);
    // Time for the monitor to subscribe; signals sent before that would not be in its output.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    EXPECT_EQ(Call(DOCUMENT + "OpenFile", {strBatch}), "(true,)");
    // Asked once, without WaitFor: the new path and titles must be there as soon as OpenFile has
    // answered.
    EXPECT_EQ(Call(DOCUMENT + "GetPath"), "('" + strBatch + "',)");
    EXPECT_EQ(Call(DOCUMENT + "GetTitles"), "(['alpha', 'beta', 'gamma'],)");
    EXPECT_EQ(Call(DOCUMENT + "GetChecks"), "([false, false, false],)");
    EXPECT_EQ(Call(DOCUMENT + "PrintChecked"), "(false,)");

    // Indices count from 0, so this checks alpha and gamma and leaves beta out.
    Call(DOCUMENT + "SetChecks", {"[0, 2]", "true"});
    EXPECT_EQ(Call(DOCUMENT + "GetChecks"), "([true, false, true],)");
    Call(DOCUMENT + "SelectForm", {"1"});
    EXPECT_EQ(Call(DOCUMENT + "GetCurrentForm"), "(1,)");
    // A form that is not there is an error and changes nothing.
    int nStatus = 0;
    // Index 1 exists and 7 does not. GetChecks below must still show 1 unchecked, so a call with
    // one bad index may not apply the good ones.
    Call(DOCUMENT + "SetChecks", {"[1, 7]", "true"}, "/org/kestrin/Kestrin/window/1", &nStatus);
    EXPECT_NE(nStatus, 0);
    // The "--" ends gdbus's own options; without it "-1" would be taken for one.
    Call(DOCUMENT + "SelectForm", {"--", "-1"}, "/org/kestrin/Kestrin/window/1", &nStatus);
    EXPECT_NE(nStatus, 0);
    EXPECT_EQ(Call(DOCUMENT + "GetChecks"), "([true, false, true],)");
    EXPECT_EQ(Call(DOCUMENT + "GetCurrentForm"), "(1,)");

    EXPECT_EQ(Call(DOCUMENT + "PrintChecked"), "(true,)");
    const std::string strPdf = m_sandbox.WaitForJobPdf(strToken);
    ASSERT_FALSE(strPdf.empty()) << m_sandbox.GetLog();
    EXPECT_EQ(PdfPages(strPdf).size(), 2u);
    const std::string strText = PdfText(strPdf);
    EXPECT_NE(strText.find("alpha"), std::string::npos);
    EXPECT_NE(strText.find("gamma"), std::string::npos);
    EXPECT_EQ(strText.find("beta"), std::string::npos);

    std::string strSeen;
    // Up to about 10 seconds. The whole file is read again on each turn, as the monitor keeps
    // adding to it.
    for (int i = 0; i < 100 && strSeen.find("JobEnded") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::ifstream in(strSignals);
        std::stringstream ss;
        ss << in.rdbuf();
        strSeen = ss.str();
    }
    // The batch's path and 3, the number of forms written to it.
    EXPECT_NE(strSeen.find("org.kestrin.Kestrin.Document.LoadingEnded ('" + strBatch + "', 3)"), std::string::npos)
        << strSeen;
    EXPECT_NE(strSeen.find("org.kestrin.Kestrin.Document.JobEnded ('done',)"), std::string::npos) << strSeen;
}

TEST_F(DocumentServiceTest, ASecondStartHandsItsFileToTheRunningWindow) {
    const std::string strFirst = Write("first.ksf", Form("one"));
    fs::create_directories(m_dir / "sub");
    Write("sub/second file.ksf", Form("two"));
    Start({KESTRIN, strFirst});
    ASSERT_TRUE(WaitFor("GetTitles", "(['one'],)"));

    // A relative name, from the second start's own folder.
    int nStatus = -1;
    {
        // The started program inherits the working folder, so it is changed around the call and
        // then put back; TearDown removes this folder.
        const fs::path old = fs::current_path();
        fs::current_path(m_dir / "sub");
        CCupsSandbox::Run({KESTRIN, "second file.ksf"}, &nStatus);
        fs::current_path(old);
    }
    // The second start has to end by itself with success; the initial -1 cannot pass for that.
    EXPECT_EQ(nStatus, 0);
    // Polled, as the running window may still be loading when the second start has ended.
    EXPECT_TRUE(WaitFor("GetTitles", "(['two'],)"));
    EXPECT_EQ(Call(DOCUMENT + "GetPath"), "('" + (m_dir / "sub/second file.ksf").string() + "',)");

    // Open with a file URI, as the desktop calls it.
    const std::string strThird = Write("third.ksf", Form("three"));
    // This interface is called on the application's object, not the window's. Its arguments are a
    // list of URIs and a dictionary, empty here.
    Call("org.freedesktop.Application.Open", {"['file://" + strThird + "']", "{}"}, "/org/kestrin/Kestrin");
    EXPECT_TRUE(WaitFor("GetTitles", "(['three'],)"));

    // --new-window keeps a window of its own: this one stays as it was.
    const std::string strOwn = Write("own.ksf", Form("own"));
    // Started in the background, because this process is expected to stay; TearDown ends it.
    const pid_t own = Start({KESTRIN, "--new-window", strOwn});
    std::this_thread::sleep_for(std::chrono::seconds(2));
    // With WNOHANG, 0 means the child is still running. Had it handed its file over and ended, its
    // pid would come back instead.
    EXPECT_EQ(waitpid(own, nullptr, WNOHANG), 0);
    EXPECT_EQ(Call(DOCUMENT + "GetTitles"), "(['three'],)");
}

}  // namespace
