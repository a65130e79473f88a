// Registration for the current user, into a private data folder, checked
// with the desktop's own tools.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "app/Registration.h"
#include "res/Strings.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Runs a program and returns its standard output (trailing blanks cut);
// nExit gets its exit status.
std::string Capture(const std::vector<std::string>& args, int& nExit) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string out;
    if (rc == 0) {
        std::array<char, 4096> buf;
        for (ssize_t n; (n = ::read(fds[0], buf.data(), buf.size())) > 0;) out.append(buf.data(), n);
        int status = 0;
        ::waitpid(pid, &status, 0);
        nExit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    } else {
        nExit = -1;
    }
    ::close(fds[0]);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

void WriteFile(const fs::path& path, const std::string& strData) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << strData;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class RegistrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        char templ[] = "/tmp/kestrin-reg-XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        m_dir = templ;
        m_home = m_dir / "data";
        // The desktop tools read the user's folder from the environment; the
        // system's folders are private too, so that what the machine has
        // installed (Kestrin's own package, say) cannot change the outcome.
        m_system = m_dir / "system";
        fs::create_directories(m_system);
        ::setenv("XDG_DATA_HOME", m_home.c_str(), 1);
        ::setenv("XDG_DATA_DIRS", m_system.c_str(), 1);
        ::setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    }
    void TearDown() override {
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_DATA_DIRS");
        ::unsetenv("XDG_CURRENT_DESKTOP");
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    std::string QueryFileType(const fs::path& file) {
        int nExit = 0;
        std::string out = Capture({"xdg-mime", "query", "filetype", file.string()}, nExit);
        EXPECT_EQ(nExit, 0) << out;
        return out;
    }

    fs::path m_dir;
    fs::path m_home;
    fs::path m_system;
    // A program path that needs quoting in a desktop entry.
    fs::path m_exe = "/opt/Kestrin 2.1/bin/kestrin$1";
};

TEST_F(RegistrationTest, RegisteredTypeIsKnownForFormFilesAndMarkedFiles) {
    CRegistration reg(m_home, {m_system}, m_exe);
    std::string strError;
    ASSERT_TRUE(reg.Register(strError)) << strError;

    fs::path entry = m_home / "applications" / "org.kestrin.Kestrin.desktop";
    ASSERT_TRUE(fs::exists(entry));
    int nExit = 0;
    std::string strOut = Capture({"desktop-file-validate", entry.string()}, nExit);
    EXPECT_EQ(nExit, 0) << strOut;
    EXPECT_NE(ReadFile(entry).find("Exec=\"/opt/Kestrin 2.1/bin/kestrin\\\\$1\" -- %f\n"), std::string::npos)
        << ReadFile(entry);
    EXPECT_TRUE(fs::exists(m_home / "icons/hicolor/48x48/apps/kestrin.png"));
    EXPECT_TRUE(fs::exists(m_home / "icons/hicolor/256x256/mimetypes/application-x-kestrin-form.png"));
    EXPECT_TRUE(fs::exists(m_home / "icons/hicolor/scalable/apps/kestrin.svg"));

    // A form file is known by its name; a file stored complemented by its
    // marker header, whatever it is called.
    WriteFile(m_dir / "sample.ksf", "[FORM]\n[HEAD]\n[/HEAD]\n[BODY]\n[/BODY]\n[/FORM]\n");
    std::string strMarked = "RODAR_INFO_BEGIN";
    strMarked.resize(116, ' ');
    for (char ch : std::string("[FORM][HEAD][/HEAD][BODY][/BODY][/FORM]")) strMarked += static_cast<char>(~ch);
    WriteFile(m_dir / "stored", strMarked);
    WriteFile(m_dir / "plain", std::string("\x01\x02\x03 just bytes \xfe\xff", 17));

    EXPECT_EQ(QueryFileType(m_dir / "sample.ksf"), KSF_MIME_TYPE);
    EXPECT_EQ(QueryFileType(m_dir / "stored"), KSF_MIME_TYPE);
    EXPECT_NE(QueryFileType(m_dir / "plain"), KSF_MIME_TYPE);

    // The desktop associates the type with the entry just written.
    strOut = Capture({"xdg-mime", "query", "default", KSF_MIME_TYPE}, nExit);
    EXPECT_EQ(strOut, "org.kestrin.Kestrin.desktop");

    EXPECT_EQ(reg.Unregister(), IDP_UNREG_DONE);
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_FALSE(fs::exists(m_home / "icons/hicolor/48x48/apps/kestrin.png"));
    EXPECT_NE(QueryFileType(m_dir / "sample.ksf"), KSF_MIME_TYPE);
    // Nothing left to remove is still a success.
    EXPECT_EQ(reg.Unregister(), IDP_UNREG_DONE);
}

