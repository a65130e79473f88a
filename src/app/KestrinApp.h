#pragma once
// CKestrinApp: starts the window. Installs the fonts and the message boxes,
// builds the document and the main frame and opens the file given (or an
// empty document).

#include <QString>
#include <memory>

class CKestrinDoc;
class CMainFrame;
class CPangoFontFactory;
class CQtMessageService;
class CProcessScope;
class QTranslator;
class CWindowSettings;

class CKestrinApp {
public:
    CKestrinApp();
    ~CKestrinApp();
    CKestrinApp(const CKestrinApp&) = delete;
    CKestrinApp& operator=(const CKestrinApp&) = delete;

    // Needs a QApplication. strFile empty: an empty document. Always shows
    // the window; a file that cannot be opened is reported and the document
    // stays empty. False only when the window cannot be made.
    // bShowWindow false: the window is made but neither shown nor given the
    // size and place kept from the last run (its user places it).
    bool InitInstance(const QString& strFile, bool bShowWindow = true);

    CKestrinDoc* GetDocument() const { return m_pDoc.get(); }
    CMainFrame* GetMainFrame() const { return m_pFrame.get(); }

private:
    std::unique_ptr<QTranslator> m_pQtTranslator;
    std::unique_ptr<QTranslator> m_pTextTranslator;
    std::unique_ptr<CPangoFontFactory> m_pFontFactory;
    std::unique_ptr<CQtMessageService> m_pMessageService;
    // Installs the two above for as long as the application runs.
    std::unique_ptr<CProcessScope> m_pScope;
    std::unique_ptr<CKestrinDoc> m_pDoc;
    std::unique_ptr<CMainFrame> m_pFrame;
    std::unique_ptr<CWindowSettings> m_pSettings;
};
