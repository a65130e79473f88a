// Printing from the window: the checked forms in list order as one job, the
// zoom around the job, the print range command, the print action following
// the check marks, and the message when there is no printer.

#include <gtest/gtest.h>

#include <cups/cups.h>

#include <QAction>
#include <QComboBox>
#include <QSpinBox>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <map>
#include <regex>
#include <stdexcept>
#include <cstring>
#include <algorithm>
#include <chrono>
#include <thread>

#include "app/FileDropFilter.h"
#include "doc/KestrinDoc.h"
#include "app/MainFrame.h"
#include "core/RecordingMessageService.h"
#include "lang/InputStream.h"
#include "gfx/PangoFontFactory.h"
#include "views/KestrinView.h"
#include "print/CupsPrinter.h"
#include "app/DocumentPrinting.h"
#include "app/PrintingDlg.h"
#include "print/PrintView.h"
#include "res/Strings.h"
#include "tests/print/CupsTestFixture.h"
#include "tests/print/PrintDlgDriver.h"
#include "tests/print/PrintTestSupport.h"
#include "tests/support/WindowTestSupport.h"
#include "views/KsfCtrlView.h"
#include "views/PrintRangeDlg.h"
#include "views/PrinterSetupDlg.h"
#include "views/TitleListBox.h"
#include "app/KestrinApp.h"
#include "app/WindowSettings.h"
#include "views/PrintDlg.h"

namespace fs = std::filesystem;

namespace {

// The window with a document whose print commands are installed.
class CPrintWindow {
public:
    CPrintWindow() {
        m_pFrame = std::make_unique<CMainFrame>(&m_doc);
        InstallPrintCommands(m_doc, m_pFrame.get());
        m_pFrame->resize(900, 600);
        m_pFrame->show();
        m_doc.OnNewDocument();
    }
    ~CPrintWindow() { m_pFrame.reset(); }

    void ShowForms(std::vector<std::unique_ptr<CForm>> forms) {
        for (auto& pForm : forms) m_doc.AddForm(std::move(pForm));
        m_doc.SetCurrentForm(m_doc.GetForm(0));
        QApplication::processEvents();
    }
    CTitleListBox& List() { return m_pFrame->GetCtrlView()->GetTitleList(); }
    CKestrinView& View() { return *m_pFrame->GetFormView(); }

