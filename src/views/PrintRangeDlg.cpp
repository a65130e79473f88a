/*
 * Asks whether a whole form or a range of its pages is to be printed. DoModal fills the controls
 * from the members, which have to be set before it, and runs the dialog. OK goes through accept to
 * OnOK, which checks the order of the pages and then has DoDataExchange read the edits back; a
 * refused value leaves the dialog open with its edit selected. CUpDownCtrl steps the number in an
 * edit by buttons or arrow keys and reads it with the dialog's ParseUnsigned.
 */
#include "views/PrintRangeDlg.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

#include "core/MessageService.h"
#include "res/Strings.h"

namespace {

QString Text(int nId) {
    return QString::fromStdString(LoadString(nId));
}

bool IsBlank(QChar ch) {
    return ch == QLatin1Char(' ') || ch == QLatin1Char('\t');
}

}  // namespace

// --- CUpDownCtrl

CUpDownCtrl::CUpDownCtrl(QLineEdit* pBuddy, QWidget* pParent) : QWidget(pParent), m_pBuddy(pBuddy) {
    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->setSpacing(0);
    m_pUp = new QToolButton(this);
    m_pDown = new QToolButton(this);
    m_pUp->setArrowType(Qt::UpArrow);
    m_pDown->setArrowType(Qt::DownArrow);
    for (QToolButton* pButton : {m_pUp, m_pDown}) {
        // The buttons take no focus, so the edit keeps it while they are clicked.
        pButton->setFocusPolicy(Qt::NoFocus);
        pButton->setAutoRepeat(true);
        pButton->setFixedSize(16, 11);
        pLayout->addWidget(pButton);
    }
    connect(m_pUp, &QToolButton::clicked, this, [this] { Step(1); });
    connect(m_pDown, &QToolButton::clicked, this, [this] { Step(-1); });
    // Watching the edit lets the arrow keys step the number while the edit has the focus.
    m_pBuddy->installEventFilter(this);
}

void CUpDownCtrl::SetRange32(int nLower, int nUpper) {
    // The limits may come in either order; Step sorts them.
    m_nLower = nLower;
    m_nUpper = nUpper;
}

void CUpDownCtrl::Step(int nDelta) {
    const int nLow = std::min(m_nLower, m_nUpper);
    const int nHigh = std::max(m_nLower, m_nUpper);
    // The number in the edit is where the step starts; text that is no
    // number leaves the last position.
    std::uint32_t nValue = 0;
    switch (CPrintRangeDlg::ParseUnsigned(m_pBuddy->text(), nValue)) {
    case CPrintRangeDlg::PARSE_OK:
        // Numbers beyond int become INT_MAX, which the clamp below brings down to the upper limit.
        m_nPos = nValue > static_cast<std::uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(nValue);
        break;
    case CPrintRangeDlg::PARSE_TOO_LARGE:
        m_nPos = INT_MAX;
        break;
    case CPrintRangeDlg::PARSE_NOT_A_NUMBER:
        break;
    }
    // The old position is brought into the range before the step: with 1 to 10, a typed 50 becomes
    // 10, so Down gives 9 and Up stays at 10. The sum is a long long because INT_MAX + 1 would
    // overflow an int.
    long long nNext = static_cast<long long>(std::clamp(m_nPos, nLow, nHigh)) + nDelta;
    m_nPos = static_cast<int>(std::clamp<long long>(nNext, nLow, nHigh));
    m_pBuddy->setText(QString::number(m_nPos));
}

bool CUpDownCtrl::eventFilter(QObject* pWatched, QEvent* pEvent) {
    if (pWatched == m_pBuddy && pEvent->type() == QEvent::KeyPress) {
        const int nKey = static_cast<QKeyEvent*>(pEvent)->key();
        if (nKey == Qt::Key_Up || nKey == Qt::Key_Down) {
            Step(nKey == Qt::Key_Up ? 1 : -1);
            // Returning true stops the key here, so the edit does not handle it too.
            return true;
        }
    }
    return QWidget::eventFilter(pWatched, pEvent);
}

