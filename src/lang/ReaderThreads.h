#pragma once
// CReaderThreads: the threads of one reading in parts, whose end costs the
// other cores nothing.
//
// A thread that ends on a stack the C library made for it hands the unused
// part of that stack back to the system, and joining it may unmap the
// stack; either makes the kernel interrupt every core that runs another
// thread of the process, to flush its address translations, and wait for
// each of them: on a virtual machine, for a core the host has let another
// guest have, that can take longer than a part takes to read. So the
// threads run on stacks of their own, which the C library leaves alone,
// kept (with a guard page below each) for the threads of later readings.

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
    // thread (or no stack for it) can be had.
    bool Start(std::function<void()> work);
    std::size_t GetSize() const { return m_threads.size(); }
    bool IsEmpty() const { return m_threads.empty(); }
    // Waits for every thread to end; the group is then empty.
    void JoinAll();

    // The stack each thread gets: far more than a reading needs.
    static std::size_t StackSize();

private:
    struct CThread;
    std::vector<std::unique_ptr<CThread>> m_threads;
};
