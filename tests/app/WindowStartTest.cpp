// The window as start-up leaves it: the file of the command line, the About
// box and printer setup commands, and files dropped on the window.

#include <gtest/gtest.h>

#include <QAction>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "app/FileDropFilter.h"
#include "app/KestrinApp.h"
#include "doc/KestrinDoc.h"
#include "app/MainFrame.h"
#include "core/RecordingMessageService.h"
#include "app/Startup.h"
#include "model/Form.h"
#include "res/Strings.h"
#include "views/AboutDlg.h"
#include "tests/support/WindowTestSupport.h"
#include "views/PrinterSetupDlg.h"

namespace {

const std::string kTwoForms =
    "[HEAD][PAGE PRINT=ON][/HEAD]\n[BODY][TITLE STR=\"first\"][/BODY]\n"
    "[HEAD][/HEAD]\n[BODY][TITLE STR=\"second\"][/BODY]\n";

class WindowStart : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(InitMainWindow(m_app));
        m_pFrame = m_app.GetMainFrame();
        ASSERT_NE(m_pFrame, nullptr);
        // The window's message boxes would wait for a click; record them.
        m_pMessages = std::make_unique<CRecordingMessageService>();
    }
    void TearDown() override { m_pMessages.reset(); }

    QString Write(const QString& strName, const std::string& strData) { return WriteTestFile(m_dir, strName, strData); }

    // Drops the data on the frame and lets the open it queues run.
    bool Drop(const QMimeData& data) {
        const bool bAccepted = DragAndDrop(m_pFrame, data);
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        return bAccepted;
    }

    QTemporaryDir m_dir;
    CKestrinApp m_app;
    CMainFrame* m_pFrame = nullptr;
    std::unique_ptr<CRecordingMessageService> m_pMessages;
};

TEST_F(WindowStart, FileOfTheCommandLineOpensOrEndsTheProgram) {
    EXPECT_FALSE(OpenStartupFile(m_app, m_dir.filePath("missing.ksf")));
    ASSERT_EQ(m_pMessages->m_messages.size(), 1u);
    EXPECT_TRUE(m_pMessages->m_messages[0].m_strText.starts_with(LoadString(IDP_FAILED_TO_OPEN_DOC) + "\n"));
    EXPECT_NE(m_pMessages->m_messages[0].m_strText.find("missing.ksf: "), std::string::npos);

    // A syntax error is reported but the forms before it stay: that is no
    // reason to end.
    m_pMessages->Clear();
    QString strBroken = Write("broken.ksf", kTwoForms + "[HEAD][PAGE SIZE=B9]");
    EXPECT_TRUE(OpenStartupFile(m_app, strBroken));
    EXPECT_EQ(m_pMessages->m_messages.size(), 1u);
    EXPECT_EQ(m_app.GetDocument()->GetFormCount(), 2);

    QString strPath = Write("two.ksf", kTwoForms);
    ASSERT_TRUE(OpenStartupFile(m_app, strPath));
    CKestrinDoc* pDoc = m_app.GetDocument();
    EXPECT_EQ(pDoc->GetFormCount(), 2);
    ASSERT_NE(pDoc->GetCurrentForm(), nullptr);
    EXPECT_EQ(pDoc->GetCurrentForm()->GetTitleText(), "first");
}

// The first window fits the screen's available area (the test screen is
// smaller than the usual first size).
TEST_F(WindowStart, FirstWindowFitsTheScreen) {
    const QRect rcAvail = m_pFrame->screen()->availableGeometry();
    ASSERT_FALSE(rcAvail.isEmpty());
    EXPECT_TRUE(rcAvail.contains(m_pFrame->frameGeometry()))
        << rcAvail.width() << "x" << rcAvail.height() << " " << m_pFrame->frameGeometry().width() << "x"
        << m_pFrame->frameGeometry().height();
    // As large as the usual size allows, decoration taken off.
    const QSize decoration = m_pFrame->frameGeometry().size() - m_pFrame->size();
    EXPECT_EQ(m_pFrame->width(), std::min(1000, rcAvail.width() - decoration.width()));
    EXPECT_EQ(m_pFrame->height(), std::min(700, rcAvail.height() - decoration.height()));
}

// Qt's standard dialogs and buttons (the margin question's Cancel, the
// open dialog) speak Japanese like the rest of the window.
TEST_F(WindowStart, QtsOwnTextsAreJapanese) {
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("キャンセル"));
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
}

