#include "app/PrintJobChild.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "print/PrintView.h"

extern char** environ;

namespace {

std::mutex g_programLock;
std::string g_strProgram;

// How long a cancelled child has to stop before it is killed, and how long
// a child that closed its report has to exit.
constexpr int kStopGraceMs = 3000;
constexpr int kReapTickMs = 20;
constexpr int kReapTicksBeforeKill = 10000 / kReapTickMs;

// The descriptor moved above the standard ones and those the child is
// given, closed on exec; -1 on failure (errno set).
int HighDescriptor(int fd) {
    if (fd < 0) return -1;
    const int nHigh = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    const int nError = errno;
    ::close(fd);
    errno = nError;
    return nHigh;
}

// A notifier may be let go from its own signal: it goes once that is over.
void Retire(std::unique_ptr<QSocketNotifier>& pNotifier) {
    if (!pNotifier) return;
    pNotifier->setEnabled(false);
    pNotifier.release()->deleteLater();
}

void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

std::string ExitText(int nStatus) {
    if (WIFSIGNALED(nStatus)) return "it was stopped by signal " + std::to_string(WTERMSIG(nStatus));
    if (WIFEXITED(nStatus)) return "it ended with exit code " + std::to_string(WEXITSTATUS(nStatus));
    return "it ended";
}

}  // namespace

void SetPrintChildProgram(const std::string& strProgram) {
    const std::lock_guard<std::mutex> lock(g_programLock);
    g_strProgram = strProgram;
}

std::string GetPrintChildProgram() {
    {
        const std::lock_guard<std::mutex> lock(g_programLock);
        if (!g_strProgram.empty()) return g_strProgram;
    }
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("kestrin") : exe.string();
}

CPrintJobChild::CPrintJobChild(QObject* pParent) : QObject(pParent) {
    m_reap.setInterval(kReapTickMs);
    connect(&m_reap, &QTimer::timeout, this, &CPrintJobChild::OnReapTimer);
    m_kill.setSingleShot(true);
    m_kill.setInterval(kStopGraceMs);
    connect(&m_kill, &QTimer::timeout, this, &CPrintJobChild::KillGroup);
}

CPrintJobChild::~CPrintJobChild() {
    CloseDescription();
    CloseReport();
    if (m_pid > 0 && !m_bEnded) {
        KillGroup();
        int nStatus = 0;
        while (::waitpid(m_pid, &nStatus, 0) < 0 && errno == EINTR) {
        }
    }
}

