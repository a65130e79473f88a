/*
 * Shows the forms as a flat, checkable list that holds no copy of them: titles and checks are read
 * from the forms, and a check is written straight into the form's m_bPrint. Edits from a view
 * arrive in setData and pass through SetCheck, so views and CheckChanged listeners hear of a
 * change however it was made.
 */
#include "app/TitleListModel.h"

// The vector's unique_ptr elements cannot be copied, so the model refers to the caller's vector,
// which must outlive it.
CTitleListModel::CTitleListModel(const std::vector<std::unique_ptr<CForm>>& forms, QObject* pParent)
    : QAbstractListModel(pParent), m_forms(forms) {}

int CTitleListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : GetCount(); }

QVariant CTitleListModel::data(const QModelIndex& index, int nRole) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= GetCount()) return {};
    const CForm& form = *m_forms[static_cast<std::size_t>(index.row())];
    switch (nRole) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return QString::fromStdString(form.GetTitleText());
    case Qt::CheckStateRole:
        return form.m_bPrint ? Qt::Checked : Qt::Unchecked;
    default:
        return {};
    }
}

bool CTitleListModel::setData(const QModelIndex& index, const QVariant& value, int nRole) {
    if (nRole != Qt::CheckStateRole || !index.isValid() || index.row() >= GetCount()) return false;
    // Qt::Checked is 2 while SetCheck takes only 1 as checked, so the value is mapped first; a
    // partial check becomes unchecked.
    SetCheck(index.row(), value.toInt() == Qt::Checked ? 1 : 0);
    return true;
}

Qt::ItemFlags CTitleListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
}

int CTitleListModel::GetCheck(int nIndex) const {
    if (nIndex < 0 || nIndex >= GetCount()) return -1;
    return m_forms[static_cast<std::size_t>(nIndex)]->m_bPrint ? 1 : 0;
}

void CTitleListModel::SetCheck(int nIndex, int nCheck) {
    if (nIndex < 0 || nIndex >= GetCount()) return;
    bool& bPrint = m_forms[static_cast<std::size_t>(nIndex)]->m_bPrint;
    // Setting the state a form already has emits nothing, which keeps a listener that sets the
    // check again from looping.
    if (bPrint == (nCheck == 1)) return;
    bPrint = nCheck == 1;
    const QModelIndex idx = index(nIndex);
    emit dataChanged(idx, idx, {Qt::CheckStateRole});
    emit CheckChanged(nIndex);
}

QString CTitleListModel::GetText(int nIndex) const {
    if (nIndex < 0 || nIndex >= GetCount()) return {};
    return QString::fromStdString(m_forms[static_cast<std::size_t>(nIndex)]->GetTitleText());
}

void CTitleListModel::BeginAppend(int nCount) {
    const int nFirst = GetCount();
    // Three rows added to ten are announced as rows 10 to 12. Call this with nCount of at least 1
    // while GetCount still gives the old count, and match it with endInsertRows once the forms are
    // in.
    beginInsertRows(QModelIndex(), nFirst, nFirst + nCount - 1);
}
