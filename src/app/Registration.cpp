#include "app/Registration.h"

#include <QFile>
#include <QString>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <pwd.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

#include "res/Strings.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
// The desktop entry is named by the program's id, as the installed one is.
constexpr const char* kDesktopFile = KESTRIN_APP_ID ".desktop";
// Earlier versions named it kestrin.desktop; such an entry of theirs is
// replaced by the new one, and taken away with the registration.
constexpr const char* kLegacyDesktopFile = "kestrin.desktop";
// What those versions wrote there, apart from the Exec line.
constexpr const char* kLegacyEntryWithoutExec =
    "[Desktop Entry]\n"
    "Type=Application\n"
    "Name=Kestrin\n"
    "GenericName=Form Viewer\n"
    "GenericName[ja]=帳票ビューア\n"
    "Comment=View and print Kestrin form files\n"
    "Comment[ja]=帳票ファイルを表示・印刷します\n"
    "Icon=kestrin\n"
    "Terminal=false\n"
    "MimeType=application/x-kestrin-form;\n"
    "Categories=Office;Viewer;\n"
    "Keywords=form;report;print;帳票;\n";
constexpr const char* kMimePackage = "kestrin.xml";
constexpr const char* kAppIcon = "kestrin.png";
constexpr const char* kDocIcon = "application-x-kestrin-form.png";

bool ReadResource(const QString& strName, std::string& strData) {
    QFile file(strName);
    if (!file.open(QIODevice::ReadOnly)) return false;
    QByteArray bytes = file.readAll();
    strData.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return true;
}

bool ReadFile(const fs::path& path, std::string& strData) {
    // A folder or a device where a file should be is not read.
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    strData.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Writes through a temporary file and a rename, so that a reader never sees
// half a file and a failed write leaves the old one in place.
bool WriteFileAtomically(const fs::path& path, const std::string& strData, std::string& strError) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) {
        strError = path.parent_path().string() + ": " + ec.message();
        return false;
    }
    fs::path tmp = path;
    tmp += ".tmp-" + std::to_string(::getpid());
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(strData.data(), static_cast<std::streamsize>(strData.size()));
        out.close();
        if (!out) {
            int nErrno = errno;
            fs::remove(tmp, ec);
            strError = path.string() + ": " + std::generic_category().message(nErrno);
            return false;
        }
    }
    fs::rename(tmp, path, ec);
    if (ec) {
        strError = path.string() + ": " + ec.message();
        fs::remove(tmp, ec);
        return false;
    }
    return true;
}

// The Exec line of a desktop entry (first one of the main group).
std::string FindExecLine(const std::string& strEntry) {
    std::istringstream in(strEntry);
    std::string strLine;
    bool bMainGroup = false;
    while (std::getline(in, strLine)) {
        if (!strLine.empty() && strLine[0] == '[') {
            bMainGroup = strLine == "[Desktop Entry]";
            continue;
        }
        if (bMainGroup && strLine.rfind("Exec=", 0) == 0) return strLine;
    }
    return {};
}

// The entry without its Exec line, to compare entries that differ only in
// the program they run.
std::string WithoutExecLine(const std::string& strEntry) {
    std::istringstream in(strEntry);
    std::string strOut;
    for (std::string strLine; std::getline(in, strLine);)
        if (strLine.rfind("Exec=", 0) != 0) strOut += strLine + '\n';
    return strOut;
}

// The program an Exec line of ours runs: its first argument, with the key's
// string escapes and then the quoting undone.
std::string ExecProgram(const std::string& strExecLine) {
    std::string strValue;
    for (std::size_t i = 5; i < strExecLine.size(); ++i) {
        if (strExecLine[i] == '\\' && i + 1 < strExecLine.size()) ++i;
        strValue += strExecLine[i];
    }
    std::string strProgram;
    if (strValue.empty() || strValue[0] != '"') return strValue.substr(0, strValue.find(' '));
    for (std::size_t i = 1; i < strValue.size(); ++i) {
        const char ch = strValue[i];
        if (ch == '"') break;
        if (ch == '\\' && i + 1 < strValue.size()) {
            strProgram += strValue[++i];
        } else if (ch == '%' && i + 1 < strValue.size() && strValue[i + 1] == '%') {
            strProgram += strValue[++i];
        } else {
            strProgram += ch;
        }
    }
    return strProgram;
}

