#include "app/DocumentPrinting.h"

#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "doc/KestrinDoc.h"
#include "core/MessageService.h"
#include "model/CheckedForms.h"
#include "model/Form.h"
#include "gfx/PangoFontFactory.h"
#include "print/CupsPrinter.h"
#include "print/PrintView.h"
#include "app/PrintingDlg.h"
#include "app/PrintJobChild.h"
#include "cli/PrintJobProtocol.h"
#include "app/WindowSettings.h"
#include "doc/PrintSystemCall.h"
#include "res/Strings.h"
#include "views/PrintDlg.h"
#include "views/PrintRangeDlg.h"

namespace {

// Closing the window while its job prints asks first: a clerk who closes
// it may not know that thousands of pages are still to go, and a job that
// went on without a window could no longer be seen or stopped. Cancel, the
// default, lets the job go on; OK cancels it, and the window closes once the
// job has ended.
class CCloseDuringJob : public QObject {
public:
    CCloseDuringJob(QWidget* pWindow, CPrintJobChild& child) : m_pWindow(pWindow), m_child(child) {
        if (m_pWindow != nullptr) m_pWindow->installEventFilter(this);
    }
    ~CCloseDuringJob() override {
        if (m_pWindow != nullptr) m_pWindow->removeEventFilter(this);
    }
    bool IsCloseWanted() const { return m_bClose; }

protected:
    bool eventFilter(QObject* pObject, QEvent* pEvent) override {
        if (pObject != m_pWindow || pEvent->type() != QEvent::Close || m_child.HasEnded()) return false;
        pEvent->ignore();
        if (!m_bClose && ShowMessage(LoadString(IDS_PRINT_CLOSE_ASK), MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2) == IDOK) {
            m_bClose = true;
            m_child.Cancel();
        }
        return true;
    }

private:
    QPointer<QWidget> m_pWindow;
    CPrintJobChild& m_child;
    bool m_bClose = false;
};

// Prints the checked job in a child of the program, its nPages pages
// counted in the printing dialog over pWindow, which stays usable: its event
// loop runs until the child has ended. The child's messages are shown
// here, once it has ended.
// pStarted: the child started with the job's forms when the print command
// began, which has read the file meanwhile; null: one is started here.
int PrintInChild(const CPrintJobDescription& job, int nPages, CPrinter& printer, QWidget* pWindow,
                 std::unique_ptr<CPrintJobChild> pStarted) {
    std::unique_ptr<CPrintJobChild> pChild = std::move(pStarted);
    if (pChild) {
        pChild->Finish(WriteJobPrinter(job));
    } else {
        pChild = std::make_unique<CPrintJobChild>();
        std::string strError;
        if (!pChild->Start(GetPrintChildProgram(), WriteJobDescription(job), strError)) {
            ShowMessage(LoadString(IDP_FAILED_TO_START_PRINT) + "\n" + strError, MB_OK | MB_ICONEXCLAMATION);
            return PRINT_FAILED;
        }
    }
    CPrintJobChild& child = *pChild;
    CCloseDuringJob closeGuard(pWindow, child);
    {
        CPrintingDlg dlg(pWindow);
        dlg.setWindowModality(Qt::NonModal);
        QObject::connect(&child, &CPrintJobChild::PageStarted, &dlg, &CPrintingDlg::ShowPage);
        QObject::connect(&dlg, &CPrintingDlg::CancelRequested, &child, &CPrintJobChild::Cancel);
        QEventLoop loop;
        QObject::connect(&child, &CPrintJobChild::Ended, &loop, &QEventLoop::quit);
        dlg.BeginJob(job.strTitle, printer.GetName(), printer.GetPort(), nPages);
        if (!child.HasEnded()) loop.exec();
        dlg.EndJob();
    }
    for (const CPrintJobChild::CMessage& message : child.GetMessages()) ShowMessage(message.strText, message.nType);
    if (!child.GetFailure().empty()) {
        ShowMessage(FormatMessageText(LoadString(IDS_PRINT_CHILD_FAILED), {child.GetFailure()}),
                    MB_OK | MB_ICONEXCLAMATION);
    }
    // The window closes once its job has gone, as it was asked to.
    if (closeGuard.IsCloseWanted() && pWindow != nullptr) {
        QTimer::singleShot(0, pWindow, [pWindow] { pWindow->close(); });
    }
    return child.GetResult();
}

}  // namespace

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

