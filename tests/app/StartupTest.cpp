// The commands that run without a window: usage errors, registration,
// printing with -p / --pt, and the printer setup over a real scheduler.

#include <gtest/gtest.h>

#include <cups/cups.h>
#include <QComboBox>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <dlfcn.h>
#include <unistd.h>

#include "cli/CommandLineInfo.h"
#include "app/KestrinApp.h"
#include "doc/KestrinDoc.h"
#include "app/Registration.h"
#include "app/Program.h"
#include "app/Startup.h"
#include "core/RecordingMessageService.h"
#include "cli/CommandLine.h"
#include "print/CupsPrinter.h"
#include "res/Strings.h"
#include "tests/print/CupsTestFixture.h"
#include "views/PrinterSetupDlg.h"

namespace fs = std::filesystem;

namespace {

std::string Form(const std::string& strHead, const std::string& strBody) {
    return "[HEAD]" + strHead + "[/HEAD]\n[BODY]" + strBody + "[/BODY]\n";
}

// Owns a new directory under /tmp for as long as the object lives. Declare it before whatever uses
// its files, since the destructor deletes the directory with all it holds.
class TempDir {
public:
    TempDir() {
        // mkdtemp writes the generated name over the X's, so this has to be a writable array and
        // not a pointer to a literal. If the call fails, the path is left empty.
        char templ[] = "/tmp/kestrin-start-XXXXXX";
        m_path = ::mkdtemp(templ) ? templ : "";
    }
    ~TempDir() {
        // With an error code remove_all reports a failed deletion there instead of throwing, and
        // an exception leaving a destructor would end the whole test program.
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    fs::path Write(const std::string& strName, const std::string& strData) const {
        fs::path path = m_path / strName;
        // The stream is a temporary, closed at the end of this statement, so the data has been
        // handed to the file before a command opens it by the returned path.
        std::ofstream(path, std::ios::binary) << strData;
        return path;
    }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

// Runs a command inside the test process, with args holding what follows the program name. Both
// strings are overwritten by each call, so a test can reuse them for several commands without
// clearing them.
int RunCommand(const std::vector<std::string>& args, std::string& strOut, std::string& strErr) {
    std::ostringstream out, err;
    const int nExit = RunProgram(CCommandLineInfo::Parse(args), out, err);
    strOut = out.str();
    strErr = err.str();
    return nExit;
}

// The window names itself as its desktop entry knows it: the desktop file
// name is the entry's name, the application name its StartupWMClass (the
// class of the window on X11).
TEST(Startup, WindowIdentityMatchesItsDesktopEntry) {
    // The identity lives in Qt's application-wide settings. The old name is kept here and put back
    // at the end, where the desktop file name and the icon are reset to empty, so that later tests
    // do not inherit them.
    const QString strOldName = QCoreApplication::applicationName();
    SetApplicationIdentity();
    std::string strError;
    const std::vector<CRegistration::CFileContent> files = CRegistration("/nowhere", {}, "/usr/bin/kestrin").BuildFiles(strError);
    ASSERT_FALSE(files.empty()) << strError;
    EXPECT_EQ(files[0].path.filename().string(), QGuiApplication::desktopFileName().toStdString() + ".desktop");
    // The literal is checked besides the comparison above, which would still pass if both sides
    // were renamed together.
    EXPECT_EQ(files[0].path.filename().string(), "org.kestrin.Kestrin.desktop");
    // The line breaks on both sides make this match a whole line; a longer value that merely
    // begins with the application name does not pass.
    EXPECT_NE(files[0].strData.find("\nStartupWMClass=" + QCoreApplication::applicationName().toStdString() + "\n"),
              std::string::npos)
        << files[0].strData;
    EXPECT_FALSE(QGuiApplication::windowIcon().isNull());
    QCoreApplication::setApplicationName(strOldName);
    QGuiApplication::setDesktopFileName(QString());
    QGuiApplication::setWindowIcon(QIcon());
}

TEST(Startup, UsageErrorExits64WithReasonAndUsage) {
    std::string strOut, strErr;
    EXPECT_EQ(RunCommand({"-p"}, strOut, strErr), EXIT_CLI_USAGE);
    EXPECT_EQ(strErr, "kestrin: -p needs FILE. Try 'kestrin --help'\n");
    EXPECT_TRUE(strOut.empty());
    // Window commands are left to the window.
    EXPECT_TRUE(CCommandLineInfo::Parse({"a.ksf"}).NeedsWindow());
    EXPECT_TRUE(CCommandLineInfo::Parse({}).NeedsWindow());
}

TEST(Startup, RegisterAndUnregisterCommandsReportTheirResult) {
    TempDir dir;
    ::setenv("XDG_DATA_HOME", (dir.Path() / "data").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (dir.Path() / "system").c_str(), 1);
    std::string strOut, strErr;
    EXPECT_EQ(RunCommand({"--register"}, strOut, strErr), EXIT_CLI_OK) << strErr;
    EXPECT_NE(strOut.find((dir.Path() / "data").string()), std::string::npos) << strOut;
    EXPECT_TRUE(fs::exists(dir.Path() / "data/applications/org.kestrin.Kestrin.desktop"));
    EXPECT_TRUE(fs::exists(dir.Path() / "data/mime/packages/kestrin.xml"));

    // Builds on the files the --register command above has just put into the data folder, so the
    // two commands cannot change places.
    EXPECT_EQ(RunCommand({"--unregister"}, strOut, strErr), EXIT_CLI_OK) << strErr;
    EXPECT_EQ(strOut, LoadString(IDP_UNREG_DONE) + "\n");
    EXPECT_FALSE(fs::exists(dir.Path() / "data/applications/org.kestrin.Kestrin.desktop"));

    // A data folder that cannot be made: failure, told on the error stream.
    dir.Write("blocked", "x");
    ::setenv("XDG_DATA_HOME", (dir.Path() / "blocked").c_str(), 1);
    // "blocked" is a regular file, so no directory can be made beneath it. Unlike a folder without
    // write permission, this also fails when the tests run as root.
    EXPECT_EQ(RunCommand({"--register"}, strOut, strErr), EXIT_CLI_IO);
    EXPECT_NE(strErr.find("blocked"), std::string::npos) << strErr;
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_DATA_DIRS");
}

TEST(Startup, PrintStopsBeforeThePrinterOnBadFiles) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string strData;
        int nExit;
        std::string strMessage;  // the one message shown, or empty
    };
    const Case cases[] = {
        {"syntax.ksf", Form("[PAGE PRINT=ON]", "[TITLE STR=ok]") + Form("[PAGE SIZE=B9]", ""), EXIT_CLI_SYNTAX,
         "3行目 : 指定されたページサイズは登録されていません (B9)"},
        {"empty.ksf", "", EXIT_CLI_NO_FORM, LoadString(IDS_NO_FORM_DATA)},
        {"unchecked.ksf", Form("[PAGE PRINT=OFF]", "[TITLE STR=a]") + Form("", "[TITLE STR=b]"), EXIT_CLI_PRINT,
         LoadString(IDS_PRINT_NOTHING_CHECKED)},
    };
    for (const Case& c : cases) {
        std::string strOut, strErr;
        EXPECT_EQ(RunCommand({"--pt", dir.Write(c.name, c.strData).string(), "no-such-queue"}, strOut, strErr),
                  c.nExit)
            << c.name;
        // The text matters as much as the code: an unknown printer also ends with EXIT_CLI_PRINT,
        // so only the message shows that the unchecked form was the reason.
        EXPECT_NE(strErr.find(c.strMessage), std::string::npos) << c.name << ": " << strErr;
        if (c.nExit != EXIT_CLI_PRINT) {
            // Searching backwards from position 0 can match at the very start and nowhere else, so
            // this tests that the message begins with the path of the file.
            EXPECT_EQ(strErr.rfind((dir.Path() / c.name).string() + ": ", 0), 0u) << strErr;
        }
    }