// Removes the folders below dataHome that are left empty, deepest first.
void RemoveEmptyFolders(const fs::path& dataHome, const std::vector<fs::path>& files) {
    for (const fs::path& file : files) {
        std::error_code ec;
        for (fs::path dir = file.parent_path(); dir != dataHome && dir.string().size() > dataHome.string().size();
             dir = dir.parent_path()) {
            if (!fs::is_empty(dir, ec) || ec || !fs::remove(dir, ec)) break;
        }
    }
}

// True when a compiled MIME database below dir knows our type or *.ksf.
bool MimeDatabaseKnows(const fs::path& dir) {
    std::string strData;
    if (ReadFile(dir / "mime" / "types", strData)) {
        std::istringstream in(strData);
        for (std::string strLine; std::getline(in, strLine);)
            if (strLine == KSF_MIME_TYPE) return true;
    }
    if (ReadFile(dir / "mime" / "globs2", strData)) {
        // weight:type:glob[:flags]
        std::istringstream in(strData);
        for (std::string strLine; std::getline(in, strLine);) {
            if (strLine.empty() || strLine[0] == '#') continue;
            std::size_t a = strLine.find(':');
            std::size_t b = a == std::string::npos ? a : strLine.find(':', a + 1);
            if (b == std::string::npos) continue;
            std::size_t c = strLine.find(':', b + 1);
            std::string strType = strLine.substr(a + 1, b - a - 1);
            std::string strGlob = strLine.substr(b + 1, c == std::string::npos ? std::string::npos : c - b - 1);
            if (strType == KSF_MIME_TYPE || strGlob == "*.ksf") return true;
        }
    }
    return false;
}

// A desktop entry is UTF-8 text of single lines: a path with control
// characters or bytes that are not UTF-8 cannot be written into one.
bool CanWriteInEntry(const std::string& str) {
    for (unsigned char ch : str)
        if (ch < 0x20 || ch == 0x7f) return false;
    const QByteArray bytes = QByteArray::fromStdString(str);
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

// Refreshes the caches below the data folder; programs that are not
// installed are skipped. False with strError when one ran and failed.
bool RefreshCaches(const fs::path& dataHome, std::string& strError) {
    struct Tool {
        const char* name;
        fs::path dir;
    } tools[] = {
        {"update-mime-database", dataHome / "mime"},
        {"update-desktop-database", dataHome / "applications"},
    };
    bool bOk = true;
    for (const Tool& tool : tools) {
        std::error_code ec;
        if (!fs::is_directory(tool.dir, ec)) continue;
        int nStatus = RunProgram({tool.name, tool.dir.string()});
        if (nStatus == -1) continue;
        if (nStatus != 0) {
            if (!strError.empty()) strError += "; ";
            strError += std::string(tool.name) + " " + tool.dir.string() + " failed (status " +
                        std::to_string(nStatus) + ")";
            bOk = false;
        }
    }
    return bOk;
}

}  // namespace

int RunProgram(const std::vector<std::string>& args) {
    if (args.empty()) return -1;
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int nError = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (nError != 0) return -1;

    int nStatus = 0;
    while (::waitpid(pid, &nStatus, 0) < 0) {
        if (errno != EINTR) return -2;
    }
    if (WIFEXITED(nStatus)) {
        // posix_spawnp reports a program that is not on PATH as exit 127 of
        // the child on some C libraries.
        return WEXITSTATUS(nStatus) == 127 ? -1 : WEXITSTATUS(nStatus);
    }
    return -2;
}

CRegistration::CRegistration(fs::path dataHome, std::vector<fs::path> dataDirs, fs::path exe)
    : m_dataHome(std::move(dataHome)), m_dataDirs(std::move(dataDirs)), m_exe(std::move(exe)) {}

