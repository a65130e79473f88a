// The About box and the printer setup dialog, driven through their widgets.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "core/RecordingMessageService.h"
#include "res/Strings.h"
#include "views/AboutDlg.h"
#include "views/PrinterSetupDlg.h"

namespace {

QString Text(int nId) { return QString::fromStdString(LoadString(nId)); }

std::vector<CPrinterDest> FakeDests() {
    return {
        {"Office", "idle", "Generic PostScript", "2F east", "A4 and A3", false},
        {"Plotter", "stopped", "Large format", "Basement", "", true},
        {"Label-Writer", "processing", "Labels 62mm", "", "<b>Shipping</b> desk", false},
    };
}

TEST(AboutDlg, ShowsIconNameVersionAndPeriodAndClosesWithOk) {
    CAboutDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("ﾊﾞｰｼﾞｮﾝ情報"));
    auto* pIcon = dlg.findChild<QLabel*>("icon");
    ASSERT_NE(pIcon, nullptr);
    EXPECT_FALSE(pIcon->pixmap().isNull());
    EXPECT_EQ(pIcon->pixmap().width(), 48);
    EXPECT_EQ(dlg.findChild<QLabel*>("version")->text(), QStringLiteral("Version 2.1"));
    EXPECT_FALSE(dlg.findChild<QLabel*>("product")->text().isEmpty());
    EXPECT_FALSE(dlg.findChild<QLabel*>("period")->text().isEmpty());

    auto* pOk = dlg.findChild<QPushButton*>("ok");
    ASSERT_NE(pOk, nullptr);
    EXPECT_EQ(pOk->text(), QStringLiteral("OK"));
    dlg.show();
    QTest::mouseClick(pOk, Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(dlg.isVisible());
}

TEST(PrinterSetupDlg, ListsPrintersAndFillsTheLinesOfTheChosenOne) {
    CPrinterSetupDlg dlg(FakeDests(), "Office");
    EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("ﾌﾟﾘﾝﾀの設定"));
    QComboBox* pList = dlg.GetPrinterList();
    ASSERT_EQ(pList->count(), 3);
    EXPECT_EQ(pList->itemText(2), QStringLiteral("Label-Writer"));
    EXPECT_EQ(pList->currentText(), QStringLiteral("Office"));
    EXPECT_EQ(dlg.GetStatusLine()->text(), Text(IDS_PRINTER_IDLE));
    EXPECT_EQ(dlg.GetTypeLine()->text(), QStringLiteral("Generic PostScript"));
    EXPECT_EQ(dlg.GetWhereLine()->text(), QStringLiteral("2F east"));
    EXPECT_EQ(dlg.GetCommentLine()->text(), QStringLiteral("A4 and A3"));

    // Choosing another printer, by keyboard, fills the lines again.
    dlg.show();
    pList->setFocus();
    QTest::keyClick(pList, Qt::Key_Down);
    QTest::keyClick(pList, Qt::Key_Down);
    EXPECT_EQ(pList->currentText(), QStringLiteral("Label-Writer"));
    EXPECT_EQ(dlg.GetStatusLine()->text(), Text(IDS_PRINTER_PROCESSING));
    EXPECT_EQ(dlg.GetTypeLine()->text(), QStringLiteral("Labels 62mm"));
    EXPECT_EQ(dlg.GetWhereLine()->text(), QString());
    // Shown as the print system has it, not read as markup.
    EXPECT_EQ(dlg.GetCommentLine()->text(), QStringLiteral("<b>Shipping</b> desk"));
    for (QLabel* pLine : {dlg.GetStatusLine(), dlg.GetTypeLine(), dlg.GetWhereLine(), dlg.GetCommentLine()})
        EXPECT_EQ(pLine->textFormat(), Qt::PlainText) << pLine->objectName().toStdString();
    EXPECT_EQ(dlg.GetOkButton()->text(), QStringLiteral("OK"));
    EXPECT_EQ(dlg.GetCancelButton()->text(), QStringLiteral("Cancel"));
}

TEST(PrinterSetupDlg, StartsOnDefaultWhenCurrentIsUnknown) {
    CPrinterSetupDlg dlg(FakeDests(), "Gone");
    EXPECT_EQ(dlg.GetPrinterList()->currentText(), QStringLiteral("Plotter"));
    EXPECT_EQ(dlg.GetStatusLine()->text(), Text(IDS_PRINTER_STOPPED));
    EXPECT_EQ(CPrinterSetupDlg::StateText("unknown-state"), QStringLiteral("unknown-state"));
}

// Runs the dialog through RunSetup, letting fnDrive work the widgets once
// it is shown.
bool RunWith(const std::function<void(CPrinterSetupDlg&)>& fnDrive, std::string& strCurrent,
             std::vector<CPrinterDest> dests = FakeDests()) {
    return CPrinterSetupDlg::RunSetup(
        nullptr, std::move(dests), strCurrent, [&](const std::string& strName) { strCurrent = strName; },
        [&](CPrinterSetupDlg& dlg) {
            QTimer::singleShot(0, &dlg, [&] { fnDrive(dlg); });
            return dlg.exec();
        });
}

TEST(PrinterSetupDlg, OkMakesTheChoiceCurrentAndCancelKeepsIt) {
    std::string strCurrent = "Office";
    EXPECT_TRUE(RunWith(
        [](CPrinterSetupDlg& dlg) {
            dlg.GetPrinterList()->setCurrentIndex(1);
            QTest::mouseClick(dlg.GetOkButton(), Qt::LeftButton);
        },
        strCurrent));
    EXPECT_EQ(strCurrent, "Plotter");

    EXPECT_FALSE(RunWith(
        [](CPrinterSetupDlg& dlg) {
            dlg.GetPrinterList()->setCurrentIndex(2);
            QTest::mouseClick(dlg.GetCancelButton(), Qt::LeftButton);
        },
        strCurrent));
    EXPECT_EQ(strCurrent, "Plotter");

    // Escape cancels as well.
    EXPECT_FALSE(RunWith(
        [](CPrinterSetupDlg& dlg) {
            dlg.GetPrinterList()->setCurrentIndex(0);
            QTest::keyClick(&dlg, Qt::Key_Escape);
        },
        strCurrent));
    EXPECT_EQ(strCurrent, "Plotter");
}

TEST(PrinterSetupDlg, NoPrinterIsReportedAndChangesNothing) {
    CRecordingMessageService messages;
    std::string strCurrent = "Office";
    bool bDialogShown = false;
    EXPECT_FALSE(RunWith([&](CPrinterSetupDlg& dlg) { bDialogShown = true; dlg.reject(); }, strCurrent, {}));
    EXPECT_FALSE(bDialogShown);
    EXPECT_EQ(strCurrent, "Office");
    ASSERT_EQ(messages.m_messages.size(), 1u);
    EXPECT_EQ(messages.m_messages[0].m_strText, LoadString(IDS_NO_PRINTER));
}

}  // namespace
