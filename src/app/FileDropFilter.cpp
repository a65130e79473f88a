#include "app/FileDropFilter.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "app/MainFrame.h"

CFileDropFilter::CFileDropFilter(CMainFrame* pFrame) : QObject(pFrame), m_pFrame(pFrame) {}

CFileDropFilter* CFileDropFilter::Install(CMainFrame* pFrame) {
    auto* pFilter = new CFileDropFilter(pFrame);
    pFrame->setAcceptDrops(true);
    pFrame->installEventFilter(pFilter);
    return pFilter;
}

QString CFileDropFilter::DroppedFile(const QMimeData* pData) {
    if (pData == nullptr || !pData->hasUrls()) return {};
    for (const QUrl& url : pData->urls()) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty()) return url.toLocalFile();
    }
    return {};
}

bool CFileDropFilter::eventFilter(QObject* pWatched, QEvent* pEvent) {
    if (pWatched != m_pFrame) return false;
    switch (pEvent->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* pDrag = static_cast<QDragMoveEvent*>(pEvent);
            if (DroppedFile(pDrag->mimeData()).isEmpty()) {
                pDrag->ignore();
            } else {
                pDrag->setDropAction(Qt::CopyAction);
                pDrag->accept();
            }
            return true;
        }
        case QEvent::Drop: {
            auto* pDrop = static_cast<QDropEvent*>(pEvent);
            QString strPath = DroppedFile(pDrop->mimeData());
            if (strPath.isEmpty()) {
                pDrop->ignore();
                return true;
            }
            pDrop->setDropAction(Qt::CopyAction);
            pDrop->accept();
            // The file manager waits for the drop to finish; open afterwards
            // so that a message box about the file does not hold it up.
            QMetaObject::invokeMethod(
                m_pFrame, [pFrame = m_pFrame, strPath] { pFrame->OpenDocumentFile(strPath); }, Qt::QueuedConnection);
            return true;
        }
        default:
            return false;
    }
}
