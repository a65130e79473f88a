#include "app/KestrinApp.h"

#include "app/KestrinDoc.h"
#include "app/MainFrame.h"
#include "app/QtMessageService.h"
#include "gfx/PangoFontFactory.h"
#include "model/FontCache.h"
#include "app/DocumentPrinting.h"
#include "views/AboutDlg.h"
#include "views/PrinterSetupDlg.h"

CKestrinApp::CKestrinApp() = default;

CKestrinApp::~CKestrinApp() {
    // The window goes first: its views still draw with the fonts.
    m_pFrame.reset();
    m_pDoc.reset();
    if (m_pFontFactory) g_fontCache.SetFactory(m_pPreviousFactory);
    if (m_pMessageService) SetMessageService(m_pPreviousService);
}

bool CKestrinApp::InitInstance(const QString& strFile) {
    m_pFontFactory = std::make_unique<CPangoFontFactory>();
    m_pPreviousFactory = g_fontCache.SetFactory(m_pFontFactory.get());
    m_pMessageService = std::make_unique<CQtMessageService>();
    m_pPreviousService = SetMessageService(m_pMessageService.get());

    m_pDoc = std::make_unique<CKestrinDoc>();
    m_pFrame = std::make_unique<CMainFrame>(m_pDoc.get());
    InstallPrintCommands(*m_pDoc, m_pFrame.get());
    m_pFrame->SetDialogCommands({[](QWidget* pParent) { CPrinterSetupDlg::OnFilePrintSetup(pParent); },
                                 [](QWidget* pParent) { CAboutDlg::OnAppAbout(pParent); }});
    m_pFrame->resize(1000, 700);
    m_pFrame->show();
    m_pDoc->OnNewDocument();
    if (!strFile.isEmpty()) m_pFrame->OpenDocumentFile(strFile);
    return true;
}