CRegistration CRegistration::ForCurrentUser(bool* pbOk) {
    bool bOk = true;
    fs::path dataHome;
    // Relative values are invalid and ignored, as the base directory rules say.
    const char* pszDataHome = std::getenv("XDG_DATA_HOME");
    if (pszDataHome && *pszDataHome == '/') {
        dataHome = pszDataHome;
    } else {
        const char* pszHome = std::getenv("HOME");
        if (!pszHome || *pszHome != '/') {
            const passwd* pw = ::getpwuid(::getuid());
            pszHome = pw && pw->pw_dir && *pw->pw_dir == '/' ? pw->pw_dir : nullptr;
        }
        if (pszHome)
            dataHome = fs::path(pszHome) / ".local" / "share";
        else
            bOk = false;
    }

    std::vector<fs::path> dataDirs;
    const char* pszDirs = std::getenv("XDG_DATA_DIRS");
    std::string strDirs = pszDirs && *pszDirs ? pszDirs : "/usr/local/share:/usr/share";
    std::istringstream in(strDirs);
    for (std::string strDir; std::getline(in, strDir, ':');)
        if (!strDir.empty() && strDir[0] == '/') dataDirs.emplace_back(strDir);

    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) exe = "kestrin";

    if (pbOk) *pbOk = bOk;
    return CRegistration(std::move(dataHome), std::move(dataDirs), std::move(exe));
}

std::string CRegistration::QuoteExecArgument(const std::string& strArg) {
    std::string out = "\"";
    for (char ch : strArg) {
        if (ch == '"' || ch == '`' || ch == '$' || ch == '\\') out += '\\';
        if (ch == '%') out += '%';
        out += ch;
    }
    out += '"';
    return out;
}

std::string CRegistration::BuildDesktopEntry() const {
    std::string strTemplate;
    if (!ReadResource(QStringLiteral(":/kestrin/" KESTRIN_APP_ID ".desktop"), strTemplate)) return {};
    std::string strProgram = m_exe.string();
    if (strProgram.empty() || !CanWriteInEntry(strProgram)) return {};

    // The quoting rule applies first, then the string escape of the key.
    std::string strQuoted = QuoteExecArgument(strProgram);
    std::string strExec = "Exec=";
    for (char ch : strQuoted) {
        if (ch == '\\') strExec += '\\';
        strExec += ch;
    }
    strExec += " -- %f";

    std::string strOut;
    std::istringstream in(strTemplate);
    for (std::string strLine; std::getline(in, strLine);) {
        // The user's registration has no bus service file: the desktop
        // starts the program by its Exec line.
        if (strLine.rfind("DBusActivatable=", 0) == 0) continue;
        strOut += strLine.rfind("Exec=", 0) == 0 ? strExec : strLine;
        strOut += '\n';
    }
    return strOut;
}

std::vector<CRegistration::CFileContent> CRegistration::BuildFiles(std::string& strError) const {
    std::vector<CFileContent> files;
    std::string strEntry = BuildDesktopEntry();
    if (strEntry.empty()) {
        strError = m_exe.string() + ": this program path cannot be written into a desktop entry";
        return {};
    }
    files.push_back({m_dataHome / "applications" / kDesktopFile, std::move(strEntry)});

    CFileContent mime{m_dataHome / "mime" / "packages" / kMimePackage, {}};
    if (!ReadResource(QStringLiteral(":/kestrin/kestrin-mime.xml"), mime.strData)) {
        strError = "the MIME type description is missing from the program";
        return {};
    }
    files.push_back(std::move(mime));

    for (int nSize : kIconSizes) {
        std::string strSize = std::to_string(nSize) + "x" + std::to_string(nSize);
        for (auto [pszSub, pszName] : {std::pair{"apps", kAppIcon}, std::pair{"mimetypes", kDocIcon}}) {
            CFileContent icon{m_dataHome / "icons" / "hicolor" / strSize / pszSub / pszName, {}};
            QString strRes = QString::fromStdString("/kestrin/icons/hicolor/" + strSize + "/" + pszSub + "/" + pszName);
            if (!ReadResource(":" + strRes, icon.strData)) {
                strError = "the icon " + strRes.toStdString() + " is missing from the program";
                return {};
            }
            files.push_back(std::move(icon));
        }
    }
    CFileContent scalable{m_dataHome / "icons" / "hicolor" / "scalable" / "apps" / "kestrin.svg", {}};
    if (!ReadResource(QStringLiteral(":/kestrin/icons/hicolor/scalable/apps/kestrin.svg"), scalable.strData)) {
        strError = "the scalable icon is missing from the program";
        return {};
    }
    files.push_back(std::move(scalable));
    return files;
}