TEST_F(RegistrationTest, UnregisterReportsWhatStays) {
    CRegistration reg(m_home, {}, m_exe);
    std::string strError;
    ASSERT_TRUE(reg.Register(strError)) << strError;
    // Something the program cannot remove stands where its entry was.
    fs::path entry = m_home / "applications" / "org.kestrin.Kestrin.desktop";
    fs::remove(entry);
    WriteFile(entry / "keep", "x");
    EXPECT_EQ(reg.Unregister(), IDP_UNREG_FAILURE);
    EXPECT_FALSE(LoadString(IDP_UNREG_FAILURE).empty());
}

TEST_F(RegistrationTest, RegisterFailsClearlyWhenTheFolderCannotBeMade) {
    WriteFile(m_home, "a file where the data folder should be");
    CRegistration reg(m_home, {}, m_exe);
    std::string strError;
    EXPECT_FALSE(reg.Register(strError));
    EXPECT_NE(strError.find(m_home.string()), std::string::npos) << strError;
    // The file in the way is untouched.
    EXPECT_EQ(ReadFile(m_home), "a file where the data folder should be");
}

TEST_F(RegistrationTest, ProgramPathThatCannotBeWrittenIsRefused) {
    for (const char* pszExe : {"/opt/kestrin\nExec=evil", "/opt/k\tt", "/opt/\xff\xfekestrin"}) {
        CRegistration reg(m_home, {}, pszExe);
        std::string strError;
        EXPECT_FALSE(reg.Register(strError)) << pszExe;
        EXPECT_FALSE(strError.empty());
        EXPECT_FALSE(fs::exists(m_home / "applications" / "org.kestrin.Kestrin.desktop"));
    }
    // Japanese folder names are fine.
    CRegistration reg(m_home, {}, "/home/利用者/bin/kestrin");
    std::string strError;
    EXPECT_TRUE(reg.Register(strError)) << strError;
}

TEST_F(RegistrationTest, StartUpRegistersOnlyWhenFreeOrOurs) {
    // Nothing knows the type yet: register.
    CRegistration fresh(m_home, {m_dir / "system"}, m_exe);
    EXPECT_TRUE(fresh.ShouldRegisterAtStartup());
    EXPECT_TRUE(fresh.RegisterAtStartup());
    EXPECT_TRUE(fresh.IsRegisteredHere());
    // The registration names this program: keep it up to date.
    EXPECT_TRUE(fresh.ShouldRegisterAtStartup());
    fs::remove(m_home / "icons/hicolor/32x32/apps/kestrin.png");
    EXPECT_TRUE(fresh.RegisterAtStartup());
    EXPECT_TRUE(fs::exists(m_home / "icons/hicolor/32x32/apps/kestrin.png"));

    // Another copy of the program is registered: leave it.
    CRegistration other(m_home, {m_dir / "system"}, "/usr/local/bin/kestrin");
    EXPECT_FALSE(other.IsRegisteredHere());
    EXPECT_FALSE(other.ShouldRegisterAtStartup());

    // A system folder already maps *.ksf (to us or to anyone): leave it.
    fs::path home2 = m_dir / "data2";
    WriteFile(m_dir / "system2" / "mime" / "globs2", "# globs\n50:application/x-other:*.ksf\n");
    CRegistration taken(home2, {m_dir / "system2"}, m_exe);
    EXPECT_TRUE(taken.IsTypeKnown());
    EXPECT_FALSE(taken.ShouldRegisterAtStartup());
    EXPECT_FALSE(taken.RegisterAtStartup());
    EXPECT_FALSE(fs::exists(home2));
}

