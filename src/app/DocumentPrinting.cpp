#include "app/DocumentPrinting.h"

#include <exception>
#include <memory>
#include <string>

#include "doc/KestrinDoc.h"
#include "core/MessageService.h"
#include "model/CheckedForms.h"
#include "model/Form.h"
#include "model/ProcessScope.h"
#include "print/CupsPrinter.h"
#include "print/PrintView.h"
#include "app/PrintingDlg.h"
#include "app/WindowSettings.h"
#include "doc/PrintSystemCall.h"
#include "res/Strings.h"
#include "views/PrintDlg.h"
#include "views/PrintRangeDlg.h"

void InstallPrintCommands(CKestrinDoc& doc, QWidget* pWindow, CWindowSettings* pSettings) {
    CKestrinDoc::CPrintCommands commands;
    commands.m_fnPrintCheckedForms = [pWindow, pSettings](CKestrinDoc& d) {
        // A failure of the drawing or the print system stops the job with its
        // reason, never the program.
        try {
            PrintCheckedForms(d, pWindow, nullptr, true, pSettings);
        } catch (const std::exception& e) {
            ShowMessage(e.what(), MB_OK | MB_ICONEXCLAMATION);
        }
    };
    commands.m_fnPrintRange = [pWindow](CKestrinDoc& d, CForm& form) { SetPrintRange(d, form, pWindow); };
    doc.SetPrintCommands(std::move(commands));
}

int PrintCheckedForms(CKestrinDoc& doc, QWidget* pWindow, CPrinter* pPrinter, bool bAsk, CWindowSettings* pSettings) {
    // The job holds the forms until it ends; the dialogs' event loops must
    // not let an open replace them meanwhile.
    const CKestrinDoc::CUseScope use(doc);
    // A file not read to its end prints only the forms before the stop:
    // the clerk says so, or nothing goes out.
    if (doc.IsPartial()) {
        const std::string strText = FormatMessageText(
            LoadString(IDS_PRINT_PARTIAL),
            {doc.GetTitle().toStdString(), std::to_string(doc.GetFormCount()), doc.PartialReasonText()});
        if (ShowMessage(strText, MB_OKCANCEL | MB_ICONEXCLAMATION | MB_DEFBUTTON2 | MB_OKPRINTS) != IDOK)
            return PRINT_CANCELLED;
    }
    std::unique_ptr<CCupsPrinter> pCurrent;
    if (pPrinter == nullptr) {
        // The print command shows the printer, what goes out and the copies
        // and sides, to be changed or confirmed, before anything is sent.
        if (bAsk) {
            const auto kept = [pSettings](const std::string& strPrinter, CJobOptions& options) {
                return pSettings != nullptr && pSettings->GetJobOptions(QString::fromStdString(strPrinter), options);
            };
            const int nChosen = CPrintDlg::OnFilePrint(pWindow, CPrintJobSummary::OfCheckedForms(doc), kept);
            if (nChosen != PRINT_DONE) return nChosen;
            // The printer printed with is the next start's, with its copies and sides.
            if (pSettings != nullptr) {
                const QString strName = QString::fromStdString(GetChosenPrinterName());
                pSettings->SetPrinterName(strName);
                pSettings->SetJobOptions(strName, GetCurrentJobOptions());
                pSettings->Sync();
            }
        }
        const std::string strName = GetChosenPrinterName();
        int nError = OPEN_OK;
        AskPrintSystem([&] { pCurrent = CCupsPrinter::Open(strName, &nError); });
        if (!pCurrent) {
            ShowMessage(GetOpenErrorText(nError, strName), MB_OK | MB_ICONEXCLAMATION);
            return PRINT_FAILED;
        }
        // The copies and sides chosen in printer setup or the print dialog
        // go with the job.
        pCurrent->SetJobOptions(GetCurrentJobOptions());
        pPrinter = pCurrent.get();
    }

    int nResult = PRINT_NOTHING;
    {
        // The job runs at true scale; the window's zoom comes back however
        // the job ends, also by an exception.
        CProcessScope scope;
        scope.SetScale(1.0);
        COffUiPrinter offUi(*pPrinter);
        CPrintView view(&offUi);
        view.SetDocumentTitle(doc.GetTitle().toStdString());
        // Each form with its number in the file, which messages name.
        for (int i = 0; i < doc.GetFormCount(); ++i) {
            CForm* pForm = doc.GetForm(i);
            if (pForm != nullptr && IsChecked(*pForm)) view.AddForm(pForm, i + 1);
        }
        CPrintingDlg dlg(pWindow);
        view.SetProgress(&dlg);
        nResult = view.PrintForms();
    }

    // The print command is only offered with a title checked, but a form's
    // range may still leave nothing to print: say so rather than do nothing.
    if (nResult == PRINT_NOTHING) ShowMessage(LoadString(IDS_PRINT_NOTHING_CHECKED), MB_OK | MB_ICONEXCLAMATION);
    // What the printing dialog covered is painted again, at the zoom the
    // window had.
    doc.UpdateAllViews();
    return nResult;
}

int SetPrintRange(CKestrinDoc& doc, CForm& form, QWidget* pWindow) {
    // The dialog's event loop must not let an open delete the form.
    const CKestrinDoc::CUseScope use(doc);
    CPrintRangeDlg dlg(pWindow);
    dlg.SetMaxPage(form.GetPageCount());
    dlg.m_nStart = static_cast<std::uint32_t>(form.m_nStartPage);
    dlg.m_nEnd = static_cast<std::uint32_t>(form.m_nEndPage);
    dlg.m_nRange = form.m_bPrintRange;
    dlg.m_strTitle = form.GetTitleText();
    dlg.m_strPageCount = std::to_string(form.GetPageCount());
    if (dlg.DoModal() != IDOK) return IDCANCEL;
    form.m_nStartPage = static_cast<int>(dlg.m_nStart);
    form.m_nEndPage = static_cast<int>(dlg.m_nEnd);
    form.m_bPrintRange = dlg.m_nRange;
    return IDOK;
}
