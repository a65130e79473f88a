// What the window remembers between runs: size, place and divider, the
// recent files in the ﾌｧｲﾙ menu (eight at most, newest first, a missing one
// dropped when chosen) and the printer. Every test has a configuration
// folder of its own.

#include "SettingsGuiTest.h"

#include <QMenuBar>
#include <QSettings>

namespace {

class SettingsTest : public CSettingsGuiTest {
protected:
    QString Form(const QString& strName) {
        return WriteFile(strName, "[HEAD][/HEAD][BODY][TITLE]" + strName.toStdString() + "[/TITLE][/BODY]");
    }
    QStringList RecentTexts() {
        QStringList texts;
        for (QAction* pAction : m_pFrame->GetRecentFileActions()) texts << pAction->text();
        return texts;
    }
};

TEST_F(SettingsTest, LivesInTheUsersConfigurationFolder) {
    EXPECT_EQ(m_pSettings->GetPath(), m_config.filePath(QStringLiteral("Kestrin/Kestrin.conf")));
    m_pSettings->SetPrinterName(QStringLiteral("Office"));
    m_pSettings->Sync();
    EXPECT_TRUE(QFileInfo::exists(m_pSettings->GetPath()));
    EXPECT_EQ(CWindowSettings().GetPrinterName(), QStringLiteral("Office"));
}

// Each printer keeps its own copies and sides, whatever its name holds; a
// value edited by hand into something the dialogs never offer is not taken.
TEST_F(SettingsTest, CopiesAndSidesPerPrinterAndNothingOutOfRange) {
    m_pSettings->SetJobOptions(QStringLiteral("経理-A3"), CJobOptions{3, SIDES_TWO_SHORT});
    m_pSettings->SetJobOptions(QStringLiteral("Office"), CJobOptions{1, SIDES_ONE});
    m_pSettings->Sync();
    CJobOptions options;
    const CWindowSettings next;
    ASSERT_TRUE(next.GetJobOptions(QStringLiteral("経理-A3"), options));
    EXPECT_EQ(options, (CJobOptions{3, SIDES_TWO_SHORT}));
    ASSERT_TRUE(next.GetJobOptions(QStringLiteral("Office"), options));
    EXPECT_EQ(options, (CJobOptions{1, SIDES_ONE}));
    EXPECT_FALSE(next.GetJobOptions(QStringLiteral("Other"), options));

    const struct {
        const char* pszCopies;
        const char* pszSides;
    } edits[] = {{"0", "1"}, {"10000", "1"}, {"2", "4"}, {"2", "-1"}, {"two", "1"}, {"2", ""}};
    for (const auto& edit : edits) {
        SCOPED_TRACE(std::string(edit.pszCopies) + " " + edit.pszSides);
        {
            QSettings file(m_pSettings->GetPath(), QSettings::IniFormat);
            file.setValue(QStringLiteral("JobOptions/Office/Copies"), QString::fromLatin1(edit.pszCopies));
            file.setValue(QStringLiteral("JobOptions/Office/Sides"), QString::fromLatin1(edit.pszSides));
        }
        options = CJobOptions{5, SIDES_ONE};
        EXPECT_FALSE(CWindowSettings().GetJobOptions(QStringLiteral("Office"), options));
        EXPECT_EQ(options, (CJobOptions{5, SIDES_ONE}));
    }
}

TEST_F(SettingsTest, RecentFilesNewestFirstEightAtMostAboveExit) {
    // With no file opened yet the ﾌｧｲﾙ menu is as it always was.
    QMenu* pFile = m_pFrame->menuBar()->actions().at(0)->menu();
    EXPECT_EQ(pFile->actions().size(), 8);

    std::vector<QString> paths;
    for (int i = 0; i < 10; ++i) {
        paths.push_back(Form(QStringLiteral("f%1.ksf").arg(i)));
        ASSERT_TRUE(Open(paths.back()));
    }
    ASSERT_TRUE(Open(paths[3]));  // opened again: moves to the front, once
    const QStringList recent = m_pSettings->GetRecentFiles();
    ASSERT_EQ(recent.size(), 8);
    EXPECT_EQ(recent[0], paths[3]);
    EXPECT_EQ(recent[1], paths[9]);
    EXPECT_EQ(recent[7], paths[2]);
    EXPECT_EQ(recent.count(paths[3]), 1);

    EXPECT_EQ(RecentTexts().at(0), QStringLiteral("&1 ") + paths[3]);
    EXPECT_EQ(RecentTexts().at(7), QStringLiteral("&8 ") + paths[2]);
    const QList<QAction*> items = pFile->actions();
    ASSERT_EQ(items.size(), 8 + 8 + 1);
    EXPECT_EQ(items[7], m_pFrame->GetRecentFileActions().at(0));
    EXPECT_TRUE(items[15]->isSeparator());
    EXPECT_EQ(items.last(), m_pFrame->GetAction(ID_APP_EXIT));

    // Choosing an entry opens its file.
    m_pFrame->GetRecentFileActions().at(2)->trigger();
    Settle();
    EXPECT_EQ(m_pDoc->GetPathName(), paths[8]);
    EXPECT_EQ(m_pSettings->GetRecentFiles().at(0), paths[8]);
}

TEST_F(SettingsTest, AMissingRecentFileIsDroppedWithAMessageAndTheDocumentKept) {
    const QString strKept = Form(QStringLiteral("kept.ksf"));
    const QString strGone = Form(QStringLiteral("gone.ksf"));
    ASSERT_TRUE(Open(strGone));
    ASSERT_TRUE(Open(strKept));
    ASSERT_TRUE(QFile::remove(strGone));
    m_messages.Clear();

    m_pFrame->GetRecentFileActions().at(1)->trigger();
    Settle();
    ASSERT_EQ(m_messages.m_messages.size(), 1u);
    EXPECT_EQ(m_messages.m_messages[0].m_strText,
              "ﾌｧｲﾙ " + strGone.toStdString() + " が見つかりません。最近使ったﾌｧｲﾙの一覧から削除しました。");
    EXPECT_EQ(m_pSettings->GetRecentFiles(), QStringList{strKept});
    EXPECT_EQ(RecentTexts(), QStringList{QStringLiteral("&1 ") + strKept});
    EXPECT_EQ(m_pDoc->GetPathName(), strKept);
}

TEST_F(SettingsTest, TheNextWindowComesBackWithSizeAndDivider) {
    // Qt fits a restored window, frame included, into the screen it comes
    // back on (from 6.8 on; the test screen is 800 pixels wide), so the
    // size chosen here fits that screen.
    m_pFrame->resize(760, 540);
    Settle();
    m_pFrame->GetSplitter()->setSizes({250, 460});
    Settle();
    const QList<int> sizes = m_pFrame->GetSplitter()->sizes();
    m_pFrame->close();
    Settle();

    auto pDoc = std::make_unique<CKestrinDoc>();
    auto pFrame = std::make_unique<CMainFrame>(pDoc.get());
    pFrame->resize(640, 480);
    pFrame->SetSettings(m_pSettings.get());
    pFrame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pFrame.get()));
    Settle();
    EXPECT_EQ(pFrame->size(), QSize(760, 540));
    EXPECT_EQ(pFrame->GetSplitter()->sizes(), sizes);
}

}  // namespace
