// What the window-less modes write on standard output is checked: a full
// disk or a reader that went away ends the mode with exit 3 and the reason,
// never with success and a cut output.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/CommandLineInfo.h"
#include "tests/support/PrivateTempDir.h"
#include "tests/support/CommandLineRun.h"

namespace {

struct CChildRun {
    int nExit = -1;
    std::string strErr;
};

// Runs the mode in a child whose standard output is a full device or a pipe
// whose reader closes after nKeep bytes (0: before the child starts);
// SIGPIPE is ignored there, so that only the program's own checks can tell.
CChildRun RunOntoFailingOutput(const std::vector<std::string>& args, bool bFullDevice, std::size_t nKeep) {
    int errPipe[2];
    int outPipe[2] = {-1, -1};
    if (::pipe(errPipe) != 0 || (!bFullDevice && ::pipe(outPipe) != 0)) return {};
    if (!bFullDevice && nKeep == 0) ::close(outPipe[0]);
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fdOut = bFullDevice ? ::open("/dev/full", O_WRONLY) : outPipe[1];
        ::dup2(fdOut, STDOUT_FILENO);
        if (!bFullDevice && nKeep > 0) ::close(outPipe[0]);
        ::signal(SIGPIPE, SIG_IGN);
        std::ostringstream err;
        const int nExit = RunCommandLine(CCommandLineInfo::Parse(args), std::cout, err);
        const std::string strErr = err.str();
        if (::write(errPipe[1], strErr.data(), strErr.size()) < 0) ::_exit(98);
        ::_exit(nExit);
    }
    ::close(errPipe[1]);
    if (!bFullDevice) ::close(outPipe[1]);
    if (!bFullDevice && nKeep > 0) {
        std::string strKept(nKeep, '\0');
        std::size_t nRead = 0;
        while (nRead < nKeep) {
            const ssize_t n = ::read(outPipe[0], strKept.data() + nRead, nKeep - nRead);
            if (n <= 0) break;
            nRead += static_cast<std::size_t>(n);
        }
        ::close(outPipe[0]);
    }
    CChildRun run;
    char ach[4096];
    ssize_t n;
    while ((n = ::read(errPipe[0], ach, sizeof ach)) > 0) run.strErr.append(ach, static_cast<std::size_t>(n));
    ::close(errPipe[0]);
    int nStatus = 0;
    ::waitpid(pid, &nStatus, 0);
    run.nExit = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
    return run;
}

}  // namespace

TEST(OutputFailures, EveryModeThatWritesExitsThreeWithTheReason) {
    // Large enough to be read on several cores, the dump then written from
    // the texts the parts made.
    std::string strBatch;
    for (int i = 0; strBatch.size() < 3 * 1024 * 1024 / 2; ++i) {
        strBatch += "[HEAD][/HEAD][BODY][TITLE STR=\"F" + std::to_string(i) +
                    "\"][TABLE ROWS=1 COLS=2][TR][TD]a[/TD][TD]b[/TD][/TR][/TABLE][/BODY]\n";
    }
    const std::string strLarge = std::string(PrivateTempDir()) + "/kestrin_output_large.ksf";
    std::ofstream(strLarge, std::ios::binary) << strBatch;
    const std::string strSmall = std::string(KESTRIN_SOURCE_DIR) + "/samples/monthly-report.ksf";
    const std::string kFull = "kestrin: standard output: cannot write: No space left on device\n";
    const std::string kGone = "kestrin: standard output: cannot write: Broken pipe\n";
    const struct {
        std::vector<std::string> args;
        bool bFullDevice;
        std::size_t nKeep;  // what the pipe's reader takes before it goes
        const std::string& strErr;
    } kCases[] = {
        {{"--help"}, true, 0, kFull},
        {{"--version"}, true, 0, kFull},
        {{"--dump", strSmall}, true, 0, kFull},
        {{"--dump", strLarge}, true, 0, kFull},
        {{"--dump", "-"}, true, 0, kFull},
        {{"--version"}, false, 0, kGone},
        {{"--dump", strSmall}, false, 0, kGone},
        {{"--dump", strLarge}, false, 100, kGone},
    };
    for (const auto& c : kCases) {
        std::string strName = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "") +
                              (c.bFullDevice ? " onto /dev/full" : " into a closed pipe");
        // Standard input, where it is read, is the sample.
        const int fdSaved = ::dup(STDIN_FILENO);
        const int fdIn = ::open(strSmall.c_str(), O_RDONLY);
        ::dup2(fdIn, STDIN_FILENO);
        ::close(fdIn);
        const CChildRun run = RunOntoFailingOutput(c.args, c.bFullDevice, c.nKeep);
        ::dup2(fdSaved, STDIN_FILENO);
        ::close(fdSaved);
        EXPECT_EQ(run.nExit, EXIT_CLI_IO) << strName;
        EXPECT_EQ(run.strErr, c.strErr) << strName;
    }
    std::filesystem::remove(strLarge);
}
