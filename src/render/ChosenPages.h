#pragma once
// CChosenPages: the pages of the forms chosen for a document, as the drawing
// pipeline asks for them. From a file that can be read again, the reading
// keeps only where each chosen form begins and the paper of each of its
// pages; the process that draws a page reads its form again from there,
// with the same parser, so that what is held does not grow with the file.
// From other input (standard input) the forms themselves are kept.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CForm;
class CFormPage;
class CFileByteSource;

class CChosenPages {
public:
    // pSource: the file the forms are read from, to read them again from;
    // null: the forms are kept.
    explicit CChosenPages(std::unique_ptr<CFileByteSource> pSource = nullptr);
    ~CChosenPages();
    CChosenPages(const CChosenPages&) = delete;
    CChosenPages& operator=(const CChosenPages&) = delete;

    // The file at strPath opened again for the drawing to read its forms
    // from; null where it cannot be read again (standard input "-", a pipe,
    // a file that cannot be opened: the reading reports that).
    static std::unique_ptr<CFileByteSource> OpenAgain(const std::string& strPath);

    // True when the forms are kept, not read again.
    bool KeepsForms() const { return !m_pSource; }
    // Notes a chosen form as it was read from the file: where it begins and
    // the paper of its pages.
    void Add(const CForm& form);
    // Keeps a chosen form.
    void Keep(std::unique_ptr<CForm> pForm);

    std::size_t GetPageCount() const { return m_pageSizes.size(); }
    // The paper of page nIndex in points.
    void GetSize(std::size_t nIndex, double& dWidth, double& dHeight) const;
    // The paper size and direction page nIndex has in its form
    // (m_nPaperSize, m_nOrientation), without reading it again.
    void GetPaper(std::size_t nIndex, int& nPaperSize, int& nOrientation) const;
    // The chosen form (counting from 0, in the order they were noted) that
    // holds page nIndex, and the number of chosen forms.
    std::size_t GetFormIndex(std::size_t nIndex) const;
    std::size_t GetFormCount() const { return m_firstPages.size(); }
    // The form of page nIndex, as GetPage reads it.
    const CForm& GetForm(std::size_t nIndex);
    // Page nIndex, valid until the next call; its form is read again unless
    // it is the one read last. A form that does not read as it did (the
    // file changed since) throws CFileChangedError.
    CFormPage& GetPage(std::size_t nIndex);
    // What GetPage's CFileChangedError says; empty when the forms are kept.
    std::string ChangedMessage() const;

private:
    void AddPages(const CForm& form);
    // The form at m_offsets[nForm], read again and compared.
    std::unique_ptr<CForm> ReadAgain(std::size_t nForm) const;

    std::unique_ptr<CFileByteSource> m_pSource;
    bool m_bComplemented = false;
    std::vector<std::unique_ptr<CForm>> m_kept;
    // For each form, where it begins in the file and its first page; in
    // blocks, which grow without moving what they hold.
    std::deque<std::int64_t> m_offsets;
    std::deque<std::uint32_t> m_firstPages;
    // The papers that occur, with the size and direction each stands for,
    // and each page's among them.
    std::vector<std::pair<double, double>> m_sizes;
    std::vector<std::pair<int, int>> m_papers;
    std::deque<std::uint16_t> m_pageSizes;
    // The form read last.
    std::size_t m_nCurrent = SIZE_MAX;
    std::unique_ptr<CForm> m_pCurrent;
};
