// Where an export writes: what a replaced file keeps (mode, links), what is
// written directly (pipes, devices), the fallbacks (a folder that cannot be
// written, long names) and that no signal leaves a temporary file behind.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "cli/OutputFile.h"

namespace fs = std::filesystem;

namespace {

// Drives COutputFile through its Open, Write and Commit steps against real files, links, pipes and
// devices, then checks what is left on disk. Each test gets its own folder, made before it and
// removed after it, and most go through Export, which folds the three steps into one error string.
// The tests compare contents, mode and the folder's listing, so a stray entry fails them as surely
// as wrong data. Where a test needs lesser rights or a deadly signal, a forked child does the work
// and the parent judges its exit status and the files.
class OutputFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the six X characters, so this has to be a writable
        // array, not a pointer to a literal.
        char szTemplate[] = "/tmp/kestrin-output-XXXXXX";
        ASSERT_NE(::mkdtemp(szTemplate), nullptr);
        m_dir = szTemplate;
    }
    // Sets the folder back to mode 0700 first, as a test may have changed it and removing entries
    // needs write and search rights.
    void TearDown() override {
        fs::permissions(m_dir, fs::perms::owner_all);
        fs::remove_all(m_dir);
    }

    std::string Path(const std::string& strName) const { return (m_dir / strName).string(); }

    // Entries of the folder, so a test can see that no temporary file stayed.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        // Lists this folder only: a subfolder counts as one name and its contents are not seen.
        // Directory order is unspecified, hence the sort before tests compare against a fixed
        // list.
        for (const auto& entry : fs::directory_iterator(m_dir)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path m_dir;
};

