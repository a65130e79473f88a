// The progress line of long exports and prints: what it shows, that it is
// wiped at the end, and that it stays away when not wanted.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "cli/CommandLineInfo.h"
#include "cli/TerminalProgress.h"

namespace {

TEST(TerminalProgress, ShowsFormsThenPagesWithABarAndWipesTheLine) {
    std::ostringstream out;
    {
        CTerminalProgress progress(out, true, 0, 0);
        progress.FormsRead(1234);
        EXPECT_EQ(out.str(), "\r\033[Kkestrin: 1234 forms read");
        out.str("");
        progress.PagesDone(1, 4);
        EXPECT_EQ(out.str(), "\r\033[Kkestrin: [#######.......................] 1 / 4 pages");
        out.str("");
        progress.PagesDone(4, 4);
        EXPECT_EQ(out.str(), "\r\033[Kkestrin: [##############################] 4 / 4 pages");
        out.str("");
    }
    EXPECT_EQ(out.str(), "\r\033[K");
}

TEST(TerminalProgress, StaysAwayWhenNotWantedOrTheWorkIsShort) {
    std::ostringstream hidden;
    {
        CTerminalProgress progress(hidden, false, 0, 0);
        progress.FormsRead(5);
        progress.PagesDone(1, 2);
    }
    EXPECT_EQ(hidden.str(), "");

    // Work that ends within the delay draws nothing, and so wipes nothing.
    std::ostringstream quick;
    {
        CTerminalProgress progress(quick, true, 60000, 0);
        progress.FormsRead(5);
        progress.PagesDone(2, 2);
    }
    EXPECT_EQ(quick.str(), "");

    // --quiet is an option of --export and --print.
    EXPECT_FALSE(CTerminalProgress::IsWanted(true));
    EXPECT_TRUE(CCommandLineInfo::Parse({"--export", "o.pdf", "a.ksf", "--quiet"}).m_export.bQuiet);
    EXPECT_TRUE(CCommandLineInfo::Parse({"--print", "a.ksf", "--quiet"}).m_print.bQuiet);
    EXPECT_FALSE(CCommandLineInfo::Parse({"--print", "a.ksf"}).m_print.bQuiet);
}

}  // namespace
