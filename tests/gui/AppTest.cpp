// Start-up of the window, the message boxes and what the accessibility
// layer reads from the title list and the status bar.

#include "GuiTestSupport.h"

#include <QAccessible>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "app/KestrinApp.h"
#include "app/QtMessageService.h"

namespace {

struct CBoxSeen {
    QString m_strCaption;
    QString m_strText;
    QMessageBox::Icon m_icon = QMessageBox::NoIcon;
    int m_nButtons = 0;
    bool m_bAppModal = false;
    // The text as the box's label shows it, and how it reads it.
    QString m_strLabelText;
    Qt::TextFormat m_labelFormat = Qt::AutoText;
    // The default button (what Enter presses) and the OK button's text.
    QMessageBox::StandardButton m_default = QMessageBox::NoButton;
    QString m_strOkText;
};

// Answers the next message box with the button given, recording what it saw.
void AnswerNextBox(CBoxSeen& seen, QMessageBox::StandardButton answer) {
    QTimer::singleShot(0, [&seen, answer] {
        auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(pBox, nullptr);
        seen.m_strCaption = pBox->windowTitle();
        seen.m_strText = pBox->text();
        seen.m_icon = pBox->icon();
        seen.m_nButtons = static_cast<int>(pBox->buttons().size());
        seen.m_bAppModal = pBox->windowModality() == Qt::ApplicationModal;
        seen.m_default = pBox->defaultButton() ? pBox->standardButton(pBox->defaultButton()) : QMessageBox::NoButton;
        seen.m_strOkText = pBox->button(QMessageBox::Ok) ? pBox->button(QMessageBox::Ok)->text() : QString();
        for (QLabel* pLabel : pBox->findChildren<QLabel*>()) {
            if (pLabel->text() == pBox->text()) {
                seen.m_strLabelText = pLabel->text();
                seen.m_labelFormat = pLabel->textFormat();
            }
        }
        pBox->button(answer)->click();
    });
}

TEST(MessageServiceTest, BoxesAreCaptionedKestrinWithTheirIconAndButtons) {
    CQtMessageService service;
    CBoxSeen seen;
    AnswerNextBox(seen, QMessageBox::Cancel);
    EXPECT_EQ(service.MessageBox(LoadString(IDS_MARGIN_OUTSIDE), MB_ICONQUESTION | MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(seen.m_strCaption, QStringLiteral("Kestrin"));
    EXPECT_EQ(seen.m_strText, Q(LoadString(IDS_MARGIN_OUTSIDE)));
    EXPECT_EQ(seen.m_icon, QMessageBox::Question);
    EXPECT_EQ(seen.m_nButtons, 2);
    EXPECT_TRUE(seen.m_bAppModal);
    EXPECT_EQ(seen.m_default, QMessageBox::Ok);

    // A question whose safe answer is Cancel makes it the default; a print
    // question's OK says what it does.
    AnswerNextBox(seen, QMessageBox::Ok);
    EXPECT_EQ(service.MessageBox("partial", MB_ICONEXCLAMATION | MB_OKCANCEL | MB_DEFBUTTON2 | MB_OKPRINTS), IDOK);
    EXPECT_EQ(seen.m_default, QMessageBox::Cancel);
    EXPECT_EQ(seen.m_strOkText, QStringLiteral("印刷(&P)"));

    AnswerNextBox(seen, QMessageBox::Ok);
    EXPECT_EQ(service.MessageBox(LoadString(IDS_NO_FORM_DATA), MB_ICONEXCLAMATION | MB_TASKMODAL), IDOK);
    EXPECT_EQ(seen.m_icon, QMessageBox::Warning);
    EXPECT_EQ(seen.m_nButtons, 1);
}

TEST(MessageServiceTest, TextQuotedFromAFileIsShownAsWrittenNotAsMarkup) {
    CQtMessageService service;
    CBoxSeen seen;
    // A value of a form file quoted by a parser message.
    const std::string strText = "3行目 : 与えられた数値が不正です (<b>bold</b>&amp;)";
    AnswerNextBox(seen, QMessageBox::Ok);
    service.MessageBox(strText, MB_ICONEXCLAMATION | MB_TASKMODAL);
    EXPECT_EQ(seen.m_strLabelText, Q(strText));
    EXPECT_EQ(seen.m_labelFormat, Qt::PlainText);
}

// An error quoting megabytes of a file's text: the box shows the start and
// the end of the line around an ellipsis, within the screen, at once.
TEST(MessageServiceTest, AnOverlongQuoteIsCutToAReadableLength) {
    const std::string strToken(2'000'000, 'x');
    const std::string strText = "12行目 : 文法エラーです (" + strToken + "yz)\n2行目";
    CQtMessageService service;
    CBoxSeen seen;
    QSize boxSize;
    QTimer::singleShot(0, [&boxSize] {
        if (auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) boxSize = pBox->size();
    });
    AnswerNextBox(seen, QMessageBox::Ok);
    EXPECT_EQ(service.MessageBox(strText, MB_OK | MB_ICONEXCLAMATION), IDOK);
    const QStringList lines = seen.m_strText.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].size(), 100);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("12行目 : 文法エラーです (xxx"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("xxx…") + QString(13, QLatin1Char('x')) + QStringLiteral("yz)")))
        << lines[0].toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("2行目"));
    EXPECT_LE(boxSize.width(), QApplication::primaryScreen()->availableGeometry().width());

    // Short lines and characters beyond the basic plane are left whole.
    const QString strShort = QStringLiteral("短い文 (𠀋)");
    EXPECT_EQ(CQtMessageService::ShortenForBox(strShort), strShort);
    const QString strWide = QString(60, QLatin1Char('a')) + QString::fromUtf8("𠀋").repeated(40);
    const QString strCut = CQtMessageService::ShortenForBox(strWide);
    EXPECT_FALSE(strCut.contains(QChar(0xFFFD)));
    for (qsizetype i = 0; i < strCut.size(); ++i) {
        if (strCut.at(i).isHighSurrogate()) {
            EXPECT_TRUE(i + 1 < strCut.size() && strCut.at(i + 1).isLowSurrogate()) << i;
        }
    }
}

