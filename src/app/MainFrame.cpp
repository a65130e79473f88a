#include "app/MainFrame.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QShowEvent>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "app/BulkCheck.h"
#include "doc/KestrinDoc.h"
#include "app/WindowExport.h"
#include "app/WindowSettings.h"
#include "core/MessageService.h"
#include "model/Scale.h"
#include "print/CupsPrinter.h"
#include "res/Strings.h"
#include "views/FindPane.h"
#include "views/ReloadBar.h"
#include "views/KestrinView.h"
#include "views/KsfCtrlView.h"
#include "views/KsfSplitWnd.h"

namespace {

// Commands of the splitter's panes (no strings of their own).
enum : int { ID_NEXT_PANE = 57680, ID_PREV_PANE = 57681 };

constexpr int TITLE_PANE_WIDTH = 256;
constexpr int PAGE_PANE_WIDTH = 72;
constexpr int ZOOM_PANE_WIDTH = 56;
constexpr int CHECKED_PANE_WIDTH = 120;
constexpr int LOAD_PROGRESS_WIDTH = 240;

QString Text(int nId) { return QString::fromStdString(LoadString(nId)); }

// The commands' icons are drawn for the program and carried in it, so that
// they look the same under any icon theme and without one.
QIcon ToolIcon(const QString& strName) { return QIcon(QStringLiteral(":/kestrin/toolbar/%1.svg").arg(strName)); }

// A command's string holds the status bar prompt and the tooltip,
// separated by a line feed.
QString PromptOf(int nId) { return Text(nId).section(QLatin1Char('\n'), 0, 0); }
QString TipOf(int nId) { return Text(nId).section(QLatin1Char('\n'), 1, 1); }

// The width a status pane needs to show strText whole in its font: the
// text, the frame, the margins and the indent a framed label keeps (half
// an "x").
int PaneWidthFor(const QLabel& pane, const QString& strText) {
    const QFontMetrics metrics = pane.fontMetrics();
    const QMargins margins = pane.contentsMargins();
    return metrics.horizontalAdvance(strText) + metrics.horizontalAdvance(QLatin1Char('x')) / 2 + 1 +
           2 * (pane.margin() + pane.frameWidth()) + margins.left() + margins.right();
}

// The numeric pad's plus (+1) or minus (-1) with Ctrl alone; 0 otherwise.
int KeypadZoomStep(const QKeyEvent& event) {
    const Qt::KeyboardModifiers mods = event.modifiers();
    if ((mods & ~Qt::KeypadModifier) != Qt::ControlModifier || !(mods & Qt::KeypadModifier)) return 0;
    if (event.key() == Qt::Key_Plus) return 1;
    if (event.key() == Qt::Key_Minus) return -1;
    return 0;
}

// The widget file dialog's detail view gives the size and type columns a
// fixed width that cuts "236.50 MiB" or a long type name short; they follow
// their longest entry instead (the name column keeps the rest). A dialog of
// the desktop's own has no such view and is left as it is.
void FitFileDialogColumns(QFileDialog& dialog) {
    auto* pTree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (pTree == nullptr) return;
    constexpr int SIZE_COLUMN = 1;
    constexpr int TYPE_COLUMN = 2;
    for (int nColumn : {SIZE_COLUMN, TYPE_COLUMN}) {
        pTree->header()->setSectionResizeMode(nColumn, QHeaderView::ResizeToContents);
    }
}

}  // namespace

CMainFrame::CMainFrame(CKestrinDoc* pDoc, QWidget* pParent) : QMainWindow(pParent), m_pDoc(pDoc) {
    setObjectName(QStringLiteral("MainFrame"));
    CreateActions();
    CreateClient();
    CreateMenus();
    CreateToolBar();
    CreateStatusBar();

    connect(m_pDoc, &CKestrinDoc::StateChanged, this, &CMainFrame::UpdateCommandUI);
    connect(m_pDoc, &CKestrinDoc::TitleChanged, this, &CMainFrame::UpdateWindowTitle);
    // Queued: the document is released from deep inside the job or dialog
    // that used it; the open runs once that has returned.
    connect(m_pDoc, &CKestrinDoc::Released, this, &CMainFrame::OnDocumentReleased, Qt::QueuedConnection);
    connect(m_pDoc, &CKestrinDoc::LoadingChanged, this, &CMainFrame::OnLoadingChanged);
    connect(m_pDoc, &CKestrinDoc::LoadProgress, this, &CMainFrame::OnLoadProgress);
    connect(m_pFormView, &CKestrinView::StateChanged, this, &CMainFrame::UpdateCommandUI);
    connect(m_pFormView, &CKestrinView::StatusText, this, &CMainFrame::SetStatusText);
    // Without a current form (New, a file without forms, a failed read) the
    // panes show nothing of the file that was open before.
    connect(m_pDoc, &CKestrinDoc::CurrentFormChanged, this, [this](int nIndex) {
        if (nIndex < 0) ClearStatusText();
    });
    connect(m_pFormView, &CKestrinView::StateChanged, this, &CMainFrame::UpdateZoomPane);
    connect(m_pDoc, &CKestrinDoc::StateChanged, this, &CMainFrame::UpdateCheckedPane);
    UpdateZoomPane();
    UpdateCheckedPane();
    UpdateWindowTitle();
    UpdateCommandUI();
}

CMainFrame::~CMainFrame() = default;

QAction* CMainFrame::CreateAction(int nId, int nMenuTextId, bool bCheckable) {
    auto* pAction = new QAction(nMenuTextId ? Text(nMenuTextId) : TipOf(nId), this);
    pAction->setObjectName(QStringLiteral("ID_%1").arg(nId));
    pAction->setStatusTip(PromptOf(nId));
    pAction->setToolTip(TipOf(nId));
    pAction->setIconText(TipOf(nId));
    pAction->setCheckable(bCheckable);
    pAction->setShortcutContext(Qt::WindowShortcut);
    m_actions[nId] = pAction;
    addAction(pAction);  // the keys work without a menu entry too
    return pAction;
}

QAction* CMainFrame::GetAction(int nId) const {
    auto it = m_actions.find(nId);
    return it == m_actions.end() ? nullptr : it->second;
}

void CMainFrame::RunIfEnabled(int nId, const std::function<void()>& fnRun) {
    UpdateCommandUI();
    QAction* pAction = GetAction(nId);
    if (pAction && pAction->isEnabled()) fnRun();
}

