#pragma once
// CPpdPrinter: the queue a CUPS filter prints for, as the print engine sees a
// printer. Its papers and unprintable strips come from the queue's PPD file
// (the one CUPS names in the PPD environment variable) with the job's options
// marked; the finished PostScript goes to the filter's output instead of to a
// scheduler.

#include <cstdio>
#include <string>

#include "print/Printer.h"

struct ppd_file_s;
struct ppd_size_s;
struct cups_option_s;

class CPpdPrinter : public CPrinter {
public:
    // Reads the PPD file; an empty name stands for a queue without one, on
    // which every paper is taken to be there and printable to its edges.
    // pOut receives the job. IsOpen says whether the file could be read.
    CPpdPrinter(const std::string& strPpd, int nOptions, cups_option_s* pOptions, std::FILE* pOut);
    ~CPpdPrinter() override;
    CPpdPrinter(const CPpdPrinter&) = delete;
    CPpdPrinter& operator=(const CPpdPrinter&) = delete;

    bool IsOpen() const { return m_bOpen; }
    // Why the PPD file could not be read.
    const std::string& GetError() const { return m_strError; }

    std::string GetName() const override;
    std::string GetPort() const override { return std::string(); }
    int GetMediaCount() override;
    bool HasPaper(int nPaperSize) override;
    int GetPaperMargins(int nPaperSize, CPrinterMargins& margins) override;
    int GetDefaultMargins(CPrinterMargins& margins) override;
    // Copies the document to the filter's output.
    bool SubmitPostScript(const std::string& strTitle, std::FILE* pData, std::string& strError) override;

private:
    // The PPD's page size for PAPER_A3 / PAPER_A4, found by its dimensions;
    // null when the queue has no such paper.
    const ppd_size_s* FindPaper(int nPaperSize) const;

    ppd_file_s* m_pPpd = nullptr;
    bool m_bOpen = false;
    std::string m_strError;
    std::FILE* m_pOut;
};
