#include "app/QtMessageService.h"

#include <QApplication>
#include <QMessageBox>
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

}  // namespace

int CQtMessageService::MessageBox(const std::string& strText, unsigned nType) {
    const bool bOkCancel = (nType & 0x0F) == MB_OKCANCEL;
    QMessageBox box(IconOf(nType), QString::fromStdString(LoadString(IDS_APP_TITLE)),
                    QString::fromStdString(strText),
                    bOkCancel ? (QMessageBox::Ok | QMessageBox::Cancel) : QMessageBox::Ok,
                    QApplication::activeWindow());
    // Messages quote text from form files: show it as written, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(bOkCancel ? QMessageBox::Cancel : QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok ? IDOK : IDCANCEL;
}