void CMainFrame::CreateActions() {
    QAction* pOpen = CreateAction(ID_FILE_OPEN, IDS_MENU_FILE_OPEN);
    pOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    pOpen->setIcon(ToolIcon(QStringLiteral("document-open")));
    connect(pOpen, &QAction::triggered, this, &CMainFrame::OnFileOpen);

    QAction* pReload = CreateAction(ID_FILE_RELOAD, IDS_MENU_RELOAD);
    pReload->setShortcuts({QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)});
    connect(pReload, &QAction::triggered, this, &CMainFrame::OnFileReload);

    m_pExport = new CWindowExport(this);
    const std::pair<int, int> exports[] = {{ID_FILE_EXPORT_FORM, IDS_MENU_EXPORT_FORM}, {ID_FILE_EXPORT_CHECKED, IDS_MENU_EXPORT_CHECKED},
                                           {ID_FILE_EXPORT_ALL, IDS_MENU_EXPORT_ALL}, {ID_FILE_EXPORT_PAGE, IDS_MENU_EXPORT_PAGE}};
    for (int i = 0; i < 4; ++i) {
        QAction* pExport = CreateAction(exports[i].first, exports[i].second);
        connect(pExport, &QAction::triggered, this, [this, i] { OnFileExport(i); });
    }

    QAction* pNew = CreateAction(ID_FILE_NEW, 0);
    pNew->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    connect(pNew, &QAction::triggered, this, &CMainFrame::OnFileNew);

    QAction* pRange = CreateAction(ID_PRINT_RANGE, IDS_MENU_PRINT_RANGE);
    connect(pRange, &QAction::triggered, this, [this] { RunIfEnabled(ID_PRINT_RANGE, [this] { m_pDoc->OnPrintRange(); }); });

    QAction* pSetup = CreateAction(ID_FILE_PRINT_SETUP, IDS_MENU_PRINT_SETUP);
    pSetup->setIcon(ToolIcon(QStringLiteral("printer-setup")));
    connect(pSetup, &QAction::triggered, this, [this] {
        RunIfEnabled(ID_FILE_PRINT_SETUP, [this] { m_dialogCommands.m_fnPrinterSetup(this); });
        UpdatePrinterPane();
    });

    QAction* pPrint = CreateAction(ID_FILE_PRINT, IDS_MENU_PRINT);
    pPrint->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    pPrint->setIcon(ToolIcon(QStringLiteral("document-print")));
    connect(pPrint, &QAction::triggered, this, &CMainFrame::OnFilePrint);

    // Esc stops a load, and otherwise closes the find pane or leaves full
    // screen (OnEscape): one key, so the stop command carries none itself.
    QAction* pStop = CreateAction(ID_LOAD_CANCEL, 0);
    connect(pStop, &QAction::triggered, this, &CMainFrame::OnLoadCancel);
    auto* pEscape = new QAction(this);
    pEscape->setObjectName(QStringLiteral("Escape"));
    pEscape->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(pEscape, &QAction::triggered, this, &CMainFrame::OnEscape);
    addAction(pEscape);

    QAction* pExit = CreateAction(ID_APP_EXIT, IDS_MENU_APP_EXIT);
    pExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(pExit, &QAction::triggered, this, &QWidget::close);

    QAction* pFullScreen = CreateAction(ID_VIEW_FULL_SCREEN, IDS_MENU_FULL_SCREEN, true);
    pFullScreen->setShortcut(QKeySequence(Qt::Key_F11));
    connect(pFullScreen, &QAction::triggered, this, &CMainFrame::OnViewFullScreen);

    QAction* pNextForm = CreateAction(ID_NEXT_FORM, IDS_MENU_NEXT_FORM);
    pNextForm->setShortcut(QKeySequence(Qt::ALT | Qt::Key_PageDown));
    connect(pNextForm, &QAction::triggered, this, &CMainFrame::OnNextForm);
    QAction* pPrevForm = CreateAction(ID_PREV_FORM, IDS_MENU_PREV_FORM);
    pPrevForm->setShortcut(QKeySequence(Qt::ALT | Qt::Key_PageUp));
    connect(pPrevForm, &QAction::triggered, this, &CMainFrame::OnPrevForm);

    QAction* pZoomIn = CreateAction(ID_ZOOM_IN, IDS_MENU_ZOOM_IN);
    // The design's keys first (the menu shows the first), then the keys of
    // every other viewer: Ctrl++ and Ctrl+= (the plus key's own key).
    pZoomIn->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_U), QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Plus)),
                           QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    pZoomIn->setIcon(ToolIcon(QStringLiteral("zoom-in")));
    connect(pZoomIn, &QAction::triggered, this, &CMainFrame::OnZoomIn);

    QAction* pZoomOut = CreateAction(ID_ZOOM_OUT, IDS_MENU_ZOOM_OUT);
    pZoomOut->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_D), QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Minus)),
                            QKeySequence(Qt::CTRL | Qt::Key_Minus)});
    pZoomOut->setIcon(ToolIcon(QStringLiteral("zoom-out")));
    connect(pZoomOut, &QAction::triggered, this, &CMainFrame::OnZoomOut);

    QAction* pActual = CreateAction(ID_ZOOM_ACTUAL, IDS_MENU_ZOOM_ACTUAL, true);
    pActual->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_0), QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_0))});
    connect(pActual, &QAction::triggered, this, &CMainFrame::OnZoomActual);

    // Checked while their fit mode holds.
    QAction* pFitWidth = CreateAction(ID_ZOOM_FIT_WIDTH, IDS_MENU_ZOOM_FIT_WIDTH, true);
    pFitWidth->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_2));
    pFitWidth->setIcon(ToolIcon(QStringLiteral("zoom-fit-width")));
    connect(pFitWidth, &QAction::triggered, this, &CMainFrame::OnZoomFitWidth);

    QAction* pFitPage = CreateAction(ID_ZOOM_FIT_PAGE, IDS_MENU_ZOOM_FIT_PAGE, true);
    pFitPage->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_3));
    pFitPage->setIcon(ToolIcon(QStringLiteral("zoom-fit-best")));
    connect(pFitPage, &QAction::triggered, this, &CMainFrame::OnZoomFitPage);

    QAction* pCheckAll = CreateAction(ID_CHECK_ALL, IDS_MENU_CHECK_ALL);
    pCheckAll->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    connect(pCheckAll, &QAction::triggered, this, &CMainFrame::OnCheckAll);
    QAction* pUncheckAll = CreateAction(ID_UNCHECK_ALL, IDS_MENU_UNCHECK_ALL);
    pUncheckAll->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_U));
    connect(pUncheckAll, &QAction::triggered, this, &CMainFrame::OnUncheckAll);
    QAction* pInvert = CreateAction(ID_INVERT_CHECKS, IDS_MENU_INVERT_CHECKS);
    pInvert->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I));
    connect(pInvert, &QAction::triggered, this, &CMainFrame::OnInvertChecks);

    QAction* pCheckFound = CreateAction(ID_CHECK_FOUND, IDS_MENU_CHECK_FOUND);
    pCheckFound->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    connect(pCheckFound, &QAction::triggered, this, &CMainFrame::OnCheckFound);

    QAction* pFind = CreateAction(ID_EDIT_FIND, IDS_MENU_FIND);
    pFind->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    pFind->setIcon(ToolIcon(QStringLiteral("edit-find")));
    connect(pFind, &QAction::triggered, this, &CMainFrame::OnEditFind);
    QAction* pFindNext = CreateAction(ID_EDIT_FIND_NEXT, IDS_MENU_FIND_NEXT);
    pFindNext->setShortcut(QKeySequence(Qt::Key_F3));
    connect(pFindNext, &QAction::triggered, this, &CMainFrame::OnEditFindNext);
    QAction* pFindPrev = CreateAction(ID_EDIT_FIND_PREV, IDS_MENU_FIND_PREV);
    pFindPrev->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
    connect(pFindPrev, &QAction::triggered, this, &CMainFrame::OnEditFindPrev);

    // Ctrl+C of the pages: only while they have the focus (the title list
    // copies its checked titles with the same key).
    QAction* pCopy = CreateAction(ID_EDIT_COPY, IDS_MENU_COPY);
    pCopy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    pCopy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    removeAction(pCopy);
    connect(pCopy, &QAction::triggered, this, [this] { RunIfEnabled(ID_EDIT_COPY, [this] { m_pFormView->CopySelection(); }); });

    QAction* pAbout = CreateAction(ID_APP_ABOUT, IDS_MENU_APP_ABOUT);
    pAbout->setIcon(ToolIcon(QStringLiteral("help-about")));
    connect(pAbout, &QAction::triggered, this, [this] {
        RunIfEnabled(ID_APP_ABOUT, [this] { m_dialogCommands.m_fnAbout(this); });
    });

    QAction* pNext = new QAction(this);
    pNext->setShortcut(QKeySequence(Qt::Key_F6));
    connect(pNext, &QAction::triggered, this, &CMainFrame::OnNextPane);
    m_actions[ID_NEXT_PANE] = pNext;
    addAction(pNext);
    QAction* pPrev = new QAction(this);
    pPrev->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F6));
    connect(pPrev, &QAction::triggered, this, &CMainFrame::OnPrevPane);
    m_actions[ID_PREV_PANE] = pPrev;
    addAction(pPrev);
}

