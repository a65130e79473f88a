#include "render/PartWorkers.h"
#include "tests/support/PrivateTempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

namespace {

// A thread that runs until it is let go, as Pango's font set-up threads do
// for a while after the first text is measured.
class CHeldThread {
public:
    CHeldThread()
        : m_thread([this] {
              std::unique_lock<std::mutex> lock(m_mutex);
              m_cv.wait(lock, [this] { return m_bGo; });
          }) {}
    ~CHeldThread() { Release(); }
    void Release() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bGo = true;
        }
        m_cv.notify_all();
        if (m_thread.joinable()) m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bGo = false;
    std::thread m_thread;
};

// A handler of the parent's that removes a file, as the export's removes
// its unfinished output.
char g_szRemoved[256];
void RemoveOnSignal(int) { ::unlink(g_szRemoved); }

const CPartWorkers::MakePart kMakePart = [](std::size_t nPart, std::string& strPart) {
    strPart = "part " + std::to_string(nPart) + ";";
    return std::string();
};

// A child under a process limit ends without the leak check of a sanitizer
// build, which needs a thread of its own that the limit may not leave it.
bool g_bLimited = false;

// The runtime's own threads count against the limit too, so a sanitizer
// build leaves out the tightest one.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

}  // namespace

extern "C" int __lsan_is_turned_off() { return g_bLimited ? 1 : 0; }

TEST(PartWorkers, ForkOnlyOnceTheProcessIsDownToOneThread) {
    CHeldThread held;
    EXPECT_FALSE(CPartWorkers::WaitUntilSingleThreaded(50));
    held.Release();
    EXPECT_TRUE(CPartWorkers::WaitUntilSingleThreaded(2000));
}

TEST(PartWorkers, PartsArriveInOrderFromTheWorkers) {
    CPartWorkers workers(4, 9, kMakePart);
    ASSERT_TRUE(workers.Started());
    std::string strAll;
    const std::string strError = workers.Collect([&](std::string& strPart) {
        strAll += strPart;
        return std::string();
    });
    EXPECT_EQ(strError, "");
    EXPECT_EQ(strAll, "part 0;part 1;part 2;part 3;part 4;part 5;part 6;part 7;part 8;");
}

TEST(PartWorkers, WorkersAheadOfOneThatFallsBehindWaitWithTheirParts) {
    // Part 0 is made only once the others have stopped coming: the parts
    // made by then are those that wait for it (one for each worker) and
    // those the other workers hold, not all of them. Each part is larger
    // than a pipe holds, so that a worker not heard waits.
    constexpr int kJobs = 3;
    constexpr std::size_t kParts = 40;
    void* p = ::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(p, MAP_FAILED);
    auto* pMade = new (p) std::atomic<int>(0);
    const CPartWorkers::MakePart make = [pMade](std::size_t nPart, std::string& strPart) {
        if (nPart == 0) {
            // Until no part has been made for a while (or long enough): a
            // while long enough for a worker on a loaded machine, or under
            // a sanitizer, to start and make its next part.
            for (int nLast = -1, nRounds = 0; nRounds < 100 && pMade->load() != nLast; ++nRounds) {
                nLast = pMade->load();
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        }
        strPart.assign(std::size_t{256} << 10, static_cast<char>('a' + nPart % 26));
        pMade->fetch_add(1);
        return std::string();
    };
    int nMadeAtFirst = -1;
    std::size_t nTaken = 0;
    {
        CPartWorkers workers(kJobs, kParts, make);
        ASSERT_TRUE(workers.Started());
        const std::string strError = workers.Collect([&](std::string& strPart) {
            if (nTaken == 0) nMadeAtFirst = pMade->load();
            const bool bRight = strPart.size() == std::size_t{256} << 10 && strPart.front() == static_cast<char>('a' + nTaken % 26);
            ++nTaken;
            return bRight ? std::string() : "part " + std::to_string(nTaken - 1) + " is not as made";
        });
        EXPECT_EQ(strError, "");
    }
    EXPECT_EQ(nTaken, kParts);
    // Waiting: one part for each worker; held by the others: one each, and
    // one each that they have made and not begun to send.
    EXPECT_GE(nMadeAtFirst, kJobs);
    EXPECT_LE(nMadeAtFirst, 1 + kJobs + 2 * (kJobs - 1));
    ::munmap(p, sizeof(std::atomic<int>));
}

TEST(PartWorkers, AWorkerEndsByASignalWithoutTheParentsHandler) {
    const std::string strPath = std::string(PrivateTempDir()) + "/kestrin_worker_signal";
    std::ofstream(strPath) << "output";
    snprintf(g_szRemoved, sizeof g_szRemoved, "%s", strPath.c_str());
    struct sigaction action {};
    action.sa_handler = RemoveOnSignal;
    sigemptyset(&action.sa_mask);
    struct sigaction previous {};
    ::sigaction(SIGUSR1, &action, &previous);
    {
        CPartWorkers workers(2, 6, [](std::size_t nPart, std::string& strPart) {
            if (nPart == 3) ::raise(SIGUSR1);
            return kMakePart(nPart, strPart);
        });
        ASSERT_TRUE(workers.Started());
        EXPECT_EQ(workers.Collect([](std::string&) { return std::string(); }),
                  "a drawing process ended before its pages were done");
    }
    ::sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_TRUE(std::filesystem::exists(strPath));
    std::filesystem::remove(strPath);
}

TEST(PartWorkers, UnderAProcessLimitEveryPartIsDrawnAsTheExportDrawsThem) {
    // A user near its process limit: workers that fork but cannot start
    // the threads drawing needs must not be started, or must leave their
    // parts. Root is above the limit, so a child takes another user.
    for (const rlim_t nLimit : {rlim_t{3}, rlim_t{6}, rlim_t{40}}) {
        if (kSanitized && nLimit == 3) continue;
        const pid_t pid = ::fork();
        if (pid == 0) {
            g_bLimited = true;
            // A user of the test's own: the limit counts every process of the user.
            if (::setgid(65529) != 0 || ::setuid(65529) != 0) ::_exit(10);
            const rlimit limit{nLimit, nLimit};
            if (::setrlimit(RLIMIT_NPROC, &limit) != 0) ::_exit(11);
            // Drawing starts a thread, as Pango does.
            const CPartWorkers::MakePart make = [](std::size_t nPart, std::string& strPart) {
                std::thread([] {}).join();
                return kMakePart(nPart, strPart);
            };
            std::string strAll;
            const CPartWorkers::TakePart take = [&](std::string& strPart) {
                strAll += strPart;
                return std::string();
            };
            std::string strError;
            {
                CPartWorkers workers(2, 5, make);
                strError = workers.Started() ? workers.Collect(take) : CPartWorkers::MakeInOrder(5, make, take);
            }
            ::_exit(strError.empty() && strAll == "part 0;part 1;part 2;part 3;part 4;" ? 0 : 13);
        }
        int nStatus = 0;
        ASSERT_EQ(::waitpid(pid, &nStatus, 0), pid);
        ASSERT_TRUE(WIFEXITED(nStatus)) << nLimit;
        EXPECT_EQ(WEXITSTATUS(nStatus), 0) << "limit " << nLimit;
    }
}
