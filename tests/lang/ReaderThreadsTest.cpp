#include "lang/ReaderThreads.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <mutex>
#include <set>

namespace {

// The stack the calling thread runs on, and its size.
std::pair<void*, std::size_t> OwnStack() {
    pthread_attr_t attr;
    void* pStack = nullptr;
    std::size_t nSize = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstack(&attr, &pStack, &nSize);
        pthread_attr_destroy(&attr);
    }
    return {pStack, nSize};
}

}  // namespace

// Every thread runs its work once on a stack of the promised size, the
// group waits for all of them, and the stacks of a group that ended serve
// the next one instead of being unmapped and mapped again.
TEST(ReaderThreadsTest, ThreadsRunOnStacksKeptForTheNextGroup) {
    constexpr int kThreads = 4;
    std::mutex mutex;
    std::set<void*> first;
    std::set<void*> second;
    std::atomic<int> nSmall{0};
    auto run = [&](std::set<void*>& stacks) {
        CReaderThreads threads;
        for (int i = 0; i < kThreads; ++i) {
            ASSERT_TRUE(threads.Start([&] {
                const auto [pStack, nSize] = OwnStack();
                if (nSize < CReaderThreads::StackSize()) ++nSmall;
                const std::lock_guard<std::mutex> lock(mutex);
                stacks.insert(pStack);
            }));
        }
        EXPECT_EQ(threads.GetSize(), std::size_t{kThreads});
        threads.JoinAll();
        EXPECT_TRUE(threads.IsEmpty());
        // A group may be used again; its destructor joins what it holds.
        ASSERT_TRUE(threads.Start([] {}));
    };
    run(first);
    run(second);
    EXPECT_EQ(first.size(), std::size_t{kThreads});
    EXPECT_EQ(nSmall.load(), 0);
    EXPECT_EQ(second, first);
}