void CMainFrame::CreateMenus() {
    QMenu* pFile = menuBar()->addMenu(Text(IDS_MENU_FILE));
    m_pFileMenu = pFile;
    pFile->addAction(GetAction(ID_FILE_OPEN));
    pFile->addSeparator();
    pFile->addAction(GetAction(ID_PRINT_RANGE));
    pFile->addAction(GetAction(ID_FILE_PRINT_SETUP));
    pFile->addAction(GetAction(ID_FILE_PRINT));
    QMenu* pExport = pFile->addMenu(Text(IDS_MENU_EXPORT));
    pExport->setObjectName(QStringLiteral("ExportMenu"));
    for (int nId : {ID_FILE_EXPORT_FORM, ID_FILE_EXPORT_CHECKED, ID_FILE_EXPORT_ALL, ID_FILE_EXPORT_PAGE}) pExport->addAction(GetAction(nId));
    connect(pExport, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUI);
    pFile->addSeparator();
    pFile->addAction(GetAction(ID_APP_EXIT));

    QMenu* pView = menuBar()->addMenu(Text(IDS_MENU_VIEW));
    QMenu* pZoom = pView->addMenu(Text(IDS_MENU_ZOOM));
    pZoom->addAction(GetAction(ID_ZOOM_IN));
    pZoom->addAction(GetAction(ID_ZOOM_OUT));
    pZoom->addSeparator();
    pZoom->addAction(GetAction(ID_ZOOM_ACTUAL));
    pView->addAction(GetAction(ID_ZOOM_FIT_WIDTH));
    pView->addAction(GetAction(ID_ZOOM_FIT_PAGE));
    pView->addSeparator();
    pView->addAction(GetAction(ID_NEXT_FORM));
    pView->addAction(GetAction(ID_PREV_FORM));
    pView->addSeparator();
    QMenu* pChecks = pView->addMenu(Text(IDS_MENU_CHECKS));
    pChecks->setObjectName(QStringLiteral("ChecksMenu"));
    pChecks->addAction(GetAction(ID_CHECK_ALL));
    pChecks->addAction(GetAction(ID_UNCHECK_ALL));
    pChecks->addAction(GetAction(ID_INVERT_CHECKS));
    pChecks->addAction(GetAction(ID_CHECK_FOUND));
    pView->addSeparator();
    pView->addAction(GetAction(ID_EDIT_FIND));
    pView->addAction(GetAction(ID_EDIT_FIND_NEXT));
    pView->addAction(GetAction(ID_EDIT_FIND_PREV));
    pView->addAction(GetAction(ID_EDIT_COPY));
    pView->addSeparator();
    pView->addAction(GetAction(ID_FILE_RELOAD));
    pView->addAction(GetAction(ID_VIEW_FULL_SCREEN));

    QMenu* pHelp = menuBar()->addMenu(Text(IDS_MENU_HELP));
    pHelp->addAction(GetAction(ID_APP_ABOUT));

    m_pCtrlView->SetCheckActions(pChecks->actions());

    for (QMenu* pMenu : {pFile, pView, pZoom, pChecks, pHelp})
        connect(pMenu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUI);
}

void CMainFrame::CreateToolBar() {
    m_pToolBar = addToolBar(Text(IDS_APP_TITLE));
    m_pToolBar->setObjectName(QStringLiteral("ToolBar"));
    m_pToolBar->setMovable(false);
    m_pToolBar->setFloatable(false);
    m_pToolBar->setAllowedAreas(Qt::TopToolBarArea);
    m_pToolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    m_pToolBar->toggleViewAction()->setVisible(false);
    m_pToolBar->addAction(GetAction(ID_FILE_PRINT));
    m_pToolBar->addAction(GetAction(ID_FILE_PRINT_SETUP));
    m_pToolBar->addSeparator();
    m_pToolBar->addAction(GetAction(ID_ZOOM_IN));
    m_pToolBar->addAction(GetAction(ID_ZOOM_OUT));
    m_pToolBar->addSeparator();
    m_pToolBar->addAction(GetAction(ID_APP_ABOUT));
}

