#pragma once
// COutputFile: where an export writes, changed only once everything has been
// written. A regular file (new or replaced) is written to a temporary file
// beside it that takes its name at Commit, with the mode and owner of the
// file it replaces (a new file gets what the umask gives); an error or a
// signal leaves the old file as it was and no temporary file behind. A
// symbolic link is followed, so that its target is replaced and the link
// stays. A pipe, a terminal or another device ("-" is standard output) is
// written to directly. A file that can be written in a folder that cannot is
// written in place.

#include <cairo.h>

#include <cstdio>
#include <string>

class COutputFile {
public:
    explicit COutputFile(std::string strPath);
    ~COutputFile();
    COutputFile(const COutputFile&) = delete;
    COutputFile& operator=(const COutputFile&) = delete;

    // Makes the file to write; false with the system's reason.
    bool Open(std::string& strError);

    // cairo's write function; pClosure is the COutputFile.
    static cairo_status_t Write(void* pClosure, const unsigned char* pData, unsigned int nLength);

    // Flushes everything and gives the output its name; false with the
    // system's reason (the temporary file is then removed).
    bool Commit(std::string& strError);

    // The reason of the first failed write, empty when none failed.
    std::string WriteError() const;

    // The temporary file beside the output while it is written; empty when
    // the output is written directly.
    const std::string& GetTempPath() const { return m_strTemp; }

    // Removes the temporary file of the export being written, for a
    // program about to end at once; safe in a signal handler.
    static void RemoveTempBeforeExit();

private:
    bool OpenDirect(int nFlags, std::string& strError);
    void RemoveTemp();

    std::string m_strPath;    // as given
    std::string m_strTarget;  // the file that is written (links followed)
    std::string m_strTemp;    // the temporary file beside it, when there is one
    std::FILE* m_pFile = nullptr;
    int m_nErrno = 0;
};