    CKestrinDoc m_doc;
    std::unique_ptr<CMainFrame> m_pFrame;
};

// Opens a copy of a fixture named after a fresh token, so that the jobs
// (and a PDF) carry a name of their own; returns the token, empty when the
// file did not open. The copy stays for the test run: a job from the window
// reads its forms again from the file.
std::string OpenCopyInWindow(CPrintWindow& window, const std::string& strFixture) {
    static const QTemporaryDir s_copies;
    const std::string strToken = UniqueToken();
    const fs::path path = fs::path(s_copies.path().toStdString()) / (strToken + ".ksf");
    fs::copy_file(std::string(KESTRIN_TEST_DIR) + "/print/fixtures/" + strFixture, path);
    const bool bOpened = window.m_doc.OnOpenDocument(QString::fromStdString(path.string()));
    return bOpened ? strToken : std::string();
}

std::unique_ptr<CForm> TitledForm(const std::vector<CPageSpec>& pages, bool bChecked) {
    auto pForm = MakeForm(pages);
    pForm->m_bPrint = bChecked;
    return pForm;
}

std::vector<std::pair<int, int>> PageSizes(const std::string& strPostScript) {
    std::vector<std::pair<int, int>> sizes;
    static const std::regex re(R"((\d+) (\d+) cairo_set_page_size)");
    for (auto it = std::sregex_iterator(strPostScript.begin(), strPostScript.end(), re); it != std::sregex_iterator();
         ++it) {
        sizes.emplace_back(std::stoi((*it)[1]), std::stoi((*it)[2]));
    }
    return sizes;
}

// The sheets of each paper, in the order the papers first come: two pages a
// sheet on both sides, a new sheet where the paper or direction changes,
// times the copies.
TEST(PrintDialogSheets, CountsSheetsPerPaper) {
    const struct {
        std::vector<CPrintJobRun> runs;
        CJobOptions options;
        std::string strText;
    } cases[] = {
        {{{PAPER_A4, DIR_PORTRAIT, 7999}, {PAPER_A3, DIR_LANDSCAPE, 2}}, {1, SIDES_DEFAULT}, "A4 7,999 枚, A3 2 枚"},
        {{{PAPER_A3, DIR_LANDSCAPE, 2}, {PAPER_A4, DIR_PORTRAIT, 7999}}, {2, SIDES_ONE}, "A3 4 枚, A4 15,998 枚"},
        {{{PAPER_A4, DIR_PORTRAIT, 3}, {PAPER_A3, DIR_LANDSCAPE, 2}, {PAPER_A4, DIR_LANDSCAPE, 1}},
         {1, SIDES_TWO_LONG},
         "A4 3 枚, A3 1 枚"},
        {{{PAPER_A4, DIR_PORTRAIT, 1000001}}, {3, SIDES_TWO_SHORT}, "A4 1,500,003 枚"},
        {{}, {1, SIDES_DEFAULT}, ""},
    };
    for (const auto& c : cases) {
        CPrintJobSummary job;
        job.runs = c.runs;
        EXPECT_EQ(SheetsText(job, c.options), c.strText);
    }
}

class DocumentPrinting : public ::testing::Test {
protected:
    CRecordingMessageService m_messages;
    CPrintWindow m_window;
    CFakePrinter m_printer;
};

TEST_F(DocumentPrinting, PrintsTheCheckedFormsInListOrderWhateverIsSelected) {
    std::vector<std::unique_ptr<CForm>> forms;
    forms.push_back(TitledForm({{PAPER_A4, DIR_PORTRAIT, 20.0, "ONE"}}, false));
    forms.push_back(TitledForm({{PAPER_A3, DIR_LANDSCAPE, 20.0, "TWO"}, {PAPER_A3, DIR_LANDSCAPE, 20.0, ""}}, true));
    forms.push_back(TitledForm({{PAPER_A4, DIR_LANDSCAPE, 20.0, "THREE"}}, true));
    m_window.ShowForms(std::move(forms));
    ASSERT_EQ(m_window.List().GetCurSel(), 0);

    m_window.View().SetScale(1.5);
    EXPECT_EQ(PrintCheckedForms(m_window.m_doc, m_window.m_pFrame.get(), &m_printer), PRINT_DONE);
    EXPECT_EQ(m_window.View().GetScale(), 1.5);
    ASSERT_EQ(m_printer.m_jobs.size(), 1u);
    EXPECT_EQ(m_printer.m_jobs[0].strTitle, LoadString(IDS_UNTITLED));
    EXPECT_EQ(PageSizes(m_printer.m_jobs[0].strData),
              (std::vector<std::pair<int, int>>{{1191, 842}, {1191, 842}, {842, 596}}));

    // A job a check stops gives the zoom back as well.
    m_printer.m_bA3 = false;
    m_window.View().SetScale(2.25);
    EXPECT_EQ(PrintCheckedForms(m_window.m_doc, m_window.m_pFrame.get(), &m_printer), PRINT_STOPPED);
    EXPECT_EQ(m_window.View().GetScale(), 2.25);
    EXPECT_EQ(m_printer.m_jobs.size(), 1u);
    ASSERT_EQ(m_messages.m_messages.size(), 1u);
    // The form is named by its number in the file, not its place in the job.
    EXPECT_EQ(m_messages.m_messages[0].m_strText,
              LoadString(IDS_PAPER_NOT_SUPPORTED) + "\n帳票 2「TWO」の用紙 A3横 が ﾌﾟﾘﾝﾀ fake にありません。");

    // Checked forms whose ranges hold no page: a message, no job.
    m_messages.Clear();
    for (int i : {1, 2}) {
        m_window.m_doc.GetForm(i)->m_bPrintRange = 1;
        m_window.m_doc.GetForm(i)->m_nStartPage = 3;
    }
    EXPECT_EQ(PrintCheckedForms(m_window.m_doc, m_window.m_pFrame.get(), &m_printer), PRINT_NOTHING);
    EXPECT_EQ(m_printer.m_jobs.size(), 1u);
    ASSERT_EQ(m_messages.m_messages.size(), 1u);
    EXPECT_EQ(m_messages.m_messages[0].m_strText, LoadString(IDS_PRINT_NOTHING_CHECKED));
}

// The printing dialog lets the window paint between pages: what it paints
// then is the window at its own zoom, not the job's true scale.
TEST_F(DocumentPrinting, WindowShowsItsZoomWhileAJobRuns) {
    std::vector<std::unique_ptr<CForm>> forms;
    forms.push_back(TitledForm({{PAPER_A4, DIR_PORTRAIT, 20.0, "ONE"}, {PAPER_A4, DIR_PORTRAIT, 20.0, "TWO"},
                                {PAPER_A3, DIR_LANDSCAPE, 20.0, "THREE"}},
                               true));
    m_window.ShowForms(std::move(forms));
    CKestrinView& view = m_window.View();
    view.ChangeZoom(1.0);
    QApplication::processEvents();
    ASSERT_EQ(view.GetScale(), 2.0);
    const QImage before = view.viewport()->grab().toImage();

    // Grabbed on the first turn of the event loop with the dialog up.
    QImage during;
    double dScaleDuring = 0.0;
    QString strPaneDuring;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const auto* pDialog = m_window.m_pFrame->findChild<CPrintingDlg*>();
        if (pDialog == nullptr || !pDialog->isVisible() || !during.isNull()) return;
        during = view.viewport()->grab().toImage();
        dScaleDuring = view.GetScale();
        m_window.m_pFrame->UpdateCommandUI();
        strPaneDuring = m_window.m_pFrame->GetZoomPane()->text();
    });
    timer.start();
    EXPECT_EQ(PrintCheckedForms(m_window.m_doc, m_window.m_pFrame.get(), &m_printer), PRINT_DONE);
    timer.stop();
    ASSERT_FALSE(during.isNull()) << "the window did not paint while the job ran";
    EXPECT_EQ(dScaleDuring, 2.0);
    EXPECT_EQ(strPaneDuring, QStringLiteral("200 %"));
    EXPECT_TRUE(during == before) << "the window painted at another zoom during the job";
    EXPECT_TRUE(view.viewport()->grab().toImage() == before);
    EXPECT_EQ(PageSizes(m_printer.m_jobs.at(0).strData),
              (std::vector<std::pair<int, int>>{{596, 842}, {596, 842}, {1191, 842}}));

    // The same place at 100 % looks different: the grabs show the zoom.
    view.OnZoomActual();
    QApplication::processEvents();
    EXPECT_FALSE(view.viewport()->grab().toImage() == before);
}

