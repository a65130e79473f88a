#pragma once
// Points one of the process's standard streams (0, 1, 2) at another file
// for the life of the object, so that a test can feed standard input or read
// standard output.

#include <fcntl.h>
#include <unistd.h>

#include <string>

class CStandardStreamRedirect {
public:
    CStandardStreamRedirect(int fdStream, const std::string& strPath, int nFlags)
        : m_fdStream(fdStream), m_fdSaved(::dup(fdStream)) {
        const int fd = ::open(strPath.c_str(), nFlags, 0600);
        ::dup2(fd, fdStream);
        ::close(fd);
    }
    ~CStandardStreamRedirect() {
        ::dup2(m_fdSaved, m_fdStream);
        ::close(m_fdSaved);
    }
    CStandardStreamRedirect(const CStandardStreamRedirect&) = delete;
    CStandardStreamRedirect& operator=(const CStandardStreamRedirect&) = delete;

private:
    int m_fdStream;
    int m_fdSaved;
};
