/*
 * Shows entries as a flat list with check boxes and sorts them on header clicks. Callers work with
 * form numbers, the rows of m_model; FormOf and SetCurSel convert between these and the rows on
 * screen, which can differ while m_sorted is shown. A header click reaches ShowSorted, which swaps
 * the view between m_model and the proxy and then restores the widths, the selection and the focus
 * column. m_bSwitching and m_bSettingSel keep changes made by the code itself from being reported
 * as the user's.
 */
#include "views/TitleListBox.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QStringList>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <algorithm>

#include "res/Strings.h"

CTitleListBox::CTitleListBox(CTitleListModel& model, QWidget* pParent) : QTreeView(pParent), m_model(model) {
    setObjectName(QStringLiteral("TitleList"));
    // The proxy takes the model only while a sort is shown: unsorted, the
    // list reads the model directly and a load pays nothing for sorting.
    m_sorted.setSortRole(CTitleListModel::SortRole);
    m_sorted.setSortLocaleAware(true);
    setModel(&m_model);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every entry is one line of the same height: lets the view skip
    // measuring each entry of a long list.
    setUniformRowHeights(true);
    // Column widths come from the font, never from measuring the entries.
    QHeaderView* pHeader = header();
    pHeader->setStretchLastSection(false);
    pHeader->setSectionsMovable(false);
    const QFontMetrics fm(font());
    const int nPad = fm.horizontalAdvance(QLatin1Char('0')) * 2;
    // If a zero is 8 wide, nPad is 16; a sample of 32 under a header of 30 gives max(32, 30 + 16)
    // + 16 = 62.
    auto widthOf = [&](const QString& strSample, int nColumn) {
        const QString strHeader = m_model.headerData(nColumn, Qt::Horizontal, Qt::DisplayRole).toString();
        return std::max(fm.horizontalAdvance(strSample), fm.horizontalAdvance(strHeader) + nPad) + nPad;
    };
    setColumnWidth(CTitleListModel::COL_TITLE, fm.horizontalAdvance(QStringLiteral("請求書 No.000000")) + nPad * 4);
    setColumnWidth(CTitleListModel::COL_PAGES, widthOf(QStringLiteral("0000"), CTitleListModel::COL_PAGES));
    setColumnWidth(CTitleListModel::COL_PAPER, widthOf(QString::fromStdString(LoadString(IDS_PAPER_A4_PORT) + ", " + LoadString(IDS_PAPER_A3_LAND)),
                                                         CTitleListModel::COL_PAPER));
    setColumnWidth(CTitleListModel::COL_RANGE, widthOf(QStringLiteral("000-000"), CTitleListModel::COL_RANGE));
    // No sorting until the user clicks a header; a third click on it
    // returns to the file's order.
    pHeader->setSortIndicatorClearable(true);
    // Set before sorting is enabled, because enabling it sorts at once by the indicator's column;
    // -1 stands for no column.
    pHeader->setSortIndicator(-1, Qt::AscendingOrder);
    setSortingEnabled(true);
    connect(pHeader, &QHeaderView::sortIndicatorChanged, this, [this](int nColumn, Qt::SortOrder order) {
        // ShowSorted sets the indicator itself during a swap; that must not lead back into
        // ShowSorted.
        if (m_bSwitching) return;
        ShowSorted(nColumn, order);
        // Keep the selected entry in sight where the sort moved it.
        const QModelIndexList selected = selectionModel()->selectedRows();
        if (!selected.isEmpty()) scrollTo(selected.first());
        emit SortChange(nColumn);
    });
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    ConnectSelection();
    connect(&m_model, &CTitleListModel::CheckChanged, this, &CTitleListBox::CheckChange);
}

// setModel gives the view a new selection model, so this has to run again after a swap or
// SelChange would stop coming.
void CTitleListBox::ConnectSelection() {
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!m_bSettingSel) emit SelChange();
    });
}

int CTitleListBox::FormOf(const QModelIndex& index) const {
    // If forms 0, 1, 2 are sorted on screen as 2, 0, 1, row 0 is form 2, and SetCurSel(2) selects
    // row 0.
    return IsSorted() ? m_sorted.mapToSource(index).row() : index.row();
}

