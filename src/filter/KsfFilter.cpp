#include "filter/KsfFilter.h"

#include <cups/cups.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <new>

#include "cli/CommandLine.h"
#include "cli/LoadedFile.h"
#include "cli/ThreadFailureCatch.h"
#include "core/MessageService.h"
#include "filter/PpdPrinter.h"
#include "core/AvailableCores.h"
#include "gfx/PangoFontFactory.h"
#include "model/CheckedForms.h"
#include "model/ProcessScope.h"
#include "model/Constants.h"
#include "model/Form.h"
#include "model/FormPage.h"
#include "print/PrintView.h"
#include "render/CairoPagePipeline.h"
#include "res/Strings.h"

namespace {

// The scheduler reads status lines of up to about 1 KiB.
constexpr std::size_t MAX_STATUS_TEXT = 900;

// The print engine's messages as status lines. Nobody can answer a question
// in a filter: the margin warning is passed on and the job printed, as the
// user asked for it to be.
class CFilterMessageService : public CMessageService {
public:
    explicit CFilterMessageService(std::FILE* pErr) : m_pErr(pErr) {}
    int MessageBox(const std::string& strText, unsigned nType) override {
        const bool bQuestion = (nType & 0x0F) == MB_OKCANCEL;
        WriteFilterStatus(m_pErr, bQuestion ? "WARNING" : "ERROR", strText);
        return IDOK;
    }

private:
    std::FILE* m_pErr;
};

// The job options, freed at the end.
class COptions {
public:
    explicit COptions(const std::string& strOptions)
        : m_nCount(cupsParseOptions(strOptions.c_str(), 0, &m_pOptions)) {}
    ~COptions() { cupsFreeOptions(m_nCount, m_pOptions); }
    COptions(const COptions&) = delete;
    COptions& operator=(const COptions&) = delete;