// --- CPrintRangeDlg

CPrintRangeDlg::CPrintRangeDlg(QWidget* pParent) : QDialog(pParent) {
    setWindowTitle(Text(IDS_RANGE_CAPTION));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* pLayout = new QVBoxLayout(this);

    // 帳票のﾌﾟﾛﾊﾟﾃｨ: title and page count.
    auto* pProperties = new QGroupBox(Text(IDS_RANGE_FORM_GROUP), this);
    auto* pPropGrid = new QGridLayout(pProperties);
    m_pTitle = new QLabel(Text(IDS_UNTITLED), pProperties);
    m_pPageCount = new QLabel(QStringLiteral("0"), pProperties);
    m_pTitle->setTextFormat(Qt::PlainText);
    m_pPageCount->setTextFormat(Qt::PlainText);
    pPropGrid->addWidget(new QLabel(Text(IDS_RANGE_TITLE_LABEL), pProperties), 0, 0);
    pPropGrid->addWidget(m_pTitle, 0, 1);
    pPropGrid->addWidget(new QLabel(Text(IDS_RANGE_PAGES_LABEL), pProperties), 1, 0);
    pPropGrid->addWidget(m_pPageCount, 1, 1);
    pPropGrid->setColumnStretch(1, 1);
    pLayout->addWidget(pProperties);

    // 帳票の印刷設定: whole form or a range.
    auto* pSettings = new QGroupBox(Text(IDS_RANGE_SETTINGS_GROUP), this);
    auto* pSettingsLayout = new QVBoxLayout(pSettings);
    m_pRangeAll = new QRadioButton(Text(IDS_RANGE_ALL), pSettings);
    m_pRangePages = new QRadioButton(Text(IDS_RANGE_PAGES), pSettings);
    m_pRangeGroup = new QButtonGroup(this);
    // The ids 0 and 1 are the values of m_nRange, which is read back through checkedId.
    m_pRangeGroup->addButton(m_pRangeAll, 0);
    m_pRangeGroup->addButton(m_pRangePages, 1);
    pSettingsLayout->addWidget(m_pRangeAll);
    pSettingsLayout->addWidget(m_pRangePages);

    auto* pRange = new QGroupBox(Text(IDS_RANGE_GROUP), pSettings);
    auto* pRangeGrid = new QGridLayout(pRange);
    m_editStart = new QLineEdit(pRange);
    m_editEnd = new QLineEdit(pRange);
    m_spinStart = new CUpDownCtrl(m_editStart, pRange);
    m_spinEnd = new CUpDownCtrl(m_editEnd, pRange);
    auto* pStartLabel = new QLabel(Text(IDS_RANGE_START), pRange);
    auto* pEndLabel = new QLabel(Text(IDS_RANGE_END), pRange);
    pStartLabel->setBuddy(m_editStart);
    pEndLabel->setBuddy(m_editEnd);
    for (QLineEdit* pEdit : {m_editStart, m_editEnd}) pEdit->setFixedWidth(64);
    pRangeGrid->addWidget(pStartLabel, 0, 0);
    pRangeGrid->addWidget(m_editStart, 0, 1);
    pRangeGrid->addWidget(m_spinStart, 0, 2);
    pRangeGrid->addWidget(pEndLabel, 1, 0);
    pRangeGrid->addWidget(m_editEnd, 1, 1);
    pRangeGrid->addWidget(m_spinEnd, 1, 2);
    pRangeGrid->setColumnStretch(3, 1);
    pSettingsLayout->addWidget(pRange);
    pLayout->addWidget(pSettings);

    auto* pButtons = new QHBoxLayout;
    m_pOk = new QPushButton(Text(IDS_RANGE_OK), this);
    m_pCancel = new QPushButton(Text(IDS_RANGE_CANCEL), this);
    m_pOk->setDefault(true);
    m_pOk->setAutoDefault(true);
    pButtons->addStretch();
    pButtons->addWidget(m_pOk);
    pButtons->addWidget(m_pCancel);
    pButtons->addStretch();
    pLayout->addLayout(pButtons);

    setTabOrder(m_pRangeAll, m_pRangePages);
    setTabOrder(m_pRangePages, m_editStart);
    setTabOrder(m_editStart, m_editEnd);
    setTabOrder(m_editEnd, m_pOk);
    setTabOrder(m_pOk, m_pCancel);

    // clicked comes from the user and not from setChecked, so OnInitDialog has to disable the
    // edits itself for a whole form.
    connect(m_pRangeAll, &QRadioButton::clicked, this, [this] { OnRangeAll(); });
    connect(m_pRangePages, &QRadioButton::clicked, this, [this] { OnRangePages(); });
    connect(m_pOk, &QPushButton::clicked, this, [this] { accept(); });
    connect(m_pCancel, &QPushButton::clicked, this, [this] { reject(); });
}

