/*
 * Gets a descriptor first, then wraps it in a stdio stream; with no name left in the folder,
 * closing that stream frees the file.
 */
#include "core/TempFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

std::FILE* OpenTempFile() {
    const char* pszDir = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    const std::string strDir = pszDir != nullptr && *pszDir != '\0' ? pszDir : "/tmp";
    int fd = open(strDir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        // A file system without unnamed files: a named one, removed at once.
        std::string strTemplate = strDir + "/kestrin-XXXXXX";
        // mkostemp writes the chosen name over the X's, so unlink must be given this same string.
        fd = mkostemp(strTemplate.data(), O_CLOEXEC);
        if (fd >= 0) unlink(strTemplate.c_str());
    }
    if (fd < 0) return nullptr;
    std::FILE* pFile = fdopen(fd, "w+b");
    // A failed fdopen leaves the descriptor open, so it is closed here.
    if (pFile == nullptr) close(fd);
    return pFile;
}
