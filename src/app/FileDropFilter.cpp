/*
 * Turns a drag and drop on the main frame into an open of the dropped file. Once Install has
 * hooked the filter in, eventFilter sees the frame's events first and asks DroppedFile both while
 * the drag hovers and at the drop, so both answers follow the same rule.
 */
#include "app/FileDropFilter.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "app/MainFrame.h"
#include "doc/NativePath.h"

CFileDropFilter::CFileDropFilter(CMainFrame* pFrame) : QObject(pFrame), m_pFrame(pFrame) {}

CFileDropFilter* CFileDropFilter::Install(CMainFrame* pFrame) {
    auto* pFilter = new CFileDropFilter(pFrame);
    pFrame->setAcceptDrops(true);
    pFrame->installEventFilter(pFilter);
    return pFilter;
}

std::filesystem::path CFileDropFilter::DroppedFile(const QMimeData* pData) {
    if (pData == nullptr || !pData->hasUrls()) return {};
    // URLs without a native path are passed over: when only the second of three URLs has one, that
    // path is returned.
    for (const QUrl& url : pData->urls()) {
        std::filesystem::path path = NativePathOf(url);
        if (!path.empty()) return path;
    }
    return {};
}

bool CFileDropFilter::eventFilter(QObject* pWatched, QEvent* pEvent) {
    if (pWatched != m_pFrame) return false;
    switch (pEvent->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
            auto* pDrag = static_cast<QDragMoveEvent*>(pEvent);
            if (DroppedFile(pDrag->mimeData()).empty()) {
                pDrag->ignore();
            } else {
                // A copy, whatever the source proposed: after a move the source might delete the
                // original.
                pDrag->setDropAction(Qt::CopyAction);
                pDrag->accept();
            }
            // Refused drags end here too and do not reach the frame's own handlers.
            return true;
        }
        case QEvent::Drop: {
            auto* pDrop = static_cast<QDropEvent*>(pEvent);
            std::filesystem::path path = DroppedFile(pDrop->mimeData());
            if (path.empty()) {
                pDrop->ignore();
                return true;
            }
            pDrop->setDropAction(Qt::CopyAction);
            pDrop->accept();
            // The file manager waits for the drop to finish; open afterwards
            // so that a message box about the file does not hold it up.
            QMetaObject::invokeMethod(
                m_pFrame, [pFrame = m_pFrame, path] { pFrame->OpenDocumentFile(path); }, Qt::QueuedConnection);
            return true;
        }
        default:
            return false;
    }
}
