#include "tests/print/CupsSandbox.h"

#include <cups/cups.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr const char* CUPSD = "/usr/sbin/cupsd";
constexpr const char* LPADMIN = "/usr/sbin/lpadmin";
constexpr const char* CUPS_PDF_BACKEND = "/usr/lib/cups/backend/cups-pdf";
constexpr const char* SYSTEM_SERVER_BIN = "/usr/lib/cups";

void Sleep(int nMilliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(nMilliseconds));
}

// Ends a child process: asked to stop, killed after 5 s.
void EndProcess(int& nPid) {
    if (nPid <= 0) return;
    kill(nPid, SIGTERM);
    int nStatus = 0;
    bool bGone = false;
    for (int i = 0; i < 100 && !bGone; ++i) {
        bGone = waitpid(nPid, &nStatus, WNOHANG) == nPid;
        if (!bGone) Sleep(50);
    }
    if (!bGone) {
        kill(nPid, SIGKILL);
        waitpid(nPid, &nStatus, 0);
    }
    nPid = -1;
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


// What the cups-pdf backend is configured with, as far as the sandbox needs
// it: where it spools and writes, its group, its log folder.
struct CBackendConfig {
    std::string strOut = "/var/spool/cups-pdf/${USER}";
    std::string strSpool = "/var/spool/cups-pdf/SPOOL";
    std::string strGroup = "lp";
    std::string strLog = "/var/log/cups";
    mode_t userUmask = 0077;
};

std::string Trim(std::string str) {
    const auto notBlank = [](unsigned char ch) { return ch != ' ' && ch != '\t' && ch != '\r'; };
    while (!str.empty() && !notBlank(static_cast<unsigned char>(str.back()))) str.pop_back();
    std::size_t n = 0;
    while (n < str.size() && !notBlank(static_cast<unsigned char>(str[n]))) ++n;
    return str.substr(n);
}

CBackendConfig ReadBackendConfig() {
    CBackendConfig config;
    std::ifstream in("/etc/cups/cups-pdf.conf");
    for (std::string strLine; std::getline(in, strLine);) {
        strLine = Trim(strLine);
        if (strLine.empty() || strLine[0] == '#') continue;
        const std::size_t nBlank = strLine.find_first_of(" \t");
        if (nBlank == std::string::npos) continue;
        const std::string strKey = strLine.substr(0, nBlank);
        const std::string strValue = Trim(strLine.substr(nBlank));
        if (strKey == "Out") config.strOut = strValue;
        else if (strKey == "Spool") config.strSpool = strValue;
        else if (strKey == "Grp") config.strGroup = strValue;
        else if (strKey == "Log") config.strLog = strValue;
        else if (strKey == "UserUMask") config.userUmask = static_cast<mode_t>(std::strtoul(strValue.c_str(), nullptr, 8));
    }
    return config;
}

const passwd* User() {
    return getpwuid(getuid());
}

// The output folder with ${HOME} and ${USER} of the job owner, that is ours.
std::string ExpandOut(std::string strOut) {
    const passwd* pw = User();
    const std::string strHome = pw != nullptr ? pw->pw_dir : "/root";
    const std::string strUser = pw != nullptr ? pw->pw_name : "root";
    for (const auto& [strKey, strValue] : {std::pair<std::string, std::string>{"${HOME}", strHome},
                                           std::pair<std::string, std::string>{"${USER}", strUser}}) {
        for (std::size_t n; (n = strOut.find(strKey)) != std::string::npos;) strOut.replace(n, strKey.size(), strValue);
    }
    while (strOut.size() > 1 && strOut.back() == '/') strOut.pop_back();
    return strOut;
}

bool IsDir(const std::string& strPath) {
    struct stat st {};
    return stat(strPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes a folder and any missing parents the way the backend does: each new
// folder gets its parent's mode and owner. A folder that another process
// makes at the same moment counts as made. Returns 1 when this call made
// strPath, 0 when it was there, -1 (errno set) when it cannot be made.
int MakeDirLikeBackend(const std::string& strPath) {
    if (IsDir(strPath)) return 0;
    const std::size_t nSlash = strPath.rfind('/');
    const std::string strParent = nSlash == 0 || nSlash == std::string::npos ? "/" : strPath.substr(0, nSlash);
    if (strParent != strPath && MakeDirLikeBackend(strParent) < 0) return -1;
    struct stat parent {};
    if (stat(strParent.c_str(), &parent) != 0) return -1;
    if (mkdir(strPath.c_str(), parent.st_mode & 07777) != 0) {
        if (errno == EEXIST && IsDir(strPath)) return 0;
        return -1;
    }
    if (chown(strPath.c_str(), parent.st_uid, parent.st_gid) != 0) {
        // The backend carries on without the owner too.
    }
    return 1;
}

// Makes a folder the backend needs, with the mode and owner the backend
// gives it when it makes it itself; one that exists is left as it is. A
// folder another sandbox is making at the same moment gets the same mode and
// owner from both, so the order does not matter.
bool PrepareBackendDir(const std::string& strPath, mode_t mode, uid_t uid, gid_t gid, std::string& strError) {
    if (IsDir(strPath)) return true;
    if (MakeDirLikeBackend(strPath) < 0) {
        strError = "cannot make the backend's folder " + strPath + ": " + std::strerror(errno);
        return false;
    }
    if (chmod(strPath.c_str(), mode) != 0 || chown(strPath.c_str(), uid, gid) != 0) {
        strError = "cannot set mode and owner of the backend's folder " + strPath + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

std::string Tail(const std::string& strPath, std::size_t nMax) {
    std::ifstream in(strPath);
    if (!in) return std::string();
    std::stringstream ss;
    ss << in.rdbuf();
    std::string str = ss.str();
    if (str.size() > nMax) str = "..." + str.substr(str.size() - nMax);
    return str;
}

std::string BackendLogPath(const std::string& strQueue) {
    return ReadBackendConfig().strLog + "/cups-pdf-" + strQueue + "_log";
}

// A folder of server programs: every one of the system's, linked, and the
// extra filters beside the system's filters. The scheduler's user must be able
// to enter it.
bool MakeServerBin(const std::string& strDir, const std::vector<std::string>& filters, std::string& strError) {
    const fs::path system = SYSTEM_SERVER_BIN;
    const fs::path dir = strDir;
    std::vector<std::pair<fs::path, fs::path>> links;  // target, link
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(system, ec)) {
        if (entry.path().filename() != "filter") links.emplace_back(entry.path(), dir / entry.path().filename());
    }
    for (const auto& entry : fs::directory_iterator(system / "filter", ec)) {
        links.emplace_back(entry.path(), dir / "filter" / entry.path().filename());
    }
    for (const std::string& strFilter : filters) links.emplace_back(strFilter, dir / "filter" / fs::path(strFilter).filename());
    if (!ec) fs::create_directories(dir / "filter", ec);
    for (std::size_t i = 0; i < links.size() && !ec; ++i) fs::create_symlink(links[i].first, links[i].second, ec);
    if (ec || chmod(strDir.c_str(), 0755) != 0 || chmod((dir / "filter").c_str(), 0755) != 0) {
        strError = "cannot make the server programs folder " + strDir + ": " + (ec ? ec.message() : std::strerror(errno));
        return false;
    }
    return true;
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

void CCupsSandbox::AddServerFile(const std::string& strName, const std::string& strText) {
    m_serverFiles.emplace_back(strName, strText);
}

void CCupsSandbox::AddFilter(const std::string& strPath) {
    m_filters.push_back(strPath);
}

std::string CCupsSandbox::Queue(const std::string& strBase) const {
    return strBase + m_strSuffix;
}

bool CCupsSandbox::Start() {
    static std::atomic<int> s_nSandboxes{0};
    m_strSuffix = "-" + std::to_string(getpid()) + "-" + std::to_string(++s_nSandboxes);

    // The backend's shared folders, made before any backend runs.
    const CBackendConfig config = ReadBackendConfig();
    const group* pBackendGroup = getgrnam(config.strGroup.c_str());
    const passwd* pw = User();
    if (!PrepareBackendDir(config.strSpool, 0751, static_cast<uid_t>(-1),
                           pBackendGroup != nullptr ? pBackendGroup->gr_gid : static_cast<gid_t>(-1), m_strError) ||
        !PrepareBackendDir(ExpandOut(config.strOut), 0777 & ~config.userUmask, pw != nullptr ? pw->pw_uid : getuid(),
                           pw != nullptr ? pw->pw_gid : getgid(), m_strError)) {
        return false;
    }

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
                                          "/error_log\nPageLog " + d + "/page_log\n" +
                                          (m_filters.empty() ? "" : "ServerBin " + d + "/bin\n"));
    if (!m_filters.empty() && !MakeServerBin(d + "/bin", m_filters, m_strError)) return false;
    for (const auto& [strName, strText] : m_serverFiles) WriteFile(d + "/" + strName, strText);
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
    EndProcess(m_nPid);
    std::error_code ec;
    for (const std::string& strQueue : m_queues) fs::remove(BackendLogPath(strQueue), ec);
    m_queues.clear();
    if (!m_strDir.empty()) {
        fs::remove_all(m_strDir, ec);
        m_strDir.clear();
    }
}

bool CCupsSandbox::AddQueue(const std::string& strBase, const std::string& strPpd, bool bDefault) {
    const std::string strName = Queue(strBase);
    // A log left by an earlier process of the same number is not this queue's.
    std::error_code ec;
    fs::remove(BackendLogPath(strName), ec);
    int nStatus = 0;
    Run({LPADMIN, "-p", strName, "-E", "-v", "cups-pdf:/", "-P", strPpd, "-o", "printer-error-policy=abort-job"},
        &nStatus);
    if (nStatus != 0) {
        m_strError = "lpadmin -p " + strName + " failed: " + GetLog();
        return false;
    }
    m_queues.push_back(strName);
    if (bDefault) {
        Run({LPADMIN, "-d", strName}, &nStatus);
        if (nStatus != 0) {
            m_strError = "lpadmin -d " + strName + " failed: " + GetLog();
            return false;
        }
    }
    return true;
}

namespace {

// Every job attribute of a response, by name, as the print system writes it.
std::map<std::string, std::string> JobAttributesOf(ipp_t* pResponse) {
    std::map<std::string, std::string> attrs;
    for (ipp_attribute_t* p = pResponse != nullptr ? ippFirstAttribute(pResponse) : nullptr; p != nullptr;
         p = ippNextAttribute(pResponse)) {
        if (ippGetName(p) == nullptr || ippGetGroupTag(p) != IPP_TAG_JOB) continue;
        char szValue[1024];
        ippAttributeString(p, szValue, sizeof szValue);
        attrs[ippGetName(p)] = szValue;
    }
    return attrs;
}

std::map<std::string, std::string> FindJobAttributes(const std::string& strToken) {
    // The scheduler lists a finished job with a few of its attributes only;
    // asking for the job itself gives all of them.
    cups_job_t* pJobs = nullptr;
    const int nJobs = cupsGetJobs2(CUPS_HTTP_DEFAULT, &pJobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
    std::map<std::string, std::string> found;
    for (int i = 0; i < nJobs && found.empty(); ++i) {
        ipp_t* pRequest = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
        const std::string strUri = "ipp://localhost/jobs/" + std::to_string(pJobs[i].id);
        ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, strUri.c_str());
        ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "all");
        ipp_t* pResponse = cupsDoRequest(CUPS_HTTP_DEFAULT, pRequest, "/");
        std::map<std::string, std::string> attrs = JobAttributesOf(pResponse);
        ippDelete(pResponse);
        const auto it = attrs.find("job-name");
        if (it != attrs.end() && it->second.find(strToken) != std::string::npos) found = std::move(attrs);
    }
    cupsFreeJobs(nJobs, pJobs);
    return found;
}

}  // namespace

std::map<std::string, std::string> CCupsSandbox::GetJobAttributes(const std::string& strToken) const {
    // A busy scheduler may not answer the first time.
    std::map<std::string, std::string> found;
    for (int i = 0; i < 50 && found.empty(); ++i) {
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        found = FindJobAttributes(strToken);
    }
    return found;
}

int CCupsSandbox::CountJobs(const std::string& strQueue) const {
    cups_job_t* pJobs = nullptr;
    const int nJobs = cupsGetJobs2(CUPS_HTTP_DEFAULT, &pJobs, strQueue.empty() ? nullptr : strQueue.c_str(), 0,
                                   CUPS_WHICHJOBS_ALL);
    cupsFreeJobs(nJobs, pJobs);
    return std::max(nJobs, 0);
}

std::vector<CCupsSandbox::CSpooled> CCupsSandbox::GetSpooled(std::size_t nHead, std::size_t nTail) const {
    std::vector<CSpooled> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(m_strDir + "/spool", ec)) {
        const std::string strName = entry.path().filename().string();
        if (strName.empty() || strName[0] == 'c' || !entry.is_regular_file(ec)) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        CSpooled doc;
        doc.strName = strName;
        doc.strHead.resize(nHead);
        in.read(doc.strHead.data(), static_cast<std::streamsize>(nHead));
        doc.strHead.resize(static_cast<std::size_t>(in.gcount()));
        in.clear();
        in.seekg(0, std::ios::end);
        doc.nSize = static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0));
        const std::size_t nFrom = doc.nSize > nTail ? doc.nSize - nTail : 0;
        in.seekg(static_cast<std::streamoff>(nFrom));
        doc.strTail.resize(doc.nSize - nFrom);
        in.read(doc.strTail.data(), static_cast<std::streamsize>(doc.strTail.size()));
        doc.strTail.resize(static_cast<std::size_t>(in.gcount()));
        found.push_back(std::move(doc));
    }
    return found;
}

