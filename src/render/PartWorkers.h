#pragma once
// CPartWorkers: worker processes that draw the parts of a long document.
// Forked once the file is read (the workers share the model as it is then,
// copy on write), each takes the next part not yet taken, makes it and sends
// it back through a pipe of its own; the parent takes the parts in order as
// they arrive. Workers end with the parent.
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
    struct CWorker {
        pid_t pid;
        int fd;
        std::string input;
    };

    int Work(int fd, const MakePart& make);

    std::size_t m_nParts;
    MakePart m_make;
    std::atomic<std::uint32_t>* m_pNext = nullptr;
    std::vector<CWorker> m_workers;
};