void CMainFrame::CreateStatusBar() {
    QStatusBar* pBar = statusBar();
    pBar->setObjectName(QStringLiteral("StatusBar"));
    // The message pane shows the idle text whenever no prompt is up: a
    // prompt hides the normal widgets of the bar while it shows.
    m_pMessagePane = new QLabel(Text(IDS_IDLE_MESSAGE), pBar);
    m_pMessagePane->setObjectName(QStringLiteral("MessagePane"));
    pBar->addWidget(m_pMessagePane, 1);

    m_pTitlePane = new QLabel(pBar);
    m_pTitlePane->setObjectName(QStringLiteral("TitlePane"));
    // A form's title comes from its file: shown as written, never as markup.
    m_pTitlePane->setTextFormat(Qt::PlainText);
    m_pTitlePane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // At least the pane's own width, and as wide as its sizing text needs in
    // the font in use.
    m_pTitlePane->setFixedWidth(std::max(TITLE_PANE_WIDTH, PaneWidthFor(*m_pTitlePane, Text(ID_INDICATOR_TITLE))));
    pBar->addPermanentWidget(m_pTitlePane);

    m_pPagePane = new QLabel(pBar);
    m_pPagePane->setObjectName(QStringLiteral("PagePane"));
    m_pPagePane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Empty until a form shows; then as wide as that form's longest text.
    m_pPagePane->setFixedWidth(PAGE_PANE_WIDTH);
    pBar->addPermanentWidget(m_pPagePane);

    m_pZoomPane = new QLabel(pBar);
    m_pZoomPane->setObjectName(QStringLiteral("ZoomPane"));
    m_pZoomPane->setFixedWidth(ZOOM_PANE_WIDTH);
    m_pZoomPane->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_pZoomPane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pBar->addPermanentWidget(m_pZoomPane);

    m_pCheckedPane = new QLabel(pBar);
    m_pCheckedPane->setObjectName(QStringLiteral("CheckedPane"));
    m_pCheckedPane->setFixedWidth(CHECKED_PANE_WIDTH);
    m_pCheckedPane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pBar->addPermanentWidget(m_pCheckedPane);

    // The printer a print command sends to.
    m_pPrinterPane = new QLabel(pBar);
    m_pPrinterPane->setObjectName(QStringLiteral("PrinterPane"));
    m_pPrinterPane->setTextFormat(Qt::PlainText);
    m_pPrinterPane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pBar->addPermanentWidget(m_pPrinterPane);
    UpdatePrinterPane();

    // A load's progress and its stop button, in front of the panes while
    // a load that takes longer than a moment runs.
    m_pLoadProgress = new QProgressBar(pBar);
    m_pLoadProgress->setObjectName(QStringLiteral("LoadProgress"));
    m_pLoadProgress->setFixedWidth(LOAD_PROGRESS_WIDTH);
    m_pLoadProgress->setTextVisible(true);
    m_pLoadProgress->hide();
    // (Places count from the message pane, the bar's one normal widget.)
    pBar->insertPermanentWidget(1, m_pLoadProgress);
    m_pLoadCancel = new QToolButton(pBar);
    m_pLoadCancel->setObjectName(QStringLiteral("LoadCancel"));
    m_pLoadCancel->setDefaultAction(GetAction(ID_LOAD_CANCEL));
    m_pLoadCancel->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_pLoadCancel->setAutoRaise(true);
    m_pLoadCancel->hide();
    pBar->insertPermanentWidget(2, m_pLoadCancel);
}

void CMainFrame::OnLoadingChanged(bool bLoading) {
    if (bLoading) {
        // Until the delay has passed nothing shows: a small file opens
        // without a flash of a bar.
        m_pLoadProgress->reset();
        return;
    }
    m_pLoadProgress->hide();
    m_pLoadCancel->hide();
    UpdateMessagePane();
}

void CMainFrame::UpdateMessagePane() {
    // Until another file opens, the bar says how much of this one is in.
    if (m_pDoc->IsLoading()) return;
    const QString strText =
        m_pDoc->IsPartial()
            ? QString::fromStdString(FormatMessageText(LoadString(IDS_PARTIAL_STATUS),
                                                       {m_pDoc->GetTitle().toStdString(), std::to_string(m_pDoc->GetFormCount()),
                                                        m_pDoc->PartialReasonText()}))
            : Text(IDS_IDLE_MESSAGE);
    m_pMessagePane->setText(strText);
    m_pMessagePane->setToolTip(m_pDoc->IsPartial() ? strText : QString());
}

void CMainFrame::UpdatePrinterPane() {
    const std::string strName = GetChosenPrinterName();
    const QString strText = QString::fromStdString(
        FormatMessageText(LoadString(IDS_PRINTER_STATUS), {strName.empty() ? LoadString(IDS_PRINTER_DEFAULT) : strName}));
    m_pPrinterPane->setText(strText);
    m_pPrinterPane->setAccessibleName(strText);
}

void CMainFrame::OnLoadProgress(int nForms, int nPermille) {
    if (!m_pDoc->IsLoading()) return;
    // Without a known size the bar only shows that work goes on.
    m_pLoadProgress->setRange(0, nPermille < 0 ? 0 : 1000);
    if (nPermille >= 0) m_pLoadProgress->setValue(nPermille);
    const QString strText = QString::fromStdString(FormatMessageText(LoadString(IDS_LOADING_FORMS), {std::to_string(nForms)}));
    m_pLoadProgress->setFormat(strText);
    m_pLoadProgress->setToolTip(strText);
    // Read out as it shows: how many forms are in so far.
    m_pLoadProgress->setAccessibleName(strText);
    m_pLoadProgress->show();
    m_pLoadCancel->show();
    // Not "ready" beside a load that is still running.
    m_pMessagePane->clear();
}