    std::string strOut, strErr;
    fs::path missing = dir.Path() / "no such file.ksf";
    EXPECT_EQ(RunCommand({"-p", missing.string()}, strOut, strErr), EXIT_CLI_IO);
    EXPECT_NE(strErr.find(missing.string()), std::string::npos) << strErr;

    // A relative name that looks like an option is still a file: it is read
    // (and found to have nothing checked), not taken for a switch.
    dir.Write("--odd.ksf", Form("", "[TITLE STR=a]"));
    fs::path cwd = fs::current_path();
    // The name has to be given bare to look like an option, so the file must be in the current
    // directory. That directory belongs to the whole process; it is put back right after the
    // command, before the results are checked.
    fs::current_path(dir.Path());
    std::string strOddErr;
    int nOdd = RunCommand({"-p", "--odd.ksf"}, strOut, strOddErr);
    fs::current_path(cwd);
    EXPECT_EQ(nOdd, EXIT_CLI_PRINT) << strOddErr;
    EXPECT_NE(strOddErr.find(LoadString(IDS_PRINT_NOTHING_CHECKED)), std::string::npos) << strOddErr;
}

// Set in a thread to make every read of a file in it fail with an
// exception that no reader expects.
thread_local bool t_bReadsFail = false;

}  // namespace

