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
#include "render/CairoPagePipeline.h"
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

// A run of consecutive job pages on one paper in one direction.
struct CPageRun {
    std::size_t nFirst = 0;
    std::size_t nCount = 0;
    int nPaper = PAPER_A4;
    int nOrientation = DIR_PORTRAIT;
};

std::vector<CPageRun> SplitIntoRuns(const std::vector<CFormPage*>& pages) {
    std::vector<CPageRun> runs;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const int nPaper = PaperOf(*pages[i]);
        const int nOrientation = pages[i]->m_nOrientation;
        if (runs.empty() || runs.back().nPaper != nPaper || runs.back().nOrientation != nOrientation) {
            runs.push_back({i, 0, nPaper, nOrientation});
        }
        ++runs.back().nCount;
    }
    return runs;
}

}  // namespace

CPrintView::CPrintView(CPrinter* pPrinter) : m_pPrinter(pPrinter) {}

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

int CPrintView::GetPagesInJob(const CForm& form) {
    const int nCount = form.GetPageCount();
    if (form.m_bPrintRange == 0) return nCount;
    // A range that reaches past the form's pages prints the pages it covers
    // rather than pages that do not exist.
    const int nStart = std::max(form.m_nStartPage, 1);
    const int nEnd = std::min(form.m_nEndPage, nCount);
    return nEnd >= nStart ? nEnd - nStart + 1 : 0;
}

int CPrintView::GetJobPageCount() const {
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

    const int nChecked = OnPreparePrinting();
    if (nChecked != PRINT_DONE) return nChecked;

    // A queue that puts a job on one medium gets a job per run of pages on
    // the same paper and direction; any other gets the document as one job.
    const bool bPerJob = m_pPrinter->GetPaperHandling() == PAPER_PER_JOB;
    const std::vector<CFormPage*> pages = GetJobPages();
    std::vector<CPageRun> runs;
    if (bPerJob) runs = SplitIntoRuns(pages);
    else runs.push_back({0, pages.size(), PaperOf(*pages.front()), pages.front()->m_nOrientation});

    if (m_pProgress != nullptr) {
        m_pProgress->BeginJob(m_strDocTitle, m_pPrinter->GetName(), m_pPrinter->GetPort(), static_cast<int>(pages.size()));
    }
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
        const std::vector<CFormPage*> runPages(pages.begin() + static_cast<std::ptrdiff_t>(run.nFirst),
                                               pages.begin() + static_cast<std::ptrdiff_t>(run.nFirst + run.nCount));
        nResult = RenderJob(pData.get(), runPages, static_cast<int>(run.nFirst), strError);
        if (nResult != PRINT_DONE) break;
        if (std::fflush(pData.get()) != 0 || std::fseek(pData.get(), 0, SEEK_SET) != 0) {
            strError = std::strerror(errno);
            nResult = PRINT_FAILED;
            break;
        }
        files.push_back(std::move(pData));
    }
    if (m_pProgress != nullptr) m_pProgress->EndJob();

    if (nResult == PRINT_FAILED && strError.empty()) {
        ReportUnreachable();
        return nResult;
    }
    if (nResult == PRINT_CANCELLED) return nResult;
    if (nResult != PRINT_DONE || !strError.empty()) {
        ReportStartFailed(strError, false);
        return PRINT_FAILED;
    }

    bool bSent = false;
    if (!bPerJob) {
        bSent = m_pPrinter->SubmitPostScript(GetJobTitle(), files.front().get(), strError);
    } else {
        std::vector<CPrintJobPart> parts;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            CPrintJobPart part;
            part.strTitle = GetJobTitle();
            if (runs.size() > 1) part.strTitle += " " + std::to_string(i + 1) + "/" + std::to_string(runs.size());
            part.pData = files[i].get();
            part.nPaperSize = runs[i].nPaper;
            part.nOrientation = runs[i].nOrientation;
            part.nPages = static_cast<int>(runs[i].nCount);
            parts.push_back(part);
        }
        bSent = m_pPrinter->SubmitParts(parts, strError);
    }
    if (!bSent) {
        ReportStartFailed(strError, true);
        return PRINT_FAILED;
    }
    return PRINT_DONE;
}

