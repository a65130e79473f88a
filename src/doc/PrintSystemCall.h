#pragma once
// Asking the print system from the window: a request to the scheduler may
// take seconds (up to the print system timeout when it does not answer), so
// it runs on a worker thread while the window keeps painting.

#include <cstdio>
#include <functional>
#include <string>

#include "print/Printer.h"

// Runs fn on a worker thread, with this thread's print system address, and
// returns when it has finished. Meanwhile the window paints but takes no
// input (nothing can start a second print or change what this one uses) and
// shows the busy cursor. Off the application's thread, or without an
// application, fn runs directly. An exception from fn comes out here.
void AskPrintSystem(const std::function<void()>& fn);

// A printer whose job is sent through AskPrintSystem; its other answers are
// already at hand once it is open and come straight from the printer.
class COffUiPrinter : public CPrinter {
public:
    explicit COffUiPrinter(CPrinter& printer) : m_printer(printer) {}

    std::string GetName() const override { return m_printer.GetName(); }
    std::string GetPort() const override { return m_printer.GetPort(); }
    int GetMediaCount() override { return m_printer.GetMediaCount(); }
    bool HasPaper(int nPaperSize) override { return m_printer.HasPaper(nPaperSize); }
    int GetPaperMargins(int nPaperSize, CPrinterMargins& margins) override {
        return m_printer.GetPaperMargins(nPaperSize, margins);
    }
    int GetDefaultMargins(CPrinterMargins& margins) override { return m_printer.GetDefaultMargins(margins); }
    bool SubmitPostScript(const std::string& strTitle, std::FILE* pData, std::string& strError) override;
    int GetPaperHandling() override { return m_printer.GetPaperHandling(); }
    bool SubmitParts(const std::vector<CPrintJobPart>& parts, std::string& strError) override;
    // The job is made, finished and released through AskPrintSystem; its
    // bytes go out as the printer takes them.
    std::unique_ptr<CPrintStream> StartJob(const CPrintJobPart& part, bool bHold, std::string& strError) override;
    bool ReleaseJobs(const std::vector<CPrintStream*>& jobs, std::string& strError) override;
    bool StreamsParts(std::size_t nParts) override { return m_printer.StreamsParts(nParts); }

private:
    CPrinter& m_printer;
};