void CMainFrame::UpdateZoomPane() {
    // Without a form the zoom applies to nothing.
    QString strText;
    if (m_pDoc->GetCurrentForm()) {
        // While a fit mode holds, the pane says so beside the zoom.
        int nFormat = IDS_ZOOM_STATUS;
        if (m_pFormView->GetFitMode() == CKestrinView::FIT_WIDTH) nFormat = IDS_ZOOM_STATUS_FIT_WIDTH;
        if (m_pFormView->GetFitMode() == CKestrinView::FIT_PAGE) nFormat = IDS_ZOOM_STATUS_FIT_PAGE;
        strText = QString::asprintf(LoadString(nFormat).c_str(), static_cast<int>(std::lround(g_dScale * 100.0)));
    }
    m_pZoomPane->setText(strText);
    m_pZoomPane->setFixedWidth(std::max(ZOOM_PANE_WIDTH, PaneWidthFor(*m_pZoomPane, strText)));
    // Read out with its value: "ｽﾞｰﾑ 100 %" (a name alone would hide it).
    m_pZoomPane->setAccessibleName(
        QString::fromStdString(FormatMessageText(LoadString(IDS_ZOOM_ACCESSIBLE), {strText.toStdString()})).trimmed());
}

void CMainFrame::UpdateCheckedPane() {
    m_pCheckedPane->setText(
        QString::asprintf(LoadString(IDS_CHECKED_STATUS).c_str(), CountCheckedForms(*m_pDoc), m_pDoc->GetFormCount()));
}

void CMainFrame::CreateClient() {
    m_pSplitter = new CKsfSplitWnd(this);
    m_pCtrlView = new CKsfCtrlView(m_pDoc, m_pSplitter);
    m_pFormView = new CKestrinView(m_pDoc, m_pSplitter);
    m_pSplitter->addWidget(m_pCtrlView);
    m_pSplitter->addWidget(m_pFormView);
    // The reload bar sits above the panes, across the window.
    auto* pClient = new QWidget(this);
    pClient->setObjectName(QStringLiteral("Client"));
    auto* pLayout = new QVBoxLayout(pClient);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->setSpacing(0);
    m_pReloadBar = new CReloadBar(pClient);
    pLayout->addWidget(m_pReloadBar);
    pLayout->addWidget(m_pSplitter, 1);
    setCentralWidget(pClient);
    connect(m_pReloadBar, &CReloadBar::ReloadRequested, this, &CMainFrame::OnFileReload);
    // Whatever opened a file, it is the one watched.
    connect(m_pDoc, &CKestrinDoc::TitleChanged, this, [this] {
        const std::filesystem::path& path = m_pDoc->GetPath();
        m_pReloadBar->Watch(path.empty() ? QString() : QFile::decodeName(QByteArray::fromStdString(path.string())),
                            DisplayPathOf(path));
    });
    m_pFormView->setFocus();
    m_pFormView->addAction(GetAction(ID_EDIT_COPY));

    m_pFindPane = new CFindPane(m_pDoc, this);
    addDockWidget(Qt::BottomDockWidgetArea, m_pFindPane);
    m_pFindPane->hide();
    connect(m_pFindPane, &CFindPane::HitChosen, this, &CMainFrame::ShowSearchHit);
    connect(m_pFindPane, &CFindPane::ResultsChanged, this, &CMainFrame::UpdateCommandUI);
}

void CMainFrame::ShowSearchHit(const CSearchHit& hit) {
    CForm* pForm = m_pDoc->GetForm(hit.m_nForm);
    if (!pForm) return;
    m_pDoc->SetCurrentForm(pForm);
    m_pFormView->ShowSearchHit(hit);
}

bool CMainFrame::event(QEvent* pEvent) {
    // Claimed before any shortcut is tried, so that the key press reaches
    // keyPressEvent whatever the platform makes of the shortcut.
    if (pEvent->type() == QEvent::ShortcutOverride && KeypadZoomStep(*static_cast<QKeyEvent*>(pEvent)) != 0) {
        pEvent->accept();
        return true;
    }
    return QMainWindow::event(pEvent);
}

void CMainFrame::keyPressEvent(QKeyEvent* pEvent) {
    const int nStep = KeypadZoomStep(*pEvent);
    if (nStep == 0 && m_pDoc->IsLoading()) {
        // The keys of the checks in bulk do nothing during a load (their
        // commands wait for the whole file): say so instead of nothing.
        const QKeySequence key(pEvent->keyCombination());
        for (int nId : {ID_CHECK_ALL, ID_UNCHECK_ALL, ID_INVERT_CHECKS, ID_CHECK_FOUND}) {
            if (GetAction(nId)->shortcut() == key) {
                statusBar()->showMessage(Text(IDS_CHECKS_WAIT_FOR_LOAD), 5000);
                pEvent->accept();
                return;
            }
        }
    }
    if (nStep == 0) {
        QMainWindow::keyPressEvent(pEvent);
        return;
    }
    if (nStep > 0)
        OnZoomIn();
    else
        OnZoomOut();
    pEvent->accept();
}

void CMainFrame::showEvent(QShowEvent* pEvent) {
    QMainWindow::showEvent(pEvent);
    if (m_bSplitterSized) return;
    // The panes get their widths once, from the client width the window
    // first shows with; afterwards the divider is the user's.
    m_bSplitterSized = true;
    const int w = m_pSplitter->width();
    const int nLeft = LeftPaneWidth(w);
    m_pSplitter->setSizes({nLeft, std::max(0, w - nLeft - m_pSplitter->handleWidth())});
    m_pFormView->setFocus();
}

void CMainFrame::SetStatusText(const QString& strTitle, int nPage, int nPageCount) {
    m_pTitlePane->setText(strTitle);
    if (nPageCount != m_nPanePageCount) FitPagePane(nPageCount);
    m_pPagePane->setText(QString::asprintf(LoadString(IDS_PAGE_STATUS).c_str(), nPage, nPageCount));
}

void CMainFrame::ClearStatusText() {
    m_pTitlePane->clear();
    m_pPagePane->clear();
}

void CMainFrame::FitPagePane(int nPageCount) {
    // The longest text of a form of nPageCount pages: both numbers as long
    // as the count, in the widest digit of the font.
    m_nPanePageCount = nPageCount;
    const QFontMetrics metrics = m_pPagePane->fontMetrics();
    QChar chWidest = QLatin1Char('0');
    for (char ch = '1'; ch <= '9'; ++ch)
        if (metrics.horizontalAdvance(QLatin1Char(ch)) > metrics.horizontalAdvance(chWidest)) chWidest = QLatin1Char(ch);
    const QString strNumber(static_cast<qsizetype>(std::to_string(std::max(1, nPageCount)).size()), chWidest);
    const QString strLongest = Text(IDS_PAGE_STATUS)
                                   .replace(QStringLiteral("%d / %d"), strNumber + QStringLiteral(" / ") + strNumber);
    m_pPagePane->setFixedWidth(std::max(PAGE_PANE_WIDTH, PaneWidthFor(*m_pPagePane, strLongest)));
}

