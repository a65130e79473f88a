#pragma once
// CPrintJobChild: the window's print job run by a child of the program in
// its printing mode (cli/PrintChild.h), so that the job is drawn on every
// core while the window's own event loop goes on. The child is spawned,
// never forked from the window, in a process group of its own with the
// workers it starts; it is handed the job's description on its standard
// input and reports on a pipe, both watched from the event loop, so that
// nothing here blocks. A child that dies, reports garbage or nothing ends
// the job as failed, with the reason; it never hangs the window.

#include <sys/types.h>

#include <QObject>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "cli/PrintJobProtocol.h"

class QSocketNotifier;

// The program started as the printing child: the running program unless
// set (tests set the built program, as they run in a program of their own).
void SetPrintChildProgram(const std::string& strProgram);
std::string GetPrintChildProgram();

class CPrintJobChild : public QObject {
    Q_OBJECT

public:
    explicit CPrintJobChild(QObject* pParent = nullptr);
    // A child still running is killed with its workers, and waited for.
    ~CPrintJobChild() override;
    CPrintJobChild(const CPrintJobChild&) = delete;
    CPrintJobChild& operator=(const CPrintJobChild&) = delete;

    // Starts strProgram in its printing mode and hands it strDescription.
    // False, with the reason in strError, when it could not be started.
    // With bMore the description is only begun: Finish hands the rest.
    bool Start(const std::string& strProgram, std::string strDescription, std::string& strError,
               bool bMore = false);
    // Hands the rest of a description begun by Start(..., true) and ends it.
    void Finish(const std::string& strRest);
    // Stops the job: the child is told at once and stops at its next page,
    // sending nothing; a child that has not ended shortly after is killed
    // with its workers. Nothing once it has ended.
    void Cancel();

    bool HasEnded() const { return m_bEnded; }
    bool IsCancelled() const { return m_bCancelled; }
    // The child's process id, which is also its process group's (0 before
    // Start).
    pid_t GetProcessId() const { return m_pid; }

    // Once ended: the outcome the child reported (PRINT_DONE etc.; PRINT_FAILED
    // when it reported none, PRINT_CANCELLED when cancelled), the printer's
    // job id, the messages it reported, and why it failed when it did not
    // say (empty otherwise).
    int GetResult() const { return m_nResult; }
    int GetJobId() const { return m_nJobId; }
    struct CMessage {
        unsigned nType = 0;
        std::string strText;
    };
    const std::vector<CMessage>& GetMessages() const { return m_messages; }
    const std::string& GetFailure() const { return m_strFailure; }

signals:
    // Job page nPage (1-based) is being made: nPage - 1 are done.
    void PageStarted(int nPage);
    // The child has ended and has been waited for; its workers are gone.
    void Ended();

private:
    void OnWritable();
    void OnReadable();
    // The report is over (its end, garbage, or the pipe closed): waits for
    // the child without blocking.
    void FinishReport();
    void OnReapTimer();
    void KillGroup();
    void CloseDescription();
    void CloseReport();

    pid_t m_pid = 0;
    int m_fdDescription = -1;
    int m_fdReport = -1;
    std::string m_strDescription;
    std::size_t m_nWritten = 0;
    bool m_bMore = false;  // more of the description is to come
    std::unique_ptr<QSocketNotifier> m_pWriteNotifier;
    std::unique_ptr<QSocketNotifier> m_pReadNotifier;
    CPrintReportReader m_reader;
    QTimer m_reap;
    QTimer m_kill;
    int m_nReapTicks = 0;
    bool m_bEnded = false;
    bool m_bCancelled = false;
    bool m_bKilled = false;
    int m_nResult = -1;
    int m_nJobId = 0;
    std::vector<CMessage> m_messages;
    std::string m_strFailure;
};
