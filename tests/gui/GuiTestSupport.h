#pragma once
// Shared set-up of the window tests: the real window on the offscreen platform, messages recorded instead of shown,
// Pango fonts behind g_fontCache and the zoom back at 1.0 around each test.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "doc/KestrinDoc.h"
#include "app/MainFrame.h"
#include "core/RecordingMessageService.h"
#include "gfx/PangoFontFactory.h"
#include "model/Constants.h"
#include "model/FontCache.h"
#include "model/FontSpec.h"
#include "model/Form.h"
#include "model/Scale.h"
#include "res/Strings.h"
#include "views/KestrinView.h"
#include "views/KsfCtrlView.h"
#include "tests/support/WindowTestSupport.h"
#include "views/KsfSplitWnd.h"

inline QString Q(const std::string& s) { return QString::fromStdString(s); }

class CGuiTest : public testing::Test {
protected:
    void SetUp() override {
        g_dScale = 1.0;
        m_pPreviousFactory = g_fontCache.SetFactory(&m_fonts);
        m_pDoc = std::make_unique<CKestrinDoc>();
        m_pFrame = std::make_unique<CMainFrame>(m_pDoc.get());
        m_pFrame->resize(1000, 700);
        m_pFrame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pFrame.get()));
        m_pDoc->OnNewDocument();
        Settle();
    }
    void TearDown() override {
        m_pFrame.reset();
        m_pDoc.reset();
        g_fontCache.SetFactory(m_pPreviousFactory);
        g_dScale = 1.0;
    }

    // Lets queued layout (scroll bars showing or hiding) and paints run.
    static void Settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }

    // Writes a form file into the test's temporary folder.
    QString WriteFile(const QString& strName, const std::string& strContent) {
        return WriteTestFile(m_dir, strName, strContent);
    }

    bool Open(const QString& strPath) {
        const bool bOpened = m_pFrame->OpenDocumentFile(strPath);
        Settle();
        return bOpened;
    }

    // Puts forms into the document as a load would, first one current.
    void ShowForms(std::vector<std::unique_ptr<CForm>> forms) {
        for (auto& pForm : forms) m_pDoc->AddForm(std::move(pForm));
        m_pDoc->SetCurrentForm(m_pDoc->GetForm(0));
        Settle();
    }

    CKestrinView& View() { return *m_pFrame->GetFormView(); }
    CTitleListBox& List() { return m_pFrame->GetCtrlView()->GetTitleList(); }

    // Sizes the splitter's panes and the frame so that the form view's
    // client area is w x h.
    void SetClientSize(int w, int h) {
        CKsfSplitWnd* pSplitter = m_pFrame->GetSplitter();
        for (int i = 0; i < 4; ++i) {
            const QSize now = View().viewport()->size();
            if (now == QSize(w, h)) return;
            const int nViewWidth = View().width() + (w - now.width());
            if (h != now.height()) m_pFrame->resize(std::max(m_pFrame->width(), nViewWidth + 200), m_pFrame->height() + (h - now.height()));
            Settle();
            const int nLeft = pSplitter->width() - pSplitter->handleWidth() - nViewWidth;
            pSplitter->setSizes({nLeft, nViewWidth});
            Settle();
        }
        ASSERT_EQ(View().viewport()->size(), QSize(w, h));
    }

    CRecordingMessageService m_messages;
    std::unique_ptr<CKestrinDoc> m_pDoc;
    std::unique_ptr<CMainFrame> m_pFrame;
    QTemporaryDir m_dir;

private:
    CPangoFontFactory m_fonts;
    CFontFactory* m_pPreviousFactory = nullptr;
};

// A form of pages of the given papers; a title on the first page when
// strTitle is not empty.
struct CPageSpec {
    int m_nPaper = PAPER_A4;
    int m_nDir = DIR_PORTRAIT;
};

inline std::unique_ptr<CForm> MakeForm(std::initializer_list<CPageSpec> pages, const std::string& strTitle = {}) {
    auto pForm = std::make_unique<CForm>();
    bool bFirst = true;
    for (const CPageSpec& spec : pages) {
        CFormPage* pPage = pForm->NewPage();
        pPage->SetPaperSize(spec.m_nPaper);
        pPage->SetOrientation(spec.m_nDir);
        if (bFirst && !strTitle.empty()) pForm->AddTitle(ALIGN_CENTER, 0.0, CFontSpec(FACE_MINCHO, 5.0), strTitle);
        bFirst = false;
    }
    return pForm;
}

// Five-line form text: a header with the PAGE tag given and a body.
inline std::string FormText(const std::string& strPage, const std::string& strBody) {
    return "[HEAD]\n" + strPage + "\n[/HEAD]\n[BODY]\n" + strBody + "\n[/BODY]\n";
}
