#include "lang/InputStream.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "res/Strings.h"

namespace {

std::string Reason(int nError) { return std::strerror(nError); }

// Waits until a pipe opened without blocking has a byte or an end, then
// lets reads block. False when the wait runs out first.
bool WaitForWriter(int fd, int nWaitMs) {
    pollfd pfd{fd, POLLIN, 0};
    int nReady;
    do {
        nReady = ::poll(&pfd, 1, nWaitMs);
    } while (nReady < 0 && errno == EINTR);
    if (nReady <= 0) return false;
    const int nFlags = ::fcntl(fd, F_GETFL);
    return nFlags >= 0 && ::fcntl(fd, F_SETFL, nFlags & ~O_NONBLOCK) == 0;
}

// True for a pipe made by pipe(2) (a shell's "<(...)" or "|"), which lives
// in the kernel's pipe file system, as opposed to a named pipe on a disk.
bool IsAnonymousPipe(const struct stat& st) {
    int afd[2];
    if (::pipe(afd) != 0) return false;
    struct stat pipeStat {};
    const bool bSame = fstat(afd[0], &pipeStat) == 0 && pipeStat.st_dev == st.st_dev;
    ::close(afd[0]);
    ::close(afd[1]);
    return bSame;
}

}  // namespace

CFileInputStream::CFileInputStream(const std::string& strPath, int nPipeWaitMs)
    // A named pipe is opened without blocking, so that one without a writer
    // cannot hold the program at the open.
    : CFileInputStream(::open(strPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC), strPath, true, nPipeWaitMs) {}

CFileInputStream CFileInputStream::StandardInput(const std::string& strName) {
    return CFileInputStream(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0), strName, false, 0);
}

CFileInputStream::CFileInputStream(int fd, const std::string& strName, bool bNamedPath, int nPipeWaitMs)
    : m_strPath(strName) {
    if (fd < 0) throw CInputError(strName + ": " + Reason(errno));
    struct stat st {};
    std::string strError;
    if (fstat(fd, &st) != 0) {
        strError = Reason(errno);
    } else if (S_ISDIR(st.st_mode)) {
        strError = Reason(EISDIR);
    } else if ((S_ISCHR(st.st_mode) && !::isatty(fd)) || S_ISBLK(st.st_mode)) {
        strError = LoadString(IDS_INPUT_IS_A_DEVICE);
    } else if (S_ISFIFO(st.st_mode) && bNamedPath) {
        // A pipe the program was handed ("<(...)") has its writer; a named
        // pipe may have none yet.
        if (!WaitForWriter(fd, IsAnonymousPipe(st) ? -1 : nPipeWaitMs)) strError = LoadString(IDS_INPUT_NO_WRITER);
    } else if (bNamedPath) {
        const int nFlags = ::fcntl(fd, F_GETFL);
        if (nFlags >= 0) ::fcntl(fd, F_SETFL, nFlags & ~O_NONBLOCK);
    }
    if (strError.empty()) {
        m_pFile = ::fdopen(fd, "rb");
        if (m_pFile == nullptr) strError = Reason(errno);
    }
    if (!strError.empty()) {
        if (m_pFile == nullptr) ::close(fd);
        throw CInputError(strName + ": " + strError);
    }
    m_nSize = S_ISREG(st.st_mode) ? static_cast<long long>(st.st_size) : -1;
}

CFileInputStream::CFileInputStream(CFileInputStream&& other) noexcept
    : m_strPath(std::move(other.m_strPath)), m_pFile(other.m_pFile), m_nSize(other.m_nSize), m_pStop(other.m_pStop),
      m_bReadBuffered(other.m_bReadBuffered) {
    other.m_pFile = nullptr;
}

CFileInputStream::~CFileInputStream() {
    if (m_pFile != nullptr) std::fclose(m_pFile);
}

std::size_t CFileInputStream::Read(void* pBuffer, std::size_t nCount) {
    // Bytes stdio has buffered would be skipped by reading the descriptor:
    // a stream read through stdio once stays with it.
    if (m_pStop != nullptr && m_nSize < 0 && !m_bReadBuffered) return ReadWaiting(pBuffer, nCount);
    m_bReadBuffered = true;
    const std::size_t n = std::fread(pBuffer, 1, nCount, m_pFile);
    if (n < nCount && std::ferror(m_pFile)) {
        throw CInputError(m_strPath + ": " + Reason(errno));
    }
    return n;
}

std::size_t CFileInputStream::ReadWaiting(void* pBuffer, std::size_t nCount) {
    const int fd = ::fileno(m_pFile);
    for (;;) {
        pollfd pfd{fd, POLLIN, 0};
        const int nReady = ::poll(&pfd, 1, STOP_POLL_MS);
        if (nReady < 0 && errno != EINTR) throw CInputError(m_strPath + ": " + Reason(errno));
        if (m_pStop->load(std::memory_order_relaxed)) throw CInputStopped(m_strPath + ": reading stopped");
        if (nReady <= 0) continue;
        const ssize_t n = ::read(fd, pBuffer, nCount);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR && errno != EAGAIN) throw CInputError(m_strPath + ": " + Reason(errno));
    }
}

CMemoryInputStream::CMemoryInputStream(const void* pData, std::size_t nSize)
    : m_pData(static_cast<const unsigned char*>(pData)), m_nSize(nSize) {}

std::size_t CMemoryInputStream::Read(void* pBuffer, std::size_t nCount) {
    const std::size_t nLeft = m_nSize - m_nPos;
    const std::size_t n = nCount < nLeft ? nCount : nLeft;
    if (n > 0) std::memcpy(pBuffer, m_pData + m_nPos, n);
    m_nPos += n;
    return n;
}
