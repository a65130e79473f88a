#include "views/TitleListBox.h"

#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionViewItem>

int CTitleListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : GetCount();
}

QVariant CTitleListModel::data(const QModelIndex& index, int nRole) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= GetCount()) return {};
    const CEntry& entry = m_entries[static_cast<std::size_t>(index.row())];
    switch (nRole) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return entry.m_strText;
    case Qt::CheckStateRole:
        return entry.m_bChecked ? Qt::Checked : Qt::Unchecked;
    default:
        return {};
    }
}

bool CTitleListModel::setData(const QModelIndex& index, const QVariant& value, int nRole) {
    if (nRole != Qt::CheckStateRole || !index.isValid() || index.row() >= GetCount()) return false;
    SetCheck(index.row(), value.toInt() == Qt::Checked ? 1 : 0);
    return true;
}

Qt::ItemFlags CTitleListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
}

void CTitleListModel::Append(const QString& strText, bool bChecked) {
    const int nRow = GetCount();
    beginInsertRows(QModelIndex(), nRow, nRow);
    m_entries.push_back({strText, bChecked});
    endInsertRows();
}

void CTitleListModel::AppendMany(std::vector<std::pair<QString, bool>> entries) {
    if (entries.empty()) return;
    const int nFirst = GetCount();
    beginInsertRows(QModelIndex(), nFirst, nFirst + static_cast<int>(entries.size()) - 1);
    m_entries.reserve(m_entries.size() + entries.size());
    for (auto& [strText, bChecked] : entries) m_entries.push_back({std::move(strText), bChecked});
    endInsertRows();
}

void CTitleListModel::Clear() {
    beginResetModel();
    m_entries.clear();
    endResetModel();
}

int CTitleListModel::GetCheck(int nIndex) const {
    if (nIndex < 0 || nIndex >= GetCount()) return -1;
    return m_entries[static_cast<std::size_t>(nIndex)].m_bChecked ? 1 : 0;
}

void CTitleListModel::SetCheck(int nIndex, int nCheck) {
    if (nIndex < 0 || nIndex >= GetCount()) return;
    bool& bChecked = m_entries[static_cast<std::size_t>(nIndex)].m_bChecked;
    if (bChecked == (nCheck == 1)) return;
    bChecked = nCheck == 1;
    QModelIndex idx = index(nIndex);
    emit dataChanged(idx, idx, {Qt::CheckStateRole});
}

QString CTitleListModel::GetText(int nIndex) const {
    if (nIndex < 0 || nIndex >= GetCount()) return {};
    return m_entries[static_cast<std::size_t>(nIndex)].m_strText;
}

CTitleListBox::CTitleListBox(QWidget* pParent) : QListView(pParent) {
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
    connect(&m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex&, const QList<int>& roles) {
                if (roles.contains(Qt::CheckStateRole)) emit CheckChange(topLeft.row());
            });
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

void CTitleListBox::mouseDoubleClickEvent(QMouseEvent* pEvent) {
    QModelIndex index = indexAt(pEvent->position().toPoint());
    const bool bOnEntryText = index.isValid() && pEvent->button() == Qt::LeftButton &&
                              !IsOnCheckBox(index, pEvent->position().toPoint());
    QListView::mouseDoubleClickEvent(pEvent);
    if (bOnEntryText) emit DblClk();
}
