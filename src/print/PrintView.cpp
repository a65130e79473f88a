#include "print/PrintView.h"

#include <cairo-ps.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "core/MessageService.h"
#include "core/TempFile.h"
#include "gfx/CairoDeviceContext.h"
#include "lang/ParallelReader.h"
#include "render/CairoPagePipeline.h"
#include "render/ChosenPages.h"
#include "model/Constants.h"
#include "model/Form.h"
#include "model/FormPage.h"
#include "model/RenderContext.h"
#include "model/Scale.h"
#include "res/Strings.h"

namespace {

// Only A3 is told apart; every other value prints as A4, as the page's
// geometry measures it.
int PaperOf(const CFormPage& page) {
    return page.m_nPaperSize == PAPER_A3 ? PAPER_A3 : PAPER_A4;
}

double MmToPoints(double dMm) {
    return dMm * 72.0 / 25.4;
}

// Hundredths of a mm to 0.1 mm, rounded up so that the drawing origin never
// lies in the unprintable strip.
int HundredthsToLogical(int n) {
    if (n <= 0) return 0;
    return n / 10 + (n % 10 != 0 ? 1 : 0);
}

}  // namespace

// A run of consecutive job pages on one paper in one direction.
struct CPrintView::CPageRun {
    std::size_t nFirst = 0;
    std::size_t nCount = 0;
    int nPaper = PAPER_A4;
    int nOrientation = DIR_PORTRAIT;
};

CPrintView::CPrintView(CPrinter* pPrinter) : m_pPrinter(pPrinter) {}

void CPrintView::SetChosenPages(CChosenPages* pPages, std::vector<int> numbers, std::vector<CChosenSpan> spans) {
    m_pChosen = pPages;
    m_chosenNumbers = std::move(numbers);
    m_chosenSpans = std::move(spans);
    m_spanStarts.clear();
    m_spanStarts.reserve(m_chosenSpans.size());
    m_nChosenInJob = 0;
    for (const CChosenSpan& span : m_chosenSpans) {
        m_spanStarts.push_back(m_nChosenInJob);
        m_nChosenInJob += span.nCount;
    }
}

std::size_t CPrintView::ChosenAt(std::size_t i) const {
    if (m_chosenSpans.empty()) return i;
    // The last stretch that begins at or before the page: an empty one
    // begins where the next does, and is passed over.
    const std::size_t k =
        static_cast<std::size_t>(std::upper_bound(m_spanStarts.begin(), m_spanStarts.end(), i) - m_spanStarts.begin()) - 1;
    return m_chosenSpans[k].nFirst + (i - m_spanStarts[k]);
}

void CPrintView::CollectJobPages() {
    if (m_pChosen == nullptr) m_jobPages = GetJobPages();
}

std::size_t CPrintView::JobSize() const {
    if (m_pChosen == nullptr) return m_jobPages.size();
    return m_chosenSpans.empty() ? m_pChosen->GetPageCount() : m_nChosenInJob;
}

void CPrintView::GetJobPaper(std::size_t i, int& nPaperSize, int& nOrientation) const {
    if (m_pChosen != nullptr) {
        m_pChosen->GetPaper(ChosenAt(i), nPaperSize, nOrientation);
        return;
    }
    nPaperSize = m_jobPages[i]->m_nPaperSize;
    nOrientation = m_jobPages[i]->m_nOrientation;
}

int CPrintView::PaperAt(std::size_t i) const {
    int nPaper = PAPER_A4;
    int nOrientation = DIR_PORTRAIT;
    GetJobPaper(i, nPaper, nOrientation);
    return nPaper == PAPER_A3 ? PAPER_A3 : PAPER_A4;
}

CFormPage& CPrintView::PageAt(std::size_t i) {
    return m_pChosen != nullptr ? m_pChosen->GetPage(ChosenAt(i)) : *m_jobPages[i];
}