// A file not read to its end asks before anything prints: an error in its
// second form, or a load stopped while it ran. Cancel (the default) prints
// nothing; Print prints the forms that are in.
TEST_F(DocumentPrinting, PartialFileAsksBeforePrinting) {
    const std::string strError = OpenCopyInWindow(m_window, "syntax-error.ksf");
    ASSERT_FALSE(strError.empty());
    CKestrinDoc& doc = m_window.m_doc;
    ASSERT_EQ(doc.GetLoadEnd(), CKestrinDoc::LOAD_ERROR);
    EXPECT_EQ(doc.GetLoadErrorLine(), 8);
    EXPECT_EQ(doc.GetLoadErrorForm(), 2);
    m_messages.Clear();

    m_messages.QueueAnswer(IDCANCEL);
    EXPECT_EQ(PrintCheckedForms(doc, m_window.m_pFrame.get(), &m_printer), PRINT_CANCELLED);
    EXPECT_TRUE(m_printer.m_jobs.empty());
    ASSERT_EQ(m_messages.m_messages.size(), 1u);
    EXPECT_EQ(m_messages.m_messages[0].m_strText,
              strError + ".ksf は最後まで読み込まれていません (2 件目の帳票でｴﾗｰ - 8行目 : "
                         "指定されたページサイズは登録されていません (B5))。\n"
                         "読み込んだ 1 件の帳票のうち、ﾁｪｯｸした帳票だけが印刷されます。\n印刷しますか?");
    EXPECT_EQ(m_messages.m_messages[0].m_nType & 0x0F, MB_OKCANCEL);
    EXPECT_NE(m_messages.m_messages[0].m_nType & MB_DEFBUTTON2, 0u);
    EXPECT_NE(m_messages.m_messages[0].m_nType & MB_OKPRINTS, 0u);
    EXPECT_FALSE(doc.IsBusy());

    m_messages.Clear();
    m_messages.QueueAnswer(IDOK);
    EXPECT_EQ(PrintCheckedForms(doc, m_window.m_pFrame.get(), &m_printer), PRINT_DONE);
    ASSERT_EQ(m_printer.m_jobs.size(), 1u);
    EXPECT_EQ(PageSizes(m_printer.m_jobs[0].strData).size(), 1u);

    // A load stopped while it read: the stream asks for the stop itself.
    class CStoppingStream : public CInputStream {
    public:
        CStoppingStream(CKestrinDoc& doc, std::string strData) : m_doc(doc), m_strData(std::move(strData)) {}
        std::size_t Read(void* pBuffer, std::size_t nCount) override {
            if (m_nAt > 0) m_doc.CancelLoad();
            const std::size_t n = std::min(nCount, m_strData.size() - m_nAt);
            std::memcpy(pBuffer, m_strData.data() + m_nAt, n);
            m_nAt += n;
            return n;
        }

    private:
        CKestrinDoc& m_doc;
        std::string m_strData;
        std::size_t m_nAt = 0;
    };
    std::string strForms;
    for (int i = 0; i < 3; ++i) strForms += "[HEAD]\n[PAGE SIZE=A4 PRINT=ON]\n[/HEAD]\n[BODY]\n[/BODY]\n";
    std::string strData = strForms + std::string(std::size_t{4} << 20, ' ') + strForms;
    CStoppingStream input(doc, strData);
    ASSERT_TRUE(doc.OpenStream(input, static_cast<long long>(strData.size()), QStringLiteral("stopped.ksf")));
    ASSERT_EQ(doc.GetLoadEnd(), CKestrinDoc::LOAD_STOPPED);
    ASSERT_LT(doc.GetFormCount(), 6);
    m_messages.Clear();
    m_messages.QueueAnswer(IDCANCEL);
    EXPECT_EQ(PrintCheckedForms(doc, m_window.m_pFrame.get(), &m_printer), PRINT_CANCELLED);
    EXPECT_EQ(m_printer.m_jobs.size(), 1u);
    ASSERT_EQ(m_messages.m_messages.size(), 1u);
    EXPECT_EQ(m_messages.m_messages[0].m_strText,
              "stopped.ksf は最後まで読み込まれていません (読み込みを中止しました)。\n読み込んだ " +
                  std::to_string(doc.GetFormCount()) +
                  " 件の帳票のうち、ﾁｪｯｸした帳票だけが印刷されます。\n印刷しますか?");

    // A file read whole prints without the question.
    ASSERT_FALSE(OpenCopyInWindow(m_window, "three-sizes.ksf").empty());
    EXPECT_FALSE(doc.IsPartial());
    m_messages.Clear();
    EXPECT_EQ(PrintCheckedForms(doc, m_window.m_pFrame.get(), &m_printer), PRINT_DONE);
    EXPECT_TRUE(m_messages.m_messages.empty());
    EXPECT_EQ(m_printer.m_jobs.size(), 2u);
}

// Makes Pango fonts until it is told to fail, then throws: a drawing that
// fails in the middle of a job.
class CThrowingFontFactory : public CFontFactory {
public:
    explicit CThrowingFontFactory(int nFontsBeforeThrow) : m_nLeft(nFontsBeforeThrow) {}
    std::unique_ptr<CFont> CreateFont(int nFace, int nHeight) override {
        if (m_nLeft-- <= 0) throw std::runtime_error("no font left");
        return m_fonts.CreateFont(nFace, nHeight);
    }

private:
    CPangoFontFactory m_fonts;
    int m_nLeft;
};

TEST_F(DocumentPrinting, JobThatThrowsMidwayLeavesTheZoomAndThePagesAsTheyWere) {
    // Page 1 draws with one font, page 2 needs a second one, which throws.
    auto pForm = std::make_unique<CForm>();
    pForm->NewPage();
    pForm->AddTitle(ALIGN_LEFT, 10.0, CFontSpec(FACE_GOTHIC, 8.0), "FIRST");
    pForm->NewPage();
    pForm->AddTitle(ALIGN_LEFT, 10.0, CFontSpec(FACE_MINCHO, 12.0), "SECOND");
    pForm->m_bPrint = true;
    std::vector<std::unique_ptr<CForm>> forms;
    forms.push_back(std::move(pForm));
    m_window.ShowForms(std::move(forms));
    m_printer.m_a4 = CPrinterMargins{500, 300, 400, 700};

    m_window.View().SetScale(1.75);
    {
        CThrowingFontFactory failing(1);
        EXPECT_THROW(PrintCheckedForms(m_window.m_doc, m_window.m_pFrame.get(), &m_printer, false, nullptr, &failing),
                     std::runtime_error);
    }
    EXPECT_EQ(m_window.View().GetScale(), 1.75);
    EXPECT_TRUE(m_printer.m_jobs.empty());
    CForm& form = *m_window.m_doc.GetForm(0);
    for (int i = 0; i < form.GetPageCount(); ++i) EXPECT_EQ(form.GetPage(i)->m_rcPrinterOffset, CRect{}) << i;
    // The document is free again and the next job prints both pages.
    EXPECT_FALSE(m_window.m_doc.IsBusy());
    EXPECT_EQ(PrintCheckedForms(m_window.m_doc, m_window.m_pFrame.get(), &m_printer), PRINT_DONE);
    EXPECT_EQ(m_window.View().GetScale(), 1.75);
    ASSERT_EQ(m_printer.m_jobs.size(), 1u);
    EXPECT_EQ(PageSizes(m_printer.m_jobs[0].strData), (std::vector<std::pair<int, int>>{{596, 842}, {596, 842}}));
    for (int i = 0; i < form.GetPageCount(); ++i) EXPECT_EQ(form.GetPage(i)->m_rcPrinterOffset, CRect{}) << i;

}

