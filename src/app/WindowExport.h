#pragma once
// CWindowExport: File > ｴｸｽﾎﾟｰﾄ. Writes the current form, the checked forms
// or all of them as PDF or PostScript, or the current page as PNG or SVG, by
// running the program's own command-line export (kestrin --export) on the
// open file, with a progress box whose button stops it (a stopped export
// leaves nothing behind, as the command line's does on a signal).

#include <QObject>
#include <QString>
#include <QStringList>

class CKestrinDoc;
class QProgressDialog;
class QWidget;

class CWindowExport : public QObject {
    Q_OBJECT
public:
    enum Scope { EXPORT_CURRENT_FORM, EXPORT_CHECKED_FORMS, EXPORT_ALL_FORMS, EXPORT_CURRENT_PAGE };

    explicit CWindowExport(QObject* pParent = nullptr);

    // The program that exports; this program unless set (tests name the
    // built one).
    void SetProgram(const QString& strProgram) { m_strProgram = strProgram; }

    // The arguments after --export for the scope: the file to write, the
    // open file, and the forms (1-based ranges) or the page and the zoom
    // dZoom it is shown at.
    static QStringList ArgumentsFor(Scope scope, const CKestrinDoc& doc, const QString& strOutput, double dZoom);
    // True when the scope has something to write.
    static bool CanExport(Scope scope, const CKestrinDoc& doc);

    // Runs the export with its progress box over pParent; false when it
    // failed (the reason has been shown) or was stopped.
    bool Run(QWidget* pParent, const QStringList& args);
    // The progress box while Run runs; null otherwise.
    QProgressDialog* GetProgressDialog() const { return m_pProgress; }

signals:
    // The progress box is up (tests stop the export from here).
    void Started();

private:
    QString m_strProgram;
    QProgressDialog* m_pProgress = nullptr;
};
