#pragma once
// CTerminalProgress: how far a long export or print has come, drawn on one
// line of a terminal (forms read, then pages done of the total with a bar)
// and wiped when the work ends. It shows nothing when asked not to (not a
// terminal, --quiet), nor for work that ends before its delay.

#include <chrono>
#include <iosfwd>
#include <string>

class CTerminalProgress {
public:
    // bShow: whether to draw at all. The line appears once the work has run
    // for nDelayMs and changes at most every nIntervalMs.
    CTerminalProgress(std::ostream& out, bool bShow, int nDelayMs = 500, int nIntervalMs = 100);
    ~CTerminalProgress();
    CTerminalProgress(const CTerminalProgress&) = delete;
    CTerminalProgress& operator=(const CTerminalProgress&) = delete;

    // True when standard error is a terminal and quiet was not asked for.
    static bool IsWanted(bool bQuiet);

    void FormsRead(int nForms);
    void PagesDone(int nDone, int nTotal);
    // Wipes the line, if one was drawn.
    void Clear();

private:
    void Draw(const std::string& strLine, bool bLast);

    std::ostream& m_out;
    bool m_bShow;
    bool m_bDrawn = false;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_lastDraw;
    std::chrono::milliseconds m_delay;
    std::chrono::milliseconds m_interval;
};
