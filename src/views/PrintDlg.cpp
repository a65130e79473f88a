/*
 * Counts what a print job holds, shows it in a dialog with the printer's state, paper handling,
 * copies and sides, and hands the choice on. OfCheckedForms turns the checked forms into runs of
 * pages, SheetsText turns the runs into sheet counts, and UpdateSheets calls it again as copies or
 * sides change. OnFilePrint drives the whole: it lists the destinations and opens the chosen
 * printer side by side, runs the dialog with lookups into its own map of opened printers, then
 * stores the choice and can pass the opened printer to the caller.
 */
#include "views/PrintDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <memory>
#include <thread>

#include "doc/KestrinDoc.h"
#include "doc/PrintSystemCall.h"
#include "core/MessageService.h"
#include "model/CheckedForms.h"
#include "model/Constants.h"
#include "model/Form.h"
#include "model/FormPage.h"
#include "print/PrintView.h"
#include "res/Strings.h"
#include "views/PrinterSetupDlg.h"

namespace {

QString Text(int nId) { return QString::fromStdString(LoadString(nId)); }
QString Qs(const std::string& str) { return QString::fromStdString(str); }

// 7999 as "7,999".
std::string Grouped(long long n) {
    const std::string strDigits = std::to_string(n < 0 ? 0 : n);
    std::string str;
    for (std::size_t i = 0; i < strDigits.size(); ++i) {
        // A comma goes where a multiple of three digits is left: in 7999 at index 1, with 4 - 1 =
        // 3 digits to come.
        if (i > 0 && (strDigits.size() - i) % 3 == 0) str += ',';
        str += strDigits[i];
    }
    return str;
}

QLabel* AddValue(QGridLayout* pGrid, int nRow, const char* pszName, QWidget* pParent) {
    auto* pValue = new QLabel(pParent);
    pValue->setObjectName(QString::fromLatin1(pszName));
    // What the print system says is never read as markup.
    pValue->setTextFormat(Qt::PlainText);
    pValue->setWordWrap(true);
    pGrid->addWidget(pValue, nRow, 0, 1, 2);
    return pValue;
}

}  // namespace

// Added up in long long and capped at the largest int, so that a huge job cannot wrap to a
// negative count.
int CPrintJobSummary::GetPages() const {
    long long n = 0;
    for (const CPrintJobRun& run : runs) n += run.nPages;
    return static_cast<int>(std::min<long long>(n, 0x7FFFFFFF));
}

CPrintJobSummary CPrintJobSummary::OfCheckedForms(const CKestrinDoc& doc) {
    // Counted by the engine's own choice of pages, so that the dialog says
    // what the job will print.
    CPrintView view;
    CPrintJobSummary job;
    for (int i = 0; i < doc.GetFormCount(); ++i) {
        CForm* pForm = doc.GetForm(i);
        if (pForm == nullptr || !IsChecked(*pForm)) continue;
        view.AddForm(pForm);
        ++job.nForms;
    }
    for (const CFormPage* pPage : view.GetJobPages()) {
        // Any size but A3 counts as A4, so the runs hold just these two papers.
        const int nPaper = pPage->m_nPaperSize == PAPER_A3 ? PAPER_A3 : PAPER_A4;
        // Only neighbouring pages share a run: pages in one direction on A4, A4, A3, A4 give three
        // runs of 2, 1 and 1 pages.
        if (job.runs.empty() || job.runs.back().nPaperSize != nPaper || job.runs.back().nOrientation != pPage->m_nOrientation)
            job.runs.push_back({nPaper, pPage->m_nOrientation, 0});
        ++job.runs.back().nPages;
    }
    return job;
}

