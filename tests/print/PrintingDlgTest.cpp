// The printing dialog: what it shows while a job's pages are made, and its
// cancel button stopping the job before anything reaches the printer.

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "core/RecordingMessageService.h"
#include "app/PrintingDlg.h"
#include "tests/print/PrintTestSupport.h"

namespace {

TEST(PrintingDlg, ShowsJobPrinterPortAndPage) {
    CPrintingDlg dlg;
    dlg.BeginJob("forms.ksf", "office", "ipp://printer.example/ipp/print", 3);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.windowTitle().toStdString(), "印刷中");
    EXPECT_EQ(dlg.GetTitleLabel()->text().toStdString(), "forms.ksf");
    EXPECT_EQ(dlg.GetPrinterLabel()->text().toStdString(), "office");
    EXPECT_EQ(dlg.GetPortLabel()->text().toStdString(), "ipp://printer.example/ipp/print へ出力中");
    EXPECT_EQ(dlg.GetCancelButton()->text().toStdString(), "ｷｬﾝｾﾙ");

    EXPECT_TRUE(dlg.OnPage(2));
    EXPECT_EQ(dlg.GetPageLabel()->text().toStdString(), "ﾍﾟｰｼﾞ 2");
    EXPECT_EQ(dlg.GetProgressBar()->maximum(), 3);
    EXPECT_EQ(dlg.GetProgressBar()->value(), 1);

    QTest::mouseClick(dlg.GetCancelButton(), Qt::LeftButton);
    EXPECT_FALSE(dlg.OnPage(3));
    dlg.EndJob();
    EXPECT_FALSE(dlg.isVisible());
}

TEST(PrintingDlg, CancelDuringTheJobSendsNothing) {
    CRecordingMessageService messages;
    CFakePrinter printer;
    auto pForm = MakeForm(3);
    for (const bool bEscape : {false, true}) {
        CPrintingDlg dlg;
        CPrintView view(&printer);
        view.SetProgress(&dlg);
        view.AddForm(pForm.get());
        // Pressed while the dialog is up, as a user would.
        QTimer::singleShot(0, &dlg, [&dlg, bEscape] {
            if (bEscape) {
                QTest::keyClick(&dlg, Qt::Key_Escape);
            } else {
                dlg.GetCancelButton()->click();
            }
        });
        EXPECT_EQ(view.PrintForms(), PRINT_CANCELLED);
        EXPECT_TRUE(dlg.IsCancelled());
        EXPECT_FALSE(dlg.isVisible());
    }
    EXPECT_TRUE(printer.m_jobs.empty());
    EXPECT_TRUE(messages.m_messages.empty());

    // A job nobody cancels goes through with the same dialog.
    CPrintingDlg dlg;
    CPrintView view(&printer);
    view.SetProgress(&dlg);
    view.AddForm(pForm.get());
    EXPECT_EQ(view.PrintForms(), PRINT_DONE);
    EXPECT_EQ(printer.m_jobs.size(), 1u);
    EXPECT_EQ(dlg.GetPageLabel()->text().toStdString(), "ﾍﾟｰｼﾞ 3");
    EXPECT_EQ(dlg.GetProgressBar()->value(), 3);
}

}  // namespace