// Every file below a folder, relative to it.
std::vector<std::string> FilesBelow(const fs::path& dir) {
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(dir, ec))
        files.push_back(fs::relative(entry.path(), dir).string());
    std::sort(files.begin(), files.end());
    return files;
}

TEST_F(RegistrationTest, UnregisterRemovesEverythingItMadeCachesIncluded) {
    CRegistration reg(m_home, {m_system}, m_exe);
    std::string strError;
    ASSERT_TRUE(reg.Register(strError)) << strError;
    ASSERT_FALSE(FilesBelow(m_home).empty());
    std::vector<std::string> kept;
    EXPECT_EQ(reg.Unregister(&kept), IDP_UNREG_DONE);
    EXPECT_TRUE(kept.empty());
    EXPECT_EQ(FilesBelow(m_home), std::vector<std::string>{}) << "left: " << testing::PrintToString(FilesBelow(m_home));

    // Other programs' files stay, and the caches go on describing them.
    WriteFile(m_home / "applications" / "other.desktop",
              "[Desktop Entry]\nType=Application\nName=Other\nExec=other %f\nMimeType=text/x-other;\n");
    ASSERT_TRUE(reg.Register(strError)) << strError;
    EXPECT_EQ(reg.Unregister(), IDP_UNREG_DONE);
    EXPECT_TRUE(fs::exists(m_home / "applications" / "other.desktop"));
    const std::string strCache = ReadFile(m_home / "applications" / "mimeinfo.cache");
    EXPECT_NE(strCache.find("other.desktop"), std::string::npos) << strCache;
    EXPECT_EQ(strCache.find("kestrin"), std::string::npos) << strCache;
    EXPECT_FALSE(fs::exists(m_home / "icons"));
}

TEST_F(RegistrationTest, UnregisterLeavesWhatAnotherProgramWroteAndSaysSo) {
    // Another copy's registration, and an icon this program never drew.
    CRegistration other(m_home, {m_system}, "/opt/other/kestrin");
    std::string strError;
    ASSERT_TRUE(other.Register(strError)) << strError;
    const fs::path icon = m_home / "icons/hicolor/48x48/apps/kestrin.png";
    WriteFile(icon, "someone else's picture");

    CRegistration reg(m_home, {m_system}, m_exe);
    std::vector<std::string> kept;
    EXPECT_EQ(reg.Unregister(&kept), IDP_UNREG_FAILURE);
    const std::string strEntry = ReadFile(m_home / "applications" / "org.kestrin.Kestrin.desktop");
    EXPECT_NE(strEntry.find("Exec=\"/opt/other/kestrin\""), std::string::npos) << strEntry;
    EXPECT_EQ(ReadFile(icon), "someone else's picture");
    EXPECT_TRUE(fs::exists(m_home / "mime/packages/kestrin.xml"));
    WriteFile(m_dir / "x.ksf", "[HEAD]");
    EXPECT_EQ(QueryFileType(m_dir / "x.ksf"), KSF_MIME_TYPE);
    ASSERT_FALSE(kept.empty());
    EXPECT_NE(kept[0].find("org.kestrin.Kestrin.desktop: not written by this program"), std::string::npos) << kept[0];

    // Once that registration is gone, only the foreign icon stays.
    EXPECT_EQ(other.Unregister(&kept), IDP_UNREG_FAILURE);
    EXPECT_EQ(FilesBelow(m_home), (std::vector<std::string>{"icons", "icons/hicolor", "icons/hicolor/48x48",
                                                            "icons/hicolor/48x48/apps",
                                                            "icons/hicolor/48x48/apps/kestrin.png"}));
    EXPECT_NE(kept.back().find("kestrin.png: not written by this program"), std::string::npos) << kept.back();
}

