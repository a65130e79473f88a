#pragma once
// CRegistration: makes the desktop know .ksf files for the current user
// only, the way the installed package does for everybody: a desktop entry,
// a shared-mime-info type (glob *.ksf and the marker header of files stored
// complemented) and the icons, all below the user's data folder
// ($XDG_DATA_HOME, by default ~/.local/share). The desktop's caches are
// brought up to date with update-mime-database and update-desktop-database
// when those programs are installed; they are run with argument vectors,
// never through a shell.

#include <filesystem>
#include <string>
#include <vector>

// The program's id on the desktop, given by the build: the name of its
// desktop entry and its AppStream metainfo, and the desktop file name the
// window announces.
inline constexpr const char* KESTRIN_DESKTOP_ID = KESTRIN_APP_ID;
// The MIME type of form files.
inline constexpr const char* KSF_MIME_TYPE = "application/x-kestrin-form";

class CRegistration {
public:
    // dataHome: the user's data folder; dataDirs: the system's data folders
    // (searched for an existing type only); exe: the program to register.
    CRegistration(std::filesystem::path dataHome, std::vector<std::filesystem::path> dataDirs,
                  std::filesystem::path exe);

    // The user's folders from XDG_DATA_HOME (or HOME), XDG_DATA_DIRS and
    // the running program. bOk is false when no data folder can be found
    // (HOME unset and no usable XDG_DATA_HOME).
    static CRegistration ForCurrentUser(bool* pbOk = nullptr);

    // Writes the files that differ from what they should hold, removes this
    // program's entry by the old name and, when any changed, refreshes the
    // caches. False with strError when a file cannot
    // be written or a cache refresh failed.
    bool Register(std::string& strError);
    // Removes the files Register writes, and the entry an earlier version
    // wrote as kestrin.desktop, as far as this program wrote them
    // (recognised by their content; another program's entry, and while it
    // stands the type and icons it uses, are left), then the caches that
    // describe nothing any more, and refreshes the others. Returns
    // IDP_UNREG_DONE, or IDP_UNREG_FAILURE when a file stays; pKept gets a
    // line for each file left and why.
    int Unregister(std::vector<std::string>* pKept = nullptr);

    // The start-up rule: an installed program (in a bin folder) registers
    // when no data folder knows the type or the *.ksf glob yet, or when the
    // user's registration already names it (then it is kept up to date). A
    // registration naming another program, or a system-wide one, is left
    // alone.
    bool ShouldRegisterAtStartup() const;
    // A user registration written by a Kestrin that runs another program
    // than the system's entry, or a program that is gone, is removed, so
    // that the installed one is in force; so is an entry by the old name
    // beside a system entry. True when one was removed.
    bool RepairAtStartup();
    // Repairs, then registers when ShouldRegisterAtStartup says so; failures
    // are silent (the program works without the association). True when
    // registered.
    bool RegisterAtStartup();

    // True when the user's desktop entry (by either name) runs this program.
    bool IsRegisteredHere() const;
    // True when the user's desktop entry is the one this program writes.
    bool IsOwnDesktopEntry() const;
    // True when the user has the entry an earlier version wrote for this
    // program under the old name, kestrin.desktop.
    bool IsOwnLegacyEntry() const;
    // True when the program lies in a bin folder of some prefix.
    bool IsInstalled() const;
    // The program a system data folder's entry runs; empty without one.
    std::string FindSystemEntryProgram() const;
    // True when some data folder's MIME database knows the type or *.ksf.
    bool IsTypeKnown() const;

    // The desktop entry as written for the user: the installed entry with
    // Exec naming this program by its absolute path. Empty when the path
    // cannot be written in an entry (control characters, not UTF-8).
    std::string BuildDesktopEntry() const;
    // An argument quoted for an Exec key (quotes, backslash escapes, "%%"),
    // before the key's own string escaping.
    static std::string QuoteExecArgument(const std::string& strArg);

    const std::filesystem::path& GetDataHome() const { return m_dataHome; }
    // The files Register writes, with their contents (icons as PNG bytes).
    struct CFileContent {
        std::filesystem::path path;
        std::string strData;
    };
    std::vector<CFileContent> BuildFiles(std::string& strError) const;

private:
    void ClearCaches();
    std::filesystem::path EntryPath() const;
    std::filesystem::path LegacyEntryPath() const;

    std::filesystem::path m_dataHome;
    std::vector<std::filesystem::path> m_dataDirs;
    std::filesystem::path m_exe;
};

// Runs a program found on PATH with the given arguments, its output sent to
// /dev/null, and waits for it. Returns its exit status, -1 when it could not
// be started (for example when it is not installed), -2 when it was killed.
int RunProgram(const std::vector<std::string>& args);
