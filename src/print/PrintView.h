#pragma once
// CPrintView: turns a list of forms into one print job. Works out the job's
// pages, checks margins and papers against the printer, makes one PostScript
// page per job page on that page's own paper and direction, and sends the
// document to the printer as it is made. A job that is cancelled or fails on
// the way is withdrawn before its document is complete, so nothing of it
// prints.

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <cairo.h>

#include "gfx/Types.h"
#include "print/Printer.h"
#include "render/DocumentJoin.h"

class CChosenPages;
class CForm;
class CFormPage;
class CDeviceContext;
class CFontFactory;
class CFontSource;

// Follows a job while its pages are made: the printing dialog, or nothing.
class CPrintProgress {
public:
    virtual ~CPrintProgress() = default;
    // The job is about to make its nPages pages.
    virtual void BeginJob(const std::string& strTitle, const std::string& strPrinter, const std::string& strPort,
                          int nPages) = 0;
    // Job page nPage (1-based) is being made. False when the user cancelled.
    virtual bool OnPage(int nPage) = 0;
    // The pages are made (or the job was cancelled).
    virtual void EndJob() = 0;
};

// Outcomes of PrintForms.
enum : int {
    PRINT_DONE = 0,       // the printer accepted the job
    PRINT_NOTHING = 1,    // the job had no pages; nothing was sent
    PRINT_STOPPED = 2,    // a check stopped the job (margins, paper)
    PRINT_CANCELLED = 3,  // cancelled in the printing dialog
    PRINT_FAILED = 4,     // no printer, or the printer failed or refused the job
};

// A stretch of a job's chosen pages: nCount pages from chosen page nFirst.
struct CChosenSpan {
    std::size_t nFirst = 0;
    std::size_t nCount = 0;
};

// The longest job name, in characters.
constexpr std::size_t MAX_JOB_TITLE = 31;

class CPrintView {
public:
    // pPrinter may be null (no printer); not owned.
    explicit CPrintView(CPrinter* pPrinter = nullptr);

    void SetPrinter(CPrinter* pPrinter) { m_pPrinter = pPrinter; }
    // The document title the job is named after.
    void SetDocumentTitle(const std::string& strTitle) { m_strDocTitle = strTitle; }
    // The document title cut to MAX_JOB_TITLE characters (not bytes).
    std::string GetJobTitle() const;
    void SetProgress(CPrintProgress* pProgress) { m_pProgress = pProgress; }
    // Worker processes that draw the pages of a long job (0, the default:
    // every page is drawn in this process, as the window needs). Only for a
    // process that runs no other thread: the command line, the print filter.
    void SetWorkerProcesses(int nJobs) { m_nWorkerProcesses = nJobs; }
    // Whether the document is made as PDF (each page on its own paper size)
    // rather than PostScript; for the print filter that hands CUPS a PDF.
    void SetPdfOutput(bool bPdf) { m_bPdf = bPdf; }
    // What makes the job's fonts (not owned; it must outlive PrintForms).
    // Without one, text is drawn in the device's current font.
    void SetFontFactory(CFontFactory* pFactory) { m_pFontFactory = pFactory; }

    // Appends a form to the job (not owned). nNumber is the form's number
    // in its file (1-based) as messages name it; 0 when unknown (the
    // messages then name it by its title alone).
    void AddForm(CForm* pForm, int nNumber = 0);
    // The job's pages are every page of the chosen forms, read again from
    // their file as they are drawn (not owned; it must outlive PrintForms),
    // instead of forms added with AddForm. numbers[i] is chosen form i's
    // number in its file, as messages name it (none: named by title alone).
    // With spans, the job is those stretches of the chosen pages, one after
    // the other (the print ranges of the forms), instead of every page.
    void SetChosenPages(CChosenPages* pPages, std::vector<int> numbers = {}, std::vector<CChosenSpan> spans = {});
    // Runs the whole job with its checks and messages, then empties the
    // form list whatever the outcome. Returns PRINT_DONE etc.
    int PrintForms();
    // Withdraws what PrintForms has sent of the job so far, for a process
    // that must end in the middle of it (nothing of it then prints).
    void WithdrawJob();

    // Pages of the job: the sum over the forms of their pages in the job.
    int GetJobPageCount() const;
    // The form page printed as job page nIndex (0-based); null beyond the job.
    CFormPage* GetJobPage(int nIndex) const;
    // Every job page in order (what GetJobPage gives for 0, 1, ...), found in
    // one pass over the forms.
    std::vector<CFormPage*> GetJobPages() const;
    // Pages of one form in the job: the whole form, or its print range kept
    // inside the form's pages.
    static int GetPagesInJob(const CForm& form);
    // The same for a form of nPageCount pages with the print range nRange,
    // nStart, nEnd (m_bPrintRange, m_nStartPage, m_nEndPage): how many of
    // its pages print, and the index in the form of the first.
    static int GetPagesInJob(int nPageCount, int nRange, int nStart, int nEnd, int& nFirst);

