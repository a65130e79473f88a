#pragma once
// CDocumentService: the window's document on the session bus, as interface
// org.kestrin.Kestrin.Document on /org/kestrin/Kestrin/window/1 (described in
// res/dbus/org.kestrin.Kestrin.Document.xml): another program opens a file
// in the window, reads the titles and checks, selects a form, sets checks
// and prints the checked forms, and hears when a load or a job ends.

#include <QDBusContext>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class CMainFrame;

class CDocumentService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kestrin.Kestrin.Document")
public:
    static constexpr const char* OBJECT_PATH = "/org/kestrin/Kestrin/window/1";

    // pFrame (not owned) must outlive the service.
    explicit CDocumentService(CMainFrame* pFrame);

public slots:
    bool OpenFile(const QString& strPath);
    QString GetPath() const;
    QStringList GetTitles() const;
    QList<bool> GetChecks() const;
    void SelectForm(int nIndex);
    int GetCurrentForm() const;
    void SetChecks(const QList<int>& indices, bool bChecked);
    bool PrintChecked();

signals:
    void LoadingEnded(const QString& strPath, int nForms);
    void JobEnded(const QString& strResult);

private:
    // False (after an error reply) when nIndex is no form of the document.
    bool CheckIndex(int nIndex);

    CMainFrame* m_pFrame;
};
