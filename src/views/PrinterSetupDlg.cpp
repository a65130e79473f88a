/*
 * Lets the user pick a print destination with its copies and sides, and hands the choice to the
 * caller's setters. OnFilePrintSetup fetches the destinations and passes them to RunSetup, which
 * runs the dialog and calls the setters after OK. A change of the list's index reaches
 * OnPrinterChanged, which fills the detail lines, takes the printer's capabilities from a cache or
 * the lookup, and fits the copies and sides controls to them. An index in the printer list is also
 * an index into m_dests, so both must keep the same order.
 */
#include "views/PrinterSetupDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "doc/PrintSystemCall.h"
#include "core/MessageService.h"
#include "res/Strings.h"

namespace {

QString Text(int nId) { return QString::fromStdString(LoadString(nId)); }
QString Qs(const std::string& str) { return QString::fromStdString(str); }

// A caption as a control's accessible name: without its mnemonic "(&C)" and
// its colon.
QString AccessibleCaption(int nCaptionId) {
    QString str = Text(nCaptionId);
    const int nMnemonic = str.indexOf(QStringLiteral("(&"));
    // The four characters are the two brackets, the ampersand and one letter: "Copies(&C):"
    // becomes "Copies:" here and "Copies" once the colon is cut.
    if (nMnemonic >= 0) str.remove(nMnemonic, 4);
    if (str.endsWith(QLatin1Char(':'))) str.chop(1);
    return str.trimmed();
}

QLabel* AddLine(QGridLayout* pGrid, int nRow, int nCaptionId, const char* pszName, QWidget* pParent) {
    auto* pCaption = new QLabel(Text(nCaptionId), pParent);
    auto* pValue = new QLabel(pParent);
    pValue->setObjectName(QString::fromLatin1(pszName));
    // The printer's details come from the print system: never read as markup.
    pValue->setTextFormat(Qt::PlainText);
    // Read-only, but the text can be selected and copied.
    pValue->setTextInteractionFlags(Qt::TextSelectableByMouse);
    pGrid->addWidget(pCaption, nRow, 0);
    pGrid->addWidget(pValue, nRow, 1);
    return pValue;
}

}  // namespace

