#pragma once
// CChosenPages: the pages of the forms chosen for a document, as the drawing
// pipeline asks for them. From a file that can be read again, the reading
// keeps only where each chosen form begins and the paper of each of its
// pages; the process that draws a page reads its form again from there,
// with the same parser, so that what is held does not grow with the file.
// From other input (standard input) the forms themselves are kept.
//
// The table of forms takes a few bytes a form: each form's start as the
// distance from the one before, its count of pages, and its pages' papers
// only where they are not all the paper of the page before. Every
// FORMS_PER_MARK forms a mark says where the table stands, so that a page
// is found from the nearest mark before it; pages asked for in order are
// found from the last one. One thread at a time.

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
    // Holds the next of the forms noted with Add, as it was read, so that
    // its pages are drawn from it rather than from a second reading: the
    // forms held are the first ones noted, in order. A held form is given
    // up once a page of a later form is asked for (read again if it is
    // asked for after that).
    void Hold(std::unique_ptr<CForm> pForm);

    std::size_t GetPageCount() const { return m_end.nFirstPage; }
    // The paper of page nIndex in points.
    void GetSize(std::size_t nIndex, double& dWidth, double& dHeight) const;
    // The paper size and direction page nIndex has in its form
    // (m_nPaperSize, m_nOrientation), without reading it again.
    void GetPaper(std::size_t nIndex, int& nPaperSize, int& nOrientation) const;
    // The chosen form (counting from 0, in the order they were noted) that
    // holds page nIndex, and the number of chosen forms.
    std::size_t GetFormIndex(std::size_t nIndex) const { return FormOfPage(nIndex).nForm; }
    std::size_t GetFormCount() const { return m_end.nForm; }
    // The form of page nIndex, as GetPage reads it.
    const CForm& GetForm(std::size_t nIndex);
    // Page nIndex, valid until the next call; its form is read again unless
    // it is the one read last. A form that does not read as it did (the
    // file changed since) throws CFileChangedError.
    CFormPage& GetPage(std::size_t nIndex);
    // What GetPage's CFileChangedError says; empty when the forms are kept.
    std::string ChangedMessage() const;

    // How many forms lie between two marks of the table.
    static constexpr std::size_t FORMS_PER_MARK = 64;

private:
    // Where the table stands before a form.
    struct CPlace {
        std::size_t nForm = 0;
        std::uint64_t nRecord = 0;      // where the form's record begins
        std::int64_t nOffset = 0;       // where the form before it begins
        std::size_t nFirstPage = 0;     // the form's first page
        std::uint16_t nPaper = 0;       // the paper of the page before it
    };
    // A form of the table, as its record says.
    struct CEntry {
        std::size_t nForm = SIZE_MAX;
        std::int64_t nOffset = 0;
        std::size_t nFirstPage = 0;
        std::vector<std::uint16_t> papers;  // of each of its pages
        CPlace next;                        // where the table stands after it
    };

    void AddPages(const CForm& form, std::int64_t nOffset);
    void PutNumber(std::uint64_t n);
    std::uint64_t TakeNumber(std::uint64_t& nAt) const;
    // The form that begins at place, read from its record.
    void Decode(const CPlace& place, CEntry& entry) const;
    // The form that holds page nIndex (< GetPageCount()).
    const CEntry& FormOfPage(std::size_t nIndex) const;
    // The form of entry, read again and compared.
    std::unique_ptr<CForm> ReadAgain(const CEntry& entry) const;

    std::unique_ptr<CFileByteSource> m_pSource;
    bool m_bComplemented = false;
    std::vector<std::unique_ptr<CForm>> m_kept;
    // Forms held, by their place among the chosen ones (null once given up).
    std::vector<std::unique_ptr<CForm>> m_held;
    std::size_t m_nHeldGone = 0;  // those before it are given up
    // The records of the forms, one after the other, and a mark every
    // FORMS_PER_MARK forms; in blocks, which grow without moving what they
    // hold.
    std::deque<std::uint8_t> m_records;
    std::deque<CPlace> m_marks;
    // Where the table stands after the last form.
    CPlace m_end;
    // The papers that occur, with the size and direction each stands for.
    std::vector<std::pair<double, double>> m_sizes;
    std::vector<std::pair<int, int>> m_papers;
    // The form found last.
    mutable CEntry m_found;
    // The form read last.
    std::size_t m_nCurrent = SIZE_MAX;
    std::unique_ptr<CForm> m_pCurrent;
};