std::vector<int> CCupsSandbox::GetJobStates(const std::string& strToken) const {
    cups_job_t* pJobs = nullptr;
    const int nJobs = cupsGetJobs2(CUPS_HTTP_DEFAULT, &pJobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
    std::vector<std::pair<int, int>> found;
    for (int j = 0; j < nJobs; ++j) {
        if (pJobs[j].title != nullptr && std::strstr(pJobs[j].title, strToken.c_str()) != nullptr) {
            found.emplace_back(pJobs[j].id, pJobs[j].state);
        }
    }
    cupsFreeJobs(nJobs, pJobs);
    std::sort(found.begin(), found.end());
    std::vector<int> states;
    for (const auto& job : found) states.push_back(job.second);
    return states;
}

namespace {

bool QueueStopped(const char* pszQueue) {
    cups_dest_t* pDest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, pszQueue, nullptr);
    if (pDest == nullptr) return false;
    const char* pszState = cupsGetOption("printer-state", pDest->num_options, pDest->options);
    const bool bStopped = pszState != nullptr && std::atoi(pszState) == IPP_PSTATE_STOPPED;
    cupsFreeDests(1, pDest);
    return bStopped;
}

// Whether a job has come to an end: finished in any way, or stopped or
// waiting on a queue that has stopped, which nobody here will restart.
bool JobEnded(const cups_job_t& job) {
    if (job.state >= IPP_JSTATE_STOPPED) return true;
    return QueueStopped(job.dest);
}

}  // namespace