void CMainFrame::UpdateWindowTitle() {
    // A file read only in part says so in its title as well.
    const QString strTitle =
        m_pDoc->IsPartial()
            ? QString::fromStdString(FormatMessageText(LoadString(IDS_TITLE_PARTIAL), {m_pDoc->GetTitle().toStdString()}))
            : m_pDoc->GetTitle();
    setWindowTitle(strTitle + QStringLiteral(" - ") + Text(IDS_APP_TITLE));
    UpdateMessagePane();
}

void CMainFrame::SetDialogCommands(CDialogCommands commands) {
    m_dialogCommands = std::move(commands);
    UpdatePrinterPane();
    UpdateCommandUI();
}

void CMainFrame::SetOpenFileChooser(std::function<QString(QWidget*, const QString&)> fnChoose) { m_fnChooseFile = std::move(fnChoose); }

void CMainFrame::UpdateCommandUI() {
    const CKestrinView* pView = m_pFormView;
    const CCommandState zoom = pView ? pView->OnUpdateZoom() : CCommandState{};
    const CCommandState actual = pView ? pView->OnUpdateZoomActual() : CCommandState{};
    GetAction(ID_ZOOM_IN)->setEnabled(zoom.m_bEnabled);
    GetAction(ID_ZOOM_OUT)->setEnabled(zoom.m_bEnabled);
    GetAction(ID_ZOOM_FIT_WIDTH)->setEnabled(zoom.m_bEnabled);
    GetAction(ID_ZOOM_FIT_PAGE)->setEnabled(zoom.m_bEnabled);
    GetAction(ID_ZOOM_FIT_WIDTH)->setChecked(pView && pView->GetFitMode() == CKestrinView::FIT_WIDTH);
    GetAction(ID_ZOOM_FIT_PAGE)->setChecked(pView && pView->GetFitMode() == CKestrinView::FIT_PAGE);
    QAction* pActual = GetAction(ID_ZOOM_ACTUAL);
    pActual->setEnabled(actual.m_bEnabled);
    // Without a form the check mark is left as it is.
    if (actual.m_bCheckable) pActual->setChecked(actual.m_bChecked);

    // While a job, a dialog or a load works with the forms, nothing may
    // replace them or start a second job over them.
    const bool bBusy = m_pDoc->IsBusy();
    GetAction(ID_FILE_OPEN)->setEnabled(!bBusy);
    GetAction(ID_FILE_NEW)->setEnabled(!bBusy);
    GetAction(ID_FILE_RELOAD)->setEnabled(!bBusy && !m_pDoc->GetPath().empty());
    const int exportIds[] = {ID_FILE_EXPORT_FORM, ID_FILE_EXPORT_CHECKED, ID_FILE_EXPORT_ALL, ID_FILE_EXPORT_PAGE};
    for (int i = 0; i < 4; ++i)
        GetAction(exportIds[i])->setEnabled(!bBusy && CWindowExport::CanExport(static_cast<CWindowExport::Scope>(i), *m_pDoc));
    GetAction(ID_FILE_PRINT)->setEnabled(m_pDoc->CanPrint() && !bBusy && m_pDoc->IsAnyFormChecked());
    GetAction(ID_PRINT_RANGE)->setEnabled(m_pDoc->OnUpdatePrintRange());
    GetAction(ID_FILE_PRINT_SETUP)->setEnabled(static_cast<bool>(m_dialogCommands.m_fnPrinterSetup));
    GetAction(ID_APP_ABOUT)->setEnabled(static_cast<bool>(m_dialogCommands.m_fnAbout));

    const bool bAnyForm = m_pDoc->GetFormCount() > 0;
    // Checks in bulk wait for the whole file: done on part of it they
    // would leave the forms still to come as they were, unseen.
    const bool bLoading = m_pDoc->IsLoading();
    GetAction(ID_LOAD_CANCEL)->setEnabled(bLoading);
    GetAction(ID_CHECK_ALL)->setEnabled(bAnyForm && !bLoading);
    GetAction(ID_UNCHECK_ALL)->setEnabled(bAnyForm && !bLoading);
    GetAction(ID_INVERT_CHECKS)->setEnabled(bAnyForm && !bLoading);
    GetAction(ID_CHECK_FOUND)->setEnabled(!m_pFindPane->GetHits().empty() && !bLoading);
    GetAction(ID_EDIT_FIND)->setEnabled(true);
    GetAction(ID_EDIT_FIND_NEXT)->setEnabled(bAnyForm);
    GetAction(ID_EDIT_FIND_PREV)->setEnabled(bAnyForm);
    GetAction(ID_EDIT_COPY)->setEnabled(m_pFormView->HasSelection());
    const int nCurrent = m_pDoc->IndexOf(m_pDoc->GetCurrentForm());
    GetAction(ID_NEXT_FORM)->setEnabled(nCurrent >= 0 && nCurrent + 1 < m_pDoc->GetFormCount());
    GetAction(ID_PREV_FORM)->setEnabled(nCurrent > 0);
    GetAction(ID_VIEW_FULL_SCREEN)->setChecked(isFullScreen());
}

bool CMainFrame::OpenDocumentFile(const QString& strPath) { return OpenDocumentFile(NativePathOf(strPath)); }

bool CMainFrame::OpenDocumentFile(const std::filesystem::path& path) {
    if (m_pDoc->IsBusy()) {
        // A file dropped (or otherwise sent) while a job or dialog still
        // uses the forms opens once they are free; the last one wins. A
        // load is stopped for it, keeping what it has read until then.
        m_deferredOpen = path;
        m_pDoc->CancelLoad();
        return false;
    }
    const bool bOpened = m_pDoc->OnOpenDocument(path);
    if (bOpened && m_pSettings && !m_pDoc->GetPath().empty()) {
        m_pSettings->AddRecentPath(m_pDoc->GetPath());
        UpdateRecentFiles();
    }
    UpdateCommandUI();
    return bOpened;
}

void CMainFrame::SetSettings(CWindowSettings* pSettings) {
    m_pSettings = pSettings;
    // A divider the user placed before wins over the first layout.
    if (m_pSettings && m_pSettings->RestoreWindow(*this, *m_pSplitter)) m_bSplitterSized = true;
    UpdateRecentFiles();
}

