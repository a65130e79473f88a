#include "lang/ReaderThreads.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <thread>

namespace {

std::ptrdiff_t ThreadsOfProcess() {
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return std::distance(begin(tasks), end(tasks));
}

// A joined thread may stay listed a moment longer, until the kernel has
// let it go.
std::ptrdiff_t ThreadsOfProcessOnceDown(std::ptrdiff_t nExpected) {
    for (int i = 0; i < 1000 && ThreadsOfProcess() > nExpected; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return ThreadsOfProcess();
}

}  // namespace

// A thread whose work is done stays until the group lets it go, so that
// none ends while the others still read; then all end and the group is
// empty.
TEST(ReaderThreadsTest, ThreadsStayUntilJoinedAndThenAllEnd) {
    constexpr int kThreads = 4;
    const std::ptrdiff_t nBefore = ThreadsOfProcess();
    std::atomic<int> nDone{0};
    std::atomic<bool> bStackAsAsked{true};
    {
        CReaderThreads threads;
        for (int i = 0; i < kThreads; ++i) {
            ASSERT_TRUE(threads.Start([&] {
                pthread_attr_t attr;
                std::size_t nStack = 0;
                if (pthread_getattr_np(pthread_self(), &attr) == 0) {
                    pthread_attr_getstacksize(&attr, &nStack);
                    pthread_attr_destroy(&attr);
                }
                if (nStack < CReaderThreads::StackSize()) bStackAsAsked = false;
                ++nDone;
            }));
        }
        EXPECT_EQ(threads.GetSize(), std::size_t{kThreads});
        while (nDone.load() < kThreads) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Their work is over, and they are all still there.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(ThreadsOfProcess(), nBefore + kThreads);
        threads.JoinAll();
        EXPECT_TRUE(threads.IsEmpty());
        EXPECT_EQ(ThreadsOfProcessOnceDown(nBefore), nBefore);
        EXPECT_TRUE(bStackAsAsked);
        // A group may be used again, and its destructor joins what it holds.
        ASSERT_TRUE(threads.Start([&] { ++nDone; }));
    }
    EXPECT_EQ(nDone.load(), kThreads + 1);
    EXPECT_EQ(ThreadsOfProcessOnceDown(nBefore), nBefore);
}
