#include "render/PartWorkers.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <new>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool WriteFully(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t nWritten = ::write(fd, p, n);
        if (nWritten < 0 && errno == EINTR) continue;
        if (nWritten <= 0) return false;
        p += nWritten;
        n -= static_cast<std::size_t>(nWritten);
    }
    return true;
}

// Threads of this process, as the kernel counts them; 0 if it cannot say.
int CountThreads() {
    DIR* pDir = ::opendir("/proc/self/task");
    if (pDir == nullptr) return 0;
    int n = 0;
    while (const dirent* pEntry = ::readdir(pDir)) {
        if (pEntry->d_name[0] != '.') ++n;
    }
    ::closedir(pDir);
    return n;
}

// The threads of this process's real user, as the kernel counts them
// against RLIMIT_NPROC; -1 if it cannot say.
long CountUserThreads() {
    DIR* pDir = ::opendir("/proc");
    if (pDir == nullptr) return -1;
    const long nUser = static_cast<long>(::getuid());
    long nThreads = 0;
    while (const dirent* pEntry = ::readdir(pDir)) {
        if (pEntry->d_name[0] < '0' || pEntry->d_name[0] > '9') continue;
        const std::string strStatus = std::string("/proc/") + pEntry->d_name + "/status";
        std::FILE* pFile = std::fopen(strStatus.c_str(), "r");
        if (pFile == nullptr) continue;
        char szLine[256];
        long nUid = -1;
        long nCount = 0;
        while (std::fgets(szLine, sizeof szLine, pFile) != nullptr) {
            if (std::sscanf(szLine, "Uid: %ld", &nUid) == 1) continue;
            if (std::sscanf(szLine, "Threads: %ld", &nCount) == 1) break;
        }
        std::fclose(pFile);
        if (nUid == nUser) nThreads += nCount;
    }
    ::closedir(pDir);
    return nThreads;
}

// The workers the process limit leaves room for, each with the threads
// drawing starts in it (Pango's font set-up).
constexpr long kThreadsPerWorker = 8;
int WorkersTheLimitAllows(int nJobs) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NPROC, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return nJobs;
    const long nUsed = CountUserThreads();
    if (nUsed < 0) return nJobs;
    const long nRoom = static_cast<long>(limit.rlim_cur) - nUsed;
    return static_cast<int>(std::clamp<long>(nRoom / kThreadsPerWorker, 0, nJobs));
}

// The size from which this process's memory blocks are mapped on their own
// while it joins the parts (the C library's first threshold, kept fixed).
constexpr int kOwnMappingBytes = 128 << 10;

// How long the workers wait for Pango's own threads to end.
constexpr int kWaitForThreadsMs = 5000;

}  // namespace

