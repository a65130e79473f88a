#pragma once
// CMainFrame: the program's window. Toolbar, status bar with the message,
// title and page panes, and the splitter with the title list and the form
// view. Every command is declared once here; its enabled and checked state
// is derived in UpdateCommandUI.

#include <QList>
#include <QMainWindow>
#include <filesystem>

#include "doc/NativePath.h"
#include <QString>
#include <functional>
#include <map>

class CKestrinDoc;
class CKestrinView;
class CKsfCtrlView;
class CKsfSplitWnd;
class CFindPane;
class CWindowSettings;
class CReloadBar;
class CWindowExport;
struct CSearchHit;
class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QToolBar;
class QToolButton;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainFrame(CKestrinDoc* pDoc, QWidget* pParent = nullptr);
    ~CMainFrame() override;

    CKestrinDoc* GetDocument() const { return m_pDoc; }
    CKsfSplitWnd* GetSplitter() const { return m_pSplitter; }
    CKsfCtrlView* GetCtrlView() const { return m_pCtrlView; }
    CKestrinView* GetFormView() const { return m_pFormView; }
    QToolBar* GetToolBar() const { return m_pToolBar; }
    QLabel* GetTitlePane() const { return m_pTitlePane; }
    QLabel* GetPagePane() const { return m_pPagePane; }
    QLabel* GetMessagePane() const { return m_pMessagePane; }
    QLabel* GetZoomPane() const { return m_pZoomPane; }
    CFindPane* GetFindPane() const { return m_pFindPane; }
    QLabel* GetCheckedPane() const { return m_pCheckedPane; }
    QLabel* GetPrinterPane() const { return m_pPrinterPane; }
    // The status bar's progress of a load and its stop button (hidden
    // while no load shows its progress).
    QProgressBar* GetLoadProgress() const { return m_pLoadProgress; }
    QToolButton* GetLoadCancelButton() const { return m_pLoadCancel; }

    // The action of a command identifier (ID_ZOOM_IN, ID_FILE_OPEN, ...);
    // null for an unknown one.
    QAction* GetAction(int nId) const;

    // Writes the title pane and the "%d / %d ﾍﾟｰｼﾞ" page pane.
    void SetStatusText(const QString& strTitle, int nPage, int nPageCount);

    // Derives every command's enabled and checked state.
    void UpdateCommandUI();

    // The commands that other parts of the program provide; a command whose
    // handler is missing stays disabled.
    struct CDialogCommands {
        std::function<void(QWidget*)> m_fnPrinterSetup;
        std::function<void(QWidget*)> m_fnAbout;
    };
    void SetDialogCommands(CDialogCommands commands);

    // How File > Open asks for a file (tests answer without a dialog);
    // an empty answer cancels. It is given the folder to start in.
    void SetOpenFileChooser(std::function<QString(QWidget*, const QString&)> fnChoose);

    // Opens the file and shows it; false when it could not be opened or read.
    // While the document is busy (a print job, a dialog or a load uses it)
    // the open waits until it is free, and the answer is false; a load
    // under way is stopped for it.
    bool OpenDocumentFile(const std::filesystem::path& path);
    // The same for the file Qt shows as strPath.
    bool OpenDocumentFile(const QString& strPath);

    // What the window remembers between runs (not owned; none: nothing is
    // remembered). Restores the window's size, place and divider at once.
    void SetSettings(CWindowSettings* pSettings);
    // The recent files' entries of the ﾌｧｲﾙ menu, newest first.
    QList<QAction*> GetRecentFileActions() const { return m_recentActions; }
    // Opens the recent file of the entry; a file that is gone is dropped
    // from the list with a message.
    void OnRecentFile(int nIndex);
    // The file waiting for the document to be free; empty when none.
    QString GetDeferredOpen() const { return DisplayPathOf(m_deferredOpen); }

    // The splitter's widths for a client width: 4 * (w / 10) and the rest.
    static int LeftPaneWidth(int nClientWidth) { return 4 * (nClientWidth / 10); }

    void OnFileOpen();
    void OnFileNew();
    // F5, Ctrl+R: reads the open file again, keeping the current form (by
    // its place), its page and position, the zoom and, where the number of
    // forms is the same, the checks.
    void OnFileReload();
    // File > ｴｸｽﾎﾟｰﾄ: the current form, the checked or all forms as PDF or
    // PostScript, the current page as PNG or SVG (scope of CWindowExport).
    void OnFileExport(int nScope);
    // How the export asks for the file to write (tests answer without a
    // dialog); an empty answer cancels. It is given the dialog's filter.
    void SetSaveFileChooser(std::function<QString(QWidget*, const QString&)> fnChoose) { m_fnChooseSave = std::move(fnChoose); }
    CWindowExport& GetExport() const { return *m_pExport; }
    // The bar that offers a reload when the open file changes on disk.
    CReloadBar* GetReloadBar() const { return m_pReloadBar; }
    void OnFilePrint();
    void OnZoomIn();
    void OnZoomOut();
    void OnZoomActual();
    void OnZoomFitWidth();
    void OnZoomFitPage();
    void OnCheckAll();
    void OnUncheckAll();
    void OnInvertChecks();
    void OnCheckFound();
    void OnEditFind();
    void OnEditFindNext();
    void OnEditFindPrev();
    void OnNextPane();
    void OnPrevPane();
    void OnLoadCancel();
    // Esc: stops a load; otherwise closes the find pane, or else leaves
    // full screen.
    void OnEscape();
    void OnViewFullScreen();
    void OnNextForm();
    void OnPrevForm();