std::vector<CPrintView::CPageRun> CPrintView::SplitIntoRuns() const {
    std::vector<CPageRun> runs;
    for (std::size_t i = 0; i < JobSize(); ++i) {
        int nPaper = PAPER_A4;
        int nOrientation = DIR_PORTRAIT;
        GetJobPaper(i, nPaper, nOrientation);
        nPaper = nPaper == PAPER_A3 ? PAPER_A3 : PAPER_A4;
        if (runs.empty() || runs.back().nPaper != nPaper || runs.back().nOrientation != nOrientation) {
            runs.push_back({i, 0, nPaper, nOrientation});
        }
        ++runs.back().nCount;
    }
    return runs;
}

std::string CPrintView::GetJobTitle() const {
    std::size_t nChars = 0;
    for (std::size_t i = 0; i < m_strDocTitle.size(); ++i) {
        const auto ch = static_cast<unsigned char>(m_strDocTitle[i]);
        // A byte that does not continue a UTF-8 sequence starts a character.
        if ((ch & 0xC0) != 0x80) {
            if (nChars == MAX_JOB_TITLE) return m_strDocTitle.substr(0, i);
            ++nChars;
        }
    }
    return m_strDocTitle;
}

void CPrintView::AddForm(CForm* pForm, int nNumber) {
    if (pForm == nullptr) return;
    m_printForms.push_back(pForm);
    m_formNumbers.push_back(nNumber);
}

int CPrintView::GetPagesInJob(int nPageCount, int nRange, int nStart, int nEnd, int& nFirst) {
    nFirst = 0;
    if (nRange == 0) return nPageCount;
    // A range that reaches past the form's pages prints the pages it covers
    // rather than pages that do not exist.
    nStart = std::max(nStart, 1);
    nEnd = std::min(nEnd, nPageCount);
    nFirst = nStart - 1;
    return nEnd >= nStart ? nEnd - nStart + 1 : 0;
}

int CPrintView::GetPagesInJob(const CForm& form) {
    int nFirst = 0;
    return GetPagesInJob(form.GetPageCount(), form.m_bPrintRange, form.m_nStartPage, form.m_nEndPage, nFirst);
}

int CPrintView::GetJobPageCount() const {
    if (m_pChosen != nullptr) return static_cast<int>(std::min<std::size_t>(JobSize(), 0x7FFFFFFF));
    long long nTotal = 0;
    for (const CForm* pForm : m_printForms) nTotal += GetPagesInJob(*pForm);
    return static_cast<int>(std::min<long long>(nTotal, 0x7FFFFFFF));
}

CFormPage* CPrintView::GetJobPage(int nIndex) const {
    if (nIndex < 0) return nullptr;
    int nBase = 0;
    for (const CForm* pForm : m_printForms) {
        const int n = GetPagesInJob(*pForm);
        if (nIndex < nBase + n) {
            const int k = nIndex - nBase;
            return pForm->GetPage(pForm->m_bPrintRange == 0 ? k : std::max(pForm->m_nStartPage, 1) - 1 + k);
        }
        nBase += n;
    }
    return nullptr;
}

std::vector<CFormPage*> CPrintView::GetJobPages() const {
    std::vector<CFormPage*> pages;
    for (const CForm* pForm : m_printForms) {
        const int n = GetPagesInJob(*pForm);
        const int nFirst = pForm->m_bPrintRange == 0 ? 0 : std::max(pForm->m_nStartPage, 1) - 1;
        for (int k = 0; k < n; ++k) pages.push_back(pForm->GetPage(nFirst + k));
    }
    return pages;
}

int CPrintView::PrintForms() {
    const int nResult = RunJob();
    m_printForms.clear();
    m_formNumbers.clear();
    m_jobPages.clear();
    m_pChosen = nullptr;
    m_chosenNumbers.clear();
    m_chosenSpans.clear();
    m_spanStarts.clear();
    m_nChosenInJob = 0;
    return nResult;
}

void CPrintView::ReportUnreachable() {
    ShowMessage(FormatMessageText(LoadString(IDS_PRINTER_UNREACHABLE), {m_pPrinter->GetName()}),
                MB_OK | MB_ICONEXCLAMATION);
}

