/*
 * Keeps a compact table of forms and finds the form behind a page number. Adding a form appends a
 * record to the table and moves the end state on; looking up a page decodes records forward from a
 * mark or from the form found last. GetPage then takes the form from those kept, from those held,
 * or by reading the file again at the noted offset and checking it against the table. The lookup
 * result and the current form are shared between calls, so each call may replace what an earlier
 * one returned.
 */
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

// ReadAgain compares these doubles exactly, which works because noting and checking both compute
// them here.
std::pair<double, double> PaperOf(const CFormPage& page) {
    const double k = CCairoDeviceContext::PRINT_UNITS_PER_LOGICAL;
    return {CCairoPageRenderer::PaperWidth(page, k), CCairoPageRenderer::PaperHeight(page, k)};
}

// What the reader's buffer holds at first: most forms are far shorter, and
// it grows for those that are not.
constexpr int kFirstBuffer = 16 << 10;

// A signed distance as an unsigned number that is small when the distance
// is: 0, -1, 1, -2, 2... become 0, 1, 2, 3, 4...
std::uint64_t Folded(std::int64_t n) {
    // The right shift gives all ones for a negative number, so the exclusive or flips every bit:
    // -2 shifted is -4, flipped 3.
    return (static_cast<std::uint64_t>(n) << 1) ^ static_cast<std::uint64_t>(n >> 63);
}

std::int64_t Unfolded(std::uint64_t n) {
    // The low bit is the sign: 3 gives 1 ^ -1, which is -2.
    return static_cast<std::int64_t>(n >> 1) ^ -static_cast<std::int64_t>(n & 1);
}

}  // namespace

CChosenPages::CChosenPages(std::unique_ptr<CFileByteSource> pSource) : m_pSource(std::move(pSource)) {
    if (m_pSource) {
        char achMarker[CKsfSourceReader::MARKER_SIZE];
        // Noted here because ReadAgain starts the parser past the marker. A file too short to hold
        // the marker counts as not complemented.
        m_bComplemented = m_pSource->ReadAt(0, achMarker, sizeof achMarker) == sizeof achMarker &&
                          std::memcmp(achMarker, CKsfSourceReader::MARKER, CKsfSourceReader::MARKER_SIZE) == 0;
    }
}

// Defined here, where the held types are complete; the header only declares them.
CChosenPages::~CChosenPages() = default;