bool CPartWorkers::WaitUntilSingleThreaded(int nWaitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(nWaitMs);
    while (true) {
        const int n = CountThreads();
        if (n == 1) return true;
        if (n == 0 || std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

CPartWorkers::CPartWorkers(int nJobs, std::size_t nParts, const MakePart& make)
    : m_nParts(nParts), m_make(make) {
    if (!WaitUntilSingleThreaded(kWaitForThreadsMs)) return;
    // One worker alone saves nothing over drawing here.
    nJobs = WorkersTheLimitAllows(nJobs);
    if (nJobs < 2) return;
    // Untouched pages of the mapping take no memory: a page holds who took
    // a thousand parts.
    m_nShared = sizeof(std::atomic<std::uint32_t>) * (nParts + 1);
    void* p = ::mmap(nullptr, m_nShared, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return;
    m_pShared = p;
    m_pNext = new (p) std::atomic<std::uint32_t>(0);
    m_pTakenBy = reinterpret_cast<std::uint32_t*>(static_cast<char*>(p) + sizeof(std::atomic<std::uint32_t>));
    std::fflush(nullptr);
    // What the reading freed goes back to the system before the workers
    // share this process's memory: otherwise each free page that this
    // process or a worker reuses is copied, and the original stays with the
    // others, so that joining and drawing grow every process's share.
    ::malloc_trim(0);
    const pid_t nParent = ::getpid();
    for (int w = 0; w < nJobs; ++w) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) break;
        const pid_t pid = ::fork();
        if (pid < 0) {
            ::close(fds[0]);
            ::close(fds[1]);
            break;
        }
        if (pid == 0) {
            // A worker whose parent is gone has nobody to draw for.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != nParent) _exit(1);
            // The parent's handlers are not the worker's: the one that
            // removes the unfinished output would take the parent's file
            // with a worker that is stopped. A worker ends as the signal
            // ends a process, and the parent tells that it ended.
            for (int nSignal = 1; nSignal < NSIG; ++nSignal) {
                struct sigaction action {};
                if (::sigaction(nSignal, nullptr, &action) != 0) continue;
                if ((action.sa_flags & SA_SIGINFO) != 0 || action.sa_handler != SIG_IGN) ::signal(nSignal, SIG_DFL);
            }
            ::close(fds[0]);
            for (const CWorker& other : m_workers) ::close(other.fd);
            _exit(Work(fds[1], static_cast<std::uint32_t>(w + 1), make));
        }
        ::close(fds[1]);
        CWorker worker;
        worker.pid = pid;
        worker.fd = fds[0];
        m_workers.push_back(std::move(worker));
    }
}

CPartWorkers::~CPartWorkers() {
    for (CWorker& worker : m_workers) {
        if (worker.fd >= 0) {
            ::kill(worker.pid, SIGKILL);
            ::close(worker.fd);
        }
        if (worker.pid < 0) continue;
        int nStatus = 0;
        while (::waitpid(worker.pid, &nStatus, 0) < 0 && errno == EINTR) {
        }
    }
    if (m_pShared != nullptr) ::munmap(m_pShared, m_nShared);
}

bool CPartWorkers::Receive(CWorker& worker, std::map<std::size_t, std::string>& arrived, std::string& strError) {
    const bool bHead = worker.nHead < sizeof worker.head;
    char* pTo = bHead ? reinterpret_cast<char*>(&worker.head) + worker.nHead : worker.body.data() + worker.nBody;
    const std::size_t nWant = bHead ? sizeof worker.head - worker.nHead : worker.body.size() - worker.nBody;
    ssize_t n = 0;
    if (nWant > 0) {
        n = ::read(worker.fd, pTo, nWant);
        if (n < 0 && errno == EINTR) return true;
        if (n <= 0) return false;
    }
    if (bHead) {
        worker.nHead += static_cast<std::size_t>(n);
        if (worker.nHead < sizeof worker.head) return true;
        worker.body.resize(static_cast<std::size_t>(worker.head.nLength));
        worker.nBody = 0;
        // A part of no bytes is whole at once.
        if (worker.head.nLength > 0) return true;
    } else {
        worker.nBody += static_cast<std::size_t>(n);
        if (worker.nBody < worker.body.size()) return true;
    }
    worker.nHead = 0;
    if (worker.head.bFailed != 0) {
        if (strError.empty()) strError = worker.body;
    } else {
        arrived.emplace(worker.head.nPart, std::move(worker.body));
    }
    worker.body = std::string();
    return true;
}

std::string CPartWorkers::Collect(const TakePart& take) {
    // The parts are large and of every size. Taken from the heap, each
    // would leave a hole that the next part does not quite fit, and the
    // heap would grow with the parts joined; a block past this size is
    // mapped on its own and goes back to the system when it is freed.
    ::mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);
    std::map<std::size_t, std::string> arrived;
    std::size_t nNext = 0;
    std::string strError;
    std::vector<pollfd> polls;
    while (strError.empty()) {
        // With a part waiting for each worker, only the one that makes the
        // part awaited is heard, if it is known and still there.
        std::size_t nOnly = SIZE_MAX;
        if (arrived.size() >= m_workers.size() && nNext < m_nParts) {
            const std::uint32_t nBy = std::atomic_ref<std::uint32_t>(m_pTakenBy[nNext]).load(std::memory_order_acquire);
            if (nBy >= 1 && nBy <= m_workers.size() && m_workers[nBy - 1].fd >= 0) nOnly = nBy - 1;
        }
        polls.clear();
        for (std::size_t w = 0; w < m_workers.size(); ++w) {
            if (m_workers[w].fd >= 0 && (nOnly == SIZE_MAX || w == nOnly)) polls.push_back({m_workers[w].fd, POLLIN, 0});
        }
        if (polls.empty()) break;
        if (::poll(polls.data(), polls.size(), -1) < 0) {
            if (errno == EINTR) continue;
            strError = std::strerror(errno);
            break;
        }
        for (CWorker& worker : m_workers) {
            if (worker.fd < 0) continue;
            const auto it = std::find_if(polls.begin(), polls.end(), [&](const pollfd& p) { return p.fd == worker.fd; });
            if (it == polls.end() || it->revents == 0) continue;
            if (!Receive(worker, arrived, strError)) {
                // The worker has ended: it holds its room under the
                // process limit until it is waited for.
                ::close(worker.fd);
                worker.fd = -1;
                worker.body = std::string();
                int nStatus = 0;
                while (::waitpid(worker.pid, &nStatus, 0) < 0 && errno == EINTR) {
                }
                worker.pid = -1;
            }
        }
        for (auto it = arrived.find(nNext); strError.empty() && it != arrived.end(); it = arrived.find(nNext)) {
            strError = take(it->second);
            arrived.erase(it);
            ++nNext;
        }
    }
    // Every worker is gone. Parts that none of them took (they could not
    // draw: see Work) are made here; a part taken and never sent is lost.
    const std::size_t nTaken = std::min<std::size_t>(m_pNext->load(), m_nParts);
    for (; strError.empty() && nNext < m_nParts && nNext >= nTaken; ++nNext) {
        std::string strPart;
        strError = m_make(nNext, strPart);
        if (strError.empty()) strError = take(strPart);
    }
    if (strError.empty() && nNext < m_nParts) strError = "a drawing process ended before its pages were done";
    return strError;
}


int CPartWorkers::Work(int fd, std::uint32_t nWorker, const MakePart& make) {
    // Drawing starts threads (Pango's font set-up), which fail in a
    // worker that the process limit leaves no room for: such a worker
    // takes no part, and the parent draws what no worker took.
    try {
        std::thread([] {}).join();
    } catch (...) {
        return 4;
    }
    while (true) {
        const std::uint32_t nPart = m_pNext->fetch_add(1);
        if (nPart >= m_nParts) return 0;
        std::atomic_ref<std::uint32_t>(m_pTakenBy[nPart]).store(nWorker, std::memory_order_release);
        std::string strPart;
        std::string strError;
        try {
            strError = make(nPart, strPart);
        } catch (const std::exception& e) {
            strError = e.what();
        }
        const std::string& strSend = strError.empty() ? strPart : strError;
        const CRecord record{nPart, strError.empty() ? 0u : 1u, strSend.size()};
        if (!WriteFully(fd, reinterpret_cast<const char*>(&record), sizeof record) ||
            !WriteFully(fd, strSend.data(), strSend.size())) {
            return 3;
        }
        if (!strError.empty()) return 2;
        // What making the part took (the part, its copy made ready to
        // join, the reading of it) goes back to the system, rather than
        // staying with the worker, free, until the next part.
        ::malloc_trim(0);
    }
}


std::string CPartWorkers::MakeInOrder(std::size_t nParts, const MakePart& make, const TakePart& take) {
    std::string strError;
    for (std::size_t nPart = 0; nPart < nParts && strError.empty(); ++nPart) {
        std::string strPart;
        strError = make(nPart, strPart);
        if (strError.empty()) strError = take(strPart);
    }
    return strError;
}