TEST_F(RegistrationTest, StartUpLeavesTheInstalledRegistrationInForce) {
    // A program that is not installed (a build tree) registers nothing.
    CRegistration build(m_home, {m_system}, m_dir / "build/src/app/kestrin");
    EXPECT_FALSE(build.IsInstalled());
    EXPECT_FALSE(build.RegisterAtStartup());
    EXPECT_FALSE(fs::exists(m_home));

    // A user registration of another copy that hides the installed package
    // is taken away at the next start, by either program.
    std::string strError;
    CRegistration stale(m_home, {m_system}, "/home/u/old/bin/kestrin");
    ASSERT_TRUE(stale.Register(strError)) << strError;
    CRegistration package(m_system.parent_path() / "unused", {}, "/usr/bin/kestrin");
    WriteFile(m_system / "applications" / "org.kestrin.Kestrin.desktop", package.BuildDesktopEntry());
    CRegistration installed(m_home, {m_system}, "/usr/bin/kestrin");
    EXPECT_FALSE(installed.RegisterAtStartup());
    EXPECT_FALSE(fs::exists(m_home / "applications" / "org.kestrin.Kestrin.desktop"));
    EXPECT_FALSE(fs::exists(m_home / "mime"));

    // Without a system entry, a registration whose program is gone goes too,
    // and the running copy takes its place.
    fs::remove_all(m_system / "applications");
    ASSERT_TRUE(stale.Register(strError)) << strError;
    fs::create_directories(m_dir / "opt/bin");
    WriteFile(m_dir / "opt/bin/kestrin", "#!/bin/sh\n");
    CRegistration current(m_home, {m_system}, m_dir / "opt/bin/kestrin");
    EXPECT_TRUE(current.RegisterAtStartup());
    EXPECT_TRUE(current.IsRegisteredHere());

    // An entry someone wrote by hand is never taken for one of ours.
    fs::remove(m_dir / "opt/bin/kestrin");
    WriteFile(m_home / "applications" / "org.kestrin.Kestrin.desktop",
              "[Desktop Entry]\nType=Application\nName=Mine\nExec=/gone/kestrin %f\n");
    CRegistration later(m_home, {m_system}, "/usr/bin/kestrin");
    EXPECT_FALSE(later.RepairAtStartup());
    EXPECT_NE(ReadFile(m_home / "applications" / "org.kestrin.Kestrin.desktop").find("Name=Mine"), std::string::npos);
}

// The Exec line of the entry a program writes.
std::string FindExecOf(const CRegistration& reg) {
    const std::string strEntry = reg.BuildDesktopEntry();
    const std::size_t nStart = strEntry.find("\nExec=") + 1;
    return strEntry.substr(nStart, strEntry.find('\n', nStart) - nStart);
}

// What versions before the desktop id wrote for a program, as
// kestrin.desktop beside the same type and icons.
void RegisterAsEarlierVersion(CRegistration& reg, const std::string& strExecLine) {
    std::string strError;
    ASSERT_TRUE(reg.Register(strError)) << strError;
    const fs::path applications = reg.GetDataHome() / "applications";
    fs::remove(applications / "org.kestrin.Kestrin.desktop");
    WriteFile(applications / "kestrin.desktop",
              "[Desktop Entry]\nType=Application\nName=Kestrin\nGenericName=Form Viewer\n"
              "GenericName[ja]=帳票ビューア\nComment=View and print Kestrin form files\n"
              "Comment[ja]=帳票ファイルを表示・印刷します\nIcon=kestrin\n" +
                  strExecLine +
                  "\nTerminal=false\nMimeType=application/x-kestrin-form;\nCategories=Office;Viewer;\n"
                  "Keywords=form;report;print;帳票;\n");
}

