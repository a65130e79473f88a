#pragma once
// Unnamed temporary files, gone when closed, in $TMPDIR (where CUPS points
// its filters at a folder of its own), else in /tmp.

#include <cstdio>
#include <memory>

// An unnamed temporary file open for reading and writing; nullptr when none
// can be made.
std::FILE* OpenTempFile();

struct CFileCloser {
    void operator()(std::FILE* pFile) const { std::fclose(pFile); }
};
// An owned temporary file.
using CTempFile = std::unique_ptr<std::FILE, CFileCloser>;
