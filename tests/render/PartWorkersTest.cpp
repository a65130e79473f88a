#include "render/PartWorkers.h"
#include "tests/support/PrivateTempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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