TEST_F(DocumentPrinting, PrintActionFollowsTheCheckMarks) {
    std::vector<std::unique_ptr<CForm>> forms;
    forms.push_back(TitledForm({{}}, true));
    forms.push_back(TitledForm({{}}, false));
    m_window.ShowForms(std::move(forms));
    QAction* pPrint = m_window.m_pFrame->GetAction(ID_FILE_PRINT);
    m_window.m_pFrame->UpdateCommandUI();
    EXPECT_TRUE(pPrint->isEnabled());
    m_window.List().SetCheck(0, 0);
    m_window.m_pFrame->UpdateCommandUI();
    EXPECT_FALSE(pPrint->isEnabled());
    m_window.List().SetCheck(1, 1);
    m_window.m_pFrame->UpdateCommandUI();
    EXPECT_TRUE(pPrint->isEnabled());
    EXPECT_TRUE(m_window.m_pFrame->GetAction(ID_PRINT_RANGE)->isEnabled());
}

TEST_F(DocumentPrinting, PrintRangeDialogShowsTheFormAndStoresOnlyOnOk) {
    std::vector<std::unique_ptr<CForm>> forms;
    forms.push_back(TitledForm({{PAPER_A4, DIR_PORTRAIT, 20.0, "FIRST"}}, true));
    forms.push_back(MakeForm(5));  // no title
    m_window.ShowForms(std::move(forms));
    CForm& form = *m_window.m_doc.GetForm(1);

    auto Drive = [](const std::function<void(CPrintRangeDlg&)>& fn) {
        QTimer::singleShot(0, [fn] {
            auto* pDlg = dynamic_cast<CPrintRangeDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(pDlg, nullptr);
            fn(*pDlg);
        });
    };

    Drive([](CPrintRangeDlg& dlg) {
        EXPECT_EQ(dlg.GetTitleLabel()->text().toStdString(), "----");
        EXPECT_EQ(dlg.GetPageCountLabel()->text().toStdString(), "5");
        EXPECT_EQ(dlg.GetStartEdit()->text(), "1");
        EXPECT_EQ(dlg.GetEndEdit()->text(), "5");
        EXPECT_TRUE(dlg.GetRangeAllButton()->isChecked());
        dlg.GetRangePagesButton()->click();
        dlg.GetStartEdit()->setText("2");
        dlg.GetEndEdit()->setText("4");
        dlg.GetCancelButton()->click();
    });
    EXPECT_EQ(SetPrintRange(m_window.m_doc, form, m_window.m_pFrame.get()), IDCANCEL);
    EXPECT_EQ(form.m_nStartPage, 1);
    EXPECT_EQ(form.m_nEndPage, 5);
    EXPECT_EQ(form.m_bPrintRange, 0);

    Drive([](CPrintRangeDlg& dlg) {
        dlg.GetRangePagesButton()->click();
        dlg.GetStartEdit()->setText("2");
        dlg.GetEndEdit()->setText("4");
        dlg.GetOkButton()->click();
    });
    EXPECT_EQ(SetPrintRange(m_window.m_doc, form, m_window.m_pFrame.get()), IDOK);
    EXPECT_EQ(form.m_nStartPage, 2);
    EXPECT_EQ(form.m_nEndPage, 4);
    EXPECT_EQ(form.m_bPrintRange, 1);

    // The document's command reaches the dialog for the selected title.
    m_window.List().setCurrentIndex(m_window.List().model()->index(1, 0));
    Drive([](CPrintRangeDlg& dlg) {
        EXPECT_EQ(dlg.GetStartEdit()->text(), "2");
        EXPECT_TRUE(dlg.GetRangePagesButton()->isChecked());
        dlg.GetRangeAllButton()->click();
        dlg.GetOkButton()->click();
    });
    m_window.m_doc.OnPrintRange();
    EXPECT_EQ(form.m_bPrintRange, 0);
    EXPECT_TRUE(m_messages.m_messages.empty());
}

// A file dropped on the window while a job or the print range dialog uses
// the forms (the drop's open runs inside their event loops) waits until
// they are done; the job prints the forms it started with.
class DocumentInUse : public DocumentPrinting {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        CFileDropFilter::Install(m_window.m_pFrame.get());
        CKestrinDoc::CPrintCommands commands;
        commands.m_fnPrintCheckedForms = [this](CKestrinDoc& doc) {
            m_nResult = PrintCheckedForms(doc, m_window.m_pFrame.get(), &m_printer);
        };
        commands.m_fnPrintRange = [this](CKestrinDoc& doc, CForm& form) {
            SetPrintRange(doc, form, m_window.m_pFrame.get());
        };
        m_window.m_doc.SetPrintCommands(std::move(commands));
        m_strFirst = Write("first.ksf", 3, "FIRST");
        m_strSecond = Write("second.ksf", 1, "SECOND");
        ASSERT_TRUE(m_window.m_pFrame->OpenDocumentFile(m_strFirst));
    }

    // nForms checked one-page forms titled NAME1, NAME2, ...
    QString Write(const QString& strName, int nForms, const std::string& strTitle) {
        std::string strData;
        for (int i = 1; i <= nForms; ++i)
            strData += "[HEAD][PAGE SIZE=A4 PRINT=ON][/HEAD]\n[BODY][TITLE STR=\"" + strTitle + std::to_string(i) +
                       "\"][/BODY]\n";
        return WriteTestFile(m_dir, strName, strData);
    }

    void Drop(const QString& strPath) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(strPath)});
        EXPECT_TRUE(DragAndDrop(m_window.m_pFrame.get(), data));
    }

    static void Settle() {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }

    QTemporaryDir m_dir;
    QString m_strFirst;
    QString m_strSecond;
    int m_nResult = -1;
};