bool CPrintJobChild::Start(const std::string& strProgram, std::string strDescription, std::string& strError,
                           bool bMore) {
    int description[2] = {-1, -1};
    int report[2] = {-1, -1};
    // A socket for the description: a child that stops reading it makes a
    // write fail, never raises SIGPIPE in the window.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, description) != 0 || ::pipe2(report, O_CLOEXEC) != 0) {
        strError = std::strerror(errno);
        for (int fd : {description[0], description[1], report[0], report[1]}) CloseFd(fd);
        return false;
    }
    for (int* pFd : {&description[0], &description[1], &report[0], &report[1]}) *pFd = HighDescriptor(*pFd);
    if (description[0] < 0 || description[1] < 0 || report[0] < 0 || report[1] < 0) {
        strError = std::strerror(errno);
        for (int fd : {description[0], description[1], report[0], report[1]}) CloseFd(fd);
        return false;
    }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_adddup2(&actions, description[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, report[1], PRINT_CHILD_REPORT_FD);
    // A group of its own, which its workers join: cancel reaches them all,
    // and a signal to the window's group does not stop the job unasked.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int nSignal : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD}) sigaddset(&defaults, nSignal);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::string strOption(PRINT_CHILD_OPTION);
    std::string strArg0 = strProgram;
    char* argv[] = {strArg0.data(), strOption.data(), nullptr};
    pid_t pid = 0;
    const int nSpawn = ::posix_spawn(&pid, strProgram.c_str(), &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    CloseFd(description[1]);
    CloseFd(report[1]);
    if (nSpawn != 0) {
        strError = strProgram + ": " + std::strerror(nSpawn);
        CloseFd(description[0]);
        CloseFd(report[0]);
        return false;
    }
    m_pid = pid;
    m_fdDescription = description[0];
    m_fdReport = report[0];
    ::fcntl(m_fdDescription, F_SETFL, ::fcntl(m_fdDescription, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_fdReport, F_SETFL, ::fcntl(m_fdReport, F_GETFL) | O_NONBLOCK);
    m_strDescription = std::move(strDescription);
    m_bMore = bMore;
    m_pWriteNotifier = std::make_unique<QSocketNotifier>(m_fdDescription, QSocketNotifier::Write);
    connect(m_pWriteNotifier.get(), &QSocketNotifier::activated, this, &CPrintJobChild::OnWritable);
    m_pReadNotifier = std::make_unique<QSocketNotifier>(m_fdReport, QSocketNotifier::Read);
    connect(m_pReadNotifier.get(), &QSocketNotifier::activated, this, &CPrintJobChild::OnReadable);
    OnWritable();
    return true;
}

void CPrintJobChild::OnWritable() {
    while (m_fdDescription >= 0 && m_nWritten < m_strDescription.size()) {
        const ssize_t n = ::send(m_fdDescription, m_strDescription.data() + m_nWritten,
                                 m_strDescription.size() - m_nWritten, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            m_nWritten += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        } else {
            // The child stopped reading: what it reports says why.
            CloseDescription();
            return;
        }
    }
    if (m_bMore) {
        // All there is for now is written: the rest comes with Finish.
        if (m_pWriteNotifier) m_pWriteNotifier->setEnabled(false);
        return;
    }
    CloseDescription();
}

void CPrintJobChild::Finish(const std::string& strRest) {
    if (!m_bMore) return;
    m_bMore = false;
    if (m_fdDescription < 0) return;
    m_strDescription += strRest;
    if (m_pWriteNotifier) m_pWriteNotifier->setEnabled(true);
    OnWritable();
}

void CPrintJobChild::CloseDescription() {
    Retire(m_pWriteNotifier);
    CloseFd(m_fdDescription);
    m_strDescription.clear();
    m_strDescription.shrink_to_fit();
}

void CPrintJobChild::CloseReport() {
    Retire(m_pReadNotifier);
    CloseFd(m_fdReport);
}

void CPrintJobChild::OnReadable() {
    char achBuffer[16 << 10];
    std::vector<CPrintReportReader::CEvent> events;
    bool bOver = false;
    for (;;) {
        const ssize_t n = ::read(m_fdReport, achBuffer, sizeof achBuffer);
        if (n > 0) {
            if (!m_reader.Feed(std::string_view(achBuffer, static_cast<std::size_t>(n)), events)) {
                bOver = true;
                break;
            }
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // The pipe closed (the child and its workers have all let it go),
        // or nothing more for now.
        bOver = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        break;
    }
    int nLastPage = 0;
    for (CPrintReportReader::CEvent& event : events) {
        switch (event.nKind) {
        case CPrintReportReader::CEvent::PAGE:
            nLastPage = event.nValue;
            break;
        case CPrintReportReader::CEvent::MESSAGE:
            m_messages.push_back({event.nType, std::move(event.strText)});
            break;
        case CPrintReportReader::CEvent::END:
            m_nResult = event.nValue;
            m_nJobId = event.nJobId;
            break;
        case CPrintReportReader::CEvent::PAGES:
            break;
        }
    }
    // Many pages may come in one read: the last one tells it all.
    if (nLastPage > 0 && !m_bCancelled) emit PageStarted(nLastPage);
    if (bOver) FinishReport();
}

void CPrintJobChild::FinishReport() {
    CloseReport();
    CloseDescription();
    // A child that writes garbage is not to be believed about anything else.
    if (m_reader.IsBroken()) KillGroup();
    m_nReapTicks = 0;
    m_reap.start();
    OnReapTimer();
}

void CPrintJobChild::OnReapTimer() {
    if (m_bEnded || m_pid <= 0) return;
    // Seen ended but not yet waited for, its process id (and with it the
    // group's) cannot be taken by another process: whatever is left of the
    // group goes first, then the child is waited for.
    siginfo_t info {};
    if (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0) {
        if (++m_nReapTicks == kReapTicksBeforeKill) KillGroup();
        return;
    }
    ::kill(-m_pid, SIGKILL);
    int nStatus = 0;
    while (::waitpid(m_pid, &nStatus, 0) < 0 && errno == EINTR) {
    }
    m_reap.stop();
    m_kill.stop();
    m_bEnded = true;

    if (m_bCancelled) {
        // Stopped before the printer had it, whatever it said last; a job
        // the printer took before the cancel came is not called cancelled.
        if (!(m_reader.IsEnded() && m_nResult == PRINT_DONE)) {
            m_nResult = PRINT_CANCELLED;
            m_messages.clear();
        }
    } else if (m_reader.IsBroken()) {
        m_strFailure = m_reader.GetError();
    } else if (!m_reader.IsEnded()) {
        m_strFailure = ExitText(nStatus) + " without saying how the job went";
    } else if (m_nResult == PRINT_DONE && !(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0)) {
        m_strFailure = ExitText(nStatus);
    }
    if (!m_strFailure.empty() || m_nResult < PRINT_DONE || m_nResult > PRINT_FAILED) {
        if (m_strFailure.empty()) m_strFailure = "an outcome that is not one";
        m_nResult = PRINT_FAILED;
    }
    emit Ended();
}

void CPrintJobChild::Cancel() {
    if (m_pid <= 0 || m_bEnded || m_bCancelled) return;
    m_bCancelled = true;
    ::kill(m_pid, SIGTERM);
    m_kill.start();
}

void CPrintJobChild::KillGroup() {
    if (m_pid <= 0 || m_bEnded || m_bKilled) return;
    m_bKilled = true;
    ::kill(-m_pid, SIGKILL);
}
