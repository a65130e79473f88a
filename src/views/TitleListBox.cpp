#include "views/TitleListBox.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QStringList>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionViewItem>

CTitleListBox::CTitleListBox(CTitleListModel& model, QWidget* pParent) : QListView(pParent), m_model(model) {
    setObjectName(QStringLiteral("TitleList"));
    setModel(&m_model);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every entry is one line of the same height: lets the view skip
    // measuring each entry of a long list.
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!m_bSettingSel) emit SelChange();
    });
    connect(&m_model, &CTitleListModel::CheckChanged, this, &CTitleListBox::CheckChange);
}

int CTitleListBox::GetCurSel() const {
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void CTitleListBox::SetCurSel(int nIndex) {
    m_bSettingSel = true;
    if (nIndex < 0 || nIndex >= GetCount()) {
        selectionModel()->clear();
    } else {
        QModelIndex idx = m_model.index(nIndex);
        selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect);
        scrollTo(idx);
    }
    m_bSettingSel = false;
}

bool CTitleListBox::IsOnCheckBox(const QModelIndex& index, const QPoint& pt) const {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    option.checkState = static_cast<Qt::CheckState>(m_model.data(index, Qt::CheckStateRole).toInt());
    QRect rcCheck = style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
    return rcCheck.contains(pt);
}

QString CTitleListBox::GetCheckedTitles() const {
    QStringList titles;
    for (int i = 0; i < GetCount(); ++i)
        if (GetCheck(i) == 1) titles << GetText(i);
    return titles.isEmpty() ? QString() : titles.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void CTitleListBox::keyPressEvent(QKeyEvent* pEvent) {
    if (pEvent->matches(QKeySequence::Copy)) {
        if (QClipboard* pClipboard = QGuiApplication::clipboard()) pClipboard->setText(GetCheckedTitles());
        pEvent->accept();
        return;
    }
    QListView::keyPressEvent(pEvent);
}

void CTitleListBox::mouseDoubleClickEvent(QMouseEvent* pEvent) {
    QModelIndex index = indexAt(pEvent->position().toPoint());
    const bool bOnEntryText = index.isValid() && pEvent->button() == Qt::LeftButton &&
                              !IsOnCheckBox(index, pEvent->position().toPoint());
    QListView::mouseDoubleClickEvent(pEvent);
    if (bOnEntryText) emit DblClk();
}
