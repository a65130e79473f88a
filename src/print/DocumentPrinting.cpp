/*
 * Connects the document's print commands to the print engine. The lambdas installed in the
 * document forward to the two functions below, which find the views they need through the
 * document. Printing takes its forms from the ticks in the title list and hands them to a
 * CPrintView, which runs the job and gives back the result. The range dialog only stores page
 * numbers in a form, and these take effect when that form is next printed.
 */
#include "print/DocumentPrinting.h"

#include <memory>
#include <string>

#include "app/KestrinDoc.h"
#include "app/MessageService.h"
#include "model/Form.h"
#include "model/Scale.h"
#include "print/CupsPrinter.h"
#include "print/PrintView.h"
#include "print/PrintingDlg.h"
#include "res/Strings.h"
#include "views/KestrinView.h"
#include "views/KsfCtrlView.h"
#include "views/PrintRangeDlg.h"
#include "views/TitleListBox.h"

void InstallPrintCommands(CKestrinDoc& doc) {
    CKestrinDoc::CPrintCommands commands;
    commands.m_fnPrintCheckedForms = [](CKestrinDoc& d) { PrintCheckedForms(d); };
    commands.m_fnPrintRange = [](CKestrinDoc& d, CForm& form) { SetPrintRange(d, form); };
    doc.SetPrintCommands(std::move(commands));
}

int PrintCheckedForms(CKestrinDoc& doc, CPrinter* pPrinter) {
    CKsfCtrlView* pCtrl = doc.FindCtrlView();
    if (pCtrl == nullptr) return PRINT_NOTHING;
    const CTitleListBox& list = pCtrl->GetTitleList();

    // Owns a printer opened here until the function returns, because the view keeps only the raw
    // pointer. A printer passed in stays the caller's.
    std::unique_ptr<CCupsPrinter> pCurrent;
    if (pPrinter == nullptr) {
        const std::string strName = GetCurrentPrinterName();
        int nError = OPEN_OK;
        pCurrent = CCupsPrinter::Open(strName, &nError);
        if (!pCurrent) {
            ShowMessage(GetOpenErrorText(nError, strName), MB_OK | MB_ICONEXCLAMATION);
            return PRINT_FAILED;
        }
        pPrinter = pCurrent.get();
    }

    const double dScale = g_dScale;
    g_dScale = 1.0;

    CPrintView view(pPrinter);
    view.SetDocumentTitle(doc.GetTitle().toStdString());
    for (int i = 0; i < list.GetCount(); ++i) {
        // The row number doubles as the form's index, so the list must hold its titles in the
        // order of the document's forms.
        if (list.GetCheck(i) == 1) view.AddForm(doc.GetForm(i));
    }
    int nResult = PRINT_NOTHING;
    {
        // The inner block closes the dialog before any message below is shown.
        CPrintingDlg dlg(pCtrl->window());
        view.SetProgress(&dlg);
        nResult = view.PrintForms();
    }

    g_dScale = dScale;
    // The print command is only offered with a title checked, but a form's
    // range may still leave nothing to print: say so rather than do nothing.
    if (nResult == PRINT_NOTHING) ShowMessage(LoadString(IDS_PRINT_NOTHING_CHECKED), MB_OK | MB_ICONEXCLAMATION);
    // The pages carry the printer's offsets now; the form view resets them
    // when it paints, at the zoom it had.
    if (CKestrinView* pView = doc.FindFormView()) pView->viewport()->update();
    return nResult;
}

int SetPrintRange(CKestrinDoc& doc, CForm& form) {
    CKsfCtrlView* pCtrl = doc.FindCtrlView();
    CPrintRangeDlg dlg(pCtrl != nullptr ? pCtrl->window() : nullptr);
    dlg.SetMaxPage(form.GetPageCount());
    dlg.m_nStart = static_cast<std::uint32_t>(form.m_nStartPage);
    dlg.m_nEnd = static_cast<std::uint32_t>(form.m_nEndPage);
    dlg.m_nRange = form.m_bPrintRange;
    dlg.m_strTitle = form.GetTitleText();
    dlg.m_strPageCount = std::to_string(form.GetPageCount());
    if (dlg.DoModal() != IDOK) return IDCANCEL;
    // Reached only on OK, so Cancel leaves the form as it was. The numbers are stored unclamped;
    // the job trims them, so 3 to 9 on a 5-page form prints 3 pages.
    form.m_nStartPage = static_cast<int>(dlg.m_nStart);
    form.m_nEndPage = static_cast<int>(dlg.m_nEnd);
    form.m_bPrintRange = dlg.m_nRange;
    return IDOK;
}