std::string ReadAll(const std::string& strPath) {
    std::ifstream in(strPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& strPath, const std::string& strData, mode_t nMode) {
    // The unnamed stream closes at the end of this statement, so the data is on file before chmod,
    // which, unlike creation, sets the mode regardless of the umask.
    std::ofstream(strPath, std::ios::binary) << strData;
    ::chmod(strPath.c_str(), nMode);
}

// Writes strData through a COutputFile; the error text, empty on success.
std::string Export(const std::string& strPath, const std::string& strData) {
    COutputFile file(strPath);
    std::string strError;
    // The prefix names the step that failed, so a test can tell a refused open from a failed write
    // or commit.
    if (!file.Open(strError)) return "open: " + strError;
    const auto* p = reinterpret_cast<const unsigned char*>(strData.data());
    // Write is static and gets the object as its first argument, the form of a cairo write
    // callback. It returns only a status, so the reason is fetched from WriteError.
    if (COutputFile::Write(&file, p, static_cast<unsigned>(strData.size())) != CAIRO_STATUS_SUCCESS)
        return "write: " + file.WriteError();
    if (!file.Commit(strError)) return "commit: " + strError;
    return {};
}

mode_t ModeOf(const std::string& strPath) {
    struct stat st {};
    ::stat(strPath.c_str(), &st);
    // Drops the file type bits and keeps the permission, set-id and sticky bits: 0100640 becomes
    // 0640.
    return st.st_mode & 07777;
}

TEST_F(OutputFileTest, AReplacedFileKeepsItsModeAndANewOneGetsTheUmask) {
    // With the common umask 022 a new file would get 0666 & ~022 = 0644, which is none of these
    // modes, so a match shows the old mode was carried over.
    for (mode_t nMode : {0600, 0640, 0604, 0755}) {
        const std::string strPath = Path("kept.pdf");
        WriteFile(strPath, "old", nMode);
        ASSERT_EQ(Export(strPath, "new"), "");
        EXPECT_EQ(ReadAll(strPath), "new");
        EXPECT_EQ(ModeOf(strPath), nMode) << std::oct << nMode;
        fs::remove(strPath);
    }
    // The owner too, where the user may give it (the superuser may).
    if (::geteuid() == 0) {
        const std::string strPath = Path("theirs.pdf");
        WriteFile(strPath, "old", 0640);
        ASSERT_EQ(::chown(strPath.c_str(), 65534, 65534), 0);
        ASSERT_EQ(Export(strPath, "new"), "");
        struct stat st {};
        ::stat(strPath.c_str(), &st);
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        fs::remove(strPath);
    }
    // The umask belongs to the whole process. It is put back before the assertion on strError,
    // because a failed ASSERT returns at once and would leave 027 for later tests. The new file's
    // mode follows as 0666 & ~027 = 0640.
    const mode_t nOldMask = ::umask(027);
    const std::string strNew = Path("new.pdf");
    const std::string strError = Export(strNew, "new");
    ::umask(nOldMask);
    ASSERT_EQ(strError, "");
    EXPECT_EQ(ModeOf(strNew), 0640u);
    EXPECT_EQ(Files(), std::vector<std::string>{"new.pdf"});
}

TEST_F(OutputFileTest, ALinkStaysALinkAndItsTargetIsReplaced) {
    fs::create_directory(m_dir / "real");
    const std::string strTarget = Path("real/target.pdf");
    WriteFile(strTarget, "old", 0640);
    // A relative link, followed from the link's folder, through a second link.
    fs::create_symlink("real/target.pdf", m_dir / "first.pdf");
    fs::create_symlink("first.pdf", m_dir / "second.pdf");
    ASSERT_EQ(Export(Path("second.pdf"), "new"), "");
    EXPECT_TRUE(fs::is_symlink(m_dir / "first.pdf"));
    EXPECT_TRUE(fs::is_symlink(m_dir / "second.pdf"));
    EXPECT_EQ(ReadAll(strTarget), "new");
    EXPECT_EQ(ModeOf(strTarget), 0640u);
    // "real" stands here as a single name; what lies inside it is not listed.
    EXPECT_EQ(Files(), (std::vector<std::string>{"first.pdf", "real", "second.pdf"}));

    // A link to a file that does not exist yet makes that file.
    fs::create_symlink("real/later.pdf", m_dir / "dangling.pdf");
    ASSERT_EQ(Export(Path("dangling.pdf"), "made"), "");
    EXPECT_TRUE(fs::is_symlink(m_dir / "dangling.pdf"));
    EXPECT_EQ(ReadAll(Path("real/later.pdf")), "made");
}

TEST_F(OutputFileTest, APipeIsWrittenDirectly) {
    const std::string strFifo = Path("out.fifo");
    ASSERT_EQ(::mkfifo(strFifo.c_str(), 0600), 0);
    std::string strRead;
    // Opening a pipe blocks until the other end is opened too, so the reader needs its own thread.
    // It reads until the writer closes, and strRead may be looked at only after the join.
    std::thread reader([&] { strRead = ReadAll(strFifo); });
    const std::string strError = Export(strFifo, "through the pipe");
    reader.join();
    EXPECT_EQ(strError, "");
    EXPECT_EQ(strRead, "through the pipe");
    // Replacing the path by a finished file would have left a regular file here.
    EXPECT_EQ(fs::status(strFifo).type(), fs::file_type::fifo);
    EXPECT_EQ(Files(), std::vector<std::string>{"out.fifo"});
}

// For the full device the reason must start at position 7, the length of "write: ". Behind
// "commit: " it would start at 8, so the check also fixes the step that reports the failure.
TEST_F(OutputFileTest, AWriteErrorGivesTheSystemsReason) {
    // The device takes the bytes and fails at the flush.
    EXPECT_EQ(Export("/dev/full", std::string(100000, 'x')).find("No space left on device"), 7u)
        << Export("/dev/full", "x");
    EXPECT_EQ(Export(Path("missing/x.pdf"), "x"), "open: No such file or directory");
    EXPECT_EQ(Export(m_dir.string(), "x"), "open: Is a directory");
}

// The name leaves no room for a suffix: a temporary name made by lengthening it would be refused
// by the file system.
TEST_F(OutputFileTest, ANameAtTheLimitCanBeReplaced) {
    const std::string strName = std::string(251, 'n') + ".pdf";  // 255 bytes, the limit
    WriteFile(Path(strName), "old", 0644);
    ASSERT_EQ(Export(Path(strName), "new"), "");
    EXPECT_EQ(ReadAll(Path(strName)), "new");
    EXPECT_EQ(Files(), std::vector<std::string>{strName});
}

TEST_F(OutputFileTest, AWritableFileInAFolderThatIsNotIsWrittenInPlace) {
    // As an ordinary user: the superuser may write any folder.
    const std::string strPath = Path("locked/open.pdf");
    fs::create_directory(m_dir / "locked");
    WriteFile(strPath, "old", 0666);
    // Mode 0711 lets the child's other user pass through to "locked", which mkdtemp's 0700 would
    // not.
    fs::permissions(m_dir, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(m_dir / "locked", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                          fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // Giving up superuser rights cannot be undone, so only a child does it; the parent keeps its
    // own for the cleanup.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The group goes first, since after setuid the process may no longer change it. Exit codes
        // 10, 11 and 12 tell a failed setup, a folder that took the probe and a failed export
        // apart.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(10);
        // The folder refuses a new file ...
        if (::open(Path("locked/probe").c_str(), O_CREAT | O_WRONLY, 0600) >= 0) ::_exit(11);
        // ... but the file itself takes the new contents.
        ::_exit(Export(strPath, "new").empty() ? 0 : 12);
    }
    int nStatus = 0;
    ::waitpid(pid, &nStatus, 0);
    ASSERT_TRUE(WIFEXITED(nStatus));
    EXPECT_EQ(WEXITSTATUS(nStatus), 0);
    EXPECT_EQ(ReadAll(strPath), "new");
    // Without write permission on "locked", an ordinary user's TearDown could not remove the file
    // in it.
    fs::permissions(m_dir / "locked", fs::perms::owner_all);
    EXPECT_EQ(fs::directory_iterator(m_dir / "locked")->path().filename(), "open.pdf");
}

TEST_F(OutputFileTest, ASignalDuringTheWriteLeavesTheOldFileAndNoTemporaryFile) {
    const std::string strPath = Path("kept.pdf");
    // The default action of each of these signals ends the process.
    for (int nSignal : {SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGALRM, SIGPIPE}) {
        WriteFile(strPath, "old", 0644);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The signal arrives between Write and Commit, with the export unfinished. A process
            // ended by a signal runs no destructors, so the clean folder checked below cannot come
            // from this object's destructor.
            COutputFile file(strPath);
            std::string strError;
            if (!file.Open(strError)) ::_exit(10);
            const unsigned char data[] = "partial";
            COutputFile::Write(&file, data, sizeof data);
            ::raise(nSignal);
            ::_exit(11);
        }
        int nStatus = 0;
        ::waitpid(pid, &nStatus, 0);
        // The program still ends by the signal, as it would have.
        ASSERT_TRUE(WIFSIGNALED(nStatus)) << nSignal;
        EXPECT_EQ(WTERMSIG(nStatus), nSignal);
        EXPECT_EQ(ReadAll(strPath), "old") << nSignal;
        EXPECT_EQ(Files(), std::vector<std::string>{"kept.pdf"}) << nSignal;
    }
}

}  // namespace
