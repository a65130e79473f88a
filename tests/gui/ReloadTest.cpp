// Reading the open file again: F5 and Ctrl+R keep the place, the zoom and
// the checks; a change on disk brings up the bar that offers the reload.

#include "GuiTestSupport.h"

#include <QLabel>
#include <QPushButton>

#include "views/ReloadBar.h"

namespace {

// N forms of two A4 pages each, titled Name0, Name1, ...; the first printed
// by default.
std::string Batch(int nForms, const std::string& strName) {
    std::string str;
    for (int i = 0; i < nForms; ++i)
        str += FormText(i == 0 ? "[PAGE SIZE=A4 PRINT=ON]" : "[PAGE SIZE=A4 PRINT=OFF]",
                        "[TITLE STR=\"" + strName + std::to_string(i) + "\"][NEWPAGE]");
    return str;
}

class ReloadTest : public CGuiTest {
protected:
    void SetUp() override {
        CGuiTest::SetUp();
        View().SetPixelsPerLogical(0.4, 0.4);
        m_strPath = WriteFile(QStringLiteral("batch.ksf"), Batch(3, "Old"));
        ASSERT_TRUE(Open(m_strPath));
        SetClientSize(500, 400);
    }
    CReloadBar& Bar() { return *m_pFrame->GetReloadBar(); }
    QString m_strPath;
};

TEST_F(ReloadTest, F5AndCtrlRKeepFormPageZoomAndChecks) {
    // The third form, its second page, at 150 %, and other checks than the
    // file's.
    m_pDoc->SetCurrentForm(m_pDoc->GetForm(2));
    View().ChangeZoom(0.5);
    View().GoToPage(1);
    List().SetCheck(0, 0);
    List().SetCheck(2, 1);
    Settle();
    const long long nScrollY = m_pDoc->GetCurrentForm()->m_nScrollY;
    ASSERT_GT(nScrollY, 0);

    struct CCase {
        const char* m_pszKey;
        Qt::Key m_key;
        Qt::KeyboardModifiers m_mods;
    };
    int nRound = 0;
    for (const CCase& c : {CCase{"F5", Qt::Key_F5, Qt::NoModifier}, CCase{"Ctrl+R", Qt::Key_R, Qt::ControlModifier}}) {
        const std::string strName = "New" + std::to_string(nRound++);
        WriteFile(QStringLiteral("batch.ksf"), Batch(3, strName));
        QTest::keyClick(&View(), c.m_key, c.m_mods);
        Settle();
        EXPECT_EQ(List().GetText(2), Q(strName + "2")) << c.m_pszKey;
        EXPECT_EQ(m_pDoc->IndexOf(m_pDoc->GetCurrentForm()), 2) << c.m_pszKey;
        EXPECT_EQ(List().GetCurSel(), 2) << c.m_pszKey;
        EXPECT_EQ(View().GetScale(), 1.5) << c.m_pszKey;
        EXPECT_EQ(m_pDoc->GetCurrentForm()->m_nViewPage, 1) << c.m_pszKey;
        EXPECT_EQ(View().verticalScrollBar()->value(), nScrollY) << c.m_pszKey;
        EXPECT_EQ(m_pFrame->GetPagePane()->text(), QStringLiteral("2 / 2 ﾍﾟｰｼﾞ")) << c.m_pszKey;
        EXPECT_EQ(List().GetCheck(0), 0) << c.m_pszKey;
        EXPECT_EQ(List().GetCheck(2), 1) << c.m_pszKey;
    }
    // Reloading adds no entry to anything and leaves no message.
    EXPECT_TRUE(m_messages.m_messages.empty());
}

TEST_F(ReloadTest, AnotherNumberOfFormsTakesTheFilesChecksAndTheNearestForm) {
    m_pDoc->SetCurrentForm(m_pDoc->GetForm(2));
    List().SetCheck(0, 0);
    WriteFile(QStringLiteral("batch.ksf"), Batch(2, "Fewer"));
    m_pFrame->GetAction(ID_FILE_RELOAD)->trigger();
    Settle();
    ASSERT_EQ(m_pDoc->GetFormCount(), 2);
    EXPECT_EQ(m_pDoc->IndexOf(m_pDoc->GetCurrentForm()), 1);
    EXPECT_EQ(List().GetCheck(0), 1);  // the file's own, as after an open
    EXPECT_EQ(m_pDoc->GetCurrentForm()->m_nViewPage, 0);
}

TEST_F(ReloadTest, AChangeOnDiskOffersTheReloadInABar) {
    EXPECT_FALSE(Bar().isVisible());
    EXPECT_EQ(Bar().GetWatchedPath(), m_strPath);

    WriteFile(QStringLiteral("batch.ksf"), Batch(4, "Changed"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Bar().isVisible(); }, 5000));
    EXPECT_TRUE(Bar().GetMessage()->text().contains(QStringLiteral("が変更されました。")));
    EXPECT_TRUE(Bar().GetMessage()->text().contains(QStringLiteral("batch.ksf")));
    // Not a box: the window goes on working beside it.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(m_pDoc->GetFormCount(), 3);

    QTest::mouseClick(Bar().GetReloadButton(), Qt::LeftButton);
    Settle();
    EXPECT_FALSE(Bar().isVisible());
    EXPECT_EQ(m_pDoc->GetFormCount(), 4);
    EXPECT_EQ(List().GetText(3), QStringLiteral("Changed3"));

    // An editor that saves by putting a new file in the old one's place is
    // still followed.
    const QString strNew = WriteFile(QStringLiteral("batch.ksf.new"), Batch(5, "Renamed"));
    ASSERT_TRUE(QFile::remove(m_strPath));
    ASSERT_TRUE(QFile::rename(strNew, m_strPath));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Bar().isVisible() && Bar().GetReloadButton()->isEnabled(); }, 5000));
    QTest::keyClick(&View(), Qt::Key_F5);
    Settle();
    EXPECT_EQ(m_pDoc->GetFormCount(), 5);

    // After New nothing is watched and there is nothing to reload.
    m_pDoc->OnNewDocument();
    Settle();
    EXPECT_TRUE(Bar().GetWatchedPath().isEmpty());
    m_pFrame->UpdateCommandUI();
    EXPECT_FALSE(m_pFrame->GetAction(ID_FILE_RELOAD)->isEnabled());
}

}  // namespace
