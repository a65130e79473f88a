// File > ｴｸｽﾎﾟｰﾄ: the window runs the command line's own export on the open
// file, for the current form, the checked ones, all, or the current page,
// with a progress box whose button stops it.

#include "GuiTestSupport.h"

#include <QFileInfo>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include "app/WindowExport.h"

namespace {

// N forms of one A4 page, titled F1 ... FN; none printed by default.
std::string Batch(int nForms) {
    std::string str;
    for (int i = 1; i <= nForms; ++i) str += FormText("[PAGE SIZE=A4 PRINT=OFF]", "[TITLE STR=\"F" + std::to_string(i) + "\"]");
    return str;
}

// The number of pages of a PDF the export wrote (one per form here).
// The page count as poppler reads it; -1 when it is no PDF.
int PdfPages(const QString& strPath) {
    QProcess pdfinfo;
    pdfinfo.start(QStringLiteral("pdfinfo"), {strPath});
    if (!pdfinfo.waitForFinished(30000) || pdfinfo.exitCode() != 0) return -1;
    for (const QByteArray& line : pdfinfo.readAllStandardOutput().split('\n')) {
        if (line.startsWith("Pages:")) return line.mid(6).trimmed().toInt();
    }
    return -1;
}

class WindowExportTest : public CGuiTest {
protected:
    void SetUp() override {
        CGuiTest::SetUp();
        m_pFrame->GetExport().SetProgram(QStringLiteral(KESTRIN_BINARY_DIR "/src/app/kestrin"));
        m_pFrame->SetSaveFileChooser([this](QWidget*, const QString& strFilter) {
            m_strFilter = strFilter;
            return m_strAnswer;
        });
    }
    bool Export(int nId, const QString& strName) {
        m_strAnswer = m_dir.filePath(strName);
        m_pFrame->UpdateCommandUI();
        if (!m_pFrame->GetAction(nId)->isEnabled()) return false;
        m_pFrame->GetAction(nId)->trigger();
        Settle();
        return true;
    }
    QString m_strAnswer;
    QString m_strFilter;
};

TEST_F(WindowExportTest, WritesTheCurrentTheCheckedOrAllFormsAndTheCurrentPage) {
    ASSERT_TRUE(Open(WriteFile(QStringLiteral("batch.ksf"), Batch(5))));
    m_pDoc->SetCurrentForm(m_pDoc->GetForm(3));
    m_pFrame->UpdateCommandUI();
    // Nothing checked: nothing to write for the checked forms.
    EXPECT_FALSE(m_pFrame->GetAction(ID_FILE_EXPORT_CHECKED)->isEnabled());
    // The window's checks, not the file's PRINT flags.
    List().SetCheck(0, 1);
    List().SetCheck(2, 1);
    List().SetCheck(3, 1);
    EXPECT_EQ(CWindowExport::ArgumentsFor(CWindowExport::EXPORT_CHECKED_FORMS, *m_pDoc, QStringLiteral("o.pdf"), 1.0).mid(2, 2),
              (QStringList{QStringLiteral("--forms"), QStringLiteral("1,3-4")}));

    ASSERT_TRUE(Export(ID_FILE_EXPORT_FORM, QStringLiteral("current.pdf")));
    EXPECT_EQ(m_strFilter, QStringLiteral("PDF (*.pdf);;PostScript (*.ps)"));
    EXPECT_EQ(PdfPages(m_dir.filePath(QStringLiteral("current.pdf"))), 1);
    ASSERT_TRUE(Export(ID_FILE_EXPORT_CHECKED, QStringLiteral("checked.pdf")));
    EXPECT_EQ(PdfPages(m_dir.filePath(QStringLiteral("checked.pdf"))), 3);
    ASSERT_TRUE(Export(ID_FILE_EXPORT_ALL, QStringLiteral("all.pdf")));
    EXPECT_EQ(PdfPages(m_dir.filePath(QStringLiteral("all.pdf"))), 5);
    ASSERT_TRUE(Export(ID_FILE_EXPORT_ALL, QStringLiteral("all.ps")));
    QFile ps(m_dir.filePath(QStringLiteral("all.ps")));
    ASSERT_TRUE(ps.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ps.readAll().startsWith("%!PS"));

    ASSERT_TRUE(Export(ID_FILE_EXPORT_PAGE, QStringLiteral("page.png")));
    EXPECT_EQ(m_strFilter, QStringLiteral("PNG (*.png);;SVG (*.svg)"));
    const QImage image(m_dir.filePath(QStringLiteral("page.png")));
    EXPECT_FALSE(image.isNull());
    ASSERT_TRUE(Export(ID_FILE_EXPORT_PAGE, QStringLiteral("page.svg")));
    EXPECT_TRUE(QFileInfo(m_dir.filePath(QStringLiteral("page.svg"))).size() > 0);
    EXPECT_TRUE(m_messages.m_messages.empty());
    ASSERT_TRUE(Export(ID_FILE_EXPORT_ALL, QStringLiteral("again.pdf")));
    EXPECT_EQ(PdfPages(m_dir.filePath(QStringLiteral("again.pdf"))), 5);

    // A name the export cannot write: its own reason, in the window.
    ASSERT_TRUE(Export(ID_FILE_EXPORT_ALL, QStringLiteral("no/such/folder/x.pdf")));
    ASSERT_EQ(m_messages.m_messages.size(), 1u);
    EXPECT_NE(m_messages.m_messages[0].m_strText.find("cannot write"), std::string::npos) << m_messages.m_messages[0].m_strText;
}

TEST_F(WindowExportTest, TheProgressBoxStopsTheExportAndLeavesNothingBehind) {
    ASSERT_TRUE(Open(WriteFile(QStringLiteral("large.ksf"), Batch(20000))));
    bool bShown = false;
    QObject::connect(&m_pFrame->GetExport(), &CWindowExport::Started, m_pFrame.get(), [&] {
        QProgressDialog* pProgress = m_pFrame->GetExport().GetProgressDialog();
        bShown = pProgress && pProgress->isVisible();
        // As the user does: the box's stop button.
        QTimer::singleShot(0, pProgress, [pProgress] {
            if (auto* pButton = pProgress->findChild<QPushButton*>()) pButton->click();
        });
    });
    ASSERT_TRUE(Export(ID_FILE_EXPORT_ALL, QStringLiteral("stopped.pdf")));
    EXPECT_TRUE(bShown);
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("stopped.pdf"))));
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("large.ksf")});
    EXPECT_TRUE(m_messages.m_messages.empty());
    EXPECT_FALSE(m_pDoc->IsBusy());
}

}  // namespace