void CPrintView::ReportStartFailed(const std::string& strReason, bool bPrintSystem) {
    std::string strText = LoadString(IDP_FAILED_TO_START_PRINT);
    if (!strReason.empty()) {
        strText += '\n';
        strText += bPrintSystem ? FormatMessageText(LoadString(IDS_PRINT_SYSTEM_SAYS), {strReason}) : strReason;
    }
    ShowMessage(strText, MB_OK | MB_ICONEXCLAMATION);
}

int CPrintView::RunJob() {
    if (m_pPrinter == nullptr) {
        ShowMessage(LoadString(IDS_NO_PRINTER), MB_OK | MB_ICONEXCLAMATION);
        return PRINT_FAILED;
    }
    if (GetJobPageCount() <= 0) return PRINT_NOTHING;

    int nChecked = PRINT_FAILED;
    try {
        nChecked = OnPreparePrinting();
    } catch (const CFileChangedError& e) {
        // A first page read again that no longer reads as it did.
        ShowMessage(e.what(), MB_OK | MB_ICONEXCLAMATION);
    }
    if (nChecked != PRINT_DONE) return nChecked;

    // A queue that puts a job on one medium gets a job per run of pages on
    // the same paper and direction; any other gets the document as one job.
    const bool bPerJob = m_pPrinter->GetPaperHandling() == PAPER_PER_JOB;
    std::vector<CPageRun> runs;
    if (bPerJob) {
        runs = SplitIntoRuns();
    } else {
        int nPaper = PAPER_A4;
        int nOrientation = DIR_PORTRAIT;
        GetJobPaper(0, nPaper, nOrientation);
        runs.push_back({0, JobSize(), PaperAt(0), nOrientation});
    }

    if (m_pProgress != nullptr) {
        m_pProgress->BeginJob(m_strDocTitle, m_pPrinter->GetName(), m_pPrinter->GetPort(), static_cast<int>(JobSize()));
    }
    // The margins are known before the job is made: the pages are drawn
    // ahead of the output.
    if (!FindPageMargins()) {
        if (m_pProgress != nullptr) m_pProgress->EndJob();
        ReportUnreachable();
        return PRINT_FAILED;
    }
    return runs.size() > 1 && !m_pPrinter->StreamsParts(runs.size()) ? SpoolRuns(runs) : StreamRuns(runs, bPerJob);
}

bool CPrintView::FindPageMargins() {
    m_paperMargins.clear();
    for (std::size_t i = 0; i < JobSize(); ++i) {
        const int nPaper = PaperAt(i);
        if (m_paperMargins.count(nPaper) != 0) continue;
        CPrinterMargins margins;
        if (m_pPrinter->GetPaperMargins(nPaper, margins) == PRINTER_UNREACHABLE) return false;
        m_paperMargins.emplace(nPaper, margins);
    }
    return true;
}

