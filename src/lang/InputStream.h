#pragma once
// Byte streams the form language reads from: a read asks for up to n bytes
// and returns the count delivered; 0 means end of input. A read failure
// throws CInputError.

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <stdexcept>
#include <string>

class CInputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The input runs on past a limit without ending a token or a form: an
// endless stream (a device, a pipe that never closes) or a file no program
// wrote on purpose. The text says which limit; it names no file.
class CInputLimitError : public CInputError {
public:
    using CInputError::CInputError;
};

// A read that waited for more input was given up because the reader asked
// to stop (SetStopFlag).
class CInputStopped : public CInputError {
public:
    using CInputError::CInputError;
};

class CInputStream {
public:
    virtual ~CInputStream() = default;
    virtual std::size_t Read(void* pBuffer, std::size_t nCount) = 0;
    // While pStop is set, a read that waits for input that may never come
    // (a pipe, a terminal) gives up with CInputStopped soon after *pStop
    // turns true. Streams whose reads never wait ignore it.
    virtual void SetStopFlag(const std::atomic<bool>* pStop) { (void)pStop; }
};

// Reads a file, a pipe or a terminal. Construction throws CInputError
// ("NAME: reason") when the input cannot be opened: a folder, a device that
// is not a terminal (such as /dev/zero, which would never end), a named pipe
// that nobody opens for writing within the wait; a failing read throws the
// same way.
class CFileInputStream : public CInputStream {
public:
    // How long a named pipe may wait for its first byte or its writer.
    static constexpr int PIPE_WAIT_MS = 10000;

    explicit CFileInputStream(const std::string& strPath, int nPipeWaitMs = PIPE_WAIT_MS);
    // The program's standard input, named in messages as strName.
    static CFileInputStream StandardInput(const std::string& strName);
    ~CFileInputStream() override;
    CFileInputStream(CFileInputStream&& other) noexcept;
    CFileInputStream(const CFileInputStream&) = delete;
    CFileInputStream& operator=(const CFileInputStream&) = delete;
    CFileInputStream& operator=(CFileInputStream&&) = delete;

    std::size_t Read(void* pBuffer, std::size_t nCount) override;
    void SetStopFlag(const std::atomic<bool>* pStop) override { m_pStop = pStop; }
    // Size of a regular file in bytes as it was when opened; -1 for a pipe
    // or a terminal, whose size is known only once it has been read.
    long long GetSize() const { return m_nSize; }

private:
    CFileInputStream(int fd, const std::string& strName, bool bNamedPath, int nPipeWaitMs);

    // A pipe or a terminal: read as it comes, waiting in slices so that a
    // stop is seen.
    std::size_t ReadWaiting(void* pBuffer, std::size_t nCount);

    std::string m_strPath;
    std::FILE* m_pFile = nullptr;
    long long m_nSize = 0;
    const std::atomic<bool>* m_pStop = nullptr;
    bool m_bReadBuffered = false;
    static constexpr int STOP_POLL_MS = 100;
};

// Passes another stream's bytes through and counts them: how far a load has
// come, and whether a file held any byte at all.
class CCountingInputStream : public CInputStream {
public:
    explicit CCountingInputStream(CInputStream& input) : m_input(input) {}
    void SetStopFlag(const std::atomic<bool>* pStop) override { m_input.SetStopFlag(pStop); }
    std::size_t Read(void* pBuffer, std::size_t nCount) override {
        const std::size_t n = m_input.Read(pBuffer, nCount);
        m_nRead += static_cast<long long>(n);
        return n;
    }
    long long GetBytesRead() const { return m_nRead; }

private:
    CInputStream& m_input;
    long long m_nRead = 0;
};

// Reads a block of memory (not owned).
class CMemoryInputStream : public CInputStream {
public:
    CMemoryInputStream(const void* pData, std::size_t nSize);
    std::size_t Read(void* pBuffer, std::size_t nCount) override;

private:
    const unsigned char* m_pData;
    std::size_t m_nSize;
    std::size_t m_nPos = 0;
};
