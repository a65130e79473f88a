#include "tests/print/CupsSandbox.h"

#include <cups/cups.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr const char* CUPSD = "/usr/sbin/cupsd";
constexpr const char* LPADMIN = "/usr/sbin/lpadmin";
constexpr const char* CUPS_PDF_BACKEND = "/usr/lib/cups/backend/cups-pdf";

void Sleep(int nMilliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(nMilliseconds));
}

bool WriteFile(const std::string& strPath, const std::string& strText) {
    std::ofstream out(strPath);
    out << strText;
    return static_cast<bool>(out);
}

bool SocketAnswers(const std::string& strPath) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, strPath.c_str(), sizeof addr.sun_path - 1);
    const bool bOk = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return bOk;
}

}  // namespace

CCupsSandbox::~CCupsSandbox() {
    Stop();
}

bool CCupsSandbox::IsAvailable() {
    return access(CUPSD, X_OK) == 0 && access(LPADMIN, X_OK) == 0 && access(CUPS_PDF_BACKEND, F_OK) == 0;
}

std::string CCupsSandbox::SkipReason() {
    std::string strMissing;
    for (const char* psz : {CUPSD, LPADMIN, CUPS_PDF_BACKEND}) {
        if (access(psz, F_OK) != 0) strMissing += std::string(strMissing.empty() ? "" : ", ") + psz;
    }
    return "CUPS scheduler not installed (missing " + strMissing + "; run scripts/install-deps)";
}