int PrintCheckedForms(CKestrinDoc& doc, QWidget* pWindow, CPrinter* pPrinter, bool bAsk, CWindowSettings* pSettings,
                      CFontFactory* pFonts) {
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
    // A job printed by a child of the program: the child starts now with
    // the job's forms and reads the file while the printer is chosen and
    // the job checked; it is told the printer once that is done, and it
    // goes (killed before it has made any job) when the job does not.
    // The checked forms, each with its number in the file, which messages
    // name. A child reads them again from the document's file: each must
    // know where it begins there.
    std::vector<std::pair<CForm*, int>> checked;
    for (int i = 0; i < doc.GetFormCount(); ++i) {
        CForm* pForm = doc.GetForm(i);
        if (pForm != nullptr && IsChecked(*pForm)) checked.emplace_back(pForm, i + 1);
    }
    const bool bInChild = pPrinter == nullptr && pFonts == nullptr && !doc.GetPath().empty() &&
                          std::all_of(checked.begin(), checked.end(),
                                      [](const auto& form) { return form.first->m_nSourceOffset >= 0; });
    CPrintJobDescription job;
    std::unique_ptr<CPrintJobChild> pChild;
    if (bInChild) {
        job.strFile = doc.GetPath().string();
        job.strTitle = doc.GetTitle().toStdString();
        for (const auto& [pForm, nNumber] : checked) job.forms.push_back(JobFormOf(*pForm, nNumber));
        pChild = std::make_unique<CPrintJobChild>();
        std::string strError;
        // One that cannot start is started again with the whole job, which
        // says why it cannot.
        if (!pChild->Start(GetPrintChildProgram(), WriteJobForms(job), strError, true)) pChild.reset();
    }
    std::unique_ptr<CCupsPrinter> pCurrent;
    if (pPrinter == nullptr) {
        // The print command shows the printer, what goes out and the copies
        // and sides, to be changed or confirmed, before anything is sent.
        if (bAsk) {
            const auto kept = [pSettings](const std::string& strPrinter, CJobOptions& options) {
                return pSettings != nullptr && pSettings->GetJobOptions(QString::fromStdString(strPrinter), options);
            };
            // The job goes on with the printer as the dialog opened it.
            const int nChosen = CPrintDlg::OnFilePrint(pWindow, CPrintJobSummary::OfCheckedForms(doc), kept, &pCurrent);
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
        if (!pCurrent) AskPrintSystem([&] { pCurrent = CCupsPrinter::Open(strName, &nError); });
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
    if (pCurrent && bInChild) {
        // The job is checked here, with its questions and messages, and
        // then printed by the child on every core while the window goes on.
        COffUiPrinter offUi(*pPrinter);
        CPrintView check(&offUi);
        for (const auto& [pForm, nNumber] : checked) check.AddForm(pForm, nNumber);
        const int nPages = check.GetJobPageCount();
        // A child that has already ended (the file changed since it was
        // opened) says why without the checks' questions first.
        const bool bEnded = pChild && pChild->HasEnded();
        nResult = nPages > 0 ? (bEnded ? PRINT_DONE : check.OnPreparePrinting()) : PRINT_NOTHING;
        if (nResult == PRINT_DONE) {
            job.strPrinter = pCurrent->GetName();
            job.options = GetCurrentJobOptions();
            nResult = PrintInChild(job, nPages, offUi, pWindow, std::move(pChild));
        }
    } else {
        // The job draws at true scale with fonts of its own: the window's
        // zoom and fonts stay as they are while it runs.
        CPangoFontFactory pango;
        COffUiPrinter offUi(*pPrinter);
        CPrintView view(&offUi);
        view.SetFontFactory(pFonts != nullptr ? pFonts : &pango);
        view.SetDocumentTitle(doc.GetTitle().toStdString());
        for (const auto& [pForm, nNumber] : checked) view.AddForm(pForm, nNumber);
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