    // The margin check and the paper check, with their messages. PRINT_DONE
    // when the job may go ahead. The printer's margins are compared in the
    // logical units of a drawing at dScale; a job draws at true scale.
    int OnPreparePrinting(double dScale = 1.0);
    // Makes the PostScript surface's next page the page's paper and direction.
    static void OnPrepareDC(cairo_surface_t* pSurface, const CFormPage& page);
    // Prints one page at true scale: its printer offset rectangle is the
    // printer's unprintable margins for its paper, carried in the drawing's
    // render context (the page is not written); clips to its margins and
    // draws it. pDC's origin must be the printable area's corner. Fonts come
    // from pFonts; without it text is drawn in the device's current font.
    void OnPrint(CDeviceContext* pDC, CFormPage& page, const CPrinterMargins& margins,
                 CFontSource* pFonts = nullptr);

    // The printer offset rectangle (0.1 mm, rounded outwards) for margins
    // given for the upright paper, turned for the page's direction.
    static CRect ToPrinterOffset(const CPrinterMargins& margins, int nOrientation);

    const std::vector<CForm*>& GetForms() const { return m_printForms; }

private:
    struct CPageRun;
    int RunJob();
    // Sends each run of pages as a job of its own, streamed while it is
    // drawn; all are withdrawn when one fails or the job is cancelled.
    int StreamRuns(const std::vector<CPageRun>& runs, bool bPerJob);
    // Spools each run and sends them all at the end (copies of a document
    // of several jobs, which go out several times over).
    int SpoolRuns(const std::vector<CPageRun>& runs);
    // Writes the PostScript of job pages [nFirst, nFirst + nCount) to sink,
    // drawn through the page pipeline export uses, by the worker processes
    // when SetWorkerProcesses asked for them; PRINT_DONE, PRINT_CANCELLED or
    // PRINT_FAILED (strError says why). bAsItComes when the sink sends the
    // document to the printer while it is made.
    int RenderJob(const DocumentSink& sink, std::size_t nFirst, std::size_t nCount, std::string& strError,
                  bool bAsItComes = false);
    // The unprintable margins of every paper the job uses, asked before any
    // page is drawn; false when the printer could not be asked.
    bool FindPageMargins();
    // Shows why a job failed: the file changed, the print system's answer
    // (bPrintSystem) or the local cause.
    void ReportFailure(const std::string& strError, bool bPrintSystem);
    // The job's pages, by index: how many, each one's paper (PAPER_A3 or
    // PAPER_A4) and direction, and the page itself.
    void CollectJobPages();
    std::size_t JobSize() const;
    void GetJobPaper(std::size_t i, int& nPaperSize, int& nOrientation) const;
    int PaperAt(std::size_t i) const;
    CFormPage& PageAt(std::size_t i);
    std::vector<CPageRun> SplitIntoRuns() const;
    void ReportUnreachable();
    // "印刷ｼﾞｮﾌﾞを開始できませんでした。" with the reason below it: the print
    // system's answer when bPrintSystem, otherwise the local cause.
    static void ReportStartFailed(const std::string& strReason, bool bPrintSystem);

    std::vector<CForm*> m_printForms;
    std::vector<int> m_formNumbers;
    CChosenPages* m_pChosen = nullptr;
    std::vector<int> m_chosenNumbers;
    // The stretches of the chosen pages the job prints (none: all of them),
    // and the job page each begins at.
    std::vector<CChosenSpan> m_chosenSpans;
    std::vector<std::size_t> m_spanStarts;
    std::size_t m_nChosenInJob = 0;
    // The chosen page printed as job page i.
    std::size_t ChosenAt(std::size_t i) const;
    std::vector<CFormPage*> m_jobPages;
    // The jobs of the document being sent.
    std::vector<std::unique_ptr<CPrintStream>> m_jobs;
    // Each job page's unprintable margins, among those of the job's papers.
    std::map<int, CPrinterMargins> m_paperMargins;
    CPrinter* m_pPrinter;
    CPrintProgress* m_pProgress = nullptr;
    std::string m_strDocTitle;
    int m_nWorkerProcesses = 0;
    bool m_bPdf = false;
    CFontFactory* m_pFontFactory = nullptr;
};