// A file whose name is Shift_JIS bytes ("帳票.ksf"), as archives made on
// other systems hold them, opens from the command line, a drop and the open
// dialog; the title shows the name decoded as code page 932.
TEST_F(WindowStart, FileNamedInShiftJisBytesOpensFromEveryEntry) {
    const std::filesystem::path dir(QFile::encodeName(m_dir.path()).toStdString());
    const std::filesystem::path path = dir / "\x92\xa0\x95\x5b.ksf";
    {
        std::ofstream out(path, std::ios::binary);
        out << kTwoForms;
    }
    CKestrinDoc* pDoc = m_app.GetDocument();
    ASSERT_TRUE(OpenStartupFile(m_app, path));
    EXPECT_EQ(pDoc->GetFormCount(), 2);
    EXPECT_EQ(pDoc->GetPath(), path);
    EXPECT_EQ(m_pFrame->windowTitle(), QStringLiteral("帳票.ksf - Kestrin"));

    // A file manager's drop: the URL carries the bytes percent-encoded.
    ASSERT_TRUE(pDoc->OnNewDocument());
    QMimeData data;
    data.setData(QStringLiteral("text/uri-list"),
                 "file://" + QByteArray::fromStdString(path.string()).toPercentEncoding("/") + "\r\n");
    ASSERT_TRUE(Drop(data));
    EXPECT_EQ(pDoc->GetPath(), path);
    EXPECT_EQ(pDoc->GetFormCount(), 2);

    // The open dialog answers with Qt's text for the name, which has lost
    // the bytes.
    ASSERT_TRUE(pDoc->OnNewDocument());
    m_pFrame->SetOpenFileChooser([&path](QWidget*, const QString&) {
        return QFile::decodeName(QByteArray::fromStdString(path.string()));
    });
    m_pFrame->GetAction(ID_FILE_OPEN)->trigger();
    EXPECT_EQ(pDoc->GetPath(), path);
    EXPECT_EQ(pDoc->GetFormCount(), 2);
    EXPECT_TRUE(m_pMessages->m_messages.empty());
}

TEST_F(WindowStart, DroppedFormFileOpensAsWithOpen) {
    QString strPath = Write("dropped.ksf", kTwoForms);
    auto* pData = new QMimeData;
    pData->setUrls({QUrl::fromLocalFile(strPath), QUrl::fromLocalFile(m_dir.filePath("other.ksf"))});
    std::unique_ptr<QMimeData> owner(pData);
    ASSERT_TRUE(Drop(*pData));
    EXPECT_EQ(m_app.GetDocument()->GetPathName(), QFileInfo(strPath).absoluteFilePath());
    EXPECT_EQ(m_app.GetDocument()->GetFormCount(), 2);
    EXPECT_TRUE(m_pMessages->m_messages.empty());

    // Text and remote addresses are not taken.
    QMimeData text;
    text.setText(QStringLiteral("/tmp/whatever.ksf"));
    EXPECT_FALSE(Drop(text));
    QMimeData remote;
    remote.setUrls({QUrl(QStringLiteral("https://example.invalid/a.ksf"))});
    EXPECT_FALSE(Drop(remote));
    EXPECT_EQ(m_app.GetDocument()->GetPathName(), QFileInfo(strPath).absoluteFilePath());
}

TEST_F(WindowStart, AboutCommandShowsTheAboutBox) {
    QAction* pAbout = m_pFrame->GetAction(ID_APP_ABOUT);
    ASSERT_NE(pAbout, nullptr);
    m_pFrame->UpdateCommandUI();
    ASSERT_TRUE(pAbout->isEnabled());
    QString strTitle;
    QTimer::singleShot(0, [&strTitle] {
        QWidget* pModal = QApplication::activeModalWidget();
        if (auto* pDlg = qobject_cast<CAboutDlg*>(pModal)) {
            strTitle = pDlg->windowTitle();
            pDlg->accept();
        } else if (pModal) {
            pModal->close();
        }
    });
    pAbout->trigger();
    EXPECT_EQ(strTitle, QString::fromUtf8("ﾊﾞｰｼﾞｮﾝ情報"));

    QAction* pSetup = m_pFrame->GetAction(ID_FILE_PRINT_SETUP);
    ASSERT_NE(pSetup, nullptr);
    EXPECT_TRUE(pSetup->isEnabled());
}

}  // namespace
