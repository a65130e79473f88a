#include "views/PrinterSetupDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/PrintSystemCall.h"
#include "core/MessageService.h"
#include "res/Strings.h"

namespace {

QString Text(int nId) { return QString::fromStdString(LoadString(nId)); }
QString Qs(const std::string& str) { return QString::fromStdString(str); }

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

CPrinterSetupDlg::CPrinterSetupDlg(std::vector<CPrinterDest> dests, const std::string& strCurrent, QWidget* pParent)
    : QDialog(pParent), m_dests(std::move(dests)) {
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
    pLayout->addWidget(pButtons);

    int nChosen = -1;
    int nDefault = -1;
    for (int i = 0; i < static_cast<int>(m_dests.size()); ++i) {
        const CPrinterDest& dest = m_dests[static_cast<std::size_t>(i)];
        m_pPrinterList->addItem(Qs(dest.strName));
        if (dest.strName == strCurrent && nChosen < 0) nChosen = i;
        if (dest.bDefault && nDefault < 0) nDefault = i;
    }
    if (nChosen < 0) nChosen = nDefault >= 0 ? nDefault : (m_dests.empty() ? -1 : 0);
    connect(m_pPrinterList, &QComboBox::currentIndexChanged, this, &CPrinterSetupDlg::OnPrinterChanged);
    m_pPrinterList->setCurrentIndex(nChosen);
    OnPrinterChanged(nChosen);
}

QString CPrinterSetupDlg::StateText(const std::string& strState) {
    if (strState == "idle") return Text(IDS_PRINTER_IDLE);
    if (strState == "processing") return Text(IDS_PRINTER_PROCESSING);
    if (strState == "stopped") return Text(IDS_PRINTER_STOPPED);
    return Qs(strState);
}

void CPrinterSetupDlg::OnPrinterChanged(int nIndex) {
    const CPrinterDest* pDest =
        nIndex >= 0 && nIndex < static_cast<int>(m_dests.size()) ? &m_dests[static_cast<std::size_t>(nIndex)] : nullptr;
    m_pStatus->setText(pDest ? StateText(pDest->strState) : QString());
    m_pType->setText(pDest ? Qs(pDest->strMakeAndModel) : QString());
    m_pWhere->setText(pDest ? Qs(pDest->strLocation) : QString());
    m_pComment->setText(pDest ? Qs(pDest->strDescription) : QString());
    m_pOk->setEnabled(pDest != nullptr);
}

void CPrinterSetupDlg::accept() {
    int nIndex = m_pPrinterList->currentIndex();
    // OK stays disabled without a choice; a key press cannot get round that.
    if (nIndex < 0 || nIndex >= static_cast<int>(m_dests.size())) return;
    m_strPrinterName = m_dests[static_cast<std::size_t>(nIndex)].strName;
    QDialog::accept();
}

bool CPrinterSetupDlg::RunSetup(QWidget* pParent, std::vector<CPrinterDest> dests, const std::string& strCurrent,
                                const std::function<void(const std::string&)>& fnSetCurrent,
                                const std::function<int(CPrinterSetupDlg&)>& fnExec) {
    if (dests.empty()) {
        ShowMessage(LoadString(IDS_NO_PRINTER), MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    CPrinterSetupDlg dlg(std::move(dests), strCurrent, pParent);
    int nResult = fnExec ? fnExec(dlg) : dlg.exec();
    if (nResult != QDialog::Accepted || dlg.m_strPrinterName.empty()) return false;
    fnSetCurrent(dlg.m_strPrinterName);
    return true;
}

bool CPrinterSetupDlg::OnFilePrintSetup(QWidget* pParent) {
    std::vector<CPrinterDest> dests;
    int nError = OPEN_OK;
    AskPrintSystem([&] { dests = CCupsPrinter::GetDestinations(&nError); });
    if (nError != OPEN_OK) {
        ShowMessage(GetOpenErrorText(nError, std::string()), MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    // Until a printer is chosen the list preselects the default destination.
    return RunSetup(pParent, std::move(dests), GetChosenPrinterName(),
                    [](const std::string& strName) { SetCurrentPrinterName(strName); });
}
