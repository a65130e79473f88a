/*
 * Puts test bytes on disk and plays a drop by sending the drag events straight to the widget, with
 * no mouse or window system involved.
 */
#include "tests/support/WindowTestSupport.h"

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <gtest/gtest.h>

QString WriteTestFile(const QTemporaryDir& dir, const QString& strName, const std::string& strData) {
    const QString strPath = dir.filePath(strName);
    QFile file(strPath);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << strPath.toStdString();
    file.write(strData.data(), static_cast<qint64>(strData.size()));
    // The file is flushed and closed as it goes out of scope, so the caller can open the path at
    // once.
    return strPath;
}

bool DragAndDrop(QWidget* pTarget, const QMimeData& data) {
    const QPoint pos(pTarget->width() / 2, pTarget->height() / 2);
    QDragEnterEvent enter(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pTarget, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(pos), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pTarget, &drop);
    return drop.isAccepted();
}
