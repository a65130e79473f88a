// The print range dialog driven headless: its controls as it opens, the
// order of its checks and messages with focus and selection, the arrows, and
// OK and Cancel through the modal loop.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "core/RecordingMessageService.h"
#include "res/Strings.h"
#include "tests/print/PrintTestSupport.h"
#include "views/PrintRangeDlg.h"

namespace {

// Clicks a radio button on its indicator, where a user clicks it.
void ClickRadio(QRadioButton* pButton) {
    // By default QTest clicks the centre of a widget, which can lie beyond the button's text when
    // the button is wide. A point 6 pixels from the left edge at half height falls on the
    // indicator.
    QTest::mouseClick(pButton, Qt::LeftButton, {}, QPoint(6, pButton->height() / 2));
}

class PrintRangeDlgTest : public ::testing::Test {
protected:
    // Sets the members as a caller does before opening: five pages, the range 1 to 5, and m_nRange
    // 1 for a page range (0 is the whole form). The tests with tables call it again for each case,
    // which replaces the dialog with a new one.
    void SetUp() override {
        m_dlg = std::make_unique<CPrintRangeDlg>();
        m_dlg->SetMaxPage(5);
        m_dlg->m_nStart = 1;
        m_dlg->m_nEnd = 5;
        m_dlg->m_nRange = 1;
        m_dlg->m_strTitle = std::string("通行経路表");
        m_dlg->m_strPageCount = std::string("5");
    }

    // Opens the dialog without its modal loop, so OnInitDialog is called by hand. It brings the
    // members into the controls, so a test must set them before this call.
    void Open() {
        m_dlg->OnInitDialog();
        m_dlg->show();
        m_dlg->activateWindow();
        // The focus checks need an active window. The ASSERT ends only this function, not the test
        // that called it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_dlg.get()));
    }