    const char* Get(const char* pszName) const { return cupsGetOption(pszName, m_nCount, m_pOptions); }
    int GetCount() const { return m_nCount; }
    cups_option_t* Get() const { return m_pOptions; }

private:
    cups_option_t* m_pOptions = nullptr;
    int m_nCount;
};

// Says how many pages are coming, for the queue's state.
class CFilterProgress : public CPrintProgress {
public:
    explicit CFilterProgress(std::FILE* pErr) : m_pErr(pErr) {}
    void BeginJob(const std::string&, const std::string&, const std::string&, int nPages) override {
        WriteFilterStatus(m_pErr, "INFO", FormatMessageText(LoadPluralString(IDS_FILTER_PRINTING, static_cast<unsigned long>(nPages)), {std::to_string(nPages)}));
    }
    bool OnPage(int) override { return true; }
    void EndJob() override {}

private:
    std::FILE* m_pErr;
};

int Fail(std::FILE* pErr, const std::string& strText) {
    WriteFilterStatus(pErr, "ERROR", strText);
    return FILTER_FAILED;
}

// The papers the job's pages need, in the order they first come ("A4, A3").
std::string PapersOf(const CPrintView& view) {
    std::string strPapers;
    bool bA4 = false;
    bool bA3 = false;
    for (const CFormPage* pPage : view.GetJobPages()) {
        const bool bIsA3 = pPage->m_nPaperSize == PAPER_A3;
        bool& bSeen = bIsA3 ? bA3 : bA4;
        if (bSeen) continue;
        bSeen = true;
        if (!strPapers.empty()) strPapers += ", ";
        strPapers += bIsA3 ? "A3" : "A4";
    }
    return strPapers;
}

int Filter(const std::vector<std::string>& args, std::FILE* pOut, std::FILE* pErr, bool bPdf) {
    if (args.size() != 5 && args.size() != 6) {
        std::fprintf(pErr, "%s\n", LoadString(IDS_FILTER_USAGE).c_str());
        return FILTER_FAILED;
    }
    const COptions options(args[4]);
    const char* pszForms = options.Get("kestrin-forms");
    const std::string strForms = pszForms != nullptr ? pszForms : "checked";
    if (strForms != "checked" && strForms != "all") {
        return Fail(pErr, FormatMessageText(LoadString(IDS_FILTER_BAD_FORMS), {strForms}));
    }

    // Only the forms to be printed are kept.
    const bool bAll = strForms == "all";
    const CLoadedFile file = CLoadedFile::Choose(
        args.size() == 6 ? args[5] : "-", [bAll](const CForm& form, int) { return bAll || IsChecked(form); });
    if (file.m_nExit != EXIT_CLI_OK) {
        return Fail(pErr, file.FailureMessage());
    }
    std::vector<CForm*> chosen;
    for (const auto& pForm : file.m_result.forms) chosen.push_back(pForm.get());
    if (chosen.empty()) return Fail(pErr, LoadString(IDS_PRINT_NOTHING_CHECKED));

    // A process limit that leaves drawing no thread fails the job with the
    // reason, not with a trap, before anything is written.
    if (const std::string strThread = ThreadStartError(); !strThread.empty()) {
        return Fail(pErr, ThreadFailureText(strThread));
    }
    const CThreadFailureCatch threadCatch([pErr](const std::string& strReason) { Fail(pErr, ThreadFailureText(strReason)); },
                                          FILTER_FAILED);

    const char* pszPpd = std::getenv("PPD");
    CPpdPrinter printer(pszPpd != nullptr ? pszPpd : "", options.GetCount(), options.Get(), pOut);
    if (!printer.IsOpen()) {
        return Fail(pErr, FormatMessageText(LoadString(IDS_FILTER_BAD_PPD), {printer.GetError()}));
    }

    CPangoFontFactory factory;
    CFilterProgress progress(pErr);
    CPrintView view(&printer);
    view.SetFontFactory(&factory);
    view.SetDocumentTitle(args[2]);
    view.SetProgress(&progress);
    // Nothing else runs in this process: a long job is drawn on every core.
    view.SetWorkerProcesses(AvailableCores());
    view.SetPdfOutput(bPdf);
    for (CForm* pForm : chosen) view.AddForm(pForm);
    // CUPS chose the PDF conversion because the queue takes PDF, and such a
    // queue puts every page of a job on the job's one medium.
    if (bPdf) {
        WriteFilterStatus(pErr, "WARNING", FormatMessageText(LoadString(IDS_FILTER_ONE_MEDIUM), {PapersOf(view)}));
    }
    const int nResult = view.PrintForms();
    return nResult == PRINT_DONE ? FILTER_OK : FILTER_FAILED;
}

}  // namespace

void SetFilterLanguage(const char* pszLang) {
    std::string strLang = pszLang != nullptr ? pszLang : "";
    if (strLang == "en" || strLang.rfind("en.", 0) == 0) strLang = "C";
    SetTextLocale(strLang);
}

void WriteFilterStatus(std::FILE* pErr, const char* pszPrefix, const std::string& strText) {
    std::string strLine;
    strLine.reserve(strText.size());
    for (const char ch : strText) {
        const auto uch = static_cast<unsigned char>(ch);
        strLine += uch < 0x20 || uch == 0x7F ? ' ' : ch;
    }
    if (strLine.size() > MAX_STATUS_TEXT) {
        std::size_t n = MAX_STATUS_TEXT;
        while (n > 0 && (static_cast<unsigned char>(strLine[n]) & 0xC0) == 0x80) --n;
        strLine.resize(n);
    }
    std::fprintf(pErr, "%s: %s\n", pszPrefix, strLine.c_str());
    std::fflush(pErr);
}

int RunKsfFilter(const std::vector<std::string>& args, std::FILE* pOut, std::FILE* pErr, bool bPdf) {
    KeepHeapBetweenPages();
    CFilterMessageService service(pErr);
    CProcessScope scope;
    scope.SetMessageService(&service);
    int nExit = FILTER_FAILED;
    try {
        nExit = Filter(args, pOut, pErr, bPdf);
    } catch (const std::bad_alloc&) {
        Fail(pErr, "not enough memory to print the file");
    } catch (const std::exception& e) {
        Fail(pErr, e.what());
    } catch (...) {
        Fail(pErr, "an unexpected error stopped printing");
    }
    return nExit;
}
