#pragma once
// CCupsPrinter: a CUPS destination as a CPrinter, and the program's current
// printer (the CUPS default destination until the user chooses another).

#include <memory>
#include <string>
#include <vector>

#include "core/JobOptions.h"
#include "print/Printer.h"

// Opaque CUPS records, so that callers need not include the CUPS headers.
struct cups_dest_s;
struct _cups_dinfo_s;
struct cups_size_s;
class CCupsConnection;

// One destination as the printer setup dialog lists it.
struct CPrinterDest {
    std::string strName;
    std::string strState;  // "idle", "processing", "stopped" or empty
    std::string strMakeAndModel;
    std::string strLocation;
    std::string strDescription;
    bool bDefault = false;
};

// What a destination offers for copies and sides.
struct CJobCapabilities {
    // Copies a job may ask for (1 to this); MAX_COPIES_UNKNOWN when the
    // printer does not say.
    int nMaxCopies = MAX_COPIES_UNKNOWN;
    // The copies a job gets without asking.
    int nDefaultCopies = 1;
    // The sides values the printer takes, in SIDES_* order; one-sided only
    // when it says nothing.
    std::vector<int> sides{SIDES_ONE};
    // The sides a job gets without asking.
    int nDefaultSides = SIDES_ONE;
    // Whether the printer keeps the sheets of each copy together on request.
    bool bCollates = false;
    // PAPER_PER_PAGE or PAPER_PER_JOB (the printer's GetPaperHandling).
    int nPaperHandling = PAPER_PER_PAGE;

    bool HasSides(int nSides) const;
};

// Why a destination could not be opened.
enum : int {
    OPEN_OK = 0,
    OPEN_NO_PRINTER = 1,    // no name given and no destination exists
    OPEN_NOT_FOUND = 2,     // no destination has that name
    OPEN_UNREACHABLE = 3,   // the scheduler did not answer
    OPEN_BAD_NAME = 4,      // the name cannot be a destination name
    OPEN_NO_ANSWER = 5,     // the scheduler took the connection but did not answer in time
};

// How long a connection to the scheduler, and each wait for its answer to a
// query, may take (5 s unless set; the tests shorten it). Sending a job
// allows longer.
void SetPrintSystemTimeout(int nMilliseconds);

// Where this thread's libcups sends its requests. libcups keeps the server
// per thread: a worker that asks the print system for another thread takes
// that thread's address over first.
struct CPrintSystemAddress {
    std::string strServer;
    int nPort = 0;
    int nEncryption = 0;
    static CPrintSystemAddress OfThisThread();
    void UseOnThisThread() const;
};

class CCupsPrinter : public CPrinter {
public:
    // Opens the named destination; an empty name opens the CUPS default, or
    // the first destination when none is the default, and fetches its
    // capabilities. Returns null and sets *pnError when that fails. Every
    // request is bounded by the print system timeout.
    static std::unique_ptr<CCupsPrinter> Open(const std::string& strName, int* pnError = nullptr);

    ~CCupsPrinter() override;
    CCupsPrinter(const CCupsPrinter&) = delete;
    CCupsPrinter& operator=(const CCupsPrinter&) = delete;

    std::string GetName() const override;
    std::string GetPort() const override;
    int GetMediaCount() override;
    bool HasPaper(int nPaperSize) override;
    int GetPaperMargins(int nPaperSize, CPrinterMargins& margins) override;
    int GetDefaultMargins(CPrinterMargins& margins) override;
    bool SubmitPostScript(const std::string& strTitle, std::FILE* pData, std::string& strError) override;
    // Found out once, when the destination is opened: a queue whose PPD
    // takes PostScript (or, without a PPD, a printer that does) keeps each
    // page's paper; a PDF-based, raster or driverless queue puts a job on
    // one medium.
    int GetPaperHandling() override { return m_nPaperHandling; }
    // Every part is created held, with its paper as its medium, and all are
    // released once every part was accepted; on any failure the parts sent
    // are cancelled. Several copies of a document of several parts are sent
    // as that many complete sets of parts, one copy each.
    bool SubmitParts(const std::vector<CPrintJobPart>& parts, std::string& strError) override;
    // The job is created and its document started at once; the bytes go to
    // the scheduler as they are written. A job cancelled before its document
    // is finished never prints: the scheduler starts a job only once its
    // document is complete. A queue that reorders pages gets the document
    // whole, spooled first.
    std::unique_ptr<CPrintStream> StartJob(const CPrintJobPart& part, bool bHold, std::string& strError) override;
    bool ReleaseJobs(const std::vector<CPrintStream*>& jobs, std::string& strError) override;
    // Copies of a document of several jobs are sent as that many sets of
    // jobs, from a spool.
    bool StreamsParts(std::size_t nParts) override { return nParts <= 1 || m_jobOptions.nCopies <= 1; }