    // Records the messages, so a test can read them and no message box waits for an answer.
    // Members are destroyed in reverse order, so it outlives the dialog.
    CRecordingMessageService m_messages;
    std::unique_ptr<CPrintRangeDlg> m_dlg;
};

TEST_F(PrintRangeDlgTest, OpensWithTheMembersInItsControls) {
    Open();
    EXPECT_EQ(m_dlg->windowTitle().toStdString(), "印刷範囲の設定");
    EXPECT_EQ(m_dlg->GetTitleLabel()->text().toStdString(), "通行経路表");
    EXPECT_EQ(m_dlg->GetPageCountLabel()->text().toStdString(), "5");
    EXPECT_EQ(m_dlg->GetStartEdit()->text(), "1");
    EXPECT_EQ(m_dlg->GetEndEdit()->text(), "5");
    EXPECT_TRUE(m_dlg->GetRangePagesButton()->isChecked());
    EXPECT_FALSE(m_dlg->GetRangeAllButton()->isChecked());
    EXPECT_TRUE(m_dlg->GetStartEdit()->isEnabled());
    EXPECT_EQ(m_dlg->GetRangeAllButton()->text().toStdString(), "帳票全体(&A)");
    EXPECT_EQ(m_dlg->GetOkButton()->text().toStdString(), "OK(&O)");
    EXPECT_EQ(m_dlg->GetCancelButton()->text().toStdString(), "ｷｬﾝｾﾙ(&C)");

    // The radio buttons switch only the edits.
    ClickRadio(m_dlg->GetRangeAllButton());
    EXPECT_FALSE(m_dlg->GetStartEdit()->isEnabled());
    EXPECT_FALSE(m_dlg->GetEndEdit()->isEnabled());
    // The arrows stay usable while the edits are disabled; a later test steps with them in that
    // state.
    EXPECT_TRUE(m_dlg->m_spinStart->GetUpButton()->isEnabled());
    ClickRadio(m_dlg->GetRangePagesButton());
    EXPECT_TRUE(m_dlg->GetStartEdit()->isEnabled());
    EXPECT_TRUE(m_dlg->GetEndEdit()->isEnabled());
}

TEST_F(PrintRangeDlgTest, WholeFormChoiceDisablesTheEditsAtOpening) {
    m_dlg->m_nRange = 0;
    Open();
    EXPECT_TRUE(m_dlg->GetRangeAllButton()->isChecked());
    EXPECT_FALSE(m_dlg->GetStartEdit()->isEnabled());
    EXPECT_FALSE(m_dlg->GetEndEdit()->isEnabled());
    // A disabled edit still shows its number.
    EXPECT_EQ(m_dlg->GetStartEdit()->text(), "1");
}

struct COkCase {
    const char* pszName;
    bool bWholeForm;
    QString strStart;
    QString strEnd;
    int nMessage;          // 0: none, the dialog closes with OK
    std::string strText;   // the message's text when it has inserts
    unsigned nType;
    bool bFocusOnStart;    // where the focus goes after the message
};

TEST_F(PrintRangeDlgTest, OkRunsTheOrderCheckThenEachNumber) {
    // The inserts are the first and last page allowed, and 5 comes from SetMaxPage in SetUp.
    const std::string strRange = FormatMessageText(LoadString(IDP_PARSE_INT_RANGE), {"1", "5"});
    // The order check runs first and reads letters as 0: abc to 3 passes it as 0 to 3 and then
    // fails as a number, while 3 to abc fails it as 3 to 0. 4294967298 is 2 to the power of 32
    // plus 2, so cut to 32 bits it would pass as page 2.
    const std::vector<COkCase> cases = {
        {"start after end", false, "4", "2", IDS_START_AFTER_END, "", MB_OK | MB_ICONEXCLAMATION, true},
        {"start 0 passes the order check, then the range", false, "0", "3", IDP_PARSE_INT_RANGE, strRange,
         MB_OK | MB_ICONEXCLAMATION, true},
        {"letters count as 0 in the order check, then are no number", false, "abc", "3", IDP_PARSE_UINT, "", MB_OK,
         true},
        {"letters in the end make the order check fail first", false, "3", "abc", IDS_START_AFTER_END, "",
         MB_OK | MB_ICONEXCLAMATION, true},
        {"typed past the last page", false, "6", "6", IDP_PARSE_INT_RANGE, strRange, MB_OK | MB_ICONEXCLAMATION,
         true},
        {"end past the last page", false, "2", "9", IDP_PARSE_INT_RANGE, strRange, MB_OK | MB_ICONEXCLAMATION, false},
        {"an end that would wrap round to a valid page", false, "1", "4294967298", IDP_PARSE_INT_RANGE, strRange,
         MB_OK | MB_ICONEXCLAMATION, false},
        {"a minus sign is no unsigned number", false, "-1", "2", IDP_PARSE_UINT, "", MB_OK, true},
        {"empty start", false, "", "2", IDP_PARSE_UINT, "", MB_OK, true},
        {"whole form still checks the order", true, "4", "2", IDS_START_AFTER_END, "", MB_OK | MB_ICONEXCLAMATION,
         true},
        {"whole form still validates the numbers", true, "1", "7", IDP_PARSE_INT_RANGE, strRange,
         MB_OK | MB_ICONEXCLAMATION, false},
    };
    for (const COkCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        SetUp();
        // The recorder is not replaced by SetUp, so the messages of the previous case have to be
        // cleared here.
        m_messages.Clear();
        m_dlg->m_nRange = c.bWholeForm ? 0 : 1;
        Open();
        m_dlg->GetStartEdit()->setText(c.strStart);
        m_dlg->GetEndEdit()->setText(c.strEnd);
        QTest::mouseClick(m_dlg->GetOkButton(), Qt::LeftButton);

        // Exactly one message: the first check that fails ends the run. The ASSERT also guards the
        // access to element 0 below.
        ASSERT_EQ(m_messages.m_messages.size(), 1u);
        const std::string strExpected = c.strText.empty() ? LoadString(c.nMessage) : c.strText;
        EXPECT_EQ(m_messages.m_messages[0].m_strText, strExpected);
        EXPECT_EQ(m_messages.m_messages[0].m_nType, c.nType);
        EXPECT_TRUE(m_dlg->isVisible()) << "the dialog stays open";
        // A rejected dialog has the result 0 as well, so only together with the visibility does
        // this show that it was not closed.
        EXPECT_EQ(m_dlg->result(), 0);
        // With the whole form chosen the edits are disabled and cannot take the focus, so it is
        // checked only for a page range.
        if (!c.bWholeForm) {
            QLineEdit* pExpected = c.bFocusOnStart ? m_dlg->GetStartEdit() : m_dlg->GetEndEdit();
            EXPECT_EQ(QApplication::focusWidget(), pExpected);
            // The whole content is selected, so that typing replaces the wrong number at once.
            EXPECT_EQ(pExpected->selectedText(), pExpected->text());
        }
    }
}

TEST_F(PrintRangeDlgTest, ValidRangeIsStored) {
    // Spaces and tabs around a number and a leading plus are accepted, and a range may be a single
    // page.
    const std::vector<std::tuple<QString, QString, unsigned, unsigned>> cases = {
        {"2", "4", 2, 4},
        {" +3\t", "\t5 ", 3, 5},
        {"5", "5", 5, 5},
    };
    for (const auto& [strStart, strEnd, nStart, nEnd] : cases) {
        SetUp();
        m_messages.Clear();
        Open();
        m_dlg->GetStartEdit()->setText(strStart);
        m_dlg->GetEndEdit()->setText(strEnd);
        QTest::mouseClick(m_dlg->GetOkButton(), Qt::LeftButton);
        EXPECT_TRUE(m_messages.m_messages.empty()) << strStart.toStdString();
        EXPECT_EQ(m_dlg->result(), QDialog::Accepted);
        EXPECT_EQ(m_dlg->m_nStart, nStart);
        EXPECT_EQ(m_dlg->m_nEnd, nEnd);
        EXPECT_EQ(m_dlg->m_nRange, 1);
    }
}

TEST_F(PrintRangeDlgTest, ArrowsStepWithinThePagesAlsoWhenEditsAreDisabled) {
    m_dlg->m_nRange = 0;
    // One step up from 4 reaches the last page, 5, and the second step has to stay there.
    m_dlg->m_nStart = 4;
    Open();
    QToolButton* pUp = m_dlg->m_spinStart->GetUpButton();
    QToolButton* pDown = m_dlg->m_spinStart->GetDownButton();
    QTest::mouseClick(pUp, Qt::LeftButton);
    EXPECT_EQ(m_dlg->GetStartEdit()->text(), "5");
    QTest::mouseClick(pUp, Qt::LeftButton);
    EXPECT_EQ(m_dlg->GetStartEdit()->text(), "5") << "stops at the page count";

    ClickRadio(m_dlg->GetRangePagesButton());
    m_dlg->GetStartEdit()->setText("9");  // typing is not limited by the range
    EXPECT_EQ(m_dlg->GetStartEdit()->text(), "9");
    QTest::mouseClick(pDown, Qt::LeftButton);
    // The typed 9 is first brought back to the limit of 5 and then lowered by one, which gives 4
    // and not 8.
    EXPECT_EQ(m_dlg->GetStartEdit()->text(), "4");
    m_dlg->GetStartEdit()->setText("1");
    QTest::mouseClick(pDown, Qt::LeftButton);
    EXPECT_EQ(m_dlg->GetStartEdit()->text(), "1") << "stops at page 1";

    m_dlg->GetEndEdit()->setFocus();
    m_dlg->GetEndEdit()->setText("3");
    // The arrow keys in the edit step like the buttons: 3 goes up to 4, then twice down to 2.
    QTest::keyClick(m_dlg->GetEndEdit(), Qt::Key_Up);
    EXPECT_EQ(m_dlg->GetEndEdit()->text(), "4");
    QTest::keyClick(m_dlg->GetEndEdit(), Qt::Key_Down);
    QTest::keyClick(m_dlg->GetEndEdit(), Qt::Key_Down);
    EXPECT_EQ(m_dlg->GetEndEdit()->text(), "2");
}

TEST_F(PrintRangeDlgTest, DoModalAnswersOkOrCancel) {
    // Cancel after changing values leaves the members as they were.
    QTimer::singleShot(0, m_dlg.get(), [this] {
        // DoModal blocks until the dialog closes, so the input is queued with a timer beforehand
        // and runs inside the modal loop.
        m_dlg->GetStartEdit()->setText("3");
        m_dlg->GetRangeAllButton()->click();
        m_dlg->GetCancelButton()->click();
    });
    EXPECT_EQ(m_dlg->DoModal(), IDCANCEL);
    EXPECT_EQ(m_dlg->m_nStart, 1u);
    EXPECT_EQ(m_dlg->m_nRange, 1);

    // Escape has to answer like the Cancel button, on the same dialog object opened a second time.
    QTimer::singleShot(0, m_dlg.get(), [this] { QTest::keyClick(m_dlg.get(), Qt::Key_Escape); });
    EXPECT_EQ(m_dlg->DoModal(), IDCANCEL);

    QTimer::singleShot(0, m_dlg.get(), [this] {
        m_dlg->GetStartEdit()->setText("2");
        m_dlg->GetEndEdit()->setText("3");
        m_dlg->GetOkButton()->click();
    });
    EXPECT_EQ(m_dlg->DoModal(), IDOK);
    // Only OK carries the edits into the members, here 2 and 3, which the next run starts from.
    EXPECT_EQ(m_dlg->m_nStart, 2u);
    EXPECT_EQ(m_dlg->m_nEnd, 3u);
    EXPECT_TRUE(m_messages.m_messages.empty());

    // Enter in an edit is OK, with its checks: the first press is refused,
    // the second, after a correction, closes the dialog.
    QTimer::singleShot(0, m_dlg.get(), [this] {
        // The start is still 2 from the run before, so an end of 1 fails the order check, and the
        // corrected 4 passes it.
        m_dlg->GetEndEdit()->setText("1");
        QTest::keyClick(m_dlg->GetEndEdit(), Qt::Key_Return);
        m_dlg->GetEndEdit()->setText("4");
        QTest::keyClick(m_dlg->GetEndEdit(), Qt::Key_Return);
    });
    EXPECT_EQ(m_dlg->DoModal(), IDOK);
    // The recorder was empty before this run, so the one message comes from the first press of
    // Enter, and the second press added none.
    ASSERT_EQ(m_messages.m_messages.size(), 1u);
    EXPECT_EQ(m_messages.m_messages[0].m_strText, LoadString(IDS_START_AFTER_END));
    EXPECT_EQ(m_dlg->m_nEnd, 4u);
}

}  // namespace
