#pragma once
// CForm: one form of a file: its pages in order and the view and print
// range state kept per form.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/FormPage.h"

class CFontSpec;
class CTitleItem;

class CForm {
public:
    CForm();
    CForm(const CForm&) = delete;
    CForm& operator=(const CForm&) = delete;
    ~CForm();

    // Appends a page with the settings of the current one (or a default
    // page) and makes it current.
    CFormPage* NewPage();
    // Puts a title on the current page; the first becomes the form's title.
    CTitleItem* AddTitle(int nAlign, double dY, const CFontSpec& font, const std::string& strText);

    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CFormPage* GetPage(int nIndex) const;

    // The text the title list and status bar show: the first title's text,
    // or "----" without a title.
    std::string GetTitleText() const;

    std::vector<std::unique_ptr<CFormPage>> m_pages;
    CFormPage* m_pCurPage;
    CTitleItem* m_pTitle;
    bool m_bPrint;
    // The form view's scroll position in pixels, kept per form. 64 bits: a
    // sheet of many pages at a high zoom is far taller than an int.
    long long m_nScrollX;
    long long m_nScrollY;
    int m_nStartPage;
    int m_nEndPage;
    int m_bPrintRange;
    int m_nViewPage;
    // Where the form's "[HEAD" stands in its file, as the reader found it;
    // -1 for a form that was not read from a file.
    std::int64_t m_nSourceOffset = -1;
};
