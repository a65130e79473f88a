#pragma once
// CPrinter: what the print engine needs from a printer. The real one talks to
// CUPS (CCupsPrinter); tests use a fake. Lengths are hundredths of a
// millimetre, the unit CUPS reports media in.

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// Unprintable strips along the four paper edges, in hundredths of a mm, for
// the paper held upright (portrait).
struct CPrinterMargins {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    friend bool operator==(const CPrinterMargins&, const CPrinterMargins&) = default;
};

// Answers of the printer queries.
enum : int {
    PRINTER_OK = 0,
    PRINTER_UNREACHABLE = 1,  // the printer or its scheduler did not answer
    PRINTER_NO_MEDIA = 2,     // the printer does not have the paper asked for
};

// How a queue puts pages on paper.
enum : int {
    PAPER_PER_PAGE = 0,  // each page on its own paper (a PostScript path)
    PAPER_PER_JOB = 1,   // every page of a job on the job's one medium
};

// One job of a document sent as several: its pages' PostScript, read from
// pData's position to its end, all on one paper and direction.
struct CPrintJobPart {
    std::string strTitle;
    std::FILE* pData = nullptr;
    int nPaperSize = 0;
    int nOrientation = 0;
    int nPages = 0;
};

// No paper for a job: its pages keep their own.
constexpr int PAPER_OF_PAGES = -1;

// A job whose PostScript document goes to the printer while it is made.
// Dropping one that was neither finished nor released cancels it.
class CPrintStream {
public:
    virtual ~CPrintStream() = default;
    // Sends the next bytes of the document; false when they could not be
    // sent (GetError says why), after which the job can only be cancelled.
    virtual bool Write(const char* pData, std::size_t nLength) = 0;
    // Ends the document. True when the printer accepted the whole job (a
    // held job then waits for ReleaseJobs); otherwise strError says why and
    // nothing of the job is left at the printer.
    virtual bool Finish(std::string& strError) = 0;
    // Withdraws the job, whether its document is complete or not: nothing
    // of it prints.
    virtual void Cancel() = 0;
    // Why the last Write failed.
    virtual std::string GetError() const = 0;
    // Whether what is written goes to the printer at once (rather than to a
    // spool sent when the document is finished).
    virtual bool IsStreamed() const { return false; }
};

class CPrinter {
public:
    virtual ~CPrinter() = default;

    // --- identity
    // The destination's name, as the printing dialog shows it.
    virtual std::string GetName() const = 0;
    // Where the output goes (the device), for "%1 へ出力中".
    virtual std::string GetPort() const = 0;

    // --- media
    // Number of paper kinds the printer lists; 0 or less when it lists none
    // or cannot be asked.
    virtual int GetMediaCount() = 0;
    // Whether the printer has the paper PAPER_A3 / PAPER_A4.
    virtual bool HasPaper(int nPaperSize) = 0;
    // The unprintable margins of a paper (portrait); PRINTER_OK or an error.
    virtual int GetPaperMargins(int nPaperSize, CPrinterMargins& margins) = 0;
    // The unprintable margins of the paper the printer uses when a job does
    // not choose one; PRINTER_OK or an error.
    virtual int GetDefaultMargins(CPrinterMargins& margins) = 0;

    // --- jobs
    // Submits a complete PostScript document, read from pData's position to
    // its end, as one job named strTitle. Returns true when the printer
    // accepted the whole job; otherwise strError says why and nothing of the
    // job is left at the printer.
    virtual bool SubmitPostScript(const std::string& strTitle, std::FILE* pData, std::string& strError) = 0;

    // PAPER_PER_PAGE or PAPER_PER_JOB, as the queue reports it; a printer
    // that cannot tell keeps each page's paper.
    virtual int GetPaperHandling() { return PAPER_PER_PAGE; }
    // Submits the parts of one document as consecutive jobs, each with its
    // own medium, so that they print together in order. True when every part
    // was accepted; otherwise strError says why and none is left at the
    // printer. This one sends each part as SubmitPostScript does.
    virtual bool SubmitParts(const std::vector<CPrintJobPart>& parts, std::string& strError) {
        for (const CPrintJobPart& part : parts) {
            if (!SubmitPostScript(part.strTitle, part.pData, strError)) return false;
        }
        return true;
    }

    // Starts a job named part.strTitle whose document is then written to
    // the stream as it is made: on the part's paper (PAPER_OF_PAGES: every
    // page on its own), held until ReleaseJobs when bHold (one of a document
    // sent as several jobs, one copy each). Null with strError set when the
    // printer refuses the job. This one spools the document and hands it to
    // SubmitPostScript (SubmitParts for a paper) once it is finished or,
    // held, released; a printer that can take a document as it comes says so
    // by doing better.
    virtual std::unique_ptr<CPrintStream> StartJob(const CPrintJobPart& part, bool bHold, std::string& strError);
    // Lets the held jobs print, in order, once every one is finished. True
    // when all were released; otherwise strError says why and all are
    // cancelled.
    virtual bool ReleaseJobs(const std::vector<CPrintStream*>& jobs, std::string& strError);
    // Whether a document of nParts jobs (one per paper) is sent once as it
    // is made, rather than several times over from a spool (copies of a
    // document of several jobs).
    virtual bool StreamsParts(std::size_t /*nParts*/) { return true; }
};
