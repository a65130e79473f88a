#pragma once
// CCupsSandbox: a private CUPS scheduler for the print tests. It runs cupsd in
// the foreground with its whole state in a temporary folder, listening only
// on a socket there, and points this process (libcups and the CUPS_SERVER of
// child processes) at it. Queues are added with lpadmin on the cups-pdf
// backend, which writes each job as a PDF into the job owner's ~/PDF.
//
// Every sandbox names its queues apart from those of any other sandbox
// (Queue("kpdf") is "kpdf-<pid>-<n>"), so that the backend's log of a queue,
// which lives in the system's CUPS log folder, holds only this sandbox's jobs.
// The folders the backend shares between all queues (its spool folder and the
// user's output folder) are made before the first job, as the backend itself
// would make them: two backends making them at once fail each other's jobs.

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

class CCupsSandbox {
public:
    CCupsSandbox() = default;
    ~CCupsSandbox();
    CCupsSandbox(const CCupsSandbox&) = delete;
    CCupsSandbox& operator=(const CCupsSandbox&) = delete;

    // True when the scheduler program is installed; otherwise SkipReason says
    // what is missing.
    static bool IsAvailable();
    static std::string SkipReason();

    // A file the scheduler reads from its configuration folder, written
    // before it starts: "x.types" and "x.convs" add MIME types and filters
    // (a filter named by its file name, added with AddFilter). Call before
    // Start.
    void AddServerFile(const std::string& strName, const std::string& strText);
    // A filter program the scheduler finds by its file name, as if it were
    // installed beside CUPS's own: the sandbox then has a folder of server
    // programs of its own, the system's linked into it. Call before Start.
    void AddFilter(const std::string& strPath);

    // Prepares the backend's folders, starts the scheduler and waits (bounded)
    // until it answers. False with GetError set when any of that fails.
    bool Start();
    // Stops the scheduler and removes its folder and its queues' backend logs.
    void Stop();

    // This sandbox's name for a queue called strBase in the tests.
    std::string Queue(const std::string& strBase) const;

    // Adds an enabled queue Queue(strBase) on the cups-pdf backend with a PPD
    // file; bDefault makes it the default destination. A job the backend
    // fails is aborted rather than left to stop the queue.
    bool AddQueue(const std::string& strBase, const std::string& strPpd, bool bDefault = false);
    // Adds an enabled driverless queue Queue(strBase) for an IPP printer
    // (lpadmin -m everywhere: the scheduler makes the queue's PPD from what
    // the printer reports) and waits (bounded) until that PPD is made.
    bool AddEverywhereQueue(const std::string& strBase, const std::string& strPrinterUri);

    // Jobs the scheduler holds for a queue (its full name; empty: all
    // queues), finished ones included.
    int CountJobs(const std::string& strQueue) const;
    // A document in the scheduler's spool folder, complete or still coming
    // in: its file's name, size, first bytes and last bytes.
    struct CSpooled {
        std::string strName;
        std::size_t nSize = 0;
        std::string strHead;
        std::string strTail;
    };
    // Every document the spool folder holds now (control files left out).
    std::vector<CSpooled> GetSpooled(std::size_t nHead = 4096, std::size_t nTail = 64) const;
    // The IPP states of the jobs whose titles hold strToken, in the order
    // they were made.
    std::vector<int> GetJobStates(const std::string& strToken) const;
    // Waits (bounded) until the job has ended: completed, cancelled, aborted,
    // or stopped or held on a queue that has stopped. Returns its IPP job
    // state then, or 0 on timeout.
    int WaitForJob(int nJobId, int nTimeoutSeconds = 60) const;
    // Waits (bounded) for the job whose title holds strToken to end and
    // returns the PDF it produced; empty, at once, when the job ended any
    // other way than completed, and when no such job came.
    std::string WaitForJobPdf(const std::string& strToken, int nTimeoutSeconds = 60) const;

    // The attributes of the job whose title holds strToken, by name, each
    // as the print system writes its value ("2", "two-sided-long-edge");
    // empty when there is no such job (after a few seconds of asking).
    std::map<std::string, std::string> GetJobAttributes(const std::string& strToken) const;

    const std::string& GetSocket() const { return m_strSocket; }
    const std::string& GetDir() const { return m_strDir; }
    const std::string& GetError() const { return m_strError; }
    // The tails of the scheduler's error log and of the backend's logs of this
    // sandbox's queues, for failure messages.
    std::string GetLog() const;