std::string SheetsText(const CPrintJobSummary& job, const CJobOptions& options) {
    // Any other value, SIDES_DEFAULT included, counts one page a sheet.
    const bool bBothSides = options.nSides == SIDES_TWO_LONG || options.nSides == SIDES_TWO_SHORT;
    std::vector<std::pair<int, long long>> sheets;
    for (const CPrintJobRun& run : job.runs) {
        auto it = std::find_if(sheets.begin(), sheets.end(), [&](const auto& entry) { return entry.first == run.nPaperSize; });
        if (it == sheets.end()) it = sheets.insert(sheets.end(), {run.nPaperSize, 0});
        // Rounded up for each run, since a new run starts on a new sheet: on both sides, A4 runs
        // of 3 and 2 pages take 2 + 1 = 3 sheets.
        it->second += bBothSides ? (run.nPages + 1) / 2 : run.nPages;
    }
    std::string strText;
    for (const auto& [nPaper, nSheets] : sheets) {
        if (!strText.empty()) strText += ", ";
        // Copies multiply the sheets after the rounding, so no sheet is shared by two copies: 3
        // sheets in 4 copies are 12. A copy count below 1 is taken as 1.
        strText += FormatMessageText(LoadString(IDS_PRINT_DLG_SHEET_COUNT),
                                     {nPaper == PAPER_A3 ? "A3" : "A4", Grouped(nSheets * std::max(options.nCopies, 1))});
    }
    return strText;
}

