/*
 * Builds up a form page by page and answers for its pages and title. m_pages owns the pages, while
 * m_pCurPage and m_pTitle only point into them; they stay good as the vector grows, since each
 * page is its own heap object.
 */
#include "model/Form.h"

#include "model/FontSpec.h"
#include "model/TitleItem.h"

CForm::CForm()
    : m_pCurPage(nullptr),
      m_pTitle(nullptr),
      m_bPrint(false),
      m_nScrollX(0),
      m_nScrollY(0),
      m_nStartPage(0),
      m_nEndPage(0),
      m_bPrintRange(0),
      m_nViewPage(0) {}

CForm::~CForm() = default;

CFormPage* CForm::NewPage() {
    auto pPage = m_pCurPage != nullptr ? std::make_unique<CFormPage>(*m_pCurPage) : std::make_unique<CFormPage>();
    m_pCurPage = pPage.get();
    m_pages.push_back(std::move(pPage));
    ++m_nEndPage;
    // A new page sets the start back to 1 while the end counts up: three calls on a fresh form
    // give 1 to 3.
    m_nStartPage = 1;
    return m_pCurPage;
}

CTitleItem* CForm::AddTitle(int nAlign, double dY, const CFontSpec& font, const std::string& strText) {
    // The parser always makes the first page before the body; a form without
    // one still keeps its title instead of losing it.
    if (m_pCurPage == nullptr) {
        NewPage();
    }
    auto pTitle = std::make_unique<CTitleItem>(m_pCurPage, nAlign, dY, font, strText);
    CTitleItem* pResult = pTitle.get();
    m_pCurPage->AddItem(std::move(pTitle));
    if (m_pTitle == nullptr) {
        m_pTitle = pResult;
    }
    return pResult;
}

CFormPage* CForm::GetPage(int nIndex) const {
    if (nIndex < 0 || nIndex >= GetPageCount()) {
        return nullptr;
    }
    return m_pages[static_cast<std::size_t>(nIndex)].get();
}

std::string CForm::GetTitleText() const {
    return m_pTitle != nullptr ? m_pTitle->m_strText : std::string("----");
}