void CPrintView::ReportFailure(const std::string& strError, bool bPrintSystem) {
    if (m_pChosen != nullptr && !strError.empty() && strError == m_pChosen->ChangedMessage()) {
        // The forms drawn are not those read: nothing went out.
        ShowMessage(strError, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    ReportStartFailed(strError, bPrintSystem);
}

namespace {

// The title of run i of n: the job's title, numbered when there are several.
std::string RunTitle(const std::string& strTitle, std::size_t i, std::size_t n) {
    return n > 1 ? strTitle + " " + std::to_string(i + 1) + "/" + std::to_string(n) : strTitle;
}

}  // namespace

int CPrintView::StreamRuns(const std::vector<CPageRun>& runs, bool bPerJob) {
    // Several jobs are held until all are in, so that they print together,
    // in order.
    const bool bHold = runs.size() > 1;
    std::vector<std::unique_ptr<CPrintStream>>& jobs = m_jobs;
    jobs.clear();
    const auto Withdraw = [this] { WithdrawJob(); };
    int nResult = PRINT_DONE;
    std::string strError;
    bool bPrintSystem = true;
    // Whatever stops the job on the way withdraws what was sent of it.
    struct CWithdrawOnThrow {
        const decltype(Withdraw)& withdraw;
        bool bArmed = true;
        ~CWithdrawOnThrow() {
            if (bArmed) withdraw();
        }
    } guard{Withdraw};
    for (std::size_t i = 0; i < runs.size() && nResult == PRINT_DONE; ++i) {
        const CPageRun& run = runs[i];
        CPrintJobPart part;
        part.strTitle = RunTitle(GetJobTitle(), i, runs.size());
        part.nPaperSize = bPerJob ? run.nPaper : PAPER_OF_PAGES;
        part.nOrientation = run.nOrientation;
        part.nPages = static_cast<int>(run.nCount);
        std::unique_ptr<CPrintStream> pJob = m_pPrinter->StartJob(part, bHold, strError);
        if (!pJob) {
            nResult = PRINT_FAILED;
            break;
        }
        CPrintStream* pStream = pJob.get();
        jobs.push_back(std::move(pJob));
        const DocumentSink sink = [pStream](const char* p, std::size_t n) { return pStream->Write(p, n); };
        nResult = RenderJob(sink, run.nFirst, run.nCount, strError, pStream->IsStreamed());
        if (nResult == PRINT_FAILED) {
            // The document could not go out, or could not be drawn.
            bPrintSystem = !pStream->GetError().empty();
            if (bPrintSystem) strError = pStream->GetError();
        } else if (nResult == PRINT_DONE && !pStream->Finish(strError)) {
            nResult = PRINT_FAILED;
        }
    }
    if (nResult == PRINT_DONE && bHold) {
        std::vector<CPrintStream*> held;
        for (const auto& pJob : jobs) held.push_back(pJob.get());
        if (!m_pPrinter->ReleaseJobs(held, strError)) nResult = PRINT_FAILED;
    }
    guard.bArmed = false;
    if (nResult != PRINT_DONE) Withdraw();
    jobs.clear();
    if (m_pProgress != nullptr) m_pProgress->EndJob();
    if (nResult == PRINT_FAILED) ReportFailure(strError, bPrintSystem);
    return nResult;
}

void CPrintView::WithdrawJob() {
    for (const auto& pJob : m_jobs) pJob->Cancel();
}

int CPrintView::SpoolRuns(const std::vector<CPageRun>& runs) {
    std::vector<CTempFile> files;
    int nResult = PRINT_DONE;
    std::string strError;
    for (const CPageRun& run : runs) {
        // A long job is spooled on disk rather than held in memory.
        CTempFile pData(OpenTempFile());
        if (!pData) {
            strError = std::strerror(errno);
            nResult = PRINT_FAILED;
            break;
        }
        std::FILE* pOut = pData.get();
        const DocumentSink sink = [pOut](const char* p, std::size_t n) { return std::fwrite(p, 1, n, pOut) == n; };
        nResult = RenderJob(sink, run.nFirst, run.nCount, strError);
        if (nResult != PRINT_DONE) break;
        if (std::fflush(pData.get()) != 0 || std::fseek(pData.get(), 0, SEEK_SET) != 0) {
            strError = std::strerror(errno);
            nResult = PRINT_FAILED;
            break;
        }
        files.push_back(std::move(pData));
    }
    if (m_pProgress != nullptr) m_pProgress->EndJob();
    if (nResult == PRINT_CANCELLED) return nResult;
    if (nResult != PRINT_DONE) {
        ReportFailure(strError, false);
        return PRINT_FAILED;
    }
    std::vector<CPrintJobPart> parts;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        CPrintJobPart part;
        part.strTitle = RunTitle(GetJobTitle(), i, runs.size());
        part.pData = files[i].get();
        part.nPaperSize = runs[i].nPaper;
        part.nOrientation = runs[i].nOrientation;
        part.nPages = static_cast<int>(runs[i].nCount);
        parts.push_back(part);
    }
    if (!m_pPrinter->SubmitParts(parts, strError)) {
        ReportStartFailed(strError, true);
        return PRINT_FAILED;
    }
    return PRINT_DONE;
}

int CPrintView::OnPreparePrinting(double dScale) {
    CollectJobPages();
    if (JobSize() == 0) return PRINT_NOTHING;

    const double dPerMm = 100.0 * dScale;
    const auto outside = [dPerMm](const CFormPage& page, const CPrinterMargins& printer) {
        return page.m_pMargins[MARGIN_LEFT] < printer.left / dPerMm || page.m_pMargins[MARGIN_TOP] < printer.top / dPerMm ||
               page.m_pMargins[MARGIN_RIGHT] < printer.right / dPerMm ||
               page.m_pMargins[MARGIN_BOTTOM] < printer.bottom / dPerMm;
    };
    bool bOutside = false;
    if (m_pPrinter->GetPaperHandling() == PAPER_PER_JOB) {
        // Each run of pages is a job on its own medium: the first page of
        // every run against the margins of its paper, all before anything
        // is sent.
        for (const CPageRun& run : SplitIntoRuns()) {
            CPrinterMargins printer;
            const int nQuery = m_pPrinter->GetPaperMargins(run.nPaper, printer);
            if (nQuery == PRINTER_UNREACHABLE) {
                ReportUnreachable();
                return PRINT_FAILED;
            }
            if (nQuery == PRINTER_OK && outside(PageAt(run.nFirst), printer)) bOutside = true;
        }
    } else {
        // Margin check: the first page against the printer as it is before
        // any page chooses its paper.
        CPrinterMargins printer;
        const int nQuery = m_pPrinter->GetDefaultMargins(printer);
        if (nQuery == PRINTER_UNREACHABLE) {
            ReportUnreachable();
            return PRINT_FAILED;
        }
        bOutside = nQuery == PRINTER_OK && outside(PageAt(0), printer);
    }
    if (bOutside && ShowMessage(LoadString(IDS_MARGIN_OUTSIDE), MB_OKCANCEL | MB_ICONQUESTION) != IDOK) {
        return PRINT_STOPPED;
    }

    // Paper check over every page of the job; the message names the first
    // page the printer has no paper for (the first page at all when it lists
    // none).
    const bool bAnyMedia = m_pPrinter->GetMediaCount() > 0;
    for (std::size_t i = 0; i < JobSize(); ++i) {
        if (bAnyMedia && m_pPrinter->HasPaper(PaperAt(i))) continue;
        int nPaperSize = PAPER_A4;
        int nOrientation = DIR_PORTRAIT;
        GetJobPaper(i, nPaperSize, nOrientation);
        const int nPaperId = PaperTextId(nPaperSize, nOrientation);
        // The form that holds the page and its number in its file.
        std::string strTitle;
        int nNumber = 0;
        if (m_pChosen != nullptr) {
            const std::size_t nForm = m_pChosen->GetFormIndex(ChosenAt(i));
            if (nForm < m_chosenNumbers.size()) nNumber = m_chosenNumbers[nForm];
            strTitle = m_pChosen->GetForm(ChosenAt(i)).GetTitleText();
        } else {
            std::size_t nBase = 0;
            std::size_t nForm = 0;
            while (nBase + static_cast<std::size_t>(GetPagesInJob(*m_printForms[nForm])) <= i) {
                nBase += static_cast<std::size_t>(GetPagesInJob(*m_printForms[nForm]));
                ++nForm;
            }
            nNumber = m_formNumbers[nForm];
            strTitle = m_printForms[nForm]->GetTitleText();
        }
        const std::string strWhere =
            nNumber > 0 ? FormatMessageText(LoadString(IDS_PAPER_MISSING_AT),
                                            {std::to_string(nNumber), strTitle, LoadString(nPaperId),
                                             m_pPrinter->GetName()})
                        : FormatMessageText(LoadString(IDS_PAPER_MISSING_IN),
                                            {strTitle, LoadString(nPaperId), m_pPrinter->GetName()});
        ShowMessage(LoadString(IDS_PAPER_NOT_SUPPORTED) + "\n" + strWhere, MB_OK | MB_ICONEXCLAMATION);
        return PRINT_STOPPED;
    }
    return PRINT_DONE;
}

void CPrintView::OnPrepareDC(cairo_surface_t* pSurface, const CFormPage& page) {
    cairo_ps_surface_set_size(pSurface, MmToPoints(page.GetPaperWidth()), MmToPoints(page.GetPaperHeight()));
}

CRect CPrintView::ToPrinterOffset(const CPrinterMargins& margins, int nOrientation) {
    CRect rc;
    if (nOrientation == DIR_LANDSCAPE) {
        // A landscape page lies on the upright paper turned a quarter turn
        // anticlockwise: its top along the paper's left edge.
        rc.left = HundredthsToLogical(margins.bottom);
        rc.top = HundredthsToLogical(margins.left);
        rc.right = HundredthsToLogical(margins.top);
        rc.bottom = HundredthsToLogical(margins.right);
    } else {
        rc.left = HundredthsToLogical(margins.left);
        rc.top = HundredthsToLogical(margins.top);
        rc.right = HundredthsToLogical(margins.right);
        rc.bottom = HundredthsToLogical(margins.bottom);
    }
    return rc;
}

void CPrintView::OnPrint(CDeviceContext* pDC, CFormPage& page, const CPrinterMargins& margins, CFontSource* pFonts) {
    CRenderContext rc;
    rc.dScale = 1.0;
    rc.rcPrinterOffset = ToPrinterOffset(margins, page.m_nOrientation);
    rc.pFonts = pFonts;
    pDC->IntersectClipRect(page.GetMarginRect(rc));
    page.Draw(pDC, rc);
    pDC->ResetClip();
}

int CPrintView::RenderJob(const DocumentSink& sink, std::size_t nFirst, std::size_t nCount, std::string& strError,
                          bool bAsItComes) {
    const double k = CCairoDeviceContext::PRINT_UNITS_PER_LOGICAL;
    CCairoPagePipeline::CJob job;
    job.bPdf = m_bPdf;
    job.bAsItComes = bAsItComes;
    job.nPages = nCount;
    if (m_pChosen != nullptr) {
        job.size = [this, nFirst](std::size_t i, double& dWidth, double& dHeight) {
            m_pChosen->GetSize(ChosenAt(nFirst + i), dWidth, dHeight);
        };
    } else {
        job.size = [this, nFirst](std::size_t i, double& dWidth, double& dHeight) {
            dWidth = MmToPoints(m_jobPages[nFirst + i]->GetPaperWidth());
            dHeight = MmToPoints(m_jobPages[nFirst + i]->GetPaperHeight());
        };
    }
    // Each drawing process reads the forms of its own pages, where they are
    // read again.
    job.draw = [this, nFirst, k](cairo_t* cr, std::size_t i, CRenderResources& resources) {
        CFormPage& page = PageAt(nFirst + i);
        const CPrinterMargins& margins = m_paperMargins.at(PaperOf(page));
        const CRect rcOffset = ToPrinterOffset(margins, page.m_nOrientation);
        cairo_translate(cr, rcOffset.left * k, rcOffset.top * k);
        CCairoDeviceContext dc(cr, k, true, &resources.m_layouts);
        OnPrint(&dc, page, margins, &resources.m_fonts);
    };
    job.pFactory = m_pFontFactory;
    job.nJobs = m_nWorkerProcesses;
    // The dialog hears of each page as it goes into the job.
    const CCairoPagePipeline::Progress told = [this, nFirst](std::size_t nFrom, std::size_t nPages) {
        for (std::size_t i = nFrom; i < nFrom + nPages; ++i) {
            if (m_pProgress != nullptr && !m_pProgress->OnPage(static_cast<int>(nFirst + i + 1))) return false;
        }
        return true;
    };
    int nRun = CCairoPagePipeline::PIPELINE_FAILED;
    try {
        nRun = CCairoPagePipeline::Run(job, sink, told, strError);
    } catch (const CFileChangedError& e) {
        // A page drawn here whose form no longer reads as it did; one drawn
        // by a worker comes back as the reason.
        strError = e.what();
    }
    switch (nRun) {
    case CCairoPagePipeline::PIPELINE_DONE:
        return PRINT_DONE;
    case CCairoPagePipeline::PIPELINE_STOPPED:
        strError.clear();
        return PRINT_CANCELLED;
    default:
        if (strError.empty()) strError = std::strerror(errno);
        return PRINT_FAILED;
    }
}