CPrintDlg::CPrintDlg(std::vector<CPrinterDest> dests, const std::string& strCurrent, CPrintJobSummary job,
                     CCapabilitiesLookup fnLookUp, COptionsLookup fnOptions, QWidget* pParent)
    : QDialog(pParent),
      m_dests(std::move(dests)),
      m_job(std::move(job)),
      m_fnLookUp(std::move(fnLookUp)),
      m_fnOptions(std::move(fnOptions)) {
    setWindowTitle(Text(IDS_PRINT_DLG_CAPTION));
    setModal(true);

    auto* pPrinterGroup = new QGroupBox(Text(IDS_SETUP_GROUP), this);
    auto* pPrinterGrid = new QGridLayout(pPrinterGroup);
    auto* pNameLabel = new QLabel(Text(IDS_SETUP_NAME), pPrinterGroup);
    m_pPrinterList = new QComboBox(pPrinterGroup);
    m_pPrinterList->setObjectName(QStringLiteral("printerName"));
    m_pPrinterList->setMinimumContentsLength(24);
    pNameLabel->setBuddy(m_pPrinterList);
    pPrinterGrid->addWidget(pNameLabel, 0, 0);
    pPrinterGrid->addWidget(m_pPrinterList, 0, 1);
    m_pStatus = AddValue(pPrinterGrid, 1, "status", pPrinterGroup);
    m_pPaper = AddValue(pPrinterGrid, 2, "paper", pPrinterGroup);
    pPrinterGrid->setColumnStretch(1, 1);

    auto* pJobGroup = new QGroupBox(Text(IDS_PRINT_DLG_JOB_GROUP), this);
    auto* pJobGrid = new QGridLayout(pJobGroup);
    m_pForms = AddValue(pJobGrid, 0, "forms", pJobGroup);
    m_pForms->setText(Qs(FormatMessageText(LoadString(IDS_PRINT_DLG_FORMS),
                                           {Grouped(m_job.nForms), Grouped(m_job.GetPages())})));
    m_pSheets = AddValue(pJobGrid, 1, "sheets", pJobGroup);

    auto* pOptionsGroup = new QGroupBox(Text(IDS_SETUP_JOB_GROUP), this);
    auto* pOptionsGrid = new QGridLayout(pOptionsGroup);
    auto* pCopiesLabel = new QLabel(Text(IDS_SETUP_COPIES), pOptionsGroup);
    m_pCopies = new QSpinBox(pOptionsGroup);
    m_pCopies->setObjectName(QStringLiteral("copies"));
    m_pCopies->setRange(1, MAX_COPIES_UNKNOWN);
    pCopiesLabel->setBuddy(m_pCopies);
    auto* pSidesLabel = new QLabel(Text(IDS_SETUP_SIDES), pOptionsGroup);
    m_pSides = new QComboBox(pOptionsGroup);
    m_pSides->setObjectName(QStringLiteral("sides"));
    m_pSides->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    pSidesLabel->setBuddy(m_pSides);
    pOptionsGrid->addWidget(pCopiesLabel, 0, 0);
    pOptionsGrid->addWidget(m_pCopies, 0, 1, Qt::AlignLeft);
    pOptionsGrid->addWidget(pSidesLabel, 1, 0);
    pOptionsGrid->addWidget(m_pSides, 1, 1, Qt::AlignLeft);
    pOptionsGrid->setColumnStretch(1, 1);
    // The slot writes to m_pSheets, so that label has to exist before a value here changes.
    connect(m_pCopies, &QSpinBox::valueChanged, this, &CPrintDlg::UpdateSheets);
    connect(m_pSides, &QComboBox::currentIndexChanged, this, &CPrintDlg::UpdateSheets);

    auto* pButtons = new QDialogButtonBox(this);
    m_pPrint = pButtons->addButton(Text(IDS_PRINT_BUTTON), QDialogButtonBox::AcceptRole);
    m_pPrint->setObjectName(QStringLiteral("print"));
    // Enter prints, from whichever control has the focus.
    m_pPrint->setDefault(true);
    m_pCancel = pButtons->addButton(Text(IDS_BUTTON_CANCEL), QDialogButtonBox::RejectRole);
    m_pCancel->setObjectName(QStringLiteral("cancel"));
    connect(pButtons, &QDialogButtonBox::accepted, this, &CPrintDlg::accept);
    connect(pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(pPrinterGroup);
    pLayout->addWidget(pJobGroup);
    pLayout->addWidget(pOptionsGroup);
    pLayout->addWidget(pButtons);

    // The list is filled before the signal is connected, so that filling it does not look up
    // printers. setCurrentIndex emits nothing when the index stays the same, hence the direct call
    // after it; if the slot does run twice, m_capabilities spares a second lookup.
    const int nChosen = ListDestinations(m_pPrinterList, m_dests, strCurrent);
    connect(m_pPrinterList, &QComboBox::currentIndexChanged, this, &CPrintDlg::OnPrinterChanged);
    m_pPrinterList->setCurrentIndex(nChosen);
    OnPrinterChanged(nChosen);
}

void CPrintDlg::OnPrinterChanged(int nIndex) {
    // An index outside the list, such as -1 for an empty one, leaves pDest null: the state is
    // blank, Print is disabled, and the capabilities and options are the defaults.
    const CPrinterDest* pDest =
        nIndex >= 0 && nIndex < static_cast<int>(m_dests.size()) ? &m_dests[static_cast<std::size_t>(nIndex)] : nullptr;
    m_pStatus->setText(pDest ? Text(IDS_SETUP_STATUS) + QLatin1Char(' ') + CPrinterSetupDlg::StateText(pDest->strState)
                             : QString());
    m_pPrint->setEnabled(pDest != nullptr);

    CJobCapabilities caps;
    CJobOptions options;
    if (pDest != nullptr) {
        if (m_fnLookUp) {
            auto it = m_capabilities.find(pDest->strName);
            // Asked once for each name and kept as long as the dialog lives, so going back to a
            // printer costs no further query.
            if (it == m_capabilities.end()) it = m_capabilities.emplace(pDest->strName, m_fnLookUp(pDest->strName)).first;
            caps = it->second;
        }
        if (m_fnOptions) options = m_fnOptions(pDest->strName);
    }
    // Each printer starts with its own copies and sides.
    const QSignalBlocker block(m_pCopies);
    // ShowJobCapabilities gets the box before its value is set, because QSpinBox clamps a value to
    // the range it has at that moment. The blocker mutes the copies alone; the final count of
    // sheets comes from the direct call at the end.
    ShowJobCapabilities(m_pCopies, m_pSides, caps, options.nSides);
    m_pCopies->setValue(options.nCopies);
    m_pPaper->setText(Qs(GetPaperHandlingText(caps.nPaperHandling)));
    UpdateSheets();
}

void CPrintDlg::UpdateSheets() {
    const CJobOptions options{m_pCopies->value(), ChosenSides(*m_pSides)};
    m_pSheets->setText(Qs(FormatMessageText(LoadString(IDS_PRINT_DLG_SHEETS), {SheetsText(m_job, options)})));
}

// Copies the choice into the public members, which OnFilePrint reads after exec; without a valid
// printer it returns and the dialog stays open.
void CPrintDlg::accept() {
    const int nIndex = m_pPrinterList->currentIndex();
    // Print stays disabled without a printer; a key press cannot get round that.
    if (nIndex < 0 || nIndex >= static_cast<int>(m_dests.size())) return;
    m_strPrinterName = m_dests[static_cast<std::size_t>(nIndex)].strName;
    m_jobOptions = CJobOptions{m_pCopies->value(), ChosenSides(*m_pSides)};
    QDialog::accept();
}

int CPrintDlg::OnFilePrint(QWidget* pParent, const CPrintJobSummary& job, const KeptOptions& keptOptions,
                           std::unique_ptr<CCupsPrinter>* ppChosen) {
    std::vector<CPrinterDest> dests;
    int nError = OPEN_OK;
    // The printers each looked up for the dialog, kept for the job: what
    // the dialog showed is what the job is checked and printed with.
    struct COpened {
        std::unique_ptr<CCupsPrinter> pPrinter;
        CJobCapabilities caps;
    };
    std::map<std::string, COpened> opened;
    // Opens a printer and asks its offer, on the print system's side.
    const auto open = [](const std::string& strName) {
        COpened printer;
        printer.pPrinter = CCupsPrinter::Open(strName);
        if (printer.pPrinter) printer.caps = printer.pPrinter->GetJobCapabilities();
        return printer;
    };
    const std::string strChosen = GetChosenPrinterName();
    AskPrintSystem([&] {
        // The printer last chosen (or the scheduler's default) is opened
        // while the destinations are listed; another is opened when it is
        // chosen in the dialog.
        COpened first;
        // Taken on this thread and applied on the new one, so that both ask at the same address.
        const CPrintSystemAddress address = CPrintSystemAddress::OfThisThread();
        std::thread opening([&] {
            // An exception that left the thread's function would end the program through
            // std::terminate.
            try {
                address.UseOnThisThread();
                first = open(strChosen);
            } catch (...) {
                // Asked again when the dialog looks the printer up.
                first = COpened();
            }
        });
        try {
            dests = CCupsPrinter::GetDestinations(&nError);
        } catch (...) {
            // The thread has to be joined on the error path as well: destroying a joinable
            // std::thread calls std::terminate, and the thread writes to first on this stack.
            opening.join();
            throw;
        }
        opening.join();
        if (first.pPrinter) {
            // The name is taken before the move empties first. The printer's own name is the key,
            // since strChosen may be empty.
            const std::string strName = first.pPrinter->GetName();
            opened.emplace(strName, std::move(first));
        }
    });
    if (nError != OPEN_OK || dests.empty()) {
        ShowMessage(nError != OPEN_OK ? GetOpenErrorText(nError, std::string()) : LoadString(IDS_NO_PRINTER),
                    MB_OK | MB_ICONEXCLAMATION);
        return PRINT_FAILED;
    }
    // Until a printer is chosen the current one is the scheduler's default.
    std::string strCurrent = strChosen;
    // With no destination marked as default the name stays empty and the choice is left to
    // ListDestinations.
    if (strCurrent.empty()) {
        for (const CPrinterDest& dest : dests)
            if (dest.bDefault) strCurrent = dest.strName;
    }
    const CJobOptions current = GetCurrentJobOptions();
    const auto options = [&](const std::string& strName) {
        // As last printed with the printer (or chosen for it in printer
        // setup); without that the current printer's as chosen in this run.
        CJobOptions kept;
        // Kept options win; failing them, the current printer gets this run's options and another
        // printer the defaults.
        if (keptOptions && keptOptions(strName, kept)) return kept;
        return strName == strCurrent ? current : CJobOptions();
    };
    const auto lookUp = [&opened, &open](const std::string& strName) {
        auto it = opened.find(strName);
        if (it == opened.end()) {
            COpened printer;
            AskPrintSystem([&] { printer = open(strName); });
            // A failed open is stored too, with a null printer and default capabilities, so
            // choosing that printer again does not open it again.
            it = opened.emplace(strName, std::move(printer)).first;
        }
        return it->second.caps;
    };
    CPrintDlg dlg(std::move(dests), strCurrent, job, lookUp, options, pParent);
    // Leaving here changes neither the current printer nor its options; an empty name counts as a
    // cancel.
    if (dlg.exec() != QDialog::Accepted || dlg.m_strPrinterName.empty()) return PRINT_CANCELLED;
    SetCurrentPrinterName(dlg.m_strPrinterName);
    SetCurrentJobOptions(dlg.m_jobOptions);
    if (ppChosen != nullptr) {
        // The map ends with this call, so the printer is moved out to go on living; the pointer is
        // null when the open failed.
        auto it = opened.find(dlg.m_strPrinterName);
        if (it != opened.end()) *ppChosen = std::move(it->second.pPrinter);
    }
    return PRINT_DONE;
}