TEST_F(DocumentInUse, DropDuringAPrintJobOpensAfterIt) {
    CKestrinDoc& doc = m_window.m_doc;
    QAction* pPrint = m_window.m_pFrame->GetAction(ID_FILE_PRINT);
    // Both orders: the drop arrives while the job's dialog is up, or just
    // before the print command, its open still queued when the job starts.
    for (const bool bDropFirst : {false, true}) {
        SCOPED_TRACE(bDropFirst ? "drop, then print" : "print, then drop");
        ASSERT_TRUE(m_window.m_pFrame->OpenDocumentFile(m_strFirst));
        m_printer.m_jobs.clear();
        bool bDropped = false;
        if (bDropFirst) {
            Drop(m_strSecond);
        } else {
            QTimer::singleShot(0, [&] {
                Drop(m_strSecond);
                bDropped = true;
            });
        }
        m_window.m_pFrame->UpdateCommandUI();
        ASSERT_TRUE(pPrint->isEnabled());
        pPrint->trigger();

        EXPECT_TRUE(bDropFirst || bDropped);
        EXPECT_EQ(m_nResult, PRINT_DONE);
        ASSERT_EQ(m_printer.m_jobs.size(), 1u);
        EXPECT_EQ(m_printer.m_jobs[0].strTitle, "first.ksf");
        EXPECT_EQ(doc.GetTitle(), QStringLiteral("first.ksf"));
        EXPECT_EQ(m_window.m_pFrame->GetDeferredOpen(), m_strSecond);

        Settle();
        EXPECT_EQ(doc.GetTitle(), QStringLiteral("second.ksf"));
        ASSERT_EQ(doc.GetFormCount(), 1);
        EXPECT_EQ(doc.GetForm(0)->GetTitleText(), "SECOND1");
        EXPECT_TRUE(m_window.m_pFrame->GetDeferredOpen().isEmpty());
    }
    EXPECT_TRUE(m_messages.m_messages.empty());
}

TEST_F(DocumentInUse, DropWhileThePrintRangeDialogIsUpOpensAfterIt) {
    CKestrinDoc& doc = m_window.m_doc;
    CForm* pForm = doc.GetCurrentForm();
    ASSERT_NE(pForm, nullptr);
    bool bChecked = false;
    QTimer::singleShot(0, [&] {
        auto* pDlg = dynamic_cast<CPrintRangeDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(pDlg, nullptr);
        Drop(m_strSecond);
        Settle();
        // The dialog still edits a form of the first file.
        EXPECT_EQ(doc.GetFormCount(), 3);
        EXPECT_EQ(doc.GetCurrentForm(), pForm);
        // Nothing else may replace the forms meanwhile.
        m_window.m_pFrame->UpdateCommandUI();
        EXPECT_FALSE(m_window.m_pFrame->GetAction(ID_FILE_OPEN)->isEnabled());
        EXPECT_FALSE(m_window.m_pFrame->GetAction(ID_FILE_NEW)->isEnabled());
        EXPECT_FALSE(m_window.m_pFrame->GetAction(ID_FILE_PRINT)->isEnabled());
        EXPECT_FALSE(doc.OnNewDocument());
        EXPECT_EQ(doc.GetFormCount(), 3);
        bChecked = true;
        pDlg->GetRangePagesButton()->click();
        pDlg->GetOkButton()->click();
    });
    doc.OnPrintRange();
    EXPECT_TRUE(bChecked);
    EXPECT_EQ(pForm->m_bPrintRange, 1);
    Settle();
    EXPECT_EQ(doc.GetTitle(), QStringLiteral("second.ksf"));
    m_window.m_pFrame->UpdateCommandUI();
    EXPECT_TRUE(m_window.m_pFrame->GetAction(ID_FILE_OPEN)->isEnabled());
}

// The same through a real scheduler.
class DocumentPrintingCups : public CCupsTest {
protected:
    void SetUp() override {
        CCupsTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        m_pWindow = std::make_unique<CPrintWindow>();
    }
    void TearDown() override {
        m_pWindow.reset();
        SetCurrentPrinterName("");
        SetCurrentJobOptions(CJobOptions());
        CCupsTest::TearDown();
    }

    std::string OpenFixtureCopy(const std::string& strFixture) { return OpenCopyInWindow(*m_pWindow, strFixture); }

    CRecordingMessageService m_messages;
    std::unique_ptr<CPrintWindow> m_pWindow;
};

TEST_F(DocumentPrintingCups, CheckedFormsAtTrueSizeOnTheCurrentPrinter) {
    const std::string strToken = OpenFixtureCopy("three-sizes.ksf");
    ASSERT_FALSE(strToken.empty());
    ASSERT_EQ(m_pWindow->m_doc.GetFormCount(), 4);

    m_pWindow->View().SetScale(1.5);
    SetCurrentPrinterName(Queue("kpdf"));
    const CPrintDlgDriver print;
    m_pWindow->m_doc.PrintCheckedForms();
    EXPECT_EQ(print.Seen(), 1);
    EXPECT_EQ(m_pWindow->View().GetScale(), 1.5);
    EXPECT_TRUE(m_messages.m_messages.empty());

    const std::string strPdf = FetchPdf(strToken);
    ASSERT_FALSE(strPdf.empty()) << s_pSandbox->GetLog();
    ASSERT_EQ(PdfPages(strPdf).size(), 3u);
    EXPECT_EQ(PdfText(strPdf).find("UNCHECKED"), std::string::npos);
    // True size whatever the zoom: the title on the 20 mm margin.
    EXPECT_NEAR(WordLeft(strPdf, "FIRSTA4"), 20.0 * 72.0 / 25.4, 1.5);
}

