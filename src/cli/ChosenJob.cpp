/*
 * Reads a file once while the caller's choice decides form by form, and gathers the chosen forms'
 * pages and numbers for printing.
 */
#include "cli/ChosenJob.h"

#include <memory>
#include <utility>

#include "model/Form.h"

CChosenJob::CChosenJob(const std::string& strPath, const CLoadedFile::FormChoice& choose)
    : m_pages(CChosenPages::OpenAgain(strPath)) {
    m_file = CLoadedFile::Choose(strPath, [&](const CForm& form, int nFormsRead) {
        if (!choose(form, nFormsRead)) return false;
        // Recorded before the two ways part, so numbers and pages match in either.
        m_numbers.push_back(nFormsRead);
        if (m_pages.KeepsForms()) return true;
        m_pages.Add(form);
        return false;
    });
    // Forms kept whole join the pages in the order they were read.
    std::vector<std::unique_ptr<CForm>> kept = std::move(m_file.m_result.forms);
    m_file.m_result.forms.clear();
    for (std::unique_ptr<CForm>& pForm : kept) m_pages.Keep(std::move(pForm));
}