bool CCupsSandbox::Start() {
    char szTemplate[] = "/tmp/kestrin-cups-XXXXXX";
    if (mkdtemp(szTemplate) == nullptr) {
        m_strError = std::string("mkdtemp: ") + std::strerror(errno);
        return false;
    }
    m_strDir = szTemplate;
    m_strSocket = m_strDir + "/cups.sock";

    // cupsd refuses to run as root and works as lp: the folder must be
    // group-writable for lp.
    const group* pLp = getgrnam("lp");
    const gid_t gidLp = pLp != nullptr ? pLp->gr_gid : getgid();
    for (const char* pszSub : {"", "/spool", "/tmp", "/cache", "/state", "/ppd"}) {
        const std::string strPath = m_strDir + pszSub;
        if (*pszSub != '\0') mkdir(strPath.c_str(), 0770);
        if (chown(strPath.c_str(), static_cast<uid_t>(-1), gidLp) != 0 || chmod(strPath.c_str(), 0770) != 0) {
            m_strError = "cannot prepare " + strPath + ": " + std::strerror(errno);
            return false;
        }
    }

    const std::string& d = m_strDir;
    WriteFile(d + "/cupsd.conf",
              "Listen " + m_strSocket +
                  "\n"
                  "LogLevel warn\nBrowsing Off\nWebInterface No\nDefaultAuthType None\n"
                  "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                  "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n  </Limit>\n</Policy>\n");
    WriteFile(d + "/cups-files.conf", "User lp\nGroup lp\nSystemGroup root\nServerRoot " + d + "\nRequestRoot " + d +
                                          "/spool\nTempDir " + d + "/tmp\nCacheDir " + d + "/cache\nStateDir " + d +
                                          "/state\nAccessLog " + d + "/access_log\nErrorLog " + d +
                                          "/error_log\nPageLog " + d + "/page_log\n");
    for (const char* pszConf : {"/cupsd.conf", "/cups-files.conf"}) {
        const std::string strPath = d + pszConf;
        if (chown(strPath.c_str(), static_cast<uid_t>(-1), gidLp) != 0) {
            // Readable by root is enough for cupsd to read it before it drops
            // privileges; carry on.
        }
    }

    const pid_t pid = fork();
    if (pid < 0) {
        m_strError = std::string("fork: ") + std::strerror(errno);
        return false;
    }
    if (pid == 0) {
        const std::string strConf = d + "/cupsd.conf";
        const std::string strFiles = d + "/cups-files.conf";
        execl(CUPSD, CUPSD, "-f", "-c", strConf.c_str(), "-s", strFiles.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    m_nPid = pid;

    for (int i = 0; i < 200; ++i) {  // at most 10 s
        if (SocketAnswers(m_strSocket)) {
            setenv("CUPS_SERVER", m_strSocket.c_str(), 1);
            cupsSetServer(m_strSocket.c_str());
            return true;
        }
        int nStatus = 0;
        if (waitpid(m_nPid, &nStatus, WNOHANG) == m_nPid) {
            m_nPid = -1;
            m_strError = "cupsd exited: " + GetLog();
            return false;
        }
        Sleep(50);
    }
    m_strError = "cupsd did not answer within 10 s: " + GetLog();
    return false;
}

void CCupsSandbox::Stop() {
    if (m_nPid > 0) {
        kill(m_nPid, SIGTERM);
        int nStatus = 0;
        bool bGone = false;
        for (int i = 0; i < 100 && !bGone; ++i) {  // at most 5 s
            bGone = waitpid(m_nPid, &nStatus, WNOHANG) == m_nPid;
            if (!bGone) Sleep(50);
        }
        if (!bGone) {
            kill(m_nPid, SIGKILL);
            waitpid(m_nPid, &nStatus, 0);
        }
        m_nPid = -1;
    }
    if (!m_strDir.empty()) {
        std::error_code ec;
        fs::remove_all(m_strDir, ec);
        m_strDir.clear();
    }
}

bool CCupsSandbox::AddQueue(const std::string& strName, const std::string& strPpd, bool bDefault) {
    int nStatus = 0;
    Run({LPADMIN, "-p", strName, "-E", "-v", "cups-pdf:/", "-P", strPpd}, &nStatus);
    if (nStatus != 0) {
        m_strError = "lpadmin -p " + strName + " failed: " + GetLog();
        return false;
    }
    if (bDefault) {
        Run({LPADMIN, "-d", strName}, &nStatus);
        if (nStatus != 0) {
            m_strError = "lpadmin -d " + strName + " failed: " + GetLog();
            return false;
        }
    }
    return true;
}

int CCupsSandbox::CountJobs(const std::string& strQueue) const {
    cups_job_t* pJobs = nullptr;
    const int nJobs = cupsGetJobs2(CUPS_HTTP_DEFAULT, &pJobs, strQueue.c_str(), 0, CUPS_WHICHJOBS_ALL);
    cupsFreeJobs(nJobs, pJobs);
    return nJobs;
}

int CCupsSandbox::WaitForJob(int nJobId, int nTimeoutSeconds) const {
    for (int i = 0; i < nTimeoutSeconds * 10; ++i) {
        cups_job_t* pJobs = nullptr;
        const int nJobs = cupsGetJobs2(CUPS_HTTP_DEFAULT, &pJobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
        int nState = 0;
        for (int j = 0; j < nJobs; ++j) {
            if (pJobs[j].id == nJobId) nState = pJobs[j].state;
        }
        cupsFreeJobs(nJobs, pJobs);
        if (nState >= IPP_JSTATE_CANCELED) return nState;
        Sleep(100);
    }
    return 0;
}

std::string CCupsSandbox::GetLog() const {
    std::ifstream in(m_strDir + "/error_log");
    std::stringstream ss;
    ss << in.rdbuf();
    std::string strLog = ss.str();
    if (strLog.size() > 2000) strLog = strLog.substr(strLog.size() - 2000);
    return strLog;
}

std::string CCupsSandbox::GetPdfDir() {
    // The folder cups-pdf is configured with; ${HOME} and ${USER} are the job
    // owner's, that is ours.
    std::string strOut = "/var/spool/cups-pdf/${USER}";
    std::ifstream conf("/etc/cups/cups-pdf.conf");
    for (std::string strLine; std::getline(conf, strLine);) {
        if (strLine.rfind("Out ", 0) == 0) strOut = strLine.substr(4);
    }
    const passwd* pw = getpwuid(getuid());
    const std::string strHome = pw != nullptr ? pw->pw_dir : "/root";
    const std::string strUser = pw != nullptr ? pw->pw_name : "root";
    for (const auto& [strKey, strValue] : {std::pair<std::string, std::string>{"${HOME}", strHome},
                                           std::pair<std::string, std::string>{"${USER}", strUser}}) {
        for (std::size_t n; (n = strOut.find(strKey)) != std::string::npos;) strOut.replace(n, strKey.size(), strValue);
    }
    while (!strOut.empty() && (strOut.back() == ' ' || strOut.back() == '\t')) strOut.pop_back();
    return strOut;
}

std::string CCupsSandbox::WaitForPdf(const std::string& strToken, int nTimeoutSeconds) {
    const fs::path dir = GetPdfDir();
    std::string strFound;
    std::uintmax_t nLastSize = 0;
    for (int i = 0; i < nTimeoutSeconds * 10; ++i) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(dir, ec)) {
            const std::string strName = entry.path().filename().string();
            if (strName.find(strToken) != std::string::npos && entry.path().extension() == ".pdf") {
                strFound = entry.path().string();
            }
        }
        if (!strFound.empty()) {
            const std::uintmax_t nSize = fs::file_size(strFound, ec);
            if (!ec && nSize > 0 && nSize == nLastSize) return strFound;
            nLastSize = ec ? 0 : nSize;
        }
        Sleep(100);
    }
    return std::string();
}

std::string CCupsSandbox::Run(const std::vector<std::string>& args, int* pnStatus,
                              const std::vector<std::string>& extraEnv) {
    int fds[2];
    if (pipe(fds) != 0) {
        if (pnStatus != nullptr) *pnStatus = -1;
        return std::string();
    }
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        if (pnStatus != nullptr) *pnStatus = -1;
        return std::string();
    }
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        for (const std::string& strVar : extraEnv) putenv(const_cast<char*>(strVar.c_str()));
        std::vector<char*> argv;
        for (const std::string& s : args) argv.push_back(const_cast<char*>(s.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    std::string strOut;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) strOut.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int nStatus = 0;
    waitpid(pid, &nStatus, 0);
    if (pnStatus != nullptr) *pnStatus = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
    return strOut;
}