// Ctrl+P shows what the job holds before it is sent, counted as the job
// prints it; Enter sends it, Esc sends nothing. A file read in part asks
// about that first, and the dialog follows.
TEST_F(DocumentPrintingCups, PrintDialogCountsWhatTheJobPrints) {
    const std::string strToken = OpenFixtureCopy("mixed-papers.ksf");
    ASSERT_FALSE(strToken.empty());
    m_pWindow->List().SetCheck(1, 0);  // A4, A3 landscape, A4 landscape remain
    SetCurrentPrinterName(Queue("kpdf"));
    QString strForms;
    QString strSheets;
    {
        const CPrintDlgDriver print([&](CPrintDlg& dlg) {
            EXPECT_EQ(dlg.GetPrinterList()->currentText().toStdString(), Queue("kpdf"));
            EXPECT_EQ(dlg.GetPaperLine()->text().toStdString(), GetPaperHandlingText(PAPER_PER_PAGE));
            EXPECT_TRUE(dlg.GetPrintButton()->isDefault());
            strForms = dlg.GetFormsLine()->text();
            strSheets = dlg.GetSheetsLine()->text();
        });
        QTest::keySequence(m_pWindow->m_pFrame.get(), QKeySequence::Print);
        ASSERT_EQ(print.Seen(), 1);
    }
    EXPECT_TRUE(m_messages.m_messages.empty());
    const std::string strPdf = FetchPdf(strToken);
    ASSERT_FALSE(strPdf.empty()) << s_pSandbox->GetLog();
    int nA4 = 0;
    int nA3 = 0;
    for (const CPdfPage& page : PdfPages(strPdf)) ++(page.dWidth * page.dHeight > 700000.0 ? nA3 : nA4);
    EXPECT_EQ(strForms.toStdString(), "3 件の帳票、" + std::to_string(nA4 + nA3) + " ﾍﾟｰｼﾞ");
    EXPECT_EQ(strSheets.toStdString(),
              "用紙の枚数: A4 " + std::to_string(nA4) + " 枚, A3 " + std::to_string(nA3) + " 枚");
    EXPECT_EQ(nA4, 2);
    EXPECT_EQ(nA3, 1);

    const int nJobs = s_pSandbox->CountJobs(Queue("kpdf"));
    {
        const CPrintDlgDriver cancel({}, Qt::Key_Escape);
        // The window has the keys again once the dialog has gone.
        m_pWindow->m_pFrame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_pWindow->m_pFrame.get()));
        QTest::keySequence(m_pWindow->m_pFrame.get(), QKeySequence::Print);
        EXPECT_EQ(cancel.Seen(), 1);
    }
    EXPECT_TRUE(m_messages.m_messages.empty());

    ASSERT_FALSE(OpenFixtureCopy("syntax-error.ksf").empty());
    m_messages.Clear();
    m_messages.QueueAnswer(IDOK);
    {
        const CPrintDlgDriver cancel({}, Qt::Key_Escape);
        // The window has the keys again once the dialog has gone.
        m_pWindow->m_pFrame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_pWindow->m_pFrame.get()));
        QTest::keySequence(m_pWindow->m_pFrame.get(), QKeySequence::Print);
        EXPECT_EQ(cancel.Seen(), 1);
    }
    ASSERT_EQ(m_messages.m_messages.size(), 1u);
    EXPECT_NE(m_messages.m_messages[0].m_strText.find("最後まで読み込まれていません"), std::string::npos);
    EXPECT_EQ(s_pSandbox->CountJobs(Queue("kpdf")), nJobs);
}

// The copies and sides printed with a printer, and the printer, come back
// at the next start, while a printer not printed with starts at its own
// defaults. The window names the printer the dialog chose.
TEST_F(DocumentPrintingCups, CopiesAndSidesSurviveARestart) {
    QTemporaryDir config;
    const QByteArray strOldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    const std::string strToken = UniqueToken();
    const fs::path path = fs::temp_directory_path() / (strToken + ".ksf");
    fs::copy_file(std::string(KESTRIN_TEST_DIR) + "/print/fixtures/three-sizes.ksf", path);
    const QString strPath = QString::fromStdString(path.string());
    SetCurrentPrinterName(Queue("kpdf"));
    {
        CKestrinApp app;
        ASSERT_TRUE(app.InitInstance(strPath, false));
        const CRecordingMessageService messages;
        const CPrintDlgDriver print([](CPrintDlg& dlg) {
            dlg.GetPrinterList()->setCurrentIndex(dlg.GetPrinterList()->findText(QString::fromStdString(Queue("kduplex"))));
            QComboBox* pSides = dlg.GetSidesList();
            pSides->setCurrentIndex(pSides->findData(SIDES_TWO_LONG));
            dlg.GetCopiesBox()->setValue(3);
        });
        app.GetMainFrame()->GetAction(ID_FILE_PRINT)->trigger();
        ASSERT_EQ(print.Seen(), 1);
        EXPECT_TRUE(messages.m_messages.empty());
        EXPECT_EQ(app.GetMainFrame()->GetPrinterPane()->text(), QString::fromStdString("ﾌﾟﾘﾝﾀ: " + Queue("kduplex")));
    }
    ASSERT_FALSE(FetchPdf(strToken).empty()) << s_pSandbox->GetLog();
    const std::map<std::string, std::string> attrs = s_pSandbox->GetJobAttributes(strToken);
    EXPECT_EQ(attrs.count("copies") ? attrs.at("copies") : "", "3");
    EXPECT_EQ(attrs.count("sides") ? attrs.at("sides") : "", "two-sided-long-edge");

    // A new process starts with nothing chosen.
    SetCurrentPrinterName("");
    SetCurrentJobOptions(CJobOptions());
    {
        CKestrinApp app;
        ASSERT_TRUE(app.InitInstance(strPath, false));
        const CRecordingMessageService messages;
        EXPECT_EQ(app.GetMainFrame()->GetPrinterPane()->text(), QString::fromStdString("ﾌﾟﾘﾝﾀ: " + Queue("kduplex")));
        const int nJobs = s_pSandbox->CountJobs("");
        const CPrintDlgDriver cancel(
            [](CPrintDlg& dlg) {
                EXPECT_EQ(dlg.GetPrinterList()->currentText().toStdString(), Queue("kduplex"));
                EXPECT_EQ(dlg.GetCopiesBox()->value(), 3);
                EXPECT_EQ(dlg.GetSidesList()->currentData().toInt(), SIDES_TWO_LONG);
                EXPECT_EQ(dlg.GetSheetsLine()->text(), QStringLiteral("用紙の枚数: A4 6 枚, A3 3 枚"));
                dlg.GetPrinterList()->setCurrentIndex(dlg.GetPrinterList()->findText(QString::fromStdString(Queue("kpdf"))));
                EXPECT_EQ(dlg.GetCopiesBox()->value(), 1);
                EXPECT_FALSE(dlg.GetSidesList()->isEnabled());
            },
            Qt::Key_Escape);
        app.GetMainFrame()->GetAction(ID_FILE_PRINT)->trigger();
        EXPECT_EQ(cancel.Seen(), 1);
        EXPECT_TRUE(messages.m_messages.empty());
        EXPECT_EQ(s_pSandbox->CountJobs(""), nJobs);
    }
    fs::remove(path);
    qputenv("XDG_CONFIG_HOME", strOldConfig);
}