bool CRegistration::Register(std::string& strError) {
    strError.clear();
    if (m_dataHome.empty()) {
        strError = "no data folder (HOME is not set)";
        return false;
    }
    std::vector<CFileContent> files = BuildFiles(strError);
    if (files.empty()) return false;

    bool bChanged = false;
    for (const CFileContent& file : files) {
        std::string strOld;
        if (ReadFile(file.path, strOld) && strOld == file.strData) continue;
        if (!WriteFileAtomically(file.path, file.strData, strError)) return false;
        bChanged = true;
    }
    // The entry an earlier version wrote for this program would stand
    // beside the new one as a second application.
    std::error_code ec;
    if (IsOwnLegacyEntry() && fs::remove(LegacyEntryPath(), ec)) bChanged = true;
    // A database that misses the type (removed caches, a failed earlier
    // refresh) is rebuilt even when the files were already in place.
    if (!bChanged && MimeDatabaseKnows(m_dataHome)) return true;
    return RefreshCaches(m_dataHome, strError);
}

int CRegistration::Unregister(std::vector<std::string>* pKept) {
    if (m_dataHome.empty()) return IDP_UNREG_FAILURE;
    std::string strError;
    std::vector<CFileContent> files = BuildFiles(strError);
    if (files.empty()) return IDP_UNREG_FAILURE;

    // Only what this program wrote goes, recognised by its content. While
    // another program's entry stands (under either name), the type and
    // icons it uses stay too.
    const fs::path entry = EntryPath();
    const fs::path legacy = LegacyEntryPath();
    std::error_code ec;
    const bool bForeignNew = fs::exists(fs::symlink_status(entry, ec)) && !IsOwnDesktopEntry();
    const bool bForeignLegacy = fs::exists(fs::symlink_status(legacy, ec)) && !IsOwnLegacyEntry();
    const bool bForeignEntry = bForeignNew || bForeignLegacy;
    files.push_back({legacy, {}});
    bool bAllRemoved = true;
    std::vector<fs::path> removed;
    for (const CFileContent& file : files) {
        if (!fs::exists(fs::symlink_status(file.path, ec))) continue;  // nothing there counts as removed
        std::string strOld;
        const bool bEntry = file.path == entry || file.path == legacy;
        const bool bOwn = file.path == entry    ? !bForeignNew
                          : file.path == legacy ? !bForeignLegacy
                                                : !bForeignEntry && ReadFile(file.path, strOld) && strOld == file.strData;
        if (!bOwn) {
            bAllRemoved = false;
            if (pKept) {
                pKept->push_back(file.path.string() + (bForeignEntry && !bEntry
                                                           ? ": left in place for the desktop entry of another program"
                                                           : ": not written by this program, left in place"));
            }
            continue;
        }
        if (!fs::remove(file.path, ec) || ec) {
            bAllRemoved = false;
            if (pKept) pKept->push_back(file.path.string() + ": " + ec.message());
            continue;
        }
        removed.push_back(file.path);
    }
    ClearCaches();
    RemoveEmptyFolders(m_dataHome, removed);
    // The type must be gone from the user's database, or it is still in force.
    if (!bForeignEntry && MimeDatabaseKnows(m_dataHome)) bAllRemoved = false;
    return bAllRemoved ? IDP_UNREG_DONE : IDP_UNREG_FAILURE;
}

void CRegistration::ClearCaches() {
    // A cache of nothing is removed with the folder that held it; a cache
    // that still describes other programs' files is brought up to date.
    std::error_code ec;
    const fs::path packages = m_dataHome / "mime" / "packages";
    if (fs::is_directory(m_dataHome / "mime", ec) && (!fs::exists(packages, ec) || fs::is_empty(packages, ec))) {
        fs::remove_all(m_dataHome / "mime", ec);
    }
    const fs::path applications = m_dataHome / "applications";
    bool bOtherEntries = false;
    for (const auto& item : fs::directory_iterator(applications, ec)) {
        if (item.path().extension() == ".desktop") bOtherEntries = true;
    }
    if (!bOtherEntries) {
        fs::remove(applications / "mimeinfo.cache", ec);
        if (fs::is_empty(applications, ec)) fs::remove(applications, ec);
    }
    std::string strError;
    RefreshCaches(m_dataHome, strError);
}

fs::path CRegistration::EntryPath() const { return m_dataHome / "applications" / kDesktopFile; }

