#include "cli/StandardOutput.h"

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>

#include "res/Strings.h"

namespace {

// Standard output is named as the export names it; errno tells why the
// stream failed when the system said so.
[[noreturn]] void RaiseOutputError(int nErrno) {
    const std::string strReason = std::strerror(nErrno != 0 ? nErrno : EIO);
    throw COutputError(FormatMessageText(LoadString(IDS_EXPORT_WRITE_FAILED), {"standard output", strReason}));
}

}  // namespace

void WriteOutput(std::ostream& out, const char* pData, std::size_t nCount) {
    if (!out) RaiseOutputError(0);
    errno = 0;
    out.write(pData, static_cast<std::streamsize>(nCount));
    if (!out) RaiseOutputError(errno);
}

void FlushOutput(std::ostream& out) {
    if (!out) RaiseOutputError(errno);
    errno = 0;
    out.flush();
    if (!out) RaiseOutputError(errno);
}
