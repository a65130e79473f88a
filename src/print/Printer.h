#pragma once
// CPrinter: what the print engine needs from a printer. The real one talks to
// CUPS (CCupsPrinter); tests use a fake. Lengths are hundredths of a
// millimetre, the unit CUPS reports media in.

#include <cstdio>
#include <string>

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
};
