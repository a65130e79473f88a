/*
 * Exports by starting a second process on the document's file and waiting for it in a local event
 * loop, so the window stays responsive. CanExport decides whether a scope can be used,
 * ArgumentsFor turns it into a command line, and Run starts the process, shows the progress box
 * and reports failures. The child gets the document by its path, so it works from the file on disk
 * and not from the document in memory.
 */
#include "app/WindowExport.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProgressDialog>

#include "doc/KestrinDoc.h"
#include "doc/NativePath.h"
#include "core/MessageService.h"
#include "model/Scale.h"
#include "res/Strings.h"

namespace {

QString Text(int nId) { return QString::fromStdString(LoadString(nId)); }

// 1-based ranges of the checked forms: "1,3-5".
QString CheckedRanges(const CKestrinDoc& doc) {
    QStringList ranges;
    const int nCount = doc.GetFormCount();
    for (int i = 0; i < nCount; ++i) {
        if (!doc.GetForm(i)->m_bPrint) continue;
        // Extends j to the last form of an unbroken run of checks. With the forms at 2, 3 and 4
        // checked, i is 2 and j ends at 4, which gives "3-5"; i then moves to 4 so that the loop
        // goes on behind the run.
        int j = i;
        while (j + 1 < nCount && doc.GetForm(j + 1)->m_bPrint) ++j;
        ranges << (i == j ? QString::number(i + 1) : QStringLiteral("%1-%2").arg(i + 1).arg(j + 1));
        i = j;
    }
    return ranges.join(QLatin1Char(','));
}

}  // namespace

CWindowExport::CWindowExport(QObject* pParent) : QObject(pParent) {}

bool CWindowExport::CanExport(Scope scope, const CKestrinDoc& doc) {
    // A document without a path has no file to hand to the child process.
    if (doc.GetPath().empty() || doc.IsLoading() || doc.GetFormCount() == 0) return false;
    switch (scope) {
    case EXPORT_CURRENT_FORM:
    case EXPORT_CURRENT_PAGE: return doc.GetCurrentForm() != nullptr;
    case EXPORT_CHECKED_FORMS: return doc.IsAnyFormChecked();
    case EXPORT_ALL_FORMS: return true;
    }
    return false;
}

QStringList CWindowExport::ArgumentsFor(Scope scope, const CKestrinDoc& doc, const QString& strOutput) {
    // The output file has to stay first: Run takes the name shown in the progress box from the
    // first argument.
    QStringList args{strOutput, QFile::decodeName(QByteArray::fromStdString(doc.GetPath().native()))};
    const int nCurrent = doc.IndexOf(doc.GetCurrentForm()) + 1;
    switch (scope) {
    case EXPORT_CURRENT_FORM: args << QStringLiteral("--forms") << QString::number(nCurrent); break;
    // The window's checks, which may differ from the file's PRINT flags.
    case EXPORT_CHECKED_FORMS: args << QStringLiteral("--forms") << CheckedRanges(doc); break;
    case EXPORT_ALL_FORMS: break;
    case EXPORT_CURRENT_PAGE:
        // The current form is used without a null check here, so ask CanExport about this scope
        // first.
        args << QStringLiteral("--form") << QString::number(nCurrent) << QStringLiteral("--page")
             << QString::number(doc.GetCurrentForm()->m_nViewPage + 1) << QStringLiteral("--zoom")
             << QString::number(g_dScale);
        break;
    }
    args << QStringLiteral("--quiet");
    return args;
}

bool CWindowExport::Run(QWidget* pParent, const QStringList& args) {
    if (args.isEmpty()) return false;
    QProcess process;
    process.setProgram(m_strProgram.isEmpty() ? QCoreApplication::applicationFilePath() : m_strProgram);
    process.setArguments(QStringList{QStringLiteral("--export")} + args);
    // Standard error is kept apart from standard output because its text becomes the message shown
    // when the export fails.
    process.setProcessChannelMode(QProcess::SeparateChannels);

    // Minimum and maximum are both 0, which gives a busy bar without a percentage.
    QProgressDialog progress(QString::fromStdString(FormatMessageText(LoadString(IDS_EXPORTING),
                                                                      {QFileInfo(args.first()).fileName().toStdString()})),
                             Text(IDS_EXPORT_STOP), 0, 0, pParent);
    progress.setObjectName(QStringLiteral("ExportProgress"));
    progress.setWindowTitle(Text(IDS_APP_TITLE));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    m_pProgress = &progress;

    // The lambdas below capture this flag and the process by reference. They are tied to the loop,
    // which is declared last and so destroyed first, taking the connections with it.
    bool bStopped = false;
    QEventLoop loop;
    connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) loop.quit();
    });
    // A signal ends the export with nothing written.
    connect(&progress, &QProgressDialog::canceled, &loop, [&] {
        bStopped = true;
        // This only asks the process to end; the loop goes on until finished arrives.
        process.terminate();
    });
    process.start();
    progress.show();
    emit Started();
    // A failed start may already have been signalled inside start(), when quitting the loop had no
    // effect. Entering the loop then would wait for a signal that never comes.
    if (process.state() != QProcess::NotRunning) loop.exec();
    m_pProgress = nullptr;
    if (process.state() != QProcess::NotRunning) process.waitForFinished(5000);
    // Tested before the exit status, since a terminated process would otherwise be reported to the
    // user as a failure.
    if (bStopped) return false;
    // A process that never started still has a normal exit status and exit code 0, so without this
    // test it would pass for a success.
    if (process.error() == QProcess::FailedToStart) {
        ShowMessage(process.errorString().toStdString(), MB_ICONEXCLAMATION);
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QString strReason = QString::fromUtf8(process.readAllStandardError()).trimmed();
        ShowMessage(strReason.isEmpty() ? process.errorString().toStdString() : strReason.toStdString(), MB_ICONEXCLAMATION);
        return false;
    }
    return true;
}
