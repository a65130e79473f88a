/*
 * Shows a print job's progress and carries the user's cancel back to the job. BeginJob resets and
 * shows the dialog, OnPage updates it before each page and lets pending events run, and EndJob
 * hides it. A cancel only sets m_bCancelled, which the job learns when OnPage returns false.
 */
#include "app/PrintingDlg.h"

#include <QApplication>
#include <algorithm>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "res/Strings.h"

namespace {

QString Text(int nId) {
    return QString::fromStdString(LoadString(nId));
}

// "ﾍﾟｰｼﾞ %u" with the page number.
QString PageText(int nPage) {
    QString strFormat = Text(IDS_PRINT_PAGE_NUM);
    return strFormat.replace(QStringLiteral("%u"), QString::number(static_cast<unsigned>(nPage)));
}

}  // namespace

CPrintingDlg::CPrintingDlg(QWidget* pParent) : QDialog(pParent) {
    setWindowTitle(Text(IDS_PRINTING_CAPTION));
    setWindowModality(Qt::ApplicationModal);

    auto* pLayout = new QVBoxLayout(this);
    auto* pCaption = new QLabel(Text(IDS_PRINTING_CAPTION), this);
    m_pTitle = new QLabel(this);
    auto* pObject = new QLabel(Text(IDS_PRINTING_OBJECT), this);
    m_pPrinter = new QLabel(this);
    m_pPort = new QLabel(this);
    m_pPage = new QLabel(this);
    m_pProgress = new QProgressBar(this);
    m_pCancel = new QPushButton(Text(IDS_PRINTING_CANCEL), this);
    for (QLabel* pLabel : {pCaption, m_pTitle, pObject, m_pPrinter, m_pPort, m_pPage}) {
        pLabel->setAlignment(Qt::AlignHCenter);
        // Names come from files and printers: never read them as markup.
        pLabel->setTextFormat(Qt::PlainText);
        pLayout->addWidget(pLabel);
    }
    pLayout->addWidget(m_pProgress);
    pLayout->addWidget(m_pCancel, 0, Qt::AlignHCenter);
    // Pages done of the job's pages.
    m_pProgress->setFormat(QStringLiteral("%v / %m"));
    connect(m_pCancel, &QPushButton::clicked, this, &CPrintingDlg::reject);
}

void CPrintingDlg::BeginJob(const std::string& strTitle, const std::string& strPrinter, const std::string& strPort,
                            int nPages) {
    // Cleared here and not in EndJob, so IsCancelled still answers for a finished job.
    m_bCancelled = false;
    m_pTitle->setText(QString::fromStdString(strTitle));
    m_pPrinter->setText(QString::fromStdString(strPrinter));
    m_pPort->setText(Text(IDS_PRINT_ON_PORT).replace(QStringLiteral("%1"), QString::fromStdString(strPort)));
    m_pPage->clear();
    // With nPages 0, Qt shows a busy bar instead of a count.
    m_pProgress->setRange(0, nPages);
    m_pProgress->setValue(0);
    show();
    QApplication::processEvents();
}

void CPrintingDlg::ShowPage(int nPage) {
    m_pPage->setText(PageText(nPage));
    // Page nPage is still being made, so page 3 of 10 reads 2 / 10. QProgressBar ignores values
    // above its maximum, hence the cap.
    m_pProgress->setValue(std::min(nPage - 1, m_pProgress->maximum()));
}

bool CPrintingDlg::OnPage(int nPage) {
    ShowPage(nPage);
    // The one chance for the cancel button to be pressed.
    QApplication::processEvents();
    return !m_bCancelled;
}

void CPrintingDlg::EndJob() {
    // The last OnPage left the bar one short; a cancelled job keeps it where it stopped.
    if (!m_bCancelled) m_pProgress->setValue(m_pProgress->maximum());
    hide();
}

// QDialog::reject is not called, so the dialog stays up until EndJob. Repeated presses emit
// nothing more.
void CPrintingDlg::reject() {
    if (m_bCancelled) return;
    m_bCancelled = true;
    emit CancelRequested();
}