TEST_F(RegistrationTest, EntryUnderTheOldNameIsReplacedAndUnregistered) {
    const std::string strExec = "Exec=\"/opt/Kestrin 2.1/bin/kestrin\\\\$1\" -- %f";
    const fs::path legacy = m_home / "applications" / "kestrin.desktop";
    const fs::path entry = m_home / "applications" / "org.kestrin.Kestrin.desktop";
    CRegistration reg(m_home, {m_system}, m_exe);

    // --unregister takes the old entry away with everything else.
    RegisterAsEarlierVersion(reg, strExec);
    EXPECT_TRUE(reg.IsOwnLegacyEntry());
    EXPECT_TRUE(reg.IsRegisteredHere());
    std::vector<std::string> kept;
    EXPECT_EQ(reg.Unregister(&kept), IDP_UNREG_DONE) << testing::PrintToString(kept);
    EXPECT_EQ(FilesBelow(m_home), std::vector<std::string>{}) << "left: " << testing::PrintToString(FilesBelow(m_home));

    // Registering again replaces it: one application for the type.
    RegisterAsEarlierVersion(reg, strExec);
    std::string strError;
    ASSERT_TRUE(reg.Register(strError)) << strError;
    EXPECT_FALSE(fs::exists(legacy));
    EXPECT_TRUE(reg.IsOwnDesktopEntry());
    int nExit = 0;
    EXPECT_EQ(Capture({"xdg-mime", "query", "default", KSF_MIME_TYPE}, nExit), "org.kestrin.Kestrin.desktop");
    EXPECT_EQ(reg.Unregister(), IDP_UNREG_DONE);

    // An old entry of another program, or one written by hand, stays, and so
    // do the type and icons it uses.
    for (const char* pszLine : {"Exec=\"/opt/other/kestrin\" -- %f", "Exec=\"/opt/Kestrin 2.1/bin/kestrin\\\\$1\" %F"}) {
        RegisterAsEarlierVersion(reg, pszLine);
        kept.clear();
        EXPECT_EQ(reg.Unregister(&kept), IDP_UNREG_FAILURE) << pszLine;
        EXPECT_TRUE(fs::exists(legacy)) << pszLine;
        EXPECT_TRUE(fs::exists(m_home / "mime/packages/kestrin.xml")) << pszLine;
        EXPECT_TRUE(std::any_of(kept.begin(), kept.end(), [&](const std::string& strKept) {
            return strKept == legacy.string() + ": not written by this program, left in place";
        })) << testing::PrintToString(kept);
        fs::remove_all(m_home);
    }
}

TEST_F(RegistrationTest, StartUpRetiresTheEntryUnderTheOldName) {
    const fs::path legacy = m_home / "applications" / "kestrin.desktop";
    // Without an installed entry, the program the old entry runs moves it
    // to the new name.
    fs::create_directories(m_dir / "opt/bin");
    WriteFile(m_dir / "opt/bin/kestrin", "#!/bin/sh\n");
    CRegistration current(m_home, {m_system}, m_dir / "opt/bin/kestrin");
    RegisterAsEarlierVersion(current, FindExecOf(current));
    EXPECT_TRUE(current.RegisterAtStartup());
    EXPECT_FALSE(fs::exists(legacy));
    EXPECT_TRUE(current.IsOwnDesktopEntry());
    EXPECT_EQ(current.Unregister(), IDP_UNREG_DONE);

    // Beside the installed entry, the old one goes, even when it runs the
    // installed program: it would be a second application in the menus.
    CRegistration installed(m_home, {m_system}, "/usr/bin/kestrin");
    CRegistration package(m_dir / "unused", {}, "/usr/bin/kestrin");
    WriteFile(m_system / "applications" / "org.kestrin.Kestrin.desktop", package.BuildDesktopEntry());
    RegisterAsEarlierVersion(installed, "Exec=\"/usr/bin/kestrin\" -- %f");
    EXPECT_FALSE(installed.RegisterAtStartup());
    EXPECT_EQ(FilesBelow(m_home), std::vector<std::string>{}) << "left: " << testing::PrintToString(FilesBelow(m_home));
}

TEST(RegistrationQuote, ExecArgumentsAreQuoted) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"/usr/bin/kestrin", "\"/usr/bin/kestrin\""},
        {"/a b/k", "\"/a b/k\""},
        {"/a\"b", "\"/a\\\"b\""},
        {"/a`b`", "\"/a\\`b\\`\""},
        {"/$HOME/k", "\"/\\$HOME/k\""},
        {"/a\\b", "\"/a\\\\b\""},
        {"/100%/k", "\"/100%%/k\""},
        {"/a;b|c&d", "\"/a;b|c&d\""},
    };
    for (const Case& c : cases) EXPECT_EQ(CRegistration::QuoteExecArgument(c.in), c.out) << c.in;
}

TEST(RegistrationRun, MissingProgramIsReportedAsNotStarted) {
    EXPECT_EQ(RunProgram({"kestrin-no-such-program-here"}), -1);
    EXPECT_EQ(RunProgram({"true"}), 0);
    EXPECT_EQ(RunProgram({"false"}), 1);
    EXPECT_EQ(RunProgram({}), -1);
}

}  // namespace