TEST(MessageServiceTest, WithoutAServiceAQuestionIsNeverAnsweredYes) {
    CMessageService* pPrevious = SetMessageService(nullptr);
    EXPECT_NE(GetMessageService(), nullptr);
    EXPECT_EQ(ShowMessage("question", MB_ICONQUESTION | MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(ShowMessage("note", MB_ICONEXCLAMATION), IDOK);
    SetMessageService(pPrevious);
}

TEST(KestrinAppTest, OpensTheFileGivenInTheWindow) {
    {
        CKestrinApp app;
        ASSERT_TRUE(app.InitInstance(QStringLiteral(KESTRIN_SOURCE_DIR "/samples/monthly-report.ksf")));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app.GetMainFrame()));
        EXPECT_GE(app.GetDocument()->GetFormCount(), 1);
        EXPECT_EQ(app.GetMainFrame()->windowTitle(), QStringLiteral("monthly-report.ksf - Kestrin"));
        // The dialogs of other parts are wired in, so their commands are on.
        EXPECT_TRUE(app.GetMainFrame()->GetAction(ID_APP_ABOUT)->isEnabled());
        EXPECT_TRUE(app.GetMainFrame()->GetAction(ID_FILE_PRINT_SETUP)->isEnabled());
    }

    CKestrinApp empty;
    ASSERT_TRUE(empty.InitInstance(QString()));
    EXPECT_EQ(empty.GetDocument()->GetFormCount(), 0);
    EXPECT_EQ(empty.GetMainFrame()->windowTitle(), QStringLiteral("無題 - Kestrin"));
}

using AccessibilityTest = CGuiTest;

TEST_F(AccessibilityTest, TitleListAndPanesReadAsTheyShow) {
    ASSERT_TRUE(Open(WriteFile("a.ksf", FormText("[PAGE PRINT=ON]", "[TITLE STR=\"Alpha\"]") + FormText("[PAGE]", ""))));
    QAccessibleInterface* pList = QAccessible::queryAccessibleInterface(&List());
    ASSERT_NE(pList, nullptr);
    // A list with columns: rows of title, pages, paper and print range.
    EXPECT_EQ(pList->role(), QAccessible::Tree);
    QAccessibleTableInterface* pTable = pList->tableInterface();
    ASSERT_NE(pTable, nullptr);
    ASSERT_EQ(pTable->rowCount(), 2);
    ASSERT_EQ(pTable->columnCount(), 4);
    QAccessibleInterface* pFirst = pTable->cellAt(0, 0);
    QAccessibleInterface* pSecond = pTable->cellAt(1, 0);
    ASSERT_NE(pFirst, nullptr);
    ASSERT_NE(pSecond, nullptr);
    EXPECT_EQ(pFirst->text(QAccessible::Name), QStringLiteral("Alpha"));
    QAccessibleInterface* pPaper = pTable->cellAt(0, 2);
    ASSERT_NE(pPaper, nullptr);
    EXPECT_EQ(pPaper->text(QAccessible::Name), QStringLiteral("A4縦"));
    EXPECT_TRUE(pFirst->state().checkable);
    EXPECT_TRUE(pFirst->state().checked);
    EXPECT_TRUE(pFirst->state().selected);
    EXPECT_EQ(pSecond->text(QAccessible::Name), QStringLiteral("----"));
    EXPECT_FALSE(pSecond->state().checked);

    QAccessibleInterface* pPage = QAccessible::queryAccessibleInterface(m_pFrame->GetPagePane());
    ASSERT_NE(pPage, nullptr);
    EXPECT_EQ(pPage->text(QAccessible::Name), QStringLiteral("1 / 1 ﾍﾟｰｼﾞ"));
}

}  // namespace