std::unique_ptr<CFileByteSource> CChosenPages::OpenAgain(const std::string& strPath) {
    struct stat st {};
    // Checked before opening, as opening a named pipe could block.
    if (strPath == "-" || ::stat(strPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    try {
        return std::make_unique<CFileByteSource>(strPath);
    } catch (const CInputError&) {
        return nullptr;
    }
}

// Seven bits a byte, the lowest first; the top bit says another follows.
void CChosenPages::PutNumber(std::uint64_t n) {
    // 300 becomes 0xAC, 0x02: the low seven bits with the top bit set, then the remaining 2.
    while (n >= 0x80) {
        m_records.push_back(static_cast<std::uint8_t>(n | 0x80));
        n >>= 7;
    }
    m_records.push_back(static_cast<std::uint8_t>(n));
}

// Leaves nAt just past the number, so that successive calls walk through a record; nAt must stand
// at the start of a number.
std::uint64_t CChosenPages::TakeNumber(std::uint64_t& nAt) const {
    std::uint64_t n = 0;
    for (int nShift = 0;; nShift += 7) {
        const std::uint8_t b = m_records[static_cast<std::size_t>(nAt++)];
        n |= static_cast<std::uint64_t>(b & 0x7F) << nShift;
        if ((b & 0x80) == 0) return n;
    }
}

void CChosenPages::AddPages(const CForm& form, std::int64_t nOffset) {
    // Each page holds at least a few bytes of the file, each form in the
    // table at least two: a count of pages past 32 bits is out of reach.
    const std::size_t nPages = static_cast<std::size_t>(std::max(form.GetPageCount(), 0));
    if (m_end.nFirstPage + nPages > UINT32_MAX) throw std::length_error("too many pages");
    std::vector<std::uint16_t> papers(nPages);
    bool bAllAsBefore = true;
    for (std::size_t p = 0; p < nPages; ++p) {
        const CFormPage& page = *form.GetPage(static_cast<int>(p));
        const std::pair<double, double> paper = PaperOf(page);
        const std::pair<int, int> kind(page.m_nPaperSize, page.m_nOrientation);
        // Papers are few (a size and a direction each).
        std::size_t nAt = 0;
        while (nAt < m_sizes.size() && (m_sizes[nAt] != paper || m_papers[nAt] != kind)) ++nAt;
        if (nAt == m_sizes.size()) {
            if (m_sizes.size() > UINT16_MAX) throw std::length_error("too many paper sizes");
            // Both lists grow together, so one index serves for the size and the kind.
            m_sizes.push_back(paper);
            m_papers.push_back(kind);
        }
        papers[p] = static_cast<std::uint16_t>(nAt);
        // The first paper ever noted gets index 0, which is also what m_end starts with, so a
        // first form of one paper needs no list.
        bAllAsBefore = bAllAsBefore && papers[p] == m_end.nPaper;
    }
    // Taken before the record is written, so the mark points at this form. Form 0 always gets one,
    // at page 0, which FormOfPage relies on.
    if (m_end.nForm % FORMS_PER_MARK == 0) m_marks.push_back(m_end);
    PutNumber(Folded(nOffset - m_end.nOffset));
    // The low bit says whether a paper list is left out: three pages give 7 without a list, 6 with
    // three numbers following.
    PutNumber(static_cast<std::uint64_t>(nPages) << 1 | (bAllAsBefore ? 1u : 0u));
    if (!bAllAsBefore) {
        for (const std::uint16_t nPaper : papers) PutNumber(nPaper);
    }
    ++m_end.nForm;
    m_end.nRecord = m_records.size();
    m_end.nOffset = nOffset;
    m_end.nFirstPage += nPages;
    // A form without pages leaves the paper as it was; Decode must carry it on the same way.
    if (nPages > 0) m_end.nPaper = papers.back();
}

void CChosenPages::Add(const CForm& form) { AddPages(form, form.m_nSourceOffset); }

// The offset is unused for kept forms. GetPage indexes m_kept by form number, so with no source
// every form must come through here, not through Add.
void CChosenPages::Keep(std::unique_ptr<CForm> pForm) {
    AddPages(*pForm, 0);
    m_kept.push_back(std::move(pForm));
}

void CChosenPages::Hold(std::unique_ptr<CForm> pForm) {
    // A form's place in m_held is its form number, so it has to be noted first.
    if (m_held.size() >= m_end.nForm) throw std::logic_error("a form held that was not noted");
    m_held.push_back(std::move(pForm));
}

void CChosenPages::Decode(const CPlace& place, CEntry& entry) const {
    std::uint64_t nAt = place.nRecord;
    entry.nForm = place.nForm;
    entry.nOffset = place.nOffset + Unfolded(TakeNumber(nAt));
    entry.nFirstPage = place.nFirstPage;
    const std::uint64_t nCount = TakeNumber(nAt);
    entry.papers.resize(static_cast<std::size_t>(nCount >> 1));
    if ((nCount & 1) != 0) {
        std::fill(entry.papers.begin(), entry.papers.end(), place.nPaper);
    } else {
        for (std::uint16_t& nPaper : entry.papers) nPaper = static_cast<std::uint16_t>(TakeNumber(nAt));
    }
    // Must match how AddPages moves m_end on, or every later record is misread.
    entry.next = {place.nForm + 1, nAt, entry.nOffset, place.nFirstPage + entry.papers.size(),
                  entry.papers.empty() ? place.nPaper : entry.papers.back()};
}

const CChosenPages::CEntry& CChosenPages::FormOfPage(std::size_t nIndex) const {
    if (nIndex >= GetPageCount()) throw std::out_of_range("no such page");
    CEntry& found = m_found;
    const auto Holds = [nIndex](const CEntry& entry) {
        return entry.nForm != SIZE_MAX && nIndex >= entry.nFirstPage && nIndex - entry.nFirstPage < entry.papers.size();
    };
    if (Holds(found)) return found;
    // The last mark at or before the page; the form found last when it
    // lies between that mark and the page.
    const auto it = std::upper_bound(m_marks.begin(), m_marks.end(), nIndex,
                                     [](std::size_t n, const CPlace& mark) { return n < mark.nFirstPage; });
    // There is a mark before it, since the first mark is at page 0 and so never lies past nIndex.
    const CPlace& mark = *(it - 1);
    // With 100 one-page forms, page 70 starts from the mark at form 64 and decodes seven records;
    // if form 68 was found last, only 69 and 70 are decoded. place is a copy, because Decode
    // overwrites found.
    CPlace place = found.nForm != SIZE_MAX && found.nForm >= mark.nForm && found.next.nFirstPage <= nIndex ? found.next : mark;
    while (true) {
        Decode(place, found);
        if (Holds(found)) return found;
        place = found.next;
    }
}

void CChosenPages::GetSize(std::size_t nIndex, double& dWidth, double& dHeight) const {
    const CEntry& entry = FormOfPage(nIndex);
    const std::pair<double, double>& paper = m_sizes[entry.papers[nIndex - entry.nFirstPage]];
    dWidth = paper.first;
    dHeight = paper.second;
}

void CChosenPages::GetPaper(std::size_t nIndex, int& nPaperSize, int& nOrientation) const {
    const CEntry& entry = FormOfPage(nIndex);
    const std::pair<int, int>& paper = m_papers[entry.papers[nIndex - entry.nFirstPage]];
    nPaperSize = paper.first;
    nOrientation = paper.second;
}

const CForm& CChosenPages::GetForm(std::size_t nIndex) {
    if (KeepsForms()) return *m_kept[FormOfPage(nIndex).nForm];
    // Called for its effect: it makes the page's form the current one.
    GetPage(nIndex);
    return *m_pCurrent;
}

std::unique_ptr<CForm> CChosenPages::ReadAgain(const CEntry& entry) const {
    const std::int64_t nOffset = entry.nOffset;
    auto pForm = std::make_unique<CForm>();
    bool bSame = false;
    try {
        CByteSourceStream input(*m_pSource, nOffset);
        CKsfParser parser(input, kFirstBuffer);
        if (nOffset > 0) parser.StartAt(nOffset, m_bComplemented);
        // The form must begin exactly at the noted offset; a form found further on is not the same
        // one.
        bSame = nOffset >= 0 && parser.ReadNextForm(pForm.get()) && pForm->m_nSourceOffset == nOffset;
    } catch (const CFileChangedError&) {
        throw;
    } catch (...) {
        // A form that no longer reads: what stands there is not what was read.
    }
    // The counts are compared first, so the loop below can index both by page.
    bSame = bSame && static_cast<std::size_t>(pForm->GetPageCount()) == entry.papers.size();
    for (std::size_t p = 0; bSame && p < entry.papers.size(); ++p) {
        const CFormPage& page = *pForm->GetPage(static_cast<int>(p));
        bSame = PaperOf(page) == m_sizes[entry.papers[p]] &&
                std::pair<int, int>(page.m_nPaperSize, page.m_nOrientation) == m_papers[entry.papers[p]];
    }
    // Asked after the reading, so that a change made meanwhile is noticed even if the form still
    // matches.
    if (!bSame || !m_pSource->IsAsOpened()) throw CFileChangedError(m_pSource->ChangedMessage());
    return pForm;
}

std::string CChosenPages::ChangedMessage() const { return m_pSource ? m_pSource->ChangedMessage() : std::string(); }

CFormPage& CChosenPages::GetPage(std::size_t nIndex) {
    const CEntry& entry = FormOfPage(nIndex);
    const int nPage = static_cast<int>(nIndex - entry.nFirstPage);
    if (KeepsForms()) return *m_kept[entry.nForm]->GetPage(nPage);
    if (entry.nForm != m_nCurrent) {
        // Cleared before the reading: if ReadAgain throws, no form counts as current and the next
        // call tries again.
        m_pCurrent.reset();
        m_nCurrent = SIZE_MAX;
        if (entry.nForm < m_held.size() && m_held[entry.nForm]) {
            // Those before it are not asked for again in order.
            for (; m_nHeldGone < entry.nForm; ++m_nHeldGone) m_held[m_nHeldGone].reset();
            // The move leaves null behind, so a later return to this form goes to ReadAgain.
            m_pCurrent = std::move(m_held[entry.nForm]);
        } else {
            m_pCurrent = ReadAgain(entry);
        }
        m_nCurrent = entry.nForm;
    }
    return *m_pCurrent->GetPage(nPage);
}
