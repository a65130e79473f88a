/*
 * Builds forms from page specs and imitates a printer in memory, so that print tests need no real
 * queue. MakeForm adds one page per spec and hands the caller sole ownership of the form.
 * CFakePrinter answers the paper and margin questions from public fields that a test sets before
 * it prints, and keeps the title and bytes of each accepted job in m_jobs. That list grows until
 * the test clears it.
 */
#pragma once
// Helpers shared by the print tests: forms built page by page and a printer
// that records what it is asked and sent.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "model/Constants.h"
#include "model/FontSpec.h"
#include "model/Form.h"
#include "model/FormPage.h"
#include "print/Printer.h"

struct CPageSpec {
    int nPaper = PAPER_A4;
    int nOrientation = DIR_PORTRAIT;
    double dMargin = 20.0;  // all four sides
    std::string strText;    // a title line, when not empty
};

inline std::unique_ptr<CForm> MakeForm(const std::vector<CPageSpec>& pages) {
    auto pForm = std::make_unique<CForm>();
    for (const CPageSpec& spec : pages) {
        CFormPage* pPage = pForm->NewPage();
        pPage->SetPaperSize(spec.nPaper);
        pPage->SetOrientation(spec.nOrientation);
        // The loop counts on the four margin indexes being consecutive, from MARGIN_TOP up to
        // MARGIN_RIGHT.
        for (int i = MARGIN_TOP; i <= MARGIN_RIGHT; ++i) pPage->SetMargin(i, spec.dMargin);
        // The title is added through the form, not the page, so it has to come before the next
        // NewPage.
        if (!spec.strText.empty()) pForm->AddTitle(ALIGN_LEFT, 10.0, CFontSpec(FACE_GOTHIC, 8.0), spec.strText);
    }
    return pForm;
}

inline std::unique_ptr<CForm> MakeForm(int nPages) {
    return MakeForm(std::vector<CPageSpec>(static_cast<std::size_t>(nPages)));
}

class CFakePrinter : public CPrinter {
public:
    std::string GetName() const override { return m_strName; }
    std::string GetPort() const override { return "fake:/"; }
    int GetMediaCount() override { return m_nMediaCount; }
    // Every size other than A3 is answered with the A4 flag.
    bool HasPaper(int nPaperSize) override { return nPaperSize == PAPER_A3 ? m_bA3 : m_bA4; }
    int GetPaperMargins(int nPaperSize, CPrinterMargins& margins) override {
        if (!HasPaper(nPaperSize)) return PRINTER_NO_MEDIA;
        margins = nPaperSize == PAPER_A3 ? m_a3 : m_a4;
        return PRINTER_OK;
    }
    int GetDefaultMargins(CPrinterMargins& margins) override {
        // The margins are filled in even when m_nDefaultQuery reports a failure.
        margins = m_default;
        return m_nDefaultQuery;
    }
    bool SubmitPostScript(const std::string& strTitle, std::FILE* pData, std::string& strError) override {
        if (!m_bAccept) {
            strError = "refused";
            return false;
        }
        std::string strData;
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pData)) > 0;) strData.append(buffer, n);
        m_jobs.push_back({strTitle, strData});
        return true;
    }

    struct CJob {
        std::string strTitle;
        std::string strData;
    };
    std::string m_strName = "fake";
    int m_nMediaCount = 2;
    bool m_bA3 = true;
    bool m_bA4 = true;
    CPrinterMargins m_default;
    CPrinterMargins m_a4;
    CPrinterMargins m_a3;
    int m_nDefaultQuery = PRINTER_OK;
    bool m_bAccept = true;
    std::vector<CJob> m_jobs;
};
