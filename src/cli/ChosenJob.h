#pragma once
// CChosenJob: the forms a print job takes from a form file, for the modes
// that print without a window (--print and the window's printing child).
// The file is read on every core; of a file that can be read again only
// where each chosen form begins and its pages' papers are kept, and the
// drawing reads the forms again from there; of standard input (or a file
// that cannot be opened again) the chosen forms themselves are kept.

#include <string>
#include <vector>

#include "cli/LoadedFile.h"
#include "render/ChosenPages.h"

class CChosenJob {
public:
    // Reads strPath ("-": standard input); choose is asked of each form in
    // file order, with the count read so far, whether it is in the job.
    CChosenJob(const std::string& strPath, const CLoadedFile::FormChoice& choose);
    CChosenJob(const CChosenJob&) = delete;
    CChosenJob& operator=(const CChosenJob&) = delete;

    // How the read ended; it holds no form (they are in GetPages()).
    const CLoadedFile& GetFile() const { return m_file; }
    // The chosen forms' pages, in file order.
    CChosenPages& GetPages() { return m_pages; }
    // Each chosen form's number in its file (1-based), in the same order.
    std::vector<int>& GetNumbers() { return m_numbers; }

private:
    CChosenPages m_pages;
    std::vector<int> m_numbers;
    CLoadedFile m_file;
};