protected:
    void showEvent(QShowEvent* pEvent) override;
    // Ctrl with the numeric pad's plus and minus zooms from either pane:
    // the window takes those keys itself, since shortcuts with the keypad
    // modifier are not matched on every platform.
    bool event(QEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void closeEvent(QCloseEvent* pEvent) override;

private:
    QAction* CreateAction(int nId, int nMenuTextId, bool bCheckable = false);
    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    void CreateStatusBar();
    void CreateClient();
    void UpdateWindowTitle();
    // The message pane's idle text: ready, or how much of the file is in.
    void UpdateMessagePane();
    // The printer pane: the current printer's name.
    void UpdatePrinterPane();
    void ClearStatusText();
    // Sizes the page pane for the longest text of a form of nPageCount pages.
    void FitPagePane(int nPageCount);
    // What waited for the document: a close asked for during a load, or
    // the file to open.
    void OnDocumentReleased();
    void OpenDeferredFile();
    void OnLoadingChanged(bool bLoading);
    void OnLoadProgress(int nForms, int nPermille);
    // The zoom in percent and the "checked of total" count.
    void UpdateZoomPane();
    void UpdateCheckedPane();
    void UpdateRecentFiles();
    // Makes the hit's form current and marks the hit on its page.
    void ShowSearchHit(const CSearchHit& hit);
    // Runs the command when its update handler allows it.
    void RunIfEnabled(int nId, const std::function<void()>& fnRun);
    // Makes the form at the index current (nothing outside the list).
    void ShowFormAt(int nIndex);

    CKestrinDoc* m_pDoc;
    CKsfSplitWnd* m_pSplitter = nullptr;
    CKsfCtrlView* m_pCtrlView = nullptr;
    CKestrinView* m_pFormView = nullptr;
    QToolBar* m_pToolBar = nullptr;
    QLabel* m_pMessagePane = nullptr;
    QLabel* m_pTitlePane = nullptr;
    QLabel* m_pPagePane = nullptr;
    QLabel* m_pZoomPane = nullptr;
    QLabel* m_pCheckedPane = nullptr;
    QLabel* m_pPrinterPane = nullptr;
    QProgressBar* m_pLoadProgress = nullptr;
    QToolButton* m_pLoadCancel = nullptr;
    bool m_bCloseWhenReleased = false;
    CFindPane* m_pFindPane = nullptr;
    CReloadBar* m_pReloadBar = nullptr;
    CWindowExport* m_pExport = nullptr;
    std::function<QString(QWidget*, const QString&)> m_fnChooseSave;
    CWindowSettings* m_pSettings = nullptr;
    QMenu* m_pFileMenu = nullptr;
    QList<QAction*> m_recentActions;
    QAction* m_pRecentSeparator = nullptr;
    std::map<int, QAction*> m_actions;
    CDialogCommands m_dialogCommands;
    std::function<QString(QWidget*, const QString&)> m_fnChooseFile;
    bool m_bSplitterSized = false;
    std::filesystem::path m_deferredOpen;
    int m_nPanePageCount = 0;
    bool m_bMaximizedBeforeFullScreen = false;
};
