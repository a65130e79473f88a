#include "app/KestrinApp.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QScreen>
#include <QTranslator>
#include <QWidget>
#include <algorithm>

#include "doc/KestrinDoc.h"
#include "app/MainFrame.h"
#include "app/QtMessageService.h"
#include "app/WindowSettings.h"
#include "print/CupsPrinter.h"
#include "gfx/PangoFontFactory.h"
#include "model/ProcessScope.h"
#include "app/DocumentPrinting.h"
#include "views/AboutDlg.h"
#include "views/PrinterSetupDlg.h"
#include "res/Strings.h"

namespace {

// The window's texts from its catalogue; a text it lacks stays as written.
bool WindowText(const char* pszName, long nCount, std::string& strText) {
    const QString str = qtTrId(pszName, static_cast<int>(nCount));
    if (str == QLatin1String(pszName)) return false;
    strText = str.toStdString();
    return true;
}

// 1000 x 700 where the screen has room; never larger than the part of the
// screen that windows may use, decoration included, and kept inside it.
void ShowFirstWindow(QWidget& frame) {
    QSize size(1000, 700);
    const QScreen* pScreen = frame.screen();
    const QRect rcAvail = pScreen != nullptr ? pScreen->availableGeometry() : QRect();
    if (!rcAvail.isEmpty()) size = size.boundedTo(rcAvail.size());
    frame.resize(size);
    frame.show();
    if (rcAvail.isEmpty()) return;
    // Only the shown window knows its decoration: take it off and move the
    // whole window into the area.
    const QRect rcFrame = frame.frameGeometry();
    const QSize decoration = rcFrame.size() - frame.size();
    frame.resize(size.boundedTo(rcAvail.size() - decoration));
    QRect rcWhole = frame.frameGeometry();
    if (!rcAvail.contains(rcWhole)) {
        rcWhole.moveLeft(std::clamp(rcWhole.left(), rcAvail.left(), std::max(rcAvail.left(), rcAvail.right() - rcWhole.width() + 1)));
        rcWhole.moveTop(std::clamp(rcWhole.top(), rcAvail.top(), std::max(rcAvail.top(), rcAvail.bottom() - rcWhole.height() + 1)));
        frame.move(rcWhole.topLeft());
    }
}

}  // namespace

CKestrinApp::CKestrinApp() = default;

CKestrinApp::~CKestrinApp() {
    // The window goes first: its views still draw with the fonts.
    m_pFrame.reset();
    m_pDoc.reset();
    if (m_pQtTranslator) QCoreApplication::removeTranslator(m_pQtTranslator.get());
    if (m_pTextTranslator) QCoreApplication::removeTranslator(m_pTextTranslator.get());
    m_pSettings.reset();
    m_pScope.reset();
}

bool CKestrinApp::InitInstance(const QString& strFile, bool bShowWindow) {
    m_pFontFactory = std::make_unique<CPangoFontFactory>();
    m_pMessageService = std::make_unique<CQtMessageService>();
    m_pScope = std::make_unique<CProcessScope>();
    m_pScope->SetFontFactory(m_pFontFactory.get()).SetMessageService(m_pMessageService.get());

    // The window and Qt's own dialogs and buttons speak the language of the
    // other texts: Japanese as written, or that of a catalogue.
    const QString strLanguage = TextLanguage().empty() ? QStringLiteral("ja") : QString::fromStdString(TextLanguage());
    m_pQtTranslator = std::make_unique<QTranslator>();
    if (m_pQtTranslator->load(QStringLiteral("qtbase_") + strLanguage, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(m_pQtTranslator.get());
    if (!TextLanguage().empty()) {
        m_pTextTranslator = std::make_unique<QTranslator>();
        if (m_pTextTranslator->load(QStringLiteral("kestrin_") + strLanguage, QStringLiteral(":/kestrin/translations"))) {
            QCoreApplication::installTranslator(m_pTextTranslator.get());
            SetWindowTextLookup(&WindowText);
        }
    }

    m_pDoc = std::make_unique<CKestrinDoc>();
    m_pFrame = std::make_unique<CMainFrame>(m_pDoc.get());
    m_pSettings = std::make_unique<CWindowSettings>();
    InstallPrintCommands(*m_pDoc, m_pFrame.get(), m_pSettings.get());
    // The printer chosen in an earlier run stays the current one, with the
    // copies and sides last printed with it.
    if (const QString strPrinter = m_pSettings->GetPrinterName(); !strPrinter.isEmpty()) {
        SetCurrentPrinterName(strPrinter.toStdString());
        if (CJobOptions options; m_pSettings->GetJobOptions(strPrinter, options)) SetCurrentJobOptions(options);
    }
    m_pFrame->SetDialogCommands({[this](QWidget* pParent) {
                                     if (!CPrinterSetupDlg::OnFilePrintSetup(pParent)) return;
                                     const QString strPrinter = QString::fromStdString(GetCurrentPrinterName());
                                     m_pSettings->SetPrinterName(strPrinter);
                                     m_pSettings->SetJobOptions(strPrinter, GetCurrentJobOptions());
                                 },
                                 [](QWidget* pParent) { CAboutDlg::OnAppAbout(pParent); }});
    if (bShowWindow) {
        ShowFirstWindow(*m_pFrame);
        // A size and place kept from the last run replace the first ones.
        m_pFrame->SetSettings(m_pSettings.get());
    }
    m_pDoc->OnNewDocument();
    if (!strFile.isEmpty()) m_pFrame->OpenDocumentFile(strFile);
    return true;
}
