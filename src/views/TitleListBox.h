#pragma once
// CTitleListBox: the check-box list of form titles. Entry i stands for form
// i of the document; entries are only appended. A view over the document's
// title model, so that files with tens of thousands of forms list at once.
// A click on a column's header sorts what the list shows (a third click
// returns to the file's order); indexes taken and given here, checks and
// printing stay in the file's order.

#include <QSortFilterProxyModel>
#include <QString>
#include <QTreeView>

#include "doc/TitleListModel.h"

class CTitleListBox : public QTreeView {
    Q_OBJECT
public:
    // Shows the model (not owned; it outlives the list).
    explicit CTitleListBox(CTitleListModel& model, QWidget* pParent = nullptr);

    int GetCount() const { return m_model.GetCount(); }
    int GetCheck(int nIndex) const { return m_model.GetCheck(nIndex); }
    void SetCheck(int nIndex, int nCheck) { m_model.SetCheck(nIndex, nCheck); }
    QString GetText(int nIndex) const { return m_model.GetText(nIndex); }
    // The form whose entry is selected, -1 when none.
    int GetCurSel() const;
    // The checked titles, one a line in list order.
    QString GetCheckedTitles() const;
    // Selects the entry of form nIndex (-1: none) without raising SelChange.
    void SetCurSel(int nIndex);
    // The form shown in row nRow of the list as it is sorted now, -1 outside.
    int GetFormAtRow(int nRow) const;

signals:
    // The user sorted the list (nColumn -1: back to the file's order).
    void SortChange(int nColumn);
    // The user changed the selection.
    void SelChange();
    // A double click on an entry's text (not on its check box).
    void DblClk();
    // A check box changed.
    void CheckChange(int nIndex);

protected:
    void mouseDoubleClickEvent(QMouseEvent* pEvent) override;
    // Ctrl+C copies the checked titles, one a line in list order (what
    // printing takes), instead of the selected entry's text alone.
    void keyPressEvent(QKeyEvent* pEvent) override;

private:
    bool IsOnCheckBox(const QModelIndex& index, const QPoint& pt) const;
    bool IsSorted() const { return model() == &m_sorted; }
    // The form of a row of the list as shown.
    int FormOf(const QModelIndex& index) const;
    // Shows the model itself (nColumn -1) or sorted by the column.
    void ShowSorted(int nColumn, Qt::SortOrder order);
    void ConnectSelection();

    CTitleListModel& m_model;
    // Sorts rows for the view only; the model keeps the file's order.
    QSortFilterProxyModel m_sorted;
    bool m_bSettingSel = false;
    bool m_bSwitching = false;
};
