#pragma once
// CFileDropFilter: lets the main window accept form files dropped from the
// file manager. A dropped file is opened as File > Open would open it; of
// several files the first is opened (the program holds one document).

#include <QObject>
#include <QString>
#include <filesystem>

class CMainFrame;
class QMimeData;

class CFileDropFilter : public QObject {
    Q_OBJECT
public:
    // Installs itself on the frame (and is owned by it).
    static CFileDropFilter* Install(CMainFrame* pFrame);

    // The local file a drop of this data would open; empty when none.
    // (as the file's bytes, which need not be UTF-8).
    static std::filesystem::path DroppedFile(const QMimeData* pData);

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    explicit CFileDropFilter(CMainFrame* pFrame);
    CMainFrame* m_pFrame;
};