int CCupsSandbox::WaitForJob(int nJobId, int nTimeoutSeconds) const {
    for (int i = 0; i < nTimeoutSeconds * 10; ++i) {
        cups_job_t* pJobs = nullptr;
        const int nJobs = cupsGetJobs2(CUPS_HTTP_DEFAULT, &pJobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
        int nState = 0;
        for (int j = 0; j < nJobs; ++j) {
            if (pJobs[j].id == nJobId && JobEnded(pJobs[j])) nState = pJobs[j].state;
        }
        cupsFreeJobs(nJobs, pJobs);
        if (nState != 0) return nState;
        Sleep(100);
    }
    return 0;
}

std::string CCupsSandbox::WaitForJobPdf(const std::string& strToken, int nTimeoutSeconds) const {
    constexpr int NO_JOB_TICKS = 50;  // 5 s for a job to show up at all
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(nTimeoutSeconds);
    for (int nTick = 0; std::chrono::steady_clock::now() < deadline; ++nTick) {
        cups_job_t* pJobs = nullptr;
        const int nJobs = cupsGetJobs2(CUPS_HTTP_DEFAULT, &pJobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
        int nFound = 0;
        int nCompleted = 0;
        bool bFailed = false;
        for (int j = 0; j < nJobs; ++j) {
            if (pJobs[j].title == nullptr || std::strstr(pJobs[j].title, strToken.c_str()) == nullptr) continue;
            ++nFound;
            if (pJobs[j].state == IPP_JSTATE_COMPLETED) {
                ++nCompleted;
            } else if (JobEnded(pJobs[j])) {
                bFailed = true;
            }
        }
        cupsFreeJobs(nJobs, pJobs);
        if (bFailed || (nFound == 0 && nTick >= NO_JOB_TICKS)) return std::string();
        if (nFound > 0 && nCompleted == nFound) {
            const auto left = std::chrono::duration_cast<std::chrono::seconds>(deadline - std::chrono::steady_clock::now());
            return WaitForPdf(strToken, std::max(1, static_cast<int>(left.count())));
        }
        Sleep(100);
    }
    return std::string();
}

std::string CCupsSandbox::GetLog() const {
    std::string strLog = "scheduler log:\n" + Tail(m_strDir + "/error_log", 2000);
    for (const std::string& strQueue : m_queues) {
        const std::string strPath = BackendLogPath(strQueue);
        strLog += "\nbackend log " + strPath + ":\n" + Tail(strPath, 3000);
    }
    return strLog;
}

std::string CCupsSandbox::GetPdfDir() {
    return ExpandOut(ReadBackendConfig().strOut);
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

CSilentScheduler::~CSilentScheduler() {
    m_bStop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_nListen >= 0) close(m_nListen);
    if (!m_strDir.empty()) {
        std::error_code ec;
        fs::remove_all(m_strDir, ec);
    }
}

bool CSilentScheduler::Start() {
    char szTemplate[] = "/tmp/kestrin-silent-XXXXXX";
    if (mkdtemp(szTemplate) == nullptr) {
        m_strError = std::string("mkdtemp: ") + std::strerror(errno);
        return false;
    }
    m_strDir = szTemplate;
    m_strSocket = m_strDir + "/cups.sock";
    m_nListen = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, m_strSocket.c_str(), sizeof addr.sun_path - 1);
    if (m_nListen < 0 || bind(m_nListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(m_nListen, 16) != 0) {
        m_strError = std::string("cannot listen on ") + m_strSocket + ": " + std::strerror(errno);
        return false;
    }
    m_thread = std::thread([this] { Serve(); });
    return true;
}

void CSilentScheduler::Serve() {
    std::vector<pollfd> fds{{m_nListen, POLLIN, 0}};
    char buffer[4096];
    while (!m_bStop) {
        if (poll(fds.data(), fds.size(), 50) <= 0) continue;
        for (std::size_t i = fds.size(); i-- > 1;) {
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            if (read(fds[i].fd, buffer, sizeof buffer) <= 0) {
                close(fds[i].fd);
                fds.erase(fds.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
        if ((fds[0].revents & POLLIN) != 0) {
            const int nClient = accept(m_nListen, nullptr, nullptr);
            if (nClient >= 0) fds.push_back({nClient, POLLIN, 0});
        }
    }
    for (std::size_t i = 1; i < fds.size(); ++i) close(fds[i].fd);
}

CPrintServerScope::CPrintServerScope(const std::string& strServer, const CCupsSandbox& sandbox) : m_sandbox(sandbox) {
    setenv("CUPS_SERVER", strServer.c_str(), 1);
    cupsSetServer(strServer.c_str());
}

CPrintServerScope::~CPrintServerScope() {
    setenv("CUPS_SERVER", m_sandbox.GetSocket().c_str(), 1);
    cupsSetServer(m_sandbox.GetSocket().c_str());
}

namespace {

constexpr const char* IPPEVEPRINTER = "/usr/sbin/ippeveprinter";
constexpr const char* DBUS_DAEMON = "/usr/bin/dbus-daemon";

// What the test printer offers beyond the simulator's own attributes: A4
// and A3 in every media list, both sides, and PDF besides raster (the PDF
// format comes first, so that it is the one every client reads).
constexpr const char* PRINTER_ATTRIBUTES = R"(ATTR keyword media-default iso_a4_210x297mm
ATTR keyword media-supported iso_a4_210x297mm,iso_a3_297x420mm
ATTR keyword media-ready iso_a4_210x297mm,iso_a3_297x420mm
ATTR collection media-col-default {
  MEMBER collection media-size { MEMBER integer x-dimension 21000 MEMBER integer y-dimension 29700 }
  MEMBER integer media-bottom-margin 423 MEMBER integer media-left-margin 423
  MEMBER integer media-right-margin 423 MEMBER integer media-top-margin 423
  MEMBER keyword media-source main MEMBER keyword media-type stationery
}
ATTR collection media-col-database {
  MEMBER collection media-size { MEMBER integer x-dimension 21000 MEMBER integer y-dimension 29700 }
  MEMBER integer media-bottom-margin 423 MEMBER integer media-left-margin 423
  MEMBER integer media-right-margin 423 MEMBER integer media-top-margin 423
},{
  MEMBER collection media-size { MEMBER integer x-dimension 29700 MEMBER integer y-dimension 42000 }
  MEMBER integer media-bottom-margin 423 MEMBER integer media-left-margin 423
  MEMBER integer media-right-margin 423 MEMBER integer media-top-margin 423
}
ATTR collection media-col-ready {
  MEMBER collection media-size { MEMBER integer x-dimension 21000 MEMBER integer y-dimension 29700 }
  MEMBER integer media-bottom-margin 423 MEMBER integer media-left-margin 423
  MEMBER integer media-right-margin 423 MEMBER integer media-top-margin 423
  MEMBER keyword media-source main MEMBER keyword media-type stationery
},{
  MEMBER collection media-size { MEMBER integer x-dimension 29700 MEMBER integer y-dimension 42000 }
  MEMBER integer media-bottom-margin 423 MEMBER integer media-left-margin 423
  MEMBER integer media-right-margin 423 MEMBER integer media-top-margin 423
  MEMBER keyword media-source main MEMBER keyword media-type stationery
}
ATTR collection media-size-supported {
  MEMBER integer x-dimension 21000 MEMBER integer y-dimension 29700
},{
  MEMBER integer x-dimension 29700 MEMBER integer y-dimension 42000
}
ATTR integer media-bottom-margin-supported 423
ATTR integer media-left-margin-supported 423
ATTR integer media-right-margin-supported 423
ATTR integer media-top-margin-supported 423
ATTR keyword media-source-supported auto,main
ATTR keyword media-type-supported auto,stationery
ATTR mimeMediaType document-format-supported application/pdf,image/pwg-raster,image/urf
ATTR keyword sides-supported one-sided,two-sided-long-edge,two-sided-short-edge
ATTR keyword sides-default one-sided
ATTR resolution pwg-raster-document-resolution-supported 300dpi
ATTR keyword pwg-raster-document-type-supported black_1,sgray_8
ATTR keyword urf-supported CP1,IS1-4-5-19,MT1-2-3-4-5-6,RS300,V1.4,W8
ATTR textWithoutLanguage printer-make-and-model "Kestrin Test Printer"
)";

// A system bus for one client, open to everyone on it.
std::string BusConfig(const std::string& strSocket) {
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>system</type><listen>unix:path=" + strSocket +
           "</listen><auth>EXTERNAL</auth>\n"
           "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
           "<allow eavesdrop=\"true\"/><allow own=\"*\"/><allow user=\"*\"/></policy></busconfig>\n";
}

// A TCP port nobody listens on now.
int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t nLength = sizeof addr;
    int nPort = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &nLength) == 0) {
        nPort = ntohs(addr.sin_port);
    }
    close(fd);
    return nPort;
}

bool PortAnswers(int nPort) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(nPort));
    const bool bOk = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return bOk;
}

