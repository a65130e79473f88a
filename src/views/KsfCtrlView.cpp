/*
 * Keeps a title list and a document's current form in step. A selection made in the list reaches
 * the document through OnTitleSelChange; the document's CurrentFormChanged comes back to
 * SelectTitle, which leaves a row alone that is already selected, so the echo of the list's own
 * change ends there. Double-clicks and the context menu both lead to the print range command,
 * behind the same OnUpdatePrintRange check.
 */
#include "views/KsfCtrlView.h"

#include <QContextMenuEvent>
#include <QMainWindow>
#include <QMenu>
#include <QResizeEvent>
#include <QStatusBar>

#include "doc/KestrinDoc.h"
#include "res/Strings.h"

CKsfCtrlView::CKsfCtrlView(CKestrinDoc* pDoc, QWidget* pParent)
    : QWidget(pParent), m_pDoc(pDoc), m_wndTitleList(pDoc->GetTitleModel(), this) {
    setObjectName(QStringLiteral("CtrlView"));
    m_wndTitleList.setGeometry(rect());
    // NoContextMenu makes Qt pass the list's request on to the parent widget, which is how
    // contextMenuEvent below gets to run.
    m_wndTitleList.setContextMenuPolicy(Qt::NoContextMenu);  // handled here
    setFocusProxy(&m_wndTitleList);
    connect(&m_wndTitleList, &CTitleListBox::SelChange, this, &CKsfCtrlView::OnTitleSelChange);
    connect(&m_wndTitleList, &CTitleListBox::DblClk, this, &CKsfCtrlView::OnTitleDblClk);
    connect(&m_wndTitleList, &CTitleListBox::SortChange, this, &CKsfCtrlView::OnTitleSortChange);
    // Whoever makes a form current, its title is the selected one.
    connect(m_pDoc, &CKestrinDoc::CurrentFormChanged, this, &CKsfCtrlView::SelectTitle);
}

void CKsfCtrlView::SelectTitle(int nIndex) {
    if (m_wndTitleList.GetCurSel() != nIndex) m_wndTitleList.SetCurSel(nIndex);
}

void CKsfCtrlView::resizeEvent(QResizeEvent* pEvent) {
    QWidget::resizeEvent(pEvent);
    m_wndTitleList.setGeometry(0, 0, pEvent->size().width(), pEvent->size().height());
}

void CKsfCtrlView::OnTitleSelChange() {
    const int i = m_wndTitleList.GetCurSel();
    // A list without a selection gives a negative index, which becomes a null form.
    m_pDoc->SetCurrentForm(i >= 0 ? m_pDoc->GetForm(i) : nullptr);
}

void CKsfCtrlView::OnTitleSortChange(int nColumn) {
    QString strNote;
    if (nColumn < 0) {
        strNote = QString::fromStdString(LoadString(IDS_TITLE_FILE_ORDER));
    } else {
        const QString strColumn =
            m_pDoc->GetTitleModel().headerData(nColumn, Qt::Horizontal, Qt::DisplayRole).toString();
        strNote = QString::fromStdString(FormatMessageText(LoadString(IDS_TITLE_SORTED), {strColumn.toStdString()}));
    }
    // Outside a QMainWindow the cast gives null and the note is dropped.
    if (auto* pFrame = qobject_cast<QMainWindow*>(window())) pFrame->statusBar()->showMessage(strNote);
}

void CKsfCtrlView::OnTitleDblClk() {
    if (m_pDoc->OnUpdatePrintRange()) m_pDoc->OnPrintRange();
}

std::unique_ptr<QMenu> CKsfCtrlView::CreateContextMenu() {
    auto pMenu = std::make_unique<QMenu>(this);
    pMenu->setObjectName(QStringLiteral("CtrlViewMenu"));
    QAction* pRange = pMenu->addAction(QString::fromStdString(LoadString(IDS_MENU_PRINT_RANGE)), this, [this] {
        if (m_pDoc->OnUpdatePrintRange()) m_pDoc->OnPrintRange();
    });
    // The state is taken once, when the menu is built; the action asks again when it fires.
    pRange->setEnabled(m_pDoc->OnUpdatePrintRange());
    if (m_pDoc->GetFormCount() > 0 && !m_checkActions.isEmpty()) {
        pMenu->addSeparator();
        // addActions takes no ownership, so deleting the menu leaves the shared actions alive.
        pMenu->addActions(m_checkActions);
    }
    return pMenu;
}

void CKsfCtrlView::contextMenuEvent(QContextMenuEvent* pEvent) {
    std::unique_ptr<QMenu> pMenu = CreateContextMenu();
    pMenu->exec(pEvent->globalPos());
    pEvent->accept();
}
