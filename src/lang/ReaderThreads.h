#pragma once
// CReaderThreads: the threads of one reading in parts, which end together
// and cost the other cores nothing as they end.
//
// A thread that ends gives the unused part of its stack back to the system,
// and a thread joined may have its stack unmapped; either makes the kernel
// interrupt every core that runs another thread of the process, to flush its
// address translations, and wait for each of them: on a virtual machine,
// for a core the host has let another guest have, that can take longer than
// a part takes to read. So a thread whose work is done waits until the
// reading is over (a waiting thread's core needs no flush), and JoinAll
// lets the threads end one at a time, each while the others wait. Their
// stacks are small enough that the C library keeps them for the next
// reading instead of unmapping them.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class CReaderThreads {
public:
    CReaderThreads();
    ~CReaderThreads();
    CReaderThreads(const CReaderThreads&) = delete;
    CReaderThreads& operator=(const CReaderThreads&) = delete;

    // Starts a thread that runs work (which must not throw); false when no
    // thread can be had.
    bool Start(std::function<void()> work);
    std::size_t GetSize() const { return m_threads.size(); }
    bool IsEmpty() const { return m_threads.empty(); }
    // Waits for every thread's work to end, letting the threads end one
    // after another; the group is then empty.
    void JoinAll();

    // The stack each thread gets: far more than a reading needs, and few
    // enough bytes that the stacks of a reading on every core of a large
    // machine stay in the C library's cache of stacks (40 MB).
    static std::size_t StackSize();

private:
    struct CThread;
    std::vector<std::unique_ptr<CThread>> m_threads;
};