// Defined in the program itself, this takes the place of the C library's fread for calls resolved
// through dynamic linking, on all threads. Threads that have not set the flag are passed on to the
// real function, so their reads work as usual.
extern "C" std::size_t fread(void* pBuffer, std::size_t nSize, std::size_t nCount, std::FILE* pFile) {
    if (t_bReadsFail) throw std::runtime_error("the reading broke down");
    using Read = std::size_t (*)(void*, std::size_t, std::size_t, std::FILE*);
    // RTLD_NEXT looks for the next fread after this one in the search order; a plain call by name
    // would come back here and recurse without end. Being static, the pointer is looked up once.
    static const Read pReal = reinterpret_cast<Read>(::dlsym(RTLD_NEXT, "fread"));
    return pReal(pBuffer, nSize, nCount, pFile);
}

namespace {

TEST(Startup, EveryModeReportsAnUnexpectedFailureWithItsExitCode) {
    TempDir dir;
    const std::string strFile =
        dir.Write("forms.ksf", Form("[PAGE PRINT=ON]", "[TITLE STR=\"\x8C\x8E\x95\xF1\"]")).string();
    const std::string strOutput = (dir.Path() / "out.pdf").string();
    const std::vector<std::vector<std::string>> cases = {
        {"--check", strFile},
        {"--dump", strFile},
        {"--export", strOutput, strFile},
        {"--print", strFile, "--printer", "no-such-queue"},
        {"-p", strFile},
        {"--pt", strFile, "no-such-queue"},
    };
    for (const auto& args : cases) {
        // A thread of its own: only its reads fail.
        std::string strOut, strErr;
        int nExit = -1;
        // The flag belongs to the thread and vanishes with it, so nothing has to be reset. The
        // join comes before the checks, which makes it sound to capture the locals by reference
        // and to read them afterwards.
        std::thread([&] {
            t_bReadsFail = true;
            nExit = RunCommand(args, strOut, strErr);
        }).join();
        // The print commands are expected to give the reading error too, not EXIT_CLI_PRINT,
        // although two of them name a queue that does not exist: the file is read first.
        EXPECT_EQ(nExit, EXIT_CLI_IO) << args[0];
        EXPECT_EQ(strErr, strFile + ": the reading broke down\n") << args[0];
        EXPECT_EQ(strOut, "") << args[0];
    }
    // The failed --export must not leave an output file behind, not even an empty one.
    EXPECT_FALSE(fs::exists(strOutput));
}

TEST(StartupWindow, ThePipeAFileNameStandsForIsReadAndADeviceRefused) {
    CKestrinApp app;
    ASSERT_TRUE(InitMainWindow(app));
    // Not passed to anything below, yet the messages of OpenStartupFile are found in it, so it has
    // to exist before the first file is opened.
    CRecordingMessageService messages;
    // What "kestrin <(cat f.ksf)" hands over.
    const std::string strForm = Form("", "[TITLE STR=\"piped\"]") + Form("", "[TITLE STR=\"second\"]");
    int afd[2];
    ASSERT_EQ(::pipe(afd), 0);
    // The whole text is written before anyone reads. That works because it is short enough for the
    // pipe's buffer; a text larger than the buffer would block here for good.
    ASSERT_EQ(::write(afd[1], strForm.data(), strForm.size()), static_cast<ssize_t>(strForm.size()));
    ::close(afd[1]);
    // The write end is closed by now, so the reader meets the end of the data instead of waiting
    // for more. The read end must stay open during the call, because /dev/fd/N refers to this
    // process's own descriptor N.
    EXPECT_TRUE(OpenStartupFile(app, QStringLiteral("/dev/fd/%1").arg(afd[0])));
    ::close(afd[0]);
    EXPECT_EQ(app.GetDocument()->GetFormCount(), 2);
    EXPECT_TRUE(messages.m_messages.empty());

    // A device is not read without end: the open fails with its message and
    // the document keeps what it had.
    EXPECT_FALSE(OpenStartupFile(app, QStringLiteral("/dev/zero")));
    // Asserted, since the next line indexes the list. A count of one also shows that the refusal
    // is told once.
    ASSERT_EQ(messages.m_messages.size(), 1u);
    EXPECT_TRUE(messages.m_messages[0].m_strText.starts_with(LoadString(IDP_FAILED_TO_OPEN_DOC) + "\n/dev/zero: "));
    EXPECT_EQ(app.GetDocument()->GetFormCount(), 2);
}

// Runs the print commands against a sandboxed scheduler with two queues, shared by the tests of
// the suite. The queues and their finished jobs carry over from test to test, while the current
// printer, the directory and the token start afresh.
class StartupCups : public CCupsTest {
protected:
    static void SetUpTestSuite() {
        // The queue marked true is kfront, the one the tests expect as current printer while none
        // has been chosen.
        StartSandbox({{"kfront", CUPS_PDF_PPD, true}, {"kback", CUPS_PDF_PPD}});
        if (s_bStarted) {
            int nStatus = -1;
            // Gives kback the location and description that the setup dialog is later expected to
            // show. If lpadmin fails, the sandbox counts as not started.
            CCupsSandbox::Run({"/usr/sbin/lpadmin", "-p", s_pSandbox->Queue("kback"), "-L", "Room 3", "-D", "Back office"}, &nStatus);
            s_bStarted = nStatus == 0;
        }
    }
    static void TearDownTestSuite() {
        CCupsTest::TearDownTestSuite();
        SetCurrentPrinterName("");
    }
    void SetUp() override {
        CCupsTest::SetUp();
        // The chosen printer is kept for the process. Clearing it makes kfront current again,
        // whichever test ran before; the setup test, for one, leaves kback chosen.
        SetCurrentPrinterName("");
    }

