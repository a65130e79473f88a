/*
 * Turns counts of forms or pages into one line of text and draws it over the previous one.
 * FormsRead and PagesDone build the text and hand it to Draw, which drops a line that comes too
 * early or too soon after the last. Draw sets m_bDrawn, which tells Clear, and through it the
 * destructor, whether there is a line to wipe.
 */
#include "cli/TerminalProgress.h"

#include <unistd.h>

#include <ostream>

#include "res/Strings.h"

namespace {

constexpr int BAR_WIDTH = 30;
// Back to the start of the line and wipe it.
constexpr const char* ERASE_LINE = "\r\033[K";

}  // namespace

CTerminalProgress::CTerminalProgress(std::ostream& out, bool bShow, int nDelayMs, int nIntervalMs)
    : m_out(out),
      m_bShow(bShow),
      m_start(std::chrono::steady_clock::now()),
      m_delay(nDelayMs),
      m_interval(nIntervalMs) {}

CTerminalProgress::~CTerminalProgress() { Clear(); }

bool CTerminalProgress::IsWanted(bool bQuiet) { return !bQuiet && ::isatty(STDERR_FILENO) == 1; }

void CTerminalProgress::FormsRead(int nForms) {
    if (!m_bShow) return;
    Draw(FormatMessageText(LoadPluralString(IDS_PROGRESS_FORMS, static_cast<unsigned long>(nForms)), {std::to_string(nForms)}), false);
}

void CTerminalProgress::PagesDone(int nDone, int nTotal) {
    if (!m_bShow || nTotal <= 0) return;
    // For 7 of 20 pages, 7 * 30 / 20 gives 10 marks, leaving 20 dots. nDone must lie between 0 and
    // nTotal, or one of the two counts turns negative and becomes a huge size_t.
    const int nFilled = static_cast<int>(static_cast<long long>(nDone) * BAR_WIDTH / nTotal);
    // Appended piece by piece: GCC 12 at -O3 warns about the concatenated form.
    std::string strBar = "[";
    strBar.append(static_cast<std::size_t>(nFilled), '#')
        .append(static_cast<std::size_t>(BAR_WIDTH - nFilled), '.')
        .append("] ");
    Draw(strBar + FormatMessageText(LoadString(IDS_PROGRESS_PAGES), {std::to_string(nDone), std::to_string(nTotal)}),
         nDone == nTotal);
}

void CTerminalProgress::Draw(const std::string& strLine, bool bLast) {
    const auto now = std::chrono::steady_clock::now();
    if (now - m_start < m_delay) return;
    // The last line skips the interval, so that the full bar shows, but not the delay above.
    if (m_bDrawn && !bLast && now - m_lastDraw < m_interval) return;
    m_out << ERASE_LINE << "kestrin: " << strLine << std::flush;
    m_bDrawn = true;
    m_lastDraw = now;
}

void CTerminalProgress::Clear() {
    if (!m_bDrawn) return;
    m_out << ERASE_LINE << std::flush;
    m_bDrawn = false;
}
