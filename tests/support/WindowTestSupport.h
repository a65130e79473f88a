#pragma once
// Small helpers of the window tests: files for them to open and drops as a
// file manager makes them.

#include <QMimeData>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>
#include <string>

// Writes strData (bytes as they are) to the file strName in dir; its path.
QString WriteTestFile(const QTemporaryDir& dir, const QString& strName, const std::string& strData);

// Drags the data onto the middle of the widget and, when the drag is
// accepted, drops it. True when the drop was accepted.
bool DragAndDrop(QWidget* pTarget, const QMimeData& data);
