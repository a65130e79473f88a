#include "views/KsfCtrlView.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QResizeEvent>

#include "app/KestrinDoc.h"
#include "res/Strings.h"

CKsfCtrlView::CKsfCtrlView(CKestrinDoc* pDoc, QWidget* pParent)
    : QWidget(pParent), m_pDoc(pDoc), m_wndTitleList(this) {
    setObjectName(QStringLiteral("CtrlView"));
    m_wndTitleList.setGeometry(rect());
    m_wndTitleList.setContextMenuPolicy(Qt::NoContextMenu);  // handled here
    setFocusProxy(&m_wndTitleList);
    connect(&m_wndTitleList, &CTitleListBox::SelChange, this, &CKsfCtrlView::OnTitleSelChange);
    connect(&m_wndTitleList, &CTitleListBox::DblClk, this, &CKsfCtrlView::OnTitleDblClk);
    if (m_pDoc) {
        connect(&m_wndTitleList, &CTitleListBox::CheckChange, m_pDoc, &CKestrinDoc::StateChanged);
        m_pDoc->AddView(this);
    }
}

CKsfCtrlView::~CKsfCtrlView() {
    if (m_pDoc) m_pDoc->RemoveView(this);
}

void CKsfCtrlView::AppendTitle(const QString& strTitle, bool bChecked) {
    m_wndTitleList.GetModel().Append(strTitle, bChecked);
}

void CKsfCtrlView::SelectTitle(int nIndex) { m_wndTitleList.SetCurSel(nIndex); }

void CKsfCtrlView::ClearTitles() { m_wndTitleList.GetModel().Clear(); }

void CKsfCtrlView::resizeEvent(QResizeEvent* pEvent) {
    QWidget::resizeEvent(pEvent);
    m_wndTitleList.setGeometry(0, 0, pEvent->size().width(), pEvent->size().height());
}

void CKsfCtrlView::OnTitleSelChange() {
    if (!m_pDoc) return;
    const int i = m_wndTitleList.GetCurSel();
    m_pDoc->SetCurrentForm(i >= 0 ? m_pDoc->GetForm(i) : nullptr);
    emit m_pDoc->StateChanged();
}

void CKsfCtrlView::OnTitleDblClk() {
    if (m_pDoc && m_pDoc->OnUpdatePrintRange()) m_pDoc->OnPrintRange();
}

std::unique_ptr<QMenu> CKsfCtrlView::CreateContextMenu() {
    auto pMenu = std::make_unique<QMenu>(this);
    pMenu->setObjectName(QStringLiteral("CtrlViewMenu"));
    QAction* pRange = pMenu->addAction(QString::fromStdString(LoadString(IDS_MENU_PRINT_RANGE)), this, [this] {
        if (m_pDoc && m_pDoc->OnUpdatePrintRange()) m_pDoc->OnPrintRange();
    });
    pRange->setEnabled(m_pDoc && m_pDoc->OnUpdatePrintRange());
    return pMenu;
}

void CKsfCtrlView::contextMenuEvent(QContextMenuEvent* pEvent) {
    std::unique_ptr<QMenu> pMenu = CreateContextMenu();
    pMenu->exec(pEvent->globalPos());
    pEvent->accept();
}