    // What the destination offers for copies and sides (its defaults when it
    // cannot be asked).
    CJobCapabilities GetJobCapabilities();
    // Copies and sides of the jobs sent from now on. A value equal to the
    // destination's default is not sent; more than one copy is collated
    // (every copy a complete set of the job's pages) where the destination
    // can do that.
    void SetJobOptions(const CJobOptions& options) { m_jobOptions = options; }
    const CJobOptions& GetJobOptions() const { return m_jobOptions; }

    // The CUPS job id of the last job this printer accepted; 0 before.
    int GetLastJobId() const { return m_nLastJobId; }

    // Every destination the scheduler knows; empty, with *pnError set to
    // OPEN_UNREACHABLE or OPEN_NO_ANSWER, when it cannot be asked.
    static std::vector<CPrinterDest> GetDestinations(int* pnError = nullptr);

    // A destination name CUPS could hold: 1 to 127 printable characters
    // without blanks, '/', '\\', '#', '?' or quotes.
    static bool IsValidName(const std::string& strName);

    // A device URI with any user name and password taken out; empty when it
    // cannot be taken apart (so that nothing secret is shown by mistake).
    static std::string HideCredentials(const std::string& strUri);

    // The CUPS name of a paper size: "iso_a4_210x297mm" or "iso_a3_297x420mm".
    static const char* GetMediaName(int nPaperSize);

private:
    friend class CCupsPrintStream;
    CCupsPrinter(cups_dest_s* pDest, std::unique_ptr<CCupsConnection> pConnection);
    // Fetches the destination's capabilities once; false when the printer
    // cannot be asked.
    bool EnsureInfo();
    // The size and margins of the first paper in a media option value that
    // the destination has.
    bool LookUpMedia(const std::string& strMedia, cups_size_s& size);
    // The paper the destination uses when a job chooses none.
    bool GetDefaultMedia(cups_size_s& size);
    int FindPaperHandling();
    // Creates a job with the options of the job options (copies when
    // bCopies), its medium when nPaperSize is a paper, and held when bHold;
    // sends pData as its document. The job id, or 0 with strError set.
    int SendJob(const std::string& strTitle, std::FILE* pData, int nPaperSize, bool bCopies, bool bHold,
                std::string& strError);
    // Creates the job as SendJob does and starts its document; the job id,
    // or 0 with strError set (and no job left behind).
    int CreateJob(const std::string& strTitle, int nPaperSize, bool bCopies, bool bHold, std::string& strError);
    // Cancels a job; bMidDocument when its document is still being sent on
    // the connection, which is then given up (the scheduler throws away a
    // document cut short) for a new one.
    void CancelJob(int nJob, bool bMidDocument);
    // Releases held jobs in order; on a failure cancels them all.
    bool ReleaseHeld(const std::vector<int>& jobs, std::string& strError);

    cups_dest_s* m_pDest;
    std::unique_ptr<CCupsConnection> m_pConnection;
    _cups_dinfo_s* m_pInfo = nullptr;
    int m_nLastJobId = 0;
    int m_nPaperHandling = PAPER_PER_PAGE;
    // Whether the queue prints the pages of a job in another order or only
    // some of them (its PPD's or its own default options).
    bool m_bReordersPages = false;
    CJobOptions m_jobOptions;
};

// The printer setup dialog's and --print's line about a queue's paper
// handling (PAPER_PER_PAGE or PAPER_PER_JOB).
std::string GetPaperHandlingText(int nPaperHandling);

// The message for an OPEN_* error of CCupsPrinter::Open with the name asked
// for (empty: the default printer).
std::string GetOpenErrorText(int nOpenError, const std::string& strName);

// The printer that the print command uses: the name chosen with
// SetCurrentPrinterName, or, while none is chosen, the CUPS default (asked
// of the scheduler; empty when there is none or it does not answer).
std::string GetCurrentPrinterName();
// Only the name chosen with SetCurrentPrinterName: empty while none is, when
// the print command opens the CUPS default itself.
std::string GetChosenPrinterName();
void SetCurrentPrinterName(const std::string& strName);
// The copies and sides chosen with the current printer (the printer's
// defaults until printer setup chooses others).
CJobOptions GetCurrentJobOptions();
void SetCurrentJobOptions(const CJobOptions& options);
