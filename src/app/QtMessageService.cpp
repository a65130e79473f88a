#include "app/QtMessageService.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QString>

#include "res/Strings.h"

namespace {

QMessageBox::Icon IconOf(unsigned nType) {
    switch (nType & 0xF0) {
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

// A line longer than this many characters is cut in the middle.
constexpr qsizetype MAX_LINE = 100;
constexpr qsizetype KEEP_TAIL = 16;

// Moves a cut off the second half of a surrogate pair.
qsizetype CutAt(const QString& str, qsizetype n) { return n > 0 && str.at(n).isLowSurrogate() ? n - 1 : n; }

}  // namespace

QString CQtMessageService::ShortenForBox(const QString& strText) {
    // A message may quote megabytes of a file's text; the box shows its
    // start and its end around an ellipsis, so that it stays readable, fits
    // the screen and is laid out at once.
    QStringList lines = strText.split(QLatin1Char('\n'));
    for (QString& strLine : lines) {
        if (strLine.size() <= MAX_LINE) continue;
        const qsizetype nHead = CutAt(strLine, MAX_LINE - KEEP_TAIL - 1);
        const qsizetype nTail = CutAt(strLine, strLine.size() - KEEP_TAIL);
        strLine = strLine.left(nHead) + QChar(0x2026) + strLine.mid(nTail);
    }
    return lines.join(QLatin1Char('\n'));
}

int CQtMessageService::MessageBox(const std::string& strText, unsigned nType) {
    const bool bOkCancel = (nType & 0x0F) == MB_OKCANCEL;
    QMessageBox box(IconOf(nType), QString::fromStdString(LoadString(IDS_APP_TITLE)),
                    ShortenForBox(QString::fromStdString(strText)),
                    bOkCancel ? (QMessageBox::Ok | QMessageBox::Cancel) : QMessageBox::Ok,
                    QApplication::activeWindow());
    // Messages quote text from form files: show it as written, never as markup.
    box.setTextFormat(Qt::PlainText);
    // Long messages wrap rather than widen the box.
    if (auto* pLabel = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) pLabel->setWordWrap(true);
    box.setWindowModality(Qt::ApplicationModal);
    if (bOkCancel && (nType & MB_OKPRINTS) != 0)
        box.button(QMessageBox::Ok)->setText(QString::fromStdString(LoadString(IDS_PRINT_BUTTON)));
    box.setDefaultButton(bOkCancel && (nType & MB_DEFBUTTON2) != 0 ? QMessageBox::Cancel : QMessageBox::Ok);
    box.setEscapeButton(bOkCancel ? QMessageBox::Cancel : QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok ? IDOK : IDCANCEL;
}