pid_t Spawn(const std::vector<std::string>& args, const std::string& strLog, const std::vector<std::string>& env) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    const int fd = open(strLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
        dup2(fd, STDOUT_FILENO);
        dup2(fd, STDERR_FILENO);
        close(fd);
    }
    for (const std::string& strVar : env) putenv(const_cast<char*>(strVar.c_str()));
    std::vector<char*> argv;
    for (const std::string& s : args) argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

}  // namespace

CIppEvePrinter::~CIppEvePrinter() {
    Stop();
}

bool CIppEvePrinter::IsAvailable() {
    return access(IPPEVEPRINTER, X_OK) == 0 && access(DBUS_DAEMON, X_OK) == 0;
}

bool CIppEvePrinter::Start() {
    char szTemplate[] = "/tmp/kestrin-ippeve-XXXXXX";
    if (mkdtemp(szTemplate) == nullptr) {
        m_strError = std::string("mkdtemp: ") + std::strerror(errno);
        return false;
    }
    m_strDir = szTemplate;
    // The scheduler's backend (run as lp or root) only connects; the spool
    // folder is the printer's, which runs as this user.
    chmod(m_strDir.c_str(), 0755);
    mkdir((m_strDir + "/spool").c_str(), 0700);
    const std::string strBus = m_strDir + "/bus.sock";
    WriteFile(m_strDir + "/bus.conf", BusConfig(strBus));
    WriteFile(m_strDir + "/printer.conf", PRINTER_ATTRIBUTES);
    m_nBusPid = Spawn({DBUS_DAEMON, "--config-file=" + m_strDir + "/bus.conf", "--nofork"}, m_strDir + "/bus.log", {});
    for (int i = 0; i < 100 && !SocketAnswers(strBus); ++i) Sleep(50);
    if (!SocketAnswers(strBus)) {
        m_strError = "the private bus did not start: " + Tail(m_strDir + "/bus.log", 1000);
        return false;
    }
    // Another process may take the free port first: try a few.
    for (int nTry = 0; nTry < 5; ++nTry) {
        const int nPort = FreePort();
        if (nPort == 0) continue;
        m_nPrinterPid = Spawn({IPPEVEPRINTER, "-r", "off", "-n", "localhost", "-p", std::to_string(nPort), "-d",
                               m_strDir + "/spool", "-k", "-c", "/bin/true", "-a", m_strDir + "/printer.conf",
                               "kestrin-ipp-" + std::to_string(getpid()) + "-" + std::to_string(nPort)},
                              m_strDir + "/printer.log", {"DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + strBus});
        for (int i = 0; i < 200; ++i) {  // at most 10 s
            if (PortAnswers(nPort)) {
                m_strUri = "ipp://localhost:" + std::to_string(nPort) + "/ipp/print";
                return true;
            }
            int nStatus = 0;
            if (waitpid(m_nPrinterPid, &nStatus, WNOHANG) == m_nPrinterPid) {
                m_nPrinterPid = -1;
                break;
            }
            Sleep(50);
        }
        EndProcess(m_nPrinterPid);
    }
    m_strError = "ippeveprinter did not start: " + Tail(m_strDir + "/printer.log", 2000);
    return false;
}

void CIppEvePrinter::Stop() {
    EndProcess(m_nPrinterPid);
    EndProcess(m_nBusPid);
    if (!m_strDir.empty()) {
        std::error_code ec;
        fs::remove_all(m_strDir, ec);
        m_strDir.clear();
    }
}

std::vector<CIppEvePrinter::CJob> CIppEvePrinter::GetJobs(const std::string& strToken) const {
    std::vector<CJob> jobs;
    const std::size_t nColon = m_strUri.rfind(':');
    if (nColon == std::string::npos) return jobs;
    const int nPort = std::atoi(m_strUri.c_str() + nColon + 1);
    http_t* pHttp = httpConnect2("localhost", nPort, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, 5000, nullptr);
    if (pHttp == nullptr) return jobs;
    ipp_t* pRequest = ippNewRequest(IPP_OP_GET_JOBS);
    ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, m_strUri.c_str());
    ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
    static const char* const REQUESTED[] = {"job-id", "job-name", "job-state", "media-col", "sides"};
    ippAddStrings(pRequest, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 5, nullptr, REQUESTED);
    ipp_t* pResponse = cupsDoRequest(pHttp, pRequest, "/ipp/print");
    std::vector<std::pair<CJob, int>> found;
    CJob job;
    int nState = 0;
    const auto flush = [&] {
        if (job.nId > 0 && job.strName.find(strToken) != std::string::npos) found.emplace_back(job, nState);
        job = CJob();
        nState = 0;
    };
    for (ipp_attribute_t* p = pResponse != nullptr ? ippFirstAttribute(pResponse) : nullptr; p != nullptr;
         p = ippNextAttribute(pResponse)) {
        if (ippGetName(p) == nullptr) {
            flush();
            continue;
        }
        if (ippGetGroupTag(p) != IPP_TAG_JOB) continue;
        const std::string strName = ippGetName(p);
        char szValue[2048];
        ippAttributeString(p, szValue, sizeof szValue);
        if (strName == "job-id") job.nId = ippGetInteger(p, 0);
        else if (strName == "job-name") job.strName = szValue;
        else if (strName == "job-state") nState = ippGetInteger(p, 0);
        else if (strName == "media-col") job.strMediaCol = szValue;
        else if (strName == "sides") job.strSides = szValue;
    }
    flush();
    ippDelete(pResponse);
    httpClose(pHttp);
    // Only finished jobs, with their documents' pages, in the order received.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first.nId < b.first.nId; });
    for (auto& [entry, nJobState] : found) {
        if (nJobState < IPP_JSTATE_STOPPED) continue;
        std::error_code ec;
        for (const auto& file : fs::directory_iterator(m_strDir + "/spool", ec)) {
            const std::string strFile = file.path().filename().string();
            // The document as received, not what the print command made of it.
            if (strFile.rfind(std::to_string(entry.nId) + "-", 0) != 0 || file.path().extension() != ".pdf") continue;
            const std::string strInfo = CCupsSandbox::Run({"/usr/bin/pdfinfo", "-f", "1", "-l", "9999", file.path().string()});
            static const std::regex re(R"(Page\s+\d+ size:\s+([\d.]+) x ([\d.]+) pts)");
            for (auto it = std::sregex_iterator(strInfo.begin(), strInfo.end(), re); it != std::sregex_iterator(); ++it)
                entry.pages.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
        }
        jobs.push_back(entry);
    }
    return jobs;
}

std::vector<CIppEvePrinter::CJob> CIppEvePrinter::WaitForJobs(const std::string& strToken, std::size_t nJobs,
                                                              int nTimeoutSeconds) const {
    std::vector<CJob> jobs;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(nTimeoutSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
        jobs = GetJobs(strToken);
        if (jobs.size() >= nJobs) return jobs;
        Sleep(200);
    }
    return jobs;
}

bool CCupsSandbox::AddEverywhereQueue(const std::string& strBase, const std::string& strPrinterUri) {
    const std::string strName = Queue(strBase);
    int nStatus = 0;
    Run({LPADMIN, "-p", strName, "-E", "-v", strPrinterUri, "-m", "everywhere"}, &nStatus);
    if (nStatus != 0) {
        m_strError = "lpadmin -p " + strName + " -m everywhere failed: " + GetLog();
        return false;
    }
    // The scheduler asks the printer and writes the PPD after it answered.
    const std::string strPpd = m_strDir + "/ppd/" + strName + ".ppd";
    for (int i = 0; i < 200; ++i) {
        std::error_code ec;
        if (fs::file_size(strPpd, ec) > 0 && !ec) {
            Sleep(200);
            return true;
        }
        Sleep(50);
    }
    m_strError = "no PPD was made for " + strName + ": " + GetLog();
    return false;
}