    // Where cups-pdf puts this user's PDF files.
    static std::string GetPdfDir();
    // Waits (bounded) for a PDF in GetPdfDir whose name holds strToken and
    // whose size has stopped changing; empty on timeout.
    static std::string WaitForPdf(const std::string& strToken, int nTimeoutSeconds = 60);

    // Runs a program (no shell) and returns what it wrote to standard output;
    // *pnStatus gets its exit status.
    static std::string Run(const std::vector<std::string>& args, int* pnStatus = nullptr,
                           const std::vector<std::string>& extraEnv = {});

private:
    std::string m_strDir;
    std::string m_strSocket;
    std::string m_strError;
    std::string m_strSuffix;
    std::vector<std::string> m_queues;
    std::vector<std::pair<std::string, std::string>> m_serverFiles;
    std::vector<std::string> m_filters;
    int m_nPid = -1;
};

// CIppEvePrinter: a driverless IPP printer for the print tests, CUPS's own
// simulator (ippeveprinter) offering A4 (its default) and A3 with 4.23 mm
// margins in media-col-database and media-col-ready, one- and two-sided, and
// taking PDF. It listens on a free port of its own and keeps every document
// it is sent in a temporary folder; its DNS-SD client talks to a private
// system bus of its own, so that nothing of the host's is used.
class CIppEvePrinter {
public:
    CIppEvePrinter() = default;
    ~CIppEvePrinter();
    CIppEvePrinter(const CIppEvePrinter&) = delete;
    CIppEvePrinter& operator=(const CIppEvePrinter&) = delete;

    static bool IsAvailable();

    // Starts the bus and the printer and waits (bounded) until it answers.
    // False with GetError set when any of that fails.
    bool Start();
    void Stop();

    // ipp://localhost:PORT/ipp/print
    const std::string& GetUri() const { return m_strUri; }
    const std::string& GetError() const { return m_strError; }

    // A job the printer received: its id, name, media-col as the print
    // system writes it ("{media-size={x-dimension=21000 ...} ...}") and the
    // width and length (points) of each page of its document.
    struct CJob {
        int nId = 0;
        std::string strName;
        std::string strMediaCol;
        std::string strSides;
        std::vector<std::pair<double, double>> pages;
    };
    // Waits (bounded) until nJobs jobs whose names hold strToken have been
    // printed, and returns every such job in the order the printer received
    // them; fewer when they did not come in time.
    std::vector<CJob> WaitForJobs(const std::string& strToken, std::size_t nJobs, int nTimeoutSeconds = 60) const;
    // Jobs whose names hold strToken, as far as the printer has them now.
    std::vector<CJob> GetJobs(const std::string& strToken) const;

private:
    std::string m_strDir;
    std::string m_strUri;
    std::string m_strError;
    int m_nBusPid = -1;
    int m_nPrinterPid = -1;
};

// CSilentScheduler: a socket that takes every connection and reads what it is
// sent but never answers, as a scheduler does that hangs.
class CSilentScheduler {
public:
    CSilentScheduler() = default;
    ~CSilentScheduler();
    CSilentScheduler(const CSilentScheduler&) = delete;
    CSilentScheduler& operator=(const CSilentScheduler&) = delete;

    // Listens on a socket in a fresh folder; false with GetError set when it
    // cannot.
    bool Start();
    // The attributes of the job whose title holds strToken, by name, each
    // as the print system writes its value ("2", "two-sided-long-edge");
    // empty when there is no such job (after a few seconds of asking).
    std::map<std::string, std::string> GetJobAttributes(const std::string& strToken) const;

    const std::string& GetSocket() const { return m_strSocket; }
    const std::string& GetError() const { return m_strError; }

private:
    void Serve();

    std::string m_strDir;
    std::string m_strSocket;
    std::string m_strError;
    int m_nListen = -1;
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
};

// Points this process's libcups, and the child processes it starts, at
// another scheduler address until the end of the scope, then back at the
// sandbox's.
class CPrintServerScope {
public:
    CPrintServerScope(const std::string& strServer, const CCupsSandbox& sandbox);
    ~CPrintServerScope();
    CPrintServerScope(const CPrintServerScope&) = delete;
    CPrintServerScope& operator=(const CPrintServerScope&) = delete;

private:
    const CCupsSandbox& m_sandbox;
};
