// File names that are not UTF-8: kept as their bytes in the recent files
// and the file reloaded, shown decoded as code page 932 where they decode
// and with visible escapes where they do not.

#include "SettingsGuiTest.h"

#include <fstream>

#include "doc/NativePath.h"

namespace {

namespace fs = std::filesystem;

class FileNameBytesTest : public CSettingsGuiTest {
protected:
    // A form file under a name given as bytes.
    fs::path WriteNamed(const std::string& strName, const std::string& strTitle) {
        const fs::path path = fs::path(m_dir.path().toStdString()) / strName;
        std::ofstream(path, std::ios::binary) << FormText("[PAGE SIZE=A4]", "[TITLE STR=\"" + strTitle + "\"]");
        return path;
    }
    QString Dir() { return m_dir.path() + QLatin1Char('/'); }
};

// 請求書_12月.ksf in code page 932.
const std::string CP932_NAME = "\x90\xbf\x8b\x81\x8f\x91_12\x8c\x8e.ksf";

TEST_F(FileNameBytesTest, NamesAreShownAsCp932OrWithEscapes) {
    struct CCase {
        const char* m_pszWhat;
        std::string m_strName;
        QString m_strShown;
    };
    const CCase cases[] = {
        {"UTF-8", "請求書.ksf", QStringLiteral("請求書.ksf")},
        {"code page 932", CP932_NAME, QStringLiteral("請求書_12月.ksf")},
        {"neither", "a\x80\xff" "b.ksf", QStringLiteral("a\\x80\\xFFb.ksf")},
    };
    for (const CCase& c : cases) {
        const fs::path path = WriteNamed(c.m_strName, c.m_pszWhat);
        EXPECT_EQ(DisplayPathOf(path), Dir() + c.m_strShown) << c.m_pszWhat;
        ASSERT_TRUE(m_pFrame->OpenDocumentFile(path)) << c.m_pszWhat;
        Settle();
        EXPECT_EQ(m_pFrame->windowTitle(), c.m_strShown + QStringLiteral(" - Kestrin")) << c.m_pszWhat;
        EXPECT_EQ(m_pFrame->GetRecentFileActions().at(0)->text(), QStringLiteral("&1 ") + Dir() + c.m_strShown) << c.m_pszWhat;
    }
}

TEST_F(FileNameBytesTest, RecentFilesKeepTheBytesAcrossRunsAndOpenThem) {
    const fs::path cp932 = WriteNamed(CP932_NAME, "Shift_JIS name");
    const fs::path plain = WriteNamed("plain.ksf", "Plain name");
    ASSERT_TRUE(m_pFrame->OpenDocumentFile(cp932));
    ASSERT_TRUE(m_pFrame->OpenDocumentFile(plain));
    Settle();
    m_pSettings->Sync();

    // Another run reads the same bytes back.
    const CWindowSettings again;
    EXPECT_EQ(again.GetRecentPaths(), (std::vector<fs::path>{plain, cp932}));

    // Chosen from the menu, the file opens (it is not called missing).
    m_pFrame->GetRecentFileActions().at(1)->trigger();
    Settle();
    EXPECT_TRUE(m_messages.m_messages.empty());
    EXPECT_EQ(m_pDoc->GetPath(), cp932);
    EXPECT_EQ(List().GetText(0), QStringLiteral("Shift_JIS name"));
    EXPECT_EQ(m_pSettings->GetRecentPaths().front(), cp932);

    // And it reloads under its own name.
    QTest::keyClick(&View(), Qt::Key_F5);
    Settle();
    EXPECT_EQ(m_pDoc->GetPath(), cp932);
    EXPECT_EQ(m_pDoc->GetFormCount(), 1);

    // A file that is gone is named as it shows when it is dropped.
    ASSERT_TRUE(fs::remove(cp932));
    m_pFrame->GetRecentFileActions().at(0)->trigger();
    Settle();
    ASSERT_EQ(m_messages.m_messages.size(), 1u);
    EXPECT_NE(m_messages.m_messages[0].m_strText.find("請求書_12月.ksf"), std::string::npos);
    EXPECT_EQ(m_pSettings->GetRecentPaths(), (std::vector<fs::path>{plain}));
}

}  // namespace