// Printer setup asks each queue what it offers: two-sided printing only on
// the queue whose driver has it. The copies and sides chosen there go with
// the window's next job.
TEST_F(DocumentPrintingCups, PrinterSetupChoosesCopiesAndSidesForTheJob) {
    const std::string strToken = OpenFixtureCopy("three-sizes.ksf");
    ASSERT_FALSE(strToken.empty());

    SetCurrentPrinterName(Queue("kpdf"));
    bool bDriven = false;
    // The dialog comes up once the scheduler has listed its queues.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* pDlg = qobject_cast<CPrinterSetupDlg*>(QApplication::activeModalWidget());
        if (pDlg == nullptr || !pDlg->isVisible()) return;
        poll.stop();
        bDriven = true;
        QComboBox* pList = pDlg->GetPrinterList();
        QComboBox* pSides = pDlg->GetSidesList();
        EXPECT_EQ(pList->currentText().toStdString(), Queue("kpdf"));
        EXPECT_FALSE(pSides->isEnabled());
        EXPECT_EQ(pSides->count(), 1);
        EXPECT_EQ(pDlg->GetCopiesBox()->maximum(), MAX_COPIES_UNKNOWN);

        const int nDuplex = pList->findText(QString::fromStdString(Queue("kduplex")));
        pList->setCurrentIndex(nDuplex);
        EXPECT_TRUE(pSides->isEnabled());
        if (nDuplex < 0 || pSides->count() != 3) {
            ADD_FAILURE() << "the two-sided queue offers " << pSides->count() << " sides";
            pDlg->reject();
            return;
        }
        EXPECT_EQ(pSides->currentData().toInt(), SIDES_ONE) << "the queue's default";
        pSides->setCurrentIndex(pSides->findData(SIDES_TWO_SHORT));
        pDlg->GetCopiesBox()->setValue(2);
        QTest::mouseClick(pDlg->GetOkButton(), Qt::LeftButton);
    });
    poll.start();
    ASSERT_TRUE(CPrinterSetupDlg::OnFilePrintSetup(m_pWindow->m_pFrame.get()));
    ASSERT_TRUE(bDriven);
    EXPECT_EQ(GetChosenPrinterName(), Queue("kduplex"));
    EXPECT_EQ(GetCurrentJobOptions(), (CJobOptions{2, SIDES_TWO_SHORT}));

    // The print dialog starts from that choice.
    const CPrintDlgDriver print([](CPrintDlg& dlg) {
        EXPECT_EQ(dlg.GetPrinterList()->currentText().toStdString(), Queue("kduplex"));
        EXPECT_EQ(dlg.GetCopiesBox()->value(), 2);
        EXPECT_EQ(dlg.GetSidesList()->currentData().toInt(), SIDES_TWO_SHORT);
    });
    m_pWindow->m_doc.PrintCheckedForms();
    EXPECT_EQ(print.Seen(), 1);
    EXPECT_TRUE(m_messages.m_messages.empty());
    const std::string strPdf = FetchPdf(strToken);
    ASSERT_FALSE(strPdf.empty()) << s_pSandbox->GetLog();
    const std::map<std::string, std::string> attrs = s_pSandbox->GetJobAttributes(strToken);
    EXPECT_EQ(attrs.count("copies") ? attrs.at("copies") : "", "2");
    EXPECT_EQ(attrs.count("sides") ? attrs.at("sides") : "", "two-sided-short-edge");
    // Two collated copies of three pages, each starting on a sheet of its own.
    EXPECT_EQ(PdfPages(strPdf).size(), 8u);
}

// An ordinary queue (A4 by default with unprintable strips, no media option)
// asks about a form without margins before anything is printed.
TEST_F(DocumentPrintingCups, OfficeQueueAsksAboutFormsWithoutMargins) {
    const fs::path path = fs::temp_directory_path() / (UniqueToken() + ".ksf");
    fs::copy_file(std::string(KESTRIN_TEST_DIR) + "/print/fixtures/narrow-margins.ksf", path);
    // The job reads the file again: it stays until the job is over.
    ASSERT_TRUE(m_pWindow->m_doc.OnOpenDocument(QString::fromStdString(path.string())));
    const int nJobsBefore = s_pSandbox->CountJobs(Queue("kletter"));

    SetCurrentPrinterName(Queue("kletter"));
    m_messages.QueueAnswer(IDCANCEL);
    // The margin question comes after the print dialog, as the job starts.
    const CPrintDlgDriver print;
    m_pWindow->m_doc.PrintCheckedForms();
    EXPECT_EQ(print.Seen(), 1);
    ASSERT_EQ(m_messages.m_messages.size(), 1u);
    EXPECT_EQ(m_messages.m_messages[0].m_strText, LoadString(IDS_MARGIN_OUTSIDE));
    EXPECT_EQ(m_messages.m_messages[0].m_nType, MB_OKCANCEL | MB_ICONQUESTION);
    EXPECT_EQ(s_pSandbox->CountJobs(Queue("kletter")), nJobsBefore);
    fs::remove(path);
}

