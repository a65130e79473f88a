#include "render/ChosenPages.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "gfx/CairoDeviceContext.h"
#include "lang/KsfParser.h"
#include "lang/KsfSourceReader.h"
#include "lang/ParallelReader.h"
#include "model/Form.h"
#include "model/FormPage.h"
#include "render/CairoPageRenderer.h"

namespace {

std::pair<double, double> PaperOf(const CFormPage& page) {
    const double k = CCairoDeviceContext::PRINT_UNITS_PER_LOGICAL;
    return {CCairoPageRenderer::PaperWidth(page, k), CCairoPageRenderer::PaperHeight(page, k)};
}

// What the reader's buffer holds at first: most forms are far shorter, and
// it grows for those that are not.
constexpr int kFirstBuffer = 16 << 10;

}  // namespace

CChosenPages::CChosenPages(std::unique_ptr<CFileByteSource> pSource) : m_pSource(std::move(pSource)) {
    if (m_pSource) {
        char achMarker[CKsfSourceReader::MARKER_SIZE];
        m_bComplemented = m_pSource->ReadAt(0, achMarker, sizeof achMarker) == sizeof achMarker &&
                          std::memcmp(achMarker, CKsfSourceReader::MARKER, CKsfSourceReader::MARKER_SIZE) == 0;
    }
}

CChosenPages::~CChosenPages() = default;

std::unique_ptr<CFileByteSource> CChosenPages::OpenAgain(const std::string& strPath) {
    struct stat st {};
    if (strPath == "-" || ::stat(strPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    try {
        return std::make_unique<CFileByteSource>(strPath);
    } catch (const CInputError&) {
        return nullptr;
    }
}

void CChosenPages::AddPages(const CForm& form) {
    // Each page holds at least a few bytes of the file, each form in the
    // table a dozen: a count of pages past 32 bits is out of reach.
    if (m_pageSizes.size() + static_cast<std::size_t>(form.GetPageCount()) > UINT32_MAX) {
        throw std::length_error("too many pages");
    }
    m_firstPages.push_back(static_cast<std::uint32_t>(m_pageSizes.size()));
    for (int p = 0; p < form.GetPageCount(); ++p) {
        const CFormPage& page = *form.GetPage(p);
        const std::pair<double, double> paper = PaperOf(page);
        const std::pair<int, int> kind(page.m_nPaperSize, page.m_nOrientation);
        // Papers are few (a size and a direction each).
        std::size_t nAt = 0;
        while (nAt < m_sizes.size() && (m_sizes[nAt] != paper || m_papers[nAt] != kind)) ++nAt;
        if (nAt == m_sizes.size()) {
            if (m_sizes.size() > UINT16_MAX) throw std::length_error("too many paper sizes");
            m_sizes.push_back(paper);
            m_papers.push_back(kind);
        }
        m_pageSizes.push_back(static_cast<std::uint16_t>(nAt));
    }
}

void CChosenPages::Add(const CForm& form) {
    AddPages(form);
    m_offsets.push_back(form.m_nSourceOffset);
}

void CChosenPages::Keep(std::unique_ptr<CForm> pForm) {
    AddPages(*pForm);
    m_kept.push_back(std::move(pForm));
}

void CChosenPages::GetSize(std::size_t nIndex, double& dWidth, double& dHeight) const {
    const std::pair<double, double>& paper = m_sizes[m_pageSizes[nIndex]];
    dWidth = paper.first;
    dHeight = paper.second;
}

void CChosenPages::GetPaper(std::size_t nIndex, int& nPaperSize, int& nOrientation) const {
    const std::pair<int, int>& paper = m_papers[m_pageSizes[nIndex]];
    nPaperSize = paper.first;
    nOrientation = paper.second;
}

std::size_t CChosenPages::GetFormIndex(std::size_t nIndex) const {
    return static_cast<std::size_t>(std::upper_bound(m_firstPages.begin(), m_firstPages.end(), nIndex) -
                                    m_firstPages.begin()) -
           1;
}

const CForm& CChosenPages::GetForm(std::size_t nIndex) {
    const std::size_t nForm = GetFormIndex(nIndex);
    if (KeepsForms()) return *m_kept[nForm];
    GetPage(nIndex);
    return *m_pCurrent;
}

std::unique_ptr<CForm> CChosenPages::ReadAgain(std::size_t nForm) const {
    const std::int64_t nOffset = m_offsets[nForm];
    auto pForm = std::make_unique<CForm>();
    bool bSame = false;
    try {
        CByteSourceStream input(*m_pSource, nOffset);
        CKsfParser parser(input, kFirstBuffer);
        if (nOffset > 0) parser.StartAt(nOffset, m_bComplemented);
        bSame = nOffset >= 0 && parser.ReadNextForm(pForm.get()) && pForm->m_nSourceOffset == nOffset;
    } catch (const CFileChangedError&) {
        throw;
    } catch (...) {
        // A form that no longer reads: what stands there is not what was read.
    }
    const std::size_t nFirst = m_firstPages[nForm];
    const std::size_t nEnd = nForm + 1 < m_firstPages.size() ? std::size_t{m_firstPages[nForm + 1]} : m_pageSizes.size();
    bSame = bSame && static_cast<std::size_t>(pForm->GetPageCount()) == nEnd - nFirst;
    for (std::size_t p = nFirst; bSame && p < nEnd; ++p) {
        bSame = PaperOf(*pForm->GetPage(static_cast<int>(p - nFirst))) == m_sizes[m_pageSizes[p]];
    }
    if (!bSame || !m_pSource->IsAsOpened()) throw CFileChangedError(m_pSource->ChangedMessage());
    return pForm;
}

std::string CChosenPages::ChangedMessage() const { return m_pSource ? m_pSource->ChangedMessage() : std::string(); }

CFormPage& CChosenPages::GetPage(std::size_t nIndex) {
    const std::size_t nForm = GetFormIndex(nIndex);
    const int nPage = static_cast<int>(nIndex - m_firstPages[nForm]);
    if (KeepsForms()) return *m_kept[nForm]->GetPage(nPage);
    if (nForm != m_nCurrent) {
        m_pCurrent.reset();
        m_nCurrent = SIZE_MAX;
        m_pCurrent = ReadAgain(nForm);
        m_nCurrent = nForm;
    }
    return *m_pCurrent->GetPage(nPage);
}