void CMainFrame::UpdateRecentFiles() {
    for (QAction* pAction : m_recentActions) {
        m_pFileMenu->removeAction(pAction);
        delete pAction;
    }
    m_recentActions.clear();
    delete m_pRecentSeparator;
    m_pRecentSeparator = nullptr;
    const std::vector<std::filesystem::path> files =
        m_pSettings ? m_pSettings->GetRecentPaths() : std::vector<std::filesystem::path>();
    if (files.empty()) return;

    // Above the exit entry, numbered as the menu's keys: "&1 path".
    QAction* pExit = GetAction(ID_APP_EXIT);
    for (int i = 0; i < static_cast<int>(files.size()); ++i) {
        const QString strShown = DisplayPathOf(files[static_cast<std::size_t>(i)]);
        QString strLabel = QDir::toNativeSeparators(strShown);
        strLabel.replace(QLatin1Char('&'), QStringLiteral("&&"));
        auto* pAction = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(strLabel), this);
        pAction->setObjectName(QStringLiteral("ID_%1").arg(ID_FILE_MRU_FILE1 + i));
        pAction->setStatusTip(PromptOf(ID_FILE_MRU_FILE1));
        pAction->setToolTip(strShown);
        connect(pAction, &QAction::triggered, this, [this, i] { OnRecentFile(i); });
        m_pFileMenu->insertAction(pExit, pAction);
        m_recentActions.append(pAction);
    }
    m_pRecentSeparator = m_pFileMenu->insertSeparator(pExit);
}

void CMainFrame::OnRecentFile(int nIndex) {
    if (!m_pSettings) return;
    const std::vector<std::filesystem::path> files = m_pSettings->GetRecentPaths();
    if (nIndex < 0 || nIndex >= static_cast<int>(files.size())) return;
    // The name's own bytes, whatever their code.
    const std::filesystem::path path = files[static_cast<std::size_t>(nIndex)];
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        m_pSettings->RemoveRecentPath(path);
        UpdateRecentFiles();
        ShowMessage(FormatMessageText(LoadString(IDS_RECENT_MISSING), {QDir::toNativeSeparators(DisplayPathOf(path)).toStdString()}),
                    MB_ICONEXCLAMATION);
        return;
    }
    OpenDocumentFile(path);
}

void CMainFrame::closeEvent(QCloseEvent* pEvent) {
    if (m_pDoc->IsLoading()) {
        // The load runs inside whatever opened the file: the window closes
        // once it has stopped and returned.
        m_bCloseWhenReleased = true;
        m_deferredOpen.clear();
        m_pDoc->CancelLoad();
        pEvent->ignore();
        return;
    }
    if (m_pSettings) {
        m_pSettings->SaveWindow(*this, *m_pSplitter);
        m_pSettings->Sync();
    }
    QMainWindow::closeEvent(pEvent);
}

void CMainFrame::OnDocumentReleased() {
    if (m_bCloseWhenReleased && !m_pDoc->IsBusy()) {
        m_bCloseWhenReleased = false;
        close();
        return;
    }
    OpenDeferredFile();
}

void CMainFrame::OpenDeferredFile() {
    if (m_deferredOpen.empty() || m_pDoc->IsBusy()) return;
    const std::filesystem::path path = std::exchange(m_deferredOpen, std::filesystem::path());
    OpenDocumentFile(path);
}

void CMainFrame::OnFileOpen() {
    RunIfEnabled(ID_FILE_OPEN, [this] {
        // The dialog starts in the open file's folder (the working folder
        // while none is open).
        const std::filesystem::path& path = m_pDoc->GetPath();
        const QString strDir = path.empty() ? QString() : QFile::decodeName(QByteArray::fromStdString(path.parent_path().string()));
        QString strChosen;
        if (m_fnChooseFile) {
            strChosen = m_fnChooseFile(this, strDir);
        } else {
            QFileDialog dialog(this, QString(), strDir, Text(IDS_OPEN_FILTER));
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setFileMode(QFileDialog::ExistingFile);
            FitFileDialogColumns(dialog);
            if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
                strChosen = dialog.selectedFiles().constFirst();
            }
        }
        if (!strChosen.isEmpty()) OpenDocumentFile(strChosen);
    });
}

void CMainFrame::OnFileNew() {
    RunIfEnabled(ID_FILE_NEW, [this] { m_pDoc->OnNewDocument(); });
}

void CMainFrame::OnFileReload() {
    RunIfEnabled(ID_FILE_RELOAD, [this] {
        const std::filesystem::path path = m_pDoc->GetPath();
        const int nCount = m_pDoc->GetFormCount();
        const int nIndex = m_pDoc->IndexOf(m_pDoc->GetCurrentForm());
        const double dScale = g_dScale;
        std::vector<bool> checks;
        for (int i = 0; i < nCount; ++i) checks.push_back(m_pDoc->GetForm(i)->m_bPrint);
        int nPage = 0;
        long long nScrollX = 0;
        long long nScrollY = 0;
        if (const CForm* pForm = m_pDoc->GetCurrentForm()) {
            nPage = pForm->m_nViewPage;
            nScrollX = pForm->m_nScrollX;
            nScrollY = pForm->m_nScrollY;
        }
        m_pReloadBar->hide();
        if (!m_pDoc->OnOpenDocument(path)) return;
        if (m_pDoc->GetFormCount() == 0) return;
        if (m_pDoc->GetFormCount() == nCount) SetFormChecks(*m_pDoc, checks);
        CForm* pForm = m_pDoc->GetForm(std::clamp(nIndex, 0, m_pDoc->GetFormCount() - 1));
        if (pForm && m_pDoc->IndexOf(pForm) == nIndex) {
            // The same place in the form, as far as the form still reaches.
            pForm->m_nViewPage = std::clamp(nPage, 0, std::max(0, pForm->GetPageCount() - 1));
            pForm->m_nScrollX = nScrollX;
            pForm->m_nScrollY = nScrollY;
        }
        g_dScale = dScale;
        if (pForm == m_pDoc->GetCurrentForm()) {
            m_pFormView->RefreshLayout();
        } else {
            m_pDoc->SetCurrentForm(pForm);
        }
        UpdateCommandUI();
    });
}