void CTitleListBox::ShowSorted(int nColumn, Qt::SortOrder order) {
    const bool bSorted = nColumn >= 0;
    // A change from one sort column to another needs no swap: the view's own sorting, enabled in
    // the constructor, reorders the proxy.
    if (bSorted != IsSorted()) {
        const int nSel = GetCurSel();
        const QModelIndex current = currentIndex();
        const int nCurrentColumn = current.isValid() ? current.column() : 0;
        std::vector<int> widths;
        for (int i = 0; i < CTitleListModel::COL_COUNT; ++i) widths.push_back(columnWidth(i));
        QItemSelectionModel* pOldSelection = selectionModel();
        m_bSwitching = true;
        m_sorted.setSourceModel(bSorted ? &m_model : nullptr);
        setModel(bSorted ? static_cast<QAbstractItemModel*>(&m_sorted) : &m_model);
        header()->setSortIndicator(nColumn, order);
        m_bSwitching = false;
        // setModel does not delete the selection model it replaces.
        pOldSelection->deleteLater();
        for (int i = 0; i < CTitleListModel::COL_COUNT; ++i) setColumnWidth(i, widths[static_cast<std::size_t>(i)]);
        ConnectSelection();
        // Sorted before the selection returns, so that SetCurSel scrolls to the entry's final row.
        if (bSorted) m_sorted.sort(nColumn, order);
        SetCurSel(nSel);
        if (nSel >= 0) {
            // SetCurSel has left the flag false, so it is set again. NoUpdate moves the focus to
            // its former column without touching the selection.
            m_bSettingSel = true;
            selectionModel()->setCurrentIndex(currentIndex().siblingAtColumn(nCurrentColumn), QItemSelectionModel::NoUpdate);
            m_bSettingSel = false;
        }
    }
}

int CTitleListBox::GetCurSel() const {
    const QModelIndexList selected = selectionModel()->selectedRows();
    return selected.isEmpty() ? -1 : FormOf(selected.first());
}

int CTitleListBox::GetFormAtRow(int nRow) const {
    if (nRow < 0 || nRow >= model()->rowCount()) return -1;
    return FormOf(model()->index(nRow, 0));
}

void CTitleListBox::SetCurSel(int nIndex) {
    m_bSettingSel = true;
    // An index out of range, such as -1, clears both selection and focus. SelChange stays silent
    // in either branch, so a caller must itself update what depends on the selection.
    if (nIndex < 0 || nIndex >= GetCount()) {
        selectionModel()->clear();
    } else {
        const QModelIndex idx = IsSorted() ? m_sorted.mapFromSource(m_model.index(nIndex)) : m_model.index(nIndex);
        selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(idx);
    }
    m_bSettingSel = false;
}

bool CTitleListBox::IsOnCheckBox(const QModelIndex& index, const QPoint& pt) const {
    if (index.column() != CTitleListModel::COL_TITLE) return false;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    // The style works out a check box rectangle for an option that has this feature. That
    // rectangle and pt are both in viewport coordinates.
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    option.checkState = static_cast<Qt::CheckState>(index.data(Qt::CheckStateRole).toInt());
    QRect rcCheck = style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
    return rcCheck.contains(pt);
}

QString CTitleListBox::GetCheckedTitles() const {
    QStringList titles;
    // Runs in the model's order even while the list is sorted. Checked "A" and "C" give two lines,
    // both ended by a newline; nothing checked gives an empty string.
    for (int i = 0; i < GetCount(); ++i)
        if (GetCheck(i) == 1) titles << GetText(i);
    return titles.isEmpty() ? QString() : titles.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void CTitleListBox::keyPressEvent(QKeyEvent* pEvent) {
    // Taken before QTreeView sees it, which would copy the current cell's text instead of the
    // checked titles.
    if (pEvent->matches(QKeySequence::Copy)) {
        if (QClipboard* pClipboard = QGuiApplication::clipboard()) pClipboard->setText(GetCheckedTitles());
        pEvent->accept();
        return;
    }
    // The space bar toggles the check of the entry with the focus, on
    // whichever column the focus sits.
    const QModelIndex current = currentIndex();
    // On the title column the key goes on to QTreeView, whose delegate toggles the check there.
    if (pEvent->key() == Qt::Key_Space && pEvent->modifiers() == Qt::NoModifier && current.isValid() &&
        current.column() != CTitleListModel::COL_TITLE) {
        const int nForm = FormOf(current);
        SetCheck(nForm, GetCheck(nForm) == 1 ? 0 : 1);
        pEvent->accept();
        return;
    }
    QTreeView::keyPressEvent(pEvent);
}

void CTitleListBox::mouseDoubleClickEvent(QMouseEvent* pEvent) {
    QModelIndex index = indexAt(pEvent->position().toPoint());
    // Worked out before the base class handles the click, since slots run by its signals can
    // change the list and leave index stale.
    const bool bOnEntryText = index.isValid() && pEvent->button() == Qt::LeftButton &&
                              !IsOnCheckBox(index, pEvent->position().toPoint());
    QTreeView::mouseDoubleClickEvent(pEvent);
    if (bOnEntryText) emit DblClk();
}