int CPrintView::OnPreparePrinting(double dScale) {
    const CFormPage* pFirst = GetJobPage(0);
    if (pFirst == nullptr) return PRINT_NOTHING;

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
        for (const CPageRun& run : SplitIntoRuns(GetJobPages())) {
            const CFormPage& page = *GetJobPage(static_cast<int>(run.nFirst));
            CPrinterMargins printer;
            const int nQuery = m_pPrinter->GetPaperMargins(run.nPaper, printer);
            if (nQuery == PRINTER_UNREACHABLE) {
                ReportUnreachable();
                return PRINT_FAILED;
            }
            if (nQuery == PRINTER_OK && outside(page, printer)) bOutside = true;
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
        bOutside = nQuery == PRINTER_OK && outside(*pFirst, printer);
    }
    if (bOutside && ShowMessage(LoadString(IDS_MARGIN_OUTSIDE), MB_OKCANCEL | MB_ICONQUESTION) != IDOK) {
        return PRINT_STOPPED;
    }

    // Paper check over every page of the job; the message names the first
    // page the printer has no paper for (the first page at all when it lists
    // none).
    const bool bAnyMedia = m_pPrinter->GetMediaCount() > 0;
    for (std::size_t nForm = 0; nForm < m_printForms.size(); ++nForm) {
        const CForm& form = *m_printForms[nForm];
        const int nPages = GetPagesInJob(form);
        const int nFirst = form.m_bPrintRange != 0 ? std::max(form.m_nStartPage - 1, 0) : 0;
        for (int i = nFirst; i < nFirst + nPages; ++i) {
            const CFormPage* pPage = form.GetPage(i);
            if (pPage == nullptr || (bAnyMedia && m_pPrinter->HasPaper(PaperOf(*pPage)))) continue;
            const int nPaperId = PaperTextId(pPage->m_nPaperSize, pPage->m_nOrientation);
            const int nNumber = m_formNumbers[nForm];
            const std::string strWhere =
                nNumber > 0 ? FormatMessageText(LoadString(IDS_PAPER_MISSING_AT),
                                                {std::to_string(nNumber), form.GetTitleText(), LoadString(nPaperId),
                                                 m_pPrinter->GetName()})
                            : FormatMessageText(LoadString(IDS_PAPER_MISSING_IN),
                                                {form.GetTitleText(), LoadString(nPaperId), m_pPrinter->GetName()});
            ShowMessage(LoadString(IDS_PAPER_NOT_SUPPORTED) + "\n" + strWhere, MB_OK | MB_ICONEXCLAMATION);
            return PRINT_STOPPED;
        }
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

int CPrintView::RenderJob(std::FILE* pOut, const std::vector<CFormPage*>& pages, int nPageBase,
                          std::string& strError) {
    int nResult = PRINT_DONE;
    // The unprintable margins of each paper the job uses, asked once before
    // any page is drawn: the pages are drawn ahead of the output.
    std::map<int, CPrinterMargins> paperMargins;
    std::vector<const CPrinterMargins*> pageMargins;
    pageMargins.reserve(pages.size());
    for (const CFormPage* pPage : pages) {
        const int nPaper = PaperOf(*pPage);
        auto it = paperMargins.find(nPaper);
        if (it == paperMargins.end()) {
            CPrinterMargins margins;
            if (m_pPrinter->GetPaperMargins(nPaper, margins) == PRINTER_UNREACHABLE) {
                nResult = PRINT_FAILED;
                break;
            }
            it = paperMargins.emplace(nPaper, margins).first;
        }
        pageMargins.push_back(&it->second);
    }

    if (nResult != PRINT_DONE) return nResult;

    const double k = CCairoDeviceContext::PRINT_UNITS_PER_LOGICAL;
    CCairoPagePipeline::CJob job;
    job.bPdf = m_bPdf;
    job.nPages = pages.size();
    job.size = [&pages](std::size_t i, double& dWidth, double& dHeight) {
        dWidth = MmToPoints(pages[i]->GetPaperWidth());
        dHeight = MmToPoints(pages[i]->GetPaperHeight());
    };
    job.draw = [this, &pages, &pageMargins, k](cairo_t* cr, std::size_t i, CRenderResources& resources) {
        CFormPage& page = *pages[i];
        const CPrinterMargins& margins = *pageMargins[i];
        const CRect rcOffset = ToPrinterOffset(margins, page.m_nOrientation);
        cairo_translate(cr, rcOffset.left * k, rcOffset.top * k);
        CCairoDeviceContext dc(cr, k, true, &resources.m_layouts);
        OnPrint(&dc, page, margins, &resources.m_fonts);
    };
    job.pFactory = m_pFontFactory;
    job.nJobs = m_nWorkerProcesses;
    const DocumentSink sink = [pOut](const char* p, std::size_t n) { return std::fwrite(p, 1, n, pOut) == n; };
    // The dialog hears of each page as it goes into the job.
    const CCairoPagePipeline::Progress told = [this, nPageBase](std::size_t nFirst, std::size_t nCount) {
        for (std::size_t i = nFirst; i < nFirst + nCount; ++i) {
            if (m_pProgress != nullptr && !m_pProgress->OnPage(nPageBase + static_cast<int>(i + 1))) return false;
        }
        return true;
    };
    switch (CCairoPagePipeline::Run(job, sink, told, strError)) {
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
