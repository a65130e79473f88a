/*
 * Tests whether a thread can start, and turns GLib's fatal message about one that cannot into a
 * report and an exit. The constructor installs OnLibraryLog once per process and stores the
 * callback, exit code and process id in globals the writer reads. The destructor only empties the
 * callback, which sends every later message to GLib's default writer. The globals hold one catch
 * at a time: a second object replaces the first one's report.
 */
#include "cli/ThreadFailureCatch.h"

#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include "core/MessageService.h"
#include "res/Strings.h"

namespace {

CThreadFailureCatch::Report g_fnReport;
int g_nExit = 0;
pid_t g_nCatchPid = 0;

GLogWriterOutput OnLibraryLog(GLogLevelFlags nLevel, const GLogField* pFields, gsize nFields, gpointer pData) {
    // A forked child inherits the callback but has another process id, so its errors take the
    // default path.
    if ((nLevel & G_LOG_LEVEL_ERROR) != 0 && g_fnReport && ::getpid() == g_nCatchPid) {
        const char* pszDomain = nullptr;
        const char* pszMessage = nullptr;
        for (gsize i = 0; i < nFields; ++i) {
            const char* pszValue = static_cast<const char*>(pFields[i].value);
            if (std::strcmp(pFields[i].key, "GLIB_DOMAIN") == 0) pszDomain = pszValue;
            if (std::strcmp(pFields[i].key, "MESSAGE") == 0) pszMessage = pszValue;
        }
        // "creating thread 'NAME': Error creating thread: REASON"
        if (pszDomain != nullptr && pszMessage != nullptr && std::strcmp(pszDomain, "GLib") == 0 &&
            std::strstr(pszMessage, "creating thread") != nullptr) {
            const char* pszColon = std::strrchr(pszMessage, ':');
            // Steps over the last colon and the blank after it: "creating thread 'x': Error
            // creating thread: No room" gives "No room".
            g_fnReport(pszColon != nullptr ? pszColon + 2 : std::strerror(EAGAIN));
            ::_exit(g_nExit);
        }
    }
    return g_log_writer_default(nLevel, pFields, nFields, pData);
}

}  // namespace

std::string ThreadStartError() {
    try {
        // The thread constructor throws system_error when no thread can start; joining at once
        // leaves nothing running.
        std::thread([] {}).join();
        return std::string();
    } catch (const std::system_error& e) {
        return std::strerror(e.code().value());
    }
}

std::string ThreadFailureText(const std::string& strReason) {
    return FormatMessageText(LoadString(IDS_EXPORT_NO_THREAD), {strReason});
}

CThreadFailureCatch::CThreadFailureCatch(Report fnReport, int nExit) {
    // GLib takes one writer per process, and only before it logs anything.
    static const bool bInstalled = [] {
        g_log_set_writer_func(OnLibraryLog, nullptr, nullptr);
        return true;
    }();
    (void)bInstalled;
    g_fnReport = std::move(fnReport);
    g_nExit = nExit;
    g_nCatchPid = ::getpid();
}

CThreadFailureCatch::~CThreadFailureCatch() { g_fnReport = nullptr; }
