#pragma once
// CReloadBar: the bar above the pages that says the open file has changed
// on disk and offers to read it again. It watches the file itself: an
// editor that saves by replacing the file is followed to the new file, and
// a file that is gone for a while is noticed when it comes back.

#include <QFileSystemWatcher>
#include <QFrame>
#include <QString>

class QLabel;
class QPushButton;

class CReloadBar : public QFrame {
    Q_OBJECT
public:
    explicit CReloadBar(QWidget* pParent = nullptr);

    // Watches the file (strPath as Qt names it; strShown as it is shown),
    // hiding the bar; an empty path watches nothing.
    void Watch(const QString& strPath, const QString& strShown);
    QString GetWatchedPath() const { return m_strPath; }

    QLabel* GetMessage() const { return m_pMessage; }
    QPushButton* GetReloadButton() const { return m_pReload; }

signals:
    // The user asked for the file to be read again.
    void ReloadRequested();

private:
    void OnFileChanged();
    void OnFolderChanged();

    QFileSystemWatcher m_watcher;
    QString m_strPath;
    QString m_strShown;
    QLabel* m_pMessage = nullptr;
    QPushButton* m_pReload = nullptr;
};