// A scheduler that never answers: the window keeps painting (its timers
// run) while it is asked, and both print and printer setup say that the
// print system does not answer.
TEST_F(DocumentPrintingCups, SchedulerThatNeverAnswersLeavesTheWindowResponsive) {
    std::vector<std::unique_ptr<CForm>> forms;
    forms.push_back(TitledForm({{}}, true));
    m_pWindow->ShowForms(std::move(forms));
    CSilentScheduler silent;
    ASSERT_TRUE(silent.Start()) << silent.GetError();
    CPrintServerScope scope(silent.GetSocket(), *s_pSandbox);
    SetPrintSystemTimeout(1000);

    int nTicks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&nTicks] { ++nTicks; });
    timer.start(20);
    m_pWindow->m_doc.PrintCheckedForms();
    const int nTicksPrinting = nTicks;
    const bool bSet = CPrinterSetupDlg::OnFilePrintSetup(m_pWindow->m_pFrame.get());
    timer.stop();
    SetPrintSystemTimeout(5000);

    EXPECT_GT(nTicksPrinting, 5);
    EXPECT_GT(nTicks, nTicksPrinting + 5);
    EXPECT_FALSE(bSet);
    ASSERT_EQ(m_messages.m_messages.size(), 2u);
    for (const auto& message : m_messages.m_messages) {
        EXPECT_EQ(message.m_strText, LoadString(IDS_PRINT_SYSTEM_NO_ANSWER));
    }
}

TEST_F(DocumentPrintingCups, NoPrinterSaysSo) {
    std::vector<std::unique_ptr<CForm>> forms;
    forms.push_back(TitledForm({{}}, true));
    m_pWindow->ShowForms(std::move(forms));

    // A scheduler without any queue.
    CCupsSandbox empty;
    ASSERT_TRUE(empty.Start()) << empty.GetError();
    m_pWindow->m_doc.PrintCheckedForms();
    ASSERT_EQ(m_messages.m_messages.size(), 1u);
    EXPECT_EQ(m_messages.m_messages[0].m_strText, LoadString(IDS_NO_PRINTER));
    empty.Stop();

    // No scheduler at all.
    m_messages.Clear();
    m_pWindow->m_doc.PrintCheckedForms();
    ASSERT_EQ(m_messages.m_messages.size(), 1u);
    EXPECT_EQ(m_messages.m_messages[0].m_strText, LoadString(IDS_PRINT_SYSTEM_UNREACHABLE));

    setenv("CUPS_SERVER", s_pSandbox->GetSocket().c_str(), 1);
    cupsSetServer(s_pSandbox->GetSocket().c_str());
}

}  // namespace

namespace {

// The same on a driverless queue, which puts a whole job on one medium.
class DocumentPrintingEverywhere : public CEverywhereTest {
protected:
    void SetUp() override {
        CEverywhereTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        m_pWindow = std::make_unique<CPrintWindow>();
    }
    void TearDown() override {
        m_pWindow.reset();
        SetCurrentPrinterName("");
    }
    std::string OpenFixtureCopy(const std::string& strFixture) { return OpenCopyInWindow(*m_pWindow, strFixture); }

    CRecordingMessageService m_messages;
    std::unique_ptr<CPrintWindow> m_pWindow;
};

// Cancels when the job reaches a page, as the printing dialog's button does.
class CCancelAt : public CPrintProgress {
public:
    explicit CCancelAt(int nPage) : m_nPage(nPage) {}
    void BeginJob(const std::string&, const std::string&, const std::string&, int) override {}
    bool OnPage(int nPage) override { return nPage < m_nPage; }
    void EndJob() override {}

private:
    int m_nPage;
};

TEST_F(DocumentPrintingEverywhere, WindowSendsARunOfPaperAsAJobOnThatMedium) {
    const std::string strToken = OpenFixtureCopy("mixed-papers.ksf");
    ASSERT_FALSE(strToken.empty());
    SetCurrentPrinterName(Queue("kipp"));
    // The dialog says beforehand that the queue puts a job on one medium.
    const CPrintDlgDriver print([](CPrintDlg& dlg) {
        EXPECT_EQ(dlg.GetPaperLine()->text().toStdString(), GetPaperHandlingText(PAPER_PER_JOB));
    });
    m_pWindow->m_doc.PrintCheckedForms();
    EXPECT_EQ(print.Seen(), 1);
    EXPECT_TRUE(m_messages.m_messages.empty());
    ExpectPapers(s_pPrinter->WaitForJobs(strToken, 3), "434", {2, 1, 1});
}

TEST_F(DocumentPrintingEverywhere, CancelInTheMiddleSendsNoRunAtAll) {
    // Cancelled on the A3 page: the first run went to the scheduler as it
    // was drawn, held, and is withdrawn with the second; neither prints.
    std::unique_ptr<CCupsPrinter> pPrinter = CCupsPrinter::Open(Queue("kipp"));
    ASSERT_TRUE(pPrinter);
    auto pForm = MakeForm({{PAPER_A4, DIR_PORTRAIT, 20.0, "P1"}, {PAPER_A4, DIR_PORTRAIT, 20.0, "P2"},
                           {PAPER_A3, DIR_LANDSCAPE, 20.0, "P3"}, {PAPER_A4, DIR_LANDSCAPE, 20.0, "P4"}});
    const std::string strToken = UniqueToken();
    CCancelAt progress(3);
    CPrintView view(pPrinter.get());
    view.SetProgress(&progress);
    view.SetDocumentTitle(strToken);
    view.AddForm(pForm.get());
    EXPECT_EQ(view.PrintForms(), PRINT_CANCELLED);
    EXPECT_EQ(s_pSandbox->GetJobStates(strToken), (std::vector<int>{IPP_JSTATE_CANCELED, IPP_JSTATE_CANCELED}));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_TRUE(s_pPrinter->GetJobs(strToken).empty()) << "nothing reached the printer";
}

}  // namespace
