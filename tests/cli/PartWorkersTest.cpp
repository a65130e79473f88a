/*
 * Checks two things a program must get right before it forks workers: that the wait for a single
 * thread fails while a second thread lives and succeeds once it has ended, and that nine parts,
 * numbered 0 to 8, are collected in order and without an error.
 */
#include "cli/PartWorkers.h"

#include <gtest/gtest.h>

#include <condition_variable>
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
        // The destructor calls this again after a test has done so; by then the thread is joined,
        // and joining it twice would throw.
        if (m_thread.joinable()) m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bGo = false;
    // Declared last, so that the mutex, condition variable and flag exist before the thread starts
    // using them.
    std::thread m_thread;
};

const CPartWorkers::MakePart kMakePart = [](std::size_t nPart, std::string& strPart) {
    strPart = "part " + std::to_string(nPart) + ";";
    return std::string();
};

}  // namespace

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
