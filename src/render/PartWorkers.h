#pragma once
// CPartWorkers: worker processes that draw the parts of a long document.
// Forked once the file is read (the workers share the model as it is then,
// copy on write), each takes the next part not yet taken, makes it and sends
// it back through a pipe of its own; the parent takes the parts in order as
// they arrive. While as many parts wait for their turn as there are workers,
// the parent hears only the worker whose part is awaited, and the others wait
// with theirs, so that what the parent holds does not grow when a worker
// falls behind. Workers end with the parent.
//
// Only for a process that runs no other threads when it forks (the command
// line and the print filter, not the window). Pango starts short-lived
// threads of its own while it sets up its fonts; a fork while one of them
// holds a lock would leave the worker waiting for it for ever, so the
// workers start only once the process is down to its one thread again, and
// not at all if it does not get there.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

class CPartWorkers {
public:
    // Makes part nPart into strPart; empty, or the reason it failed.
    using MakePart = std::function<std::string(std::size_t nPart, std::string& strPart)>;
    // Takes the next part in order; empty, or the reason to stop.
    using TakePart = std::function<std::string(std::string& strPart)>;

    // Starts up to nJobs workers over nParts parts; fewer when the system
    // refuses more processes, none while other threads keep running.
    CPartWorkers(int nJobs, std::size_t nParts, const MakePart& make);
    // Stops the workers that still run.
    ~CPartWorkers();
    CPartWorkers(const CPartWorkers&) = delete;
    CPartWorkers& operator=(const CPartWorkers&) = delete;

    // False when not one worker could be started.
    bool Started() const { return !m_workers.empty(); }

    // Waits up to nWaitMs milliseconds for every thread but the calling one
    // to end; false if others still run then.
    static bool WaitUntilSingleThreaded(int nWaitMs);

    // Hands every part to take in order; empty, or the reason not every part
    // could be made or taken. The parts no worker took (a worker that
    // cannot start a thread takes none) are made in this process.
    std::string Collect(const TakePart& take);

    // Makes and takes every part in this process, one after the other: what
    // the workers give, for one job or when none could be started.
    static std::string MakeInOrder(std::size_t nParts, const MakePart& make, const TakePart& take);

private:
    // What a worker sends for each part: this, then the part (or the reason
    // it failed) of nLength bytes.
    struct CRecord {
        std::uint32_t nPart;
        std::uint32_t bFailed;
        std::uint64_t nLength;
    };
    struct CWorker {
        pid_t pid = -1;
        int fd = -1;
        // The record coming in, read straight to where it is kept: its
        // head, then its bytes.
        CRecord head{};
        std::size_t nHead = 0;
        std::string body;
        std::size_t nBody = 0;
    };

    int Work(int fd, std::uint32_t nWorker, const MakePart& make);
    // Reads what worker has sent; false when it has ended. A whole part
    // goes to arrived; a failure's reason to strError.
    bool Receive(CWorker& worker, std::map<std::size_t, std::string>& arrived, std::string& strError);

    std::size_t m_nParts;
    MakePart m_make;
    // Shared with the workers: the next part to take, then for each part
    // the worker (counting from 1) that took it, 0 until one has.
    void* m_pShared = nullptr;
    std::size_t m_nShared = 0;
    std::atomic<std::uint32_t>* m_pNext = nullptr;
    std::uint32_t* m_pTakenBy = nullptr;
    std::vector<CWorker> m_workers;
};
