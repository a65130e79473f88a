#pragma once
// CCupsSandbox: a private CUPS scheduler for the print tests. It runs cupsd in
// the foreground with its whole state in a temporary folder, listening only
// on a socket there, and points this process (libcups and the CUPS_SERVER of
// child processes) at it. Queues are added with lpadmin on the cups-pdf
// backend, which writes each job as a PDF into the job owner's ~/PDF.

#include <string>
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

    // Starts the scheduler and waits (bounded) until it answers. False with
    // GetError set when it does not.
    bool Start();
    // Stops the scheduler and removes its folder.
    void Stop();

    // Adds an enabled queue on the cups-pdf backend with a PPD file;
    // bDefault makes it the default destination.
    bool AddQueue(const std::string& strName, const std::string& strPpd, bool bDefault = false);

    // Jobs the scheduler holds for a queue, finished ones included.
    int CountJobs(const std::string& strQueue) const;
    // Waits (bounded) until the job has left the queue: completed, cancelled
    // or aborted. Returns the final IPP job state, or 0 on timeout.
    int WaitForJob(int nJobId, int nTimeoutSeconds = 60) const;

    const std::string& GetSocket() const { return m_strSocket; }
    const std::string& GetDir() const { return m_strDir; }
    const std::string& GetError() const { return m_strError; }
    // The tail of the scheduler's error log, for failure messages.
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
    int m_nPid = -1;
};