    // A file whose name is unique, so that the job (named after it) and its
    // PDF can be found.
    fs::path WriteJobFile(const std::string& strData) {
        // The counter is shared by all tests of the process and the process id separates parallel
        // runs: in process 4711 the first file is kstart4711n1.ksf, the second kstart4711n2.ksf.
        static int nCounter = 0;
        m_strToken = "kstart" + std::to_string(::getpid()) + "n" + std::to_string(++nCounter);
        return m_dir.Write(m_strToken + ".ksf", strData);
    }
    // Looks for the PDF of the file written last, so WriteJobFile has to come first and a second
    // call makes the earlier job unreachable from here.
    std::string FetchPdf() { return CCupsTest::FetchPdf(m_strToken); }

    TempDir m_dir;
    std::string m_strToken;
};

// Two of the three forms are checked. Alpha gives one page and gamma two because of its NEWPAGE,
// so a print has 1 + 2 = 3 pages; the unchecked form sits in the middle to show that it is skipped
// without ending the run.
const std::string kThreeForms =
    Form("[PAGE SIZE=A4 DIR=PORTRAIT PRINT=ON]", "[TITLE STR=\"alpha form\"]") +
    Form("[PAGE SIZE=A4 PRINT=OFF]", "[TITLE STR=\"beta form\"]") +
    Form("[PAGE SIZE=A3 DIR=LANDSCAPE PRINT=ON]", "[TITLE STR=\"gamma form\"][NEWPAGE][TITLE STR=\"gamma two\"]");

TEST_F(StartupCups, MinusPPrintsTheCheckedFormsOnTheCurrentPrinter) {
    fs::path file = WriteJobFile(kThreeForms);
    // Jobs of earlier tests are still counted in the shared queues, so the checks compare with the
    // counts taken just before the command.
    int nFrontBefore = s_pSandbox->CountJobs(s_pSandbox->Queue("kfront"));
    int nBackBefore = s_pSandbox->CountJobs(s_pSandbox->Queue("kback"));
    std::string strOut, strErr;
    ASSERT_EQ(RunCommand({"-p", file.string()}, strOut, strErr), EXIT_CLI_OK) << strErr;
    EXPECT_TRUE(strErr.empty()) << strErr;
    EXPECT_EQ(s_pSandbox->CountJobs(s_pSandbox->Queue("kfront")), nFrontBefore + 1);
    EXPECT_EQ(s_pSandbox->CountJobs(s_pSandbox->Queue("kback")), nBackBefore);

    std::string strPdf = FetchPdf();
    ASSERT_FALSE(strPdf.empty()) << s_pSandbox->GetLog();
    const std::vector<CPdfPage> pages = PdfPages(strPdf);
    ASSERT_EQ(pages.size(), 3u);
    ExpectPageSize(pages[0], 210.0, 297.0);  // A4 portrait
    ExpectPageSize(pages[1], 420.0, 297.0);  // A3 landscape
    std::string strText = CCupsSandbox::Run({"/usr/bin/pdftotext", strPdf, "-"});
    EXPECT_NE(strText.find("alpha form"), std::string::npos) << strText;
    EXPECT_NE(strText.find("gamma two"), std::string::npos) << strText;
    EXPECT_EQ(strText.find("beta form"), std::string::npos) << strText;
}

TEST_F(StartupCups, PtPrintsOnTheNamedPrinterAndRefusesAnUnknownOne) {
    fs::path file = WriteJobFile(kThreeForms);
    int nBackBefore = s_pSandbox->CountJobs(s_pSandbox->Queue("kback"));
    std::string strOut, strErr;
    // The two words after the queue name are accepted, and the job still goes to kback.
    ASSERT_EQ(RunCommand({"--pt", file.string(), s_pSandbox->Queue("kback"), "driver", "port"}, strOut, strErr), EXIT_CLI_OK) << strErr;
    EXPECT_EQ(s_pSandbox->CountJobs(s_pSandbox->Queue("kback")), nBackBefore + 1);
    EXPECT_EQ(PdfPages(FetchPdf()).size(), 3u);

    int nFrontBefore = s_pSandbox->CountJobs(s_pSandbox->Queue("kfront"));
    EXPECT_EQ(RunCommand({"--pt", file.string(), "kmissing"}, strOut, strErr), EXIT_CLI_PRINT);
    EXPECT_EQ(strErr, "kestrin: " + FormatMessageText(LoadString(IDS_PRINTER_NOT_FOUND), {"kmissing"}) + "\n");
    // An unknown name must not fall back to the default printer.
    EXPECT_EQ(s_pSandbox->CountJobs(s_pSandbox->Queue("kfront")), nFrontBefore);
}

TEST_F(StartupCups, PrinterSetupListsTheQueuesAndSwitchesTheNextPrint) {
    EXPECT_EQ(GetCurrentPrinterName(), s_pSandbox->Queue("kfront"));
    bool bSet = CPrinterSetupDlg::RunSetup(
        nullptr, CCupsPrinter::GetDestinations(), GetCurrentPrinterName(),
        [](const std::string& strName) { SetCurrentPrinterName(strName); },
        [](CPrinterSetupDlg& dlg) {
            // exec() below does not return until the dialog closes, so the steps of the user are
            // queued beforehand and run once its event loop has started. The final click on OK is
            // what ends exec() and lets the test go on.
            QTimer::singleShot(0, &dlg, [&dlg] {
                QComboBox* pList = dlg.GetPrinterList();
                EXPECT_EQ(pList->count(), 2);
                EXPECT_EQ(pList->currentText(), QString::fromStdString(s_pSandbox->Queue("kfront")));
                // Selecting the other queue has to refresh the lines below it: the location and
                // comment checked next are those given to kback in SetUpTestSuite.
                pList->setCurrentIndex(pList->findText(QString::fromStdString(s_pSandbox->Queue("kback"))));
                EXPECT_EQ(dlg.GetWhereLine()->text(), QStringLiteral("Room 3"));
                EXPECT_EQ(dlg.GetCommentLine()->text(), QStringLiteral("Back office"));
                EXPECT_EQ(dlg.GetStatusLine()->text(), QString::fromStdString(LoadString(IDS_PRINTER_IDLE)));
                // The wording of the type is left open; it merely has to be there.
                EXPECT_FALSE(dlg.GetTypeLine()->text().isEmpty());
                QTest::mouseClick(dlg.GetOkButton(), Qt::LeftButton);
            });
            return dlg.exec();
        });
    ASSERT_TRUE(bSet);
    EXPECT_EQ(GetCurrentPrinterName(), s_pSandbox->Queue("kback"));

    // The next print goes to the chosen printer without a further question.
    fs::path file = WriteJobFile(kThreeForms);
    int nBackBefore = s_pSandbox->CountJobs(s_pSandbox->Queue("kback"));
    int nFrontBefore = s_pSandbox->CountJobs(s_pSandbox->Queue("kfront"));
    std::string strOut, strErr;
    // The command names no printer, so kback can come only from the choice stored by the dialog's
    // callback.
    ASSERT_EQ(RunCommand({"-p", file.string()}, strOut, strErr), EXIT_CLI_OK) << strErr;
    EXPECT_TRUE(strErr.empty()) << strErr;
    EXPECT_EQ(s_pSandbox->CountJobs(s_pSandbox->Queue("kback")), nBackBefore + 1);
    EXPECT_EQ(s_pSandbox->CountJobs(s_pSandbox->Queue("kfront")), nFrontBefore);
    EXPECT_FALSE(FetchPdf().empty());
}

}  // namespace
