/*
 * Presents the forms as a table with one row per form, working out each cell from the form when a
 * view asks for it. The data function hands out texts, sort keys and the check state, while
 * setData passes a changed check box to SetCheck, which writes the form's flag and then signals.
 * As the rows are the owner's own vector, the owner must announce a change before it touches the
 * vector and close it afterwards.
 */
#include "doc/TitleListModel.h"

#include <QStringList>
#include <algorithm>

#include "model/Constants.h"
#include "res/Strings.h"

namespace {

QString Text(int nId) { return QString::fromStdString(LoadString(nId)); }

// The pages that print, 1-based and clamped to the form as printing does;
// the whole form when no range is set.
std::pair<int, int> PrintedPages(const CForm& form) {
    const int nCount = form.GetPageCount();
    if (form.m_bPrintRange == 0) return {1, nCount};
    // A stored range of 0 to 9 on a form of 5 pages comes out as 1 to 5.
    return {std::max(form.m_nStartPage, 1), std::min(form.m_nEndPage, nCount)};
}

}  // namespace

CTitleListModel::CTitleListModel(const std::vector<std::unique_ptr<CForm>>& forms, QObject* pParent)
    : QAbstractTableModel(pParent), m_forms(forms) {}

// A valid parent is an entry of the table, and entries have no children; answering 0 keeps the
// model flat.
int CTitleListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : GetCount(); }

int CTitleListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : COL_COUNT; }

QVariant CTitleListModel::headerData(int nSection, Qt::Orientation orientation, int nRole) const {
    if (orientation != Qt::Horizontal || nSection < 0 || nSection >= COL_COUNT) return {};
    // Indexed by column number, so the order must follow EColumn.
    static constexpr int kHeaders[COL_COUNT] = {IDS_TITLE_COL_TITLE, IDS_TITLE_COL_PAGES, IDS_TITLE_COL_PAPER,
                                                IDS_TITLE_COL_RANGE};
    switch (nRole) {
    case Qt::DisplayRole:
        return Text(kHeaders[nSection]);
    case Qt::ToolTipRole:
        return Text(IDS_TITLE_SORT_NOTE);
    case Qt::TextAlignmentRole:
        return nSection == COL_PAGES ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    default:
        return {};
    }
}

QString CTitleListModel::PaperText(const CForm& form) {
    QStringList papers;
    for (int i = 0; i < form.GetPageCount(); ++i) {
        const CFormPage& page = *form.GetPage(i);
        const QString strPaper =
            QString::fromStdString(LoadString(PaperTextId(page.m_nPaperSize, page.m_nOrientation)));
        // Compared by the shown text, so pages whose paper and orientation read the same count
        // once even if they do not follow each other.
        if (!papers.contains(strPaper)) papers << strPaper;
    }
    return papers.join(QStringLiteral(", "));
}

QString CTitleListModel::RangeText(const CForm& form) {
    if (form.m_bPrintRange == 0) return Text(IDS_TITLE_RANGE_ALL);
    const auto [nFirst, nLast] = PrintedPages(form);
    // Tested after clamping: a range of 3 to 9 on a form of 3 pages shows as "3".
    if (nFirst == nLast) return QString::number(nFirst);
    return QStringLiteral("%1-%2").arg(nFirst).arg(nLast);
}

QVariant CTitleListModel::data(const QModelIndex& index, int nRole) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= GetCount()) return {};
    const CForm& form = *m_forms[static_cast<std::size_t>(index.row())];
    // The other columns answer no check state, which keeps check boxes out of them.
    if (index.column() != COL_TITLE) {
        switch (nRole) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            if (index.column() == COL_PAGES) return QString::number(form.GetPageCount());
            return index.column() == COL_PAPER ? PaperText(form) : RangeText(form);
        case SortRole:
            // A number, not the text shown, so that 10 pages sort after 9.
            if (index.column() == COL_PAGES) return form.GetPageCount();
            if (index.column() == COL_PAPER) return PaperText(form);
            // The whole form sorts before any range, ranges by first page.
            return form.m_bPrintRange == 0 ? 0 : PrintedPages(form).first;
        case Qt::TextAlignmentRole:
            return index.column() == COL_PAGES ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
        default:
            return {};
        }
    }
    switch (nRole) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case SortRole:
        return QString::fromStdString(form.GetTitleText());
    case Qt::CheckStateRole:
        return form.m_bPrint ? Qt::Checked : Qt::Unchecked;
    default:
        return {};
    }
}

bool CTitleListModel::setData(const QModelIndex& index, const QVariant& value, int nRole) {
    if (nRole != Qt::CheckStateRole || !index.isValid() || index.row() >= GetCount() || index.column() != COL_TITLE)
        return false;
    // Qt::Checked is 2 while SetCheck takes 1 as checked. A value of 1, Qt's partly checked state,
    // therefore clears the box.
    SetCheck(index.row(), value.toInt() == Qt::Checked ? 1 : 0);
    return true;
}

Qt::ItemFlags CTitleListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    const Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // Without the checkable flag on the title column, views would show the box but not let the
    // user change it.
    return index.column() == COL_TITLE ? flags | Qt::ItemIsUserCheckable : flags;
}

int CTitleListModel::GetCheck(int nIndex) const {
    if (nIndex < 0 || nIndex >= GetCount()) return -1;
    return m_forms[static_cast<std::size_t>(nIndex)]->m_bPrint ? 1 : 0;
}

void CTitleListModel::SetCheck(int nIndex, int nCheck) {
    if (nIndex < 0 || nIndex >= GetCount()) return;
    bool& bPrint = m_forms[static_cast<std::size_t>(nIndex)]->m_bPrint;
    // Any nCheck other than 1 means unchecked. Setting the state a form already has sends no
    // signal, so a receiver that sets it again starts no endless round.
    if (bPrint == (nCheck == 1)) return;
    bPrint = nCheck == 1;
    const QModelIndex idx = index(nIndex);
    // The flag is written before both signals, so receivers already read the new state. Views
    // redraw from the first; the second reports the row to other listeners.
    emit dataChanged(idx, idx, {Qt::CheckStateRole});
    emit CheckChanged(nIndex);
}

QString CTitleListModel::GetText(int nIndex) const {
    if (nIndex < 0 || nIndex >= GetCount()) return {};
    return QString::fromStdString(m_forms[static_cast<std::size_t>(nIndex)]->GetTitleText());
}

void CTitleListModel::BeginAppend(int nCount) {
    const int nFirst = GetCount();
    // Must run before the vector grows, because the first new row is taken from the present count:
    // with 3 forms, appending 2 announces rows 3 to 4. nCount must be at least 1, or the last row
    // would lie before the first.
    beginInsertRows(QModelIndex(), nFirst, nFirst + nCount - 1);
}

void CTitleListModel::FormChanged(int nIndex) {
    if (nIndex < 0 || nIndex >= GetCount()) return;
    // Only the range cell is announced. With no roles named, its text and its sort key both count
    // as changed.
    emit dataChanged(index(nIndex, COL_RANGE), index(nIndex, COL_RANGE));
}
