#include "cli/OutputFile.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// The temporary file a signal must take with it. One export runs at a time;
// the handler reads only these two.
char g_szTemp[PATH_MAX + 1];
volatile sig_atomic_t g_bTempActive = 0;

// Every signal whose default ends the program.
constexpr std::array<int, 21> kFatalSignals = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1, SIGSEGV, SIGUSR2,
    SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,  SIGPWR,  SIGSYS,
};
struct sigaction g_previous[NSIG];

void OnFatalSignal(int nSignal) {
    if (g_bTempActive) ::unlink(g_szTemp);
    // Then whatever would have happened without us.
    ::sigaction(nSignal, &g_previous[nSignal], nullptr);
    ::raise(nSignal);
}

void InstallSignalHandlers() {
    static bool bInstalled = false;
    if (bInstalled) return;
    bInstalled = true;
    struct sigaction action {};
    action.sa_handler = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    for (int nSignal : kFatalSignals) {
        struct sigaction previous {};
        ::sigaction(nSignal, nullptr, &previous);
        // A signal the program was told to ignore stays ignored.
        if (previous.sa_handler == SIG_IGN) continue;
        g_previous[nSignal] = previous;
        ::sigaction(nSignal, &action, nullptr);
    }
}

}  // namespace

void COutputFile::RemoveTempBeforeExit() {
    if (g_bTempActive) ::unlink(g_szTemp);
    g_bTempActive = 0;
}

namespace {

// Follows symbolic links to the file they name, which need not exist yet.
std::string FollowLinks(std::string strPath) {
    for (int nHops = 0; nHops < 40; ++nHops) {
        struct stat st {};
        if (::lstat(strPath.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return strPath;
        char szLink[PATH_MAX];
        const ssize_t n = ::readlink(strPath.c_str(), szLink, sizeof szLink);
        if (n <= 0 || n >= static_cast<ssize_t>(sizeof szLink)) return strPath;
        std::string strLink(szLink, static_cast<std::size_t>(n));
        if (strLink[0] != '/') {
            const std::size_t nSlash = strPath.rfind('/');
            if (nSlash != std::string::npos) strLink = strPath.substr(0, nSlash + 1) + strLink;
        }
        strPath = std::move(strLink);
    }
    return strPath;  // a loop of links: the open reports it
}

std::string FolderOf(const std::string& strPath) {
    const std::size_t nSlash = strPath.rfind('/');
    if (nSlash == std::string::npos) return ".";
    return nSlash == 0 ? "/" : strPath.substr(0, nSlash);
}

mode_t CurrentUmask() {
    const mode_t nMask = ::umask(0);
    ::umask(nMask);
    return nMask;
}

}  // namespace

COutputFile::COutputFile(std::string strPath) : m_strPath(std::move(strPath)) {}

COutputFile::~COutputFile() {
    if (m_pFile != nullptr) std::fclose(m_pFile);
    RemoveTemp();
}

void COutputFile::RemoveTemp() {
    if (m_strTemp.empty()) return;
    ::unlink(m_strTemp.c_str());
    g_bTempActive = 0;
    m_strTemp.clear();
}

bool COutputFile::OpenDirect(int nFlags, std::string& strError) {
    const int fd = ::open(m_strTarget.c_str(), nFlags | O_CLOEXEC | O_NOCTTY);
    if (fd < 0 || (m_pFile = ::fdopen(fd, "wb")) == nullptr) {
        strError = std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return false;
    }
    return true;
}

bool COutputFile::Open(std::string& strError) {
    if (m_strPath == "-") {
        const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
        if (fd < 0 || (m_pFile = ::fdopen(fd, "wb")) == nullptr) {
            strError = std::strerror(errno);
            if (fd >= 0) ::close(fd);
            return false;
        }
        return true;
    }

    m_strTarget = FollowLinks(m_strPath);
    struct stat st {};
    const bool bExists = ::stat(m_strTarget.c_str(), &st) == 0;
    if (bExists && S_ISDIR(st.st_mode)) {
        strError = std::strerror(EISDIR);
        return false;
    }
    // A pipe or a device takes the output as it comes.
    if (bExists && !S_ISREG(st.st_mode)) return OpenDirect(O_WRONLY, strError);

    // A short name, so that an output name near the system's limit still
    // leaves room for it.
    std::string strTemp = FolderOf(m_strTarget) + "/.kXXXXXX";
    if (strTemp.size() > PATH_MAX) {
        strError = std::strerror(ENAMETOOLONG);
        return false;
    }
    InstallSignalHandlers();
    // The name is known to the handler before the file exists.
    std::memcpy(g_szTemp, strTemp.c_str(), strTemp.size() + 1);
    sigset_t all, previous;
    sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, &previous);
    const int fd = ::mkostemp(g_szTemp, O_CLOEXEC);
    const int nError = errno;
    if (fd >= 0) {
        m_strTemp = g_szTemp;
        g_bTempActive = 1;
    }
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (fd < 0) {
        // A folder that cannot be written may still hold a file that can.
        if (bExists && (nError == EACCES || nError == EPERM || nError == EROFS) &&
            ::access(m_strTarget.c_str(), W_OK) == 0) {
            return OpenDirect(O_WRONLY | O_TRUNC, strError);
        }
        strError = std::strerror(nError);
        return false;
    }
    if (bExists) {
        // The replacement keeps the owner (where the user may give it) and
        // the mode of what it replaces; a change of owner clears the set-id
        // bits, so the mode comes after.
        if (::fchown(fd, st.st_uid, st.st_gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
            // Owner and group stay the user's own.
        }
        ::fchmod(fd, st.st_mode & 07777);
    } else {
        // mkstemp makes the file private; give it what a new file gets.
        ::fchmod(fd, 0666 & ~CurrentUmask());
    }
    m_pFile = ::fdopen(fd, "wb");
    if (m_pFile == nullptr) {
        strError = std::strerror(errno);
        ::close(fd);
        RemoveTemp();
        return false;
    }
    return true;
}

cairo_status_t COutputFile::Write(void* pClosure, const unsigned char* pData, unsigned int nLength) {
    auto* pSelf = static_cast<COutputFile*>(pClosure);
    if (pSelf->m_nErrno != 0) return CAIRO_STATUS_WRITE_ERROR;
    if (std::fwrite(pData, 1, nLength, pSelf->m_pFile) != nLength) {
        pSelf->m_nErrno = errno != 0 ? errno : EIO;
        return CAIRO_STATUS_WRITE_ERROR;
    }
    return CAIRO_STATUS_SUCCESS;
}

bool COutputFile::Commit(std::string& strError) {
    std::FILE* pFile = std::exchange(m_pFile, nullptr);
    int nError = m_nErrno;
    if (nError == 0 && std::fflush(pFile) != 0) nError = errno;
    // Only a file on a disk can be synced; a pipe or a terminal cannot.
    if (nError == 0 && !m_strTemp.empty() && ::fsync(::fileno(pFile)) != 0) nError = errno;
    if (std::fclose(pFile) != 0 && nError == 0) nError = errno;
    if (nError == 0 && !m_strTemp.empty()) {
        if (std::rename(m_strTemp.c_str(), m_strTarget.c_str()) != 0) {
            nError = errno;
        } else {
            g_bTempActive = 0;
            m_strTemp.clear();
        }
    }
    if (nError != 0) {
        m_nErrno = nError;
        strError = std::strerror(nError);
        RemoveTemp();
        return false;
    }
    return true;
}

std::string COutputFile::WriteError() const { return m_nErrno != 0 ? std::strerror(m_nErrno) : std::string(); }