int CPrintRangeDlg::DoModal() {
    OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CPrintRangeDlg::OnInitDialog() {
    DoDataExchange(false);
    if (m_nRange == 0) OnRangeAll();
    m_spinStart->SetRange32(1, m_nMaxPage);
    m_spinEnd->SetRange32(1, m_nMaxPage);
    // The first control that takes the focus: the chosen radio button.
    QAbstractButton* pChecked = m_pRangeGroup->checkedButton();
    (pChecked != nullptr ? pChecked : m_pRangeAll)->setFocus();
}

// Blanks may surround the digits and one plus sign may lead them. nValue is left untouched when
// the text is no number, and is UINT32_MAX when the number is too large.
CPrintRangeDlg::ParseResult CPrintRangeDlg::ParseUnsigned(const QString& strText, std::uint32_t& nValue) {
    qsizetype i = 0;
    const qsizetype n = strText.size();
    while (i < n && IsBlank(strText[i])) ++i;
    if (i < n && strText[i] == QLatin1Char('+')) ++i;
    const qsizetype nDigits = i;
    std::uint64_t nNumber = 0;
    bool bTooLarge = false;
    while (i < n && strText[i] >= QLatin1Char('0') && strText[i] <= QLatin1Char('9')) {
        nNumber = nNumber * 10 + static_cast<unsigned>(strText[i].unicode() - '0');
        // Held at the limit after each digit, so that a long row of digits cannot overflow the 64
        // bits: 4294967296 comes out as 4294967295 with the flag set.
        if (nNumber > UINT32_MAX) {
            bTooLarge = true;
            nNumber = UINT32_MAX;
        }
        ++i;
    }
    if (i == nDigits) return PARSE_NOT_A_NUMBER;
    while (i < n && IsBlank(strText[i])) ++i;
    // Anything left after the digits, as in 12a or 1 2, makes the text no number.
    if (i != n) return PARSE_NOT_A_NUMBER;
    nValue = static_cast<std::uint32_t>(nNumber);
    return bTooLarge ? PARSE_TOO_LARGE : PARSE_OK;
}

// Reads as far as it can and never refuses: 12abc gives 12, abc gives 0, and numbers beyond int
// stop at its limits. OnOK uses it just to compare the two pages.
int CPrintRangeDlg::ToInt(const QString& strText) {
    qsizetype i = 0;
    const qsizetype n = strText.size();
    while (i < n && strText[i].isSpace()) ++i;
    bool bNegative = false;
    if (i < n && (strText[i] == QLatin1Char('+') || strText[i] == QLatin1Char('-'))) {
        bNegative = strText[i] == QLatin1Char('-');
        ++i;
    }
    long long nNumber = 0;
    while (i < n && strText[i] >= QLatin1Char('0') && strText[i] <= QLatin1Char('9')) {
        // The cap is one above INT_MAX so that INT_MIN can still be reached once the sign is
        // applied; the clamp brings a positive number back to INT_MAX.
        nNumber = std::min<long long>(nNumber * 10 + (strText[i].unicode() - '0'), 1LL + INT_MAX);
        ++i;
    }
    if (bNegative) nNumber = -nNumber;
    return static_cast<int>(std::clamp<long long>(nNumber, INT_MIN, INT_MAX));
}

void CPrintRangeDlg::FocusAndSelect(QLineEdit* pEdit) {
    pEdit->setFocus(Qt::OtherFocusReason);
    pEdit->selectAll();
}

// Writes nValue only when the text is a number from 1 to m_nMaxPage; otherwise it shows a message,
// selects the text to be typed over and returns false. With 5 pages, 5 passes and 6 is refused.
bool CPrintRangeDlg::ExchangePage(QLineEdit* pEdit, std::uint32_t& nValue) {
    std::uint32_t nRead = 0;
    const ParseResult result = ParseUnsigned(pEdit->text(), nRead);
    if (result == PARSE_NOT_A_NUMBER) {
        ShowMessage(LoadString(IDP_PARSE_UINT), MB_OK);
        FocusAndSelect(pEdit);
        return false;
    }
    const auto nMax = static_cast<std::uint32_t>(m_nMaxPage);
    if (result == PARSE_TOO_LARGE || nRead < 1u || nRead > nMax) {
        ShowMessage(FormatMessageText(LoadString(IDP_PARSE_INT_RANGE), {"1", std::to_string(nMax)}),
                    MB_OK | MB_ICONEXCLAMATION);
        FocusAndSelect(pEdit);
        return false;
    }
    nValue = nRead;
    return true;
}

bool CPrintRangeDlg::DoDataExchange(bool bSaveAndValidate) {
    if (!bSaveAndValidate) {
        m_editStart->setText(QString::number(m_nStart));
        m_editEnd->setText(QString::number(m_nEnd));
        // Only an index the group has checks a button; any other leaves
        // both unchecked.
        m_pRangeGroup->setExclusive(false);
        // An exclusive group does not let its checked button be unchecked, so the rule is lifted
        // while both are set.
        m_pRangeAll->setChecked(m_nRange == 0);
        m_pRangePages->setChecked(m_nRange == 1);
        m_pRangeGroup->setExclusive(true);
        m_pTitle->setText(QString::fromStdString(m_strTitle));
        m_pPageCount->setText(QString::fromStdString(m_strPageCount));
        return true;
    }
    // The first refusal ends the reading, so one message shows at a time. The start may be stored
    // already when the end is refused; the members count only when this returns true.
    if (!ExchangePage(m_editStart, m_nStart)) return false;
    if (!ExchangePage(m_editEnd, m_nEnd)) return false;
    // checkedId is -1 when neither button is checked.
    m_nRange = m_pRangeGroup->checkedId();
    return true;
}

void CPrintRangeDlg::OnOK() {
    // The order is tested before the pages are validated: 7 and 3 get the start-after-end message,
    // while abc and 3 compare as 0 and 3 and are then refused by DoDataExchange.
    const int nStart = ToInt(m_editStart->text().left(16));
    const int nEnd = ToInt(m_editEnd->text().left(16));
    if (nStart > nEnd) {
        ShowMessage(LoadString(IDS_START_AFTER_END), MB_OK | MB_ICONEXCLAMATION);
        FocusAndSelect(m_editStart);
        return;
    }
    if (DoDataExchange(true)) done(QDialog::Accepted);
}

// QDialog's own accept would close at once, so the override sends OK through the checks first.
void CPrintRangeDlg::accept() {
    OnOK();
}

void CPrintRangeDlg::reject() {
    done(QDialog::Rejected);
}

// The numbers stay in the disabled edits, so they are still there when the range is chosen again.
void CPrintRangeDlg::OnRangeAll() {
    m_editStart->setEnabled(false);
    m_editEnd->setEnabled(false);
}

void CPrintRangeDlg::OnRangePages() {
    m_editStart->setEnabled(true);
    m_editEnd->setEnabled(true);
}
