#pragma once
// CThreadFailureCatch: drawing starts threads of its own (the font set-up),
// and GLib ends the program with a trap when one of them cannot start. The
// modes that draw without a window (export, print, the print filter) report
// a process limit that leaves no room for a thread instead: checked before
// the drawing with ThreadStartError, and, should the set-up's own thread
// still fail, caught as GLib reports it.

#include <functional>
#include <string>

// Empty when this process can start a thread; otherwise why it cannot.
std::string ThreadStartError();

// "cannot start a thread: REASON".
std::string ThreadFailureText(const std::string& strReason);

class CThreadFailureCatch {
public:
    // Says why a thread could not start; the process then ends with the
    // exit code given. Only this process's failures are caught: a worker
    // forked from it ends as it did before.
    using Report = std::function<void(const std::string& strReason)>;

    // While it lives, a thread the drawing cannot start ends the process
    // with fnReport and nExit.
    CThreadFailureCatch(Report fnReport, int nExit);
    ~CThreadFailureCatch();
    CThreadFailureCatch(const CThreadFailureCatch&) = delete;
    CThreadFailureCatch& operator=(const CThreadFailureCatch&) = delete;
};
