/*
 * Answers D-Bus calls about the window's document and signals when a load or a print job has
 * ended. Queries and check changes work on the document at once, with indexes tested by CheckIndex
 * first. Opening and printing run event loops of their own, so both are put off to the window's
 * loop by a zero timer. An open then reports through its delayed reply, a print job through
 * JobEnded.
 */
#include "app/DocumentService.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QTimer>
#include <exception>

#include "app/DocumentPrinting.h"
#include "doc/KestrinDoc.h"
#include "app/MainFrame.h"
#include "core/MessageService.h"
#include "model/Form.h"
#include "print/PrintView.h"

namespace {

// Any code without a case of its own, PRINT_FAILED among them, is reported as "failed".
QString ResultName(int nResult) {
    switch (nResult) {
        case PRINT_DONE:
            return QStringLiteral("done");
        case PRINT_NOTHING:
            return QStringLiteral("nothing");
        case PRINT_CANCELLED:
            return QStringLiteral("cancelled");
        default:
            return QStringLiteral("failed");
    }
}

}  // namespace

CDocumentService::CDocumentService(CMainFrame* pFrame) : QObject(pFrame), m_pFrame(pFrame) {
    // Qt D-Bus can carry these list types in calls and replies only once they are registered.
    qDBusRegisterMetaType<QList<bool>>();
    qDBusRegisterMetaType<QList<int>>();
    CKestrinDoc* pDoc = m_pFrame->GetDocument();
    connect(pDoc, &CKestrinDoc::LoadingChanged, this, [this, pDoc](bool bLoading) {
        if (!bLoading) emit LoadingEnded(pDoc->GetPathName(), pDoc->GetFormCount());
    });
}

bool CDocumentService::OpenFile(const QString& strPath) {
    // The load runs its own event loop: the answer goes out once it has
    // ended, from the window's loop rather than from inside this call.
    setDelayedReply(true);
    // The call and its connection are copied now because the D-Bus context holds only while this
    // call runs, and the reply is sent later.
    const QDBusMessage call = message();
    QDBusConnection bus = connection();
    QTimer::singleShot(0, m_pFrame, [this, call, bus, strPath]() mutable {
        const bool bOpened = m_pFrame->OpenDocumentFile(strPath);
        bus.send(call.createReply(bOpened));
    });
    // With the delayed reply set, this value is not sent; the caller gets bOpened instead.
    return false;
}

QString CDocumentService::GetPath() const { return m_pFrame->GetDocument()->GetPathName(); }

QStringList CDocumentService::GetTitles() const {
    const CTitleListModel& titles = m_pFrame->GetDocument()->GetTitleModel();
    QStringList list;
    for (int i = 0; i < titles.GetCount(); ++i) list << titles.GetText(i);
    return list;
}

QList<bool> CDocumentService::GetChecks() const {
    const CTitleListModel& titles = m_pFrame->GetDocument()->GetTitleModel();
    QList<bool> list;
    for (int i = 0; i < titles.GetCount(); ++i) list << (titles.GetCheck(i) != 0);
    return list;
}

// On a bad index the error reply has already gone out when this returns false, so the calling slot
// has only to return.
bool CDocumentService::CheckIndex(int nIndex) {
    if (nIndex >= 0 && nIndex < m_pFrame->GetDocument()->GetFormCount()) return true;
    sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("no form %1").arg(nIndex));
    return false;
}

void CDocumentService::SelectForm(int nIndex) {
    if (!CheckIndex(nIndex)) return;
    CKestrinDoc* pDoc = m_pFrame->GetDocument();
    pDoc->SetCurrentForm(pDoc->GetForm(nIndex));
}

int CDocumentService::GetCurrentForm() const {
    const CKestrinDoc* pDoc = m_pFrame->GetDocument();
    return pDoc->IndexOf(pDoc->GetCurrentForm());
}

void CDocumentService::SetChecks(const QList<int>& indices, bool bChecked) {
    // All or nothing: a bad index changes no check.
    for (int nIndex : indices)
        if (!CheckIndex(nIndex)) return;
    CTitleListModel& titles = m_pFrame->GetDocument()->GetTitleModel();
    for (int nIndex : indices) titles.SetCheck(nIndex, bChecked ? 1 : 0);
}

// True means only that the job was scheduled; how it went comes with JobEnded.
bool CDocumentService::PrintChecked() {
    CKestrinDoc* pDoc = m_pFrame->GetDocument();
    if (!pDoc->CanPrint() || pDoc->IsBusy() || !pDoc->IsAnyFormChecked()) return false;
    // The job runs its dialog's loop: it starts from the window's loop once
    // this call has been answered.
    QTimer::singleShot(0, m_pFrame, [this, pDoc] {
        // This value stands when the job is skipped or throws, so JobEnded then says "failed".
        int nResult = PRINT_FAILED;
        // Asked again because the document may have become busy between the answer and this timer.
        if (!pDoc->IsBusy()) {
            try {
                // bAsk stays false, so no print dialog opens and the job goes to the current
                // printer as it is set. A partly read document still brings up its question.
                nResult = ::PrintCheckedForms(*pDoc, m_pFrame);
            } catch (const std::exception& e) {
                ShowMessage(e.what(), MB_OK | MB_ICONEXCLAMATION);
            }
        }
        emit JobEnded(ResultName(nResult));
    });
    return true;
}