void CMainFrame::OnFileExport(int nScope) {
    const int exportIds[] = {ID_FILE_EXPORT_FORM, ID_FILE_EXPORT_CHECKED, ID_FILE_EXPORT_ALL, ID_FILE_EXPORT_PAGE};
    if (nScope < 0 || nScope > 3) return;
    RunIfEnabled(exportIds[nScope], [this, nScope] {
        const auto scope = static_cast<CWindowExport::Scope>(nScope);
        const QString strFilter = Text(scope == CWindowExport::EXPORT_CURRENT_PAGE ? IDS_EXPORT_FILTER_PAGE : IDS_EXPORT_FILTER_FORMS);
        QString strChosen;
        if (m_fnChooseSave) {
            strChosen = m_fnChooseSave(this, strFilter);
        } else {
            QString strSelected;
            strChosen = QFileDialog::getSaveFileName(this, QString(), QString(), strFilter, &strSelected);
            // The export takes its format from the name: a name without
            // one gets the chosen filter's.
            if (!strChosen.isEmpty() && QFileInfo(strChosen).suffix().isEmpty())
                strChosen += QLatin1Char('.') + strSelected.section(QStringLiteral("*."), 1, 1).section(QLatin1Char(')'), 0, 0);
        }
        if (strChosen.isEmpty()) return;
        // The forms stay as they are while the export reads the file.
        const CKestrinDoc::CUseScope use(*m_pDoc);
        m_pExport->Run(this, CWindowExport::ArgumentsFor(scope, *m_pDoc, strChosen));
    });
    UpdateCommandUI();
}

void CMainFrame::OnFilePrint() {
    RunIfEnabled(ID_FILE_PRINT, [this] { m_pDoc->PrintCheckedForms(); });
    // The print dialog may have chosen another printer.
    UpdatePrinterPane();
}

void CMainFrame::OnZoomIn() {
    RunIfEnabled(ID_ZOOM_IN, [this] { m_pFormView->OnZoomIn(); });
}

void CMainFrame::OnZoomOut() {
    RunIfEnabled(ID_ZOOM_OUT, [this] { m_pFormView->OnZoomOut(); });
}

void CMainFrame::OnZoomActual() {
    RunIfEnabled(ID_ZOOM_ACTUAL, [this] { m_pFormView->OnZoomActual(); });
    UpdateCommandUI();
}

void CMainFrame::OnZoomFitWidth() {
    RunIfEnabled(ID_ZOOM_FIT_WIDTH, [this] { m_pFormView->OnZoomFitWidth(); });
}

void CMainFrame::OnZoomFitPage() {
    RunIfEnabled(ID_ZOOM_FIT_PAGE, [this] { m_pFormView->OnZoomFitPage(); });
}

void CMainFrame::OnCheckAll() {
    RunIfEnabled(ID_CHECK_ALL, [this] { CheckAllForms(*m_pDoc, true); });
}

void CMainFrame::OnUncheckAll() {
    RunIfEnabled(ID_UNCHECK_ALL, [this] { CheckAllForms(*m_pDoc, false); });
}

void CMainFrame::OnInvertChecks() {
    RunIfEnabled(ID_INVERT_CHECKS, [this] { InvertFormChecks(*m_pDoc); });
}

void CMainFrame::OnCheckFound() {
    RunIfEnabled(ID_CHECK_FOUND, [this] { CheckFormsAt(*m_pDoc, m_pFindPane->GetFoundForms()); });
}

void CMainFrame::OnEditFind() {
    RunIfEnabled(ID_EDIT_FIND, [this] {
        m_pFindPane->Activate();
        // The pane takes no more than a third of the window's height: on a
        // small screen the pages keep the most of it.
        const int nMost = std::max(m_pFindPane->minimumSizeHint().height(), height() / 3);
        if (m_pFindPane->height() > nMost) resizeDocks({m_pFindPane}, {nMost}, Qt::Vertical);
    });
}

void CMainFrame::OnEditFindNext() {
    RunIfEnabled(ID_EDIT_FIND_NEXT, [this] { m_pFindPane->FindNext(); });
}

void CMainFrame::OnEditFindPrev() {
    RunIfEnabled(ID_EDIT_FIND_PREV, [this] { m_pFindPane->FindPrevious(); });
}

void CMainFrame::OnNextPane() {
    if (m_pCtrlView->hasFocus() || m_pCtrlView->isAncestorOf(focusWidget()))
        m_pFormView->setFocus(Qt::TabFocusReason);
    else
        m_pCtrlView->setFocus(Qt::TabFocusReason);
}

void CMainFrame::OnPrevPane() { OnNextPane(); }

void CMainFrame::OnEscape() {
    if (m_pDoc->IsLoading()) {
        // A load that has shown its progress is a batch worth keeping: Esc
        // is also the key for the find pane and full screen, so it asks
        // first (going on is the default). The stop button does not ask.
        if (m_pLoadProgress->isVisible()) {
            const std::string strQuestion =
                FormatMessageText(LoadPluralString(IDS_STOP_LOAD_QUESTION, static_cast<unsigned long>(m_pDoc->GetFormCount())),
                                  {std::to_string(m_pDoc->GetFormCount())});
            if (ShowMessage(strQuestion, MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2) != IDOK) return;
        }
        OnLoadCancel();
    } else if (m_pFindPane->isVisible()) {
        m_pFindPane->hide();
        m_pFormView->setFocus(Qt::OtherFocusReason);
    } else if (isFullScreen()) {
        OnViewFullScreen();
    }
}

void CMainFrame::OnViewFullScreen() {
    if (isFullScreen()) {
        // Back to the state the window had before: maximised or normal.
        if (m_bMaximizedBeforeFullScreen)
            showMaximized();
        else
            showNormal();
    } else {
        m_bMaximizedBeforeFullScreen = isMaximized();
        showFullScreen();
    }
    UpdateCommandUI();
}

void CMainFrame::ShowFormAt(int nIndex) {
    CForm* pForm = m_pDoc->GetForm(nIndex);
    if (pForm) m_pDoc->SetCurrentForm(pForm);
}

void CMainFrame::OnNextForm() {
    RunIfEnabled(ID_NEXT_FORM, [this] { ShowFormAt(m_pDoc->IndexOf(m_pDoc->GetCurrentForm()) + 1); });
}

void CMainFrame::OnPrevForm() {
    RunIfEnabled(ID_PREV_FORM, [this] { ShowFormAt(m_pDoc->IndexOf(m_pDoc->GetCurrentForm()) - 1); });
}

void CMainFrame::OnLoadCancel() {
    RunIfEnabled(ID_LOAD_CANCEL, [this] { m_pDoc->CancelLoad(); });
}