fs::path CRegistration::LegacyEntryPath() const { return m_dataHome / "applications" / kLegacyDesktopFile; }

bool CRegistration::IsOwnDesktopEntry() const {
    std::string strEntry;
    if (!ReadFile(EntryPath(), strEntry)) return false;
    const std::string strOwn = BuildDesktopEntry();
    return !strOwn.empty() && FindExecLine(strEntry) == FindExecLine(strOwn) &&
           WithoutExecLine(strEntry) == WithoutExecLine(strOwn);
}

bool CRegistration::IsOwnLegacyEntry() const {
    std::string strEntry;
    if (!ReadFile(LegacyEntryPath(), strEntry)) return false;
    const std::string strOwn = BuildDesktopEntry();
    return !strOwn.empty() && FindExecLine(strEntry) == FindExecLine(strOwn) &&
           WithoutExecLine(strEntry) == kLegacyEntryWithoutExec;
}

bool CRegistration::IsInstalled() const { return m_exe.parent_path().filename() == "bin"; }

std::string CRegistration::FindSystemEntryProgram() const {
    for (const fs::path& dir : m_dataDirs) {
        // An earlier version's package installed the entry by the old name.
        for (const char* pszName : {kDesktopFile, kLegacyDesktopFile}) {
            std::string strEntry;
            if (ReadFile(dir / "applications" / pszName, strEntry)) return ExecProgram(FindExecLine(strEntry));
        }
    }
    return {};
}

bool CRegistration::IsRegisteredHere() const {
    const std::string strOwnExec = FindExecLine(BuildDesktopEntry());
    for (const fs::path& path : {EntryPath(), LegacyEntryPath()}) {
        std::string strEntry;
        if (!ReadFile(path, strEntry)) continue;
        const std::string strExec = FindExecLine(strEntry);
        if (!strExec.empty() && strExec == strOwnExec) return true;
    }
    return false;
}

bool CRegistration::IsTypeKnown() const {
    if (MimeDatabaseKnows(m_dataHome)) return true;
    for (const fs::path& dir : m_dataDirs)
        if (MimeDatabaseKnows(dir)) return true;
    return false;
}

bool CRegistration::ShouldRegisterAtStartup() const {
    if (m_dataHome.empty()) return false;
    // A build tree or a copied binary is nobody's installation.
    if (!IsInstalled()) return false;
    if (!FindSystemEntryProgram().empty()) return false;
    if (IsRegisteredHere()) return true;
    std::error_code ec;
    // A user entry of another copy of the program stays as it is.
    if (fs::exists(EntryPath(), ec) || fs::exists(LegacyEntryPath(), ec)) return false;
    return !IsTypeKnown();
}

bool CRegistration::RepairAtStartup() {
    if (m_dataHome.empty()) return false;
    const std::string strSystemProgram = FindSystemEntryProgram();
    const std::string strOwn = BuildDesktopEntry();
    if (strOwn.empty()) return false;
    bool bRepaired = false;
    for (const bool bLegacy : {false, true}) {
        std::string strEntry;
        if (!ReadFile(bLegacy ? LegacyEntryPath() : EntryPath(), strEntry)) continue;
        // An entry someone wrote by hand is never taken for one of ours.
        if (WithoutExecLine(strEntry) != (bLegacy ? std::string(kLegacyEntryWithoutExec) : WithoutExecLine(strOwn)))
            continue;
        const std::string strUserProgram = ExecProgram(FindExecLine(strEntry));
        std::error_code ec;
        // The user's registration hides the installed one, or runs a program
        // that is gone. An entry by the old name beside an installed one is
        // a second application in the menus, whatever it runs.
        const bool bStale = !strSystemProgram.empty() ? bLegacy || strUserProgram != strSystemProgram
                                                      : !fs::exists(strUserProgram, ec);
        if (!bStale) continue;
        // What a Kestrin wrote there is taken away.
        CRegistration writer(m_dataHome, m_dataDirs, strUserProgram);
        if (writer.Unregister() == IDP_UNREG_DONE) bRepaired = true;
    }
    return bRepaired;
}

bool CRegistration::RegisterAtStartup() {
    RepairAtStartup();
    if (!ShouldRegisterAtStartup()) return false;
    std::string strError;
    return Register(strError);
}