CPrinterSetupDlg::CPrinterSetupDlg(std::vector<CPrinterDest> dests, const std::string& strCurrent,
                                   const CJobOptions& options, CCapabilitiesLookup fnLookUp, QWidget* pParent)
    : QDialog(pParent), m_dests(std::move(dests)), m_fnLookUp(std::move(fnLookUp)), m_nWantedSides(options.nSides) {
    setWindowTitle(Text(IDS_SETUP_CAPTION));
    setModal(true);

    auto* pGroup = new QGroupBox(Text(IDS_SETUP_GROUP), this);
    auto* pGrid = new QGridLayout(pGroup);
    auto* pNameLabel = new QLabel(Text(IDS_SETUP_NAME), pGroup);
    m_pPrinterList = new QComboBox(pGroup);
    m_pPrinterList->setObjectName(QStringLiteral("printerName"));
    m_pPrinterList->setEditable(false);
    m_pPrinterList->setMinimumContentsLength(24);
    pNameLabel->setBuddy(m_pPrinterList);
    pGrid->addWidget(pNameLabel, 0, 0);
    pGrid->addWidget(m_pPrinterList, 0, 1);
    m_pStatus = AddLine(pGrid, 1, IDS_SETUP_STATUS, "status", pGroup);
    m_pType = AddLine(pGrid, 2, IDS_SETUP_TYPE, "type", pGroup);
    m_pWhere = AddLine(pGrid, 3, IDS_SETUP_WHERE, "where", pGroup);
    m_pComment = AddLine(pGrid, 4, IDS_SETUP_COMMENT, "comment", pGroup);
    pGrid->setColumnStretch(1, 1);

    auto* pJobGroup = new QGroupBox(Text(IDS_SETUP_JOB_GROUP), this);
    auto* pJobGrid = new QGridLayout(pJobGroup);
    auto* pCopiesLabel = new QLabel(Text(IDS_SETUP_COPIES), pJobGroup);
    m_pCopies = new QSpinBox(pJobGroup);
    m_pCopies->setObjectName(QStringLiteral("copies"));
    m_pCopies->setAccessibleName(AccessibleCaption(IDS_SETUP_COPIES));
    // The range comes before the value, because a spin box clips a value to the range it has at
    // that moment, 0 to 99 by default.
    m_pCopies->setRange(1, MAX_COPIES_UNKNOWN);
    m_pCopies->setValue(options.nCopies);
    pCopiesLabel->setBuddy(m_pCopies);
    auto* pSidesLabel = new QLabel(Text(IDS_SETUP_SIDES), pJobGroup);
    m_pSides = new QComboBox(pJobGroup);
    m_pSides->setObjectName(QStringLiteral("sides"));
    m_pSides->setAccessibleName(AccessibleCaption(IDS_SETUP_SIDES));
    m_pSides->setEditable(false);
    // As wide as its longest entry, for every printer chosen after the first
    // (whose entries may all be short).
    m_pSides->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    pSidesLabel->setBuddy(m_pSides);
    pJobGrid->addWidget(pCopiesLabel, 0, 0);
    pJobGrid->addWidget(m_pCopies, 0, 1, Qt::AlignLeft);
    pJobGrid->addWidget(pSidesLabel, 1, 0);
    pJobGrid->addWidget(m_pSides, 1, 1, Qt::AlignLeft);
    m_pPaper = new QLabel(pJobGroup);
    m_pPaper->setObjectName(QStringLiteral("paper"));
    m_pPaper->setWordWrap(true);
    pJobGrid->addWidget(m_pPaper, 2, 0, 1, 2);
    pJobGrid->setColumnStretch(1, 1);
    // A choice the user makes stays while other printers are looked at.
    connect(m_pSides, &QComboBox::activated, this, [this](int nIndex) {
        // activated comes from the user's own choice and not from setCurrentIndex, so refilling
        // the list for another printer leaves m_nWantedSides as it was.
        if (nIndex >= 0) m_nWantedSides = m_pSides->itemData(nIndex).toInt();
    });

    auto* pButtons = new QDialogButtonBox(this);
    m_pOk = pButtons->addButton(Text(IDS_BUTTON_OK), QDialogButtonBox::AcceptRole);
    m_pOk->setObjectName(QStringLiteral("ok"));
    m_pOk->setDefault(true);
    m_pCancel = pButtons->addButton(Text(IDS_BUTTON_CANCEL), QDialogButtonBox::RejectRole);
    m_pCancel->setObjectName(QStringLiteral("cancel"));
    connect(pButtons, &QDialogButtonBox::accepted, this, &CPrinterSetupDlg::accept);
    connect(pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(pGroup);
    pLayout->addWidget(pJobGroup);
    pLayout->addWidget(pButtons);

    // The list is filled before the signal is connected: the first item added to an empty combo
    // box becomes current, which would look up a printer that may not be the chosen one.
    const int nChosen = ListDestinations(m_pPrinterList, m_dests, strCurrent);
    connect(m_pPrinterList, &QComboBox::currentIndexChanged, this, &CPrinterSetupDlg::OnPrinterChanged);
    m_pPrinterList->setCurrentIndex(nChosen);
    // Called directly as well, since setCurrentIndex emits nothing when the index stays the same,
    // as for nChosen 0. For nChosen 2 the signal has already run it, and this second pass finds
    // the capabilities in the cache.
    OnPrinterChanged(nChosen);
}

QString CPrinterSetupDlg::StateText(const std::string& strState) {
    if (strState == "idle") return Text(IDS_PRINTER_IDLE);
    if (strState == "processing") return Text(IDS_PRINTER_PROCESSING);
    if (strState == "stopped") return Text(IDS_PRINTER_STOPPED);
    return Qs(strState);
}

void CPrinterSetupDlg::OnPrinterChanged(int nIndex) {
    // An index outside m_dests, such as -1 for an empty list, empties the lines, disables OK and
    // shows the default capabilities.
    const CPrinterDest* pDest =
        nIndex >= 0 && nIndex < static_cast<int>(m_dests.size()) ? &m_dests[static_cast<std::size_t>(nIndex)] : nullptr;
    m_pStatus->setText(pDest ? StateText(pDest->strState) : QString());
    m_pType->setText(pDest ? Qs(pDest->strMakeAndModel) : QString());
    m_pWhere->setText(pDest ? Qs(pDest->strLocation) : QString());
    m_pComment->setText(pDest ? Qs(pDest->strDescription) : QString());
    m_pOk->setEnabled(pDest != nullptr);

    CJobCapabilities caps;
    if (pDest != nullptr && m_fnLookUp) {
        auto it = m_capabilities.find(pDest->strName);
        // The answer is kept under the printer's name for the life of the dialog, so going back to
        // a printer does not ask again. That includes the defaults AskJobCapabilities returns for
        // a printer it could not open.
        if (it == m_capabilities.end()) it = m_capabilities.emplace(pDest->strName, m_fnLookUp(pDest->strName)).first;
        caps = it->second;
    }
    ShowCapabilities(caps);
}

int ListDestinations(QComboBox* pList, const std::vector<CPrinterDest>& dests, const std::string& strCurrent) {
    int nChosen = -1;
    int nDefault = -1;
    // pList must start empty, so that the returned index fits both it and dests. If a name or the
    // default mark occurs twice, the first one counts.
    for (int i = 0; i < static_cast<int>(dests.size()); ++i) {
        const CPrinterDest& dest = dests[static_cast<std::size_t>(i)];
        pList->addItem(Qs(dest.strName));
        if (dest.strName == strCurrent && nChosen < 0) nChosen = i;
        if (dest.bDefault && nDefault < 0) nDefault = i;
    }
    // With A, B (the default) and C, strCurrent "C" gives 2 and an unknown name gives 1; without a
    // default the unknown name gives 0, and without destinations the result is -1.
    if (nChosen < 0) nChosen = nDefault >= 0 ? nDefault : (dests.empty() ? -1 : 0);
    return nChosen;
}

void ShowJobCapabilities(QSpinBox* pCopies, QComboBox* pSides, const CJobCapabilities& caps, int nWantedSides) {
    // The spin box keeps its value inside the new range.
    pCopies->setRange(1, std::max(caps.nMaxCopies, 1));
    // A maximum of 0 or less was raised to 1 above to keep the range valid; at 1 there is nothing
    // to choose.
    pCopies->setEnabled(caps.nMaxCopies > 1);

    const int nChosen = caps.HasSides(nWantedSides) ? nWantedSides : caps.nDefaultSides;
    const QSignalBlocker block(pSides);
    pSides->clear();
    for (int nSides : caps.sides) {
        // If nChosen is not among caps.sides, the first entry stays current, as a combo box
        // selects the first item it receives.
        pSides->addItem(Text(SidesTextId(nSides)), nSides);
        if (nSides == nChosen) pSides->setCurrentIndex(pSides->count() - 1);
    }
    pSides->setEnabled(pSides->count() > 1);
}

// The enabled state set by ShowJobCapabilities tells whether there is a choice. isEnabled is also
// false while a parent widget is disabled, so this has to be read while the dialog is enabled.
int ChosenSides(const QComboBox& sides) { return sides.isEnabled() ? sides.currentData().toInt() : SIDES_DEFAULT; }

void CPrinterSetupDlg::ShowCapabilities(const CJobCapabilities& caps) {
    // Passes the sides the user wants, not those now shown: after a look at a one-sided printer, a
    // two-sided choice comes back with the next printer that has it.
    ShowJobCapabilities(m_pCopies, m_pSides, caps, m_nWantedSides);
    m_pPaper->setText(Qs(GetPaperHandlingText(caps.nPaperHandling)));
}

void CPrinterSetupDlg::accept() {
    int nIndex = m_pPrinterList->currentIndex();
    // OK stays disabled without a choice; a key press cannot get round that.
    if (nIndex < 0 || nIndex >= static_cast<int>(m_dests.size())) return;
    // The results must be in the members before QDialog::accept ends the dialog, because RunSetup
    // reads them right after.
    m_strPrinterName = m_dests[static_cast<std::size_t>(nIndex)].strName;
    m_jobOptions.nCopies = m_pCopies->value();
    // Without a choice of sides the printer's own way holds.
    m_jobOptions.nSides = ChosenSides(*m_pSides);
    QDialog::accept();
}

bool CPrinterSetupDlg::RunSetup(QWidget* pParent, std::vector<CPrinterDest> dests, const std::string& strCurrent,
                                const std::function<void(const std::string&)>& fnSetCurrent,
                                const std::function<int(CPrinterSetupDlg&)>& fnExec,
                                const CJobOptions& currentOptions, const CCapabilitiesLookup& fnLookUp,
                                const std::function<void(const CJobOptions&)>& fnSetOptions) {
    if (dests.empty()) {
        ShowMessage(LoadString(IDS_NO_PRINTER), MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    CPrinterSetupDlg dlg(std::move(dests), strCurrent, currentOptions, fnLookUp, pParent);
    int nResult = fnExec ? fnExec(dlg) : dlg.exec();
    // An fnExec can return Accepted without accept having run; the name is then still empty and
    // nothing is set. fnSetCurrent is called unchecked and must hold a function, while fnExec and
    // fnSetOptions may be empty.
    if (nResult != QDialog::Accepted || dlg.m_strPrinterName.empty()) return false;
    fnSetCurrent(dlg.m_strPrinterName);
    if (fnSetOptions) fnSetOptions(dlg.m_jobOptions);
    return true;
}

CJobCapabilities AskJobCapabilities(const std::string& strName) {
    CJobCapabilities caps;
    // The lambda writes to caps by reference, so this relies on AskPrintSystem returning after the
    // work is done. If the printer cannot be opened, caps keeps its defaults.
    AskPrintSystem([&] {
        if (std::unique_ptr<CCupsPrinter> pPrinter = CCupsPrinter::Open(strName)) caps = pPrinter->GetJobCapabilities();
    });
    return caps;
}

bool CPrinterSetupDlg::OnFilePrintSetup(QWidget* pParent) {
    std::vector<CPrinterDest> dests;
    int nError = OPEN_OK;
    AskPrintSystem([&] { dests = CCupsPrinter::GetDestinations(&nError); });
    // A failed query is reported with its own text here; one that succeeds without destinations
    // goes on to RunSetup, which shows IDS_NO_PRINTER.
    if (nError != OPEN_OK) {
        ShowMessage(GetOpenErrorText(nError, std::string()), MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    // Until a printer is chosen the list preselects the default destination.
    // Each printer's copies and sides are asked for when it is first chosen
    // in the list, not for every destination up front.
    return RunSetup(
        pParent, std::move(dests), GetChosenPrinterName(),
        [](const std::string& strName) { SetCurrentPrinterName(strName); }, {}, GetCurrentJobOptions(), AskJobCapabilities,
        [](const CJobOptions& options) { SetCurrentJobOptions(options); });
}
