#pragma once
// CTitleListModel: the titles of the document's forms with their check
// boxes, row i standing for form i. It keeps no copy: a title is read from
// its form when the list shows it, and a check box is the form's m_bPrint,
// so a list of 100,000 forms costs nothing until it is drawn and the window
// and the command line print the same selection. Beside the title (with
// its check box) the columns show the form's pages, papers and print range,
// also read from the form when a row is drawn or sorted.

#include <QAbstractTableModel>
#include <QString>
#include <memory>
#include <vector>

#include "model/Form.h"

class CTitleListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Reads the forms of its owner (the document), which tells it about
    // every change of the list through the Begin/End pairs below.
    explicit CTitleListModel(const std::vector<std::unique_ptr<CForm>>& forms, QObject* pParent = nullptr);

    enum EColumn : int { COL_TITLE, COL_PAGES, COL_PAPER, COL_RANGE, COL_COUNT };
    // The role that sorts a column: numbers for pages and range, texts
    // for title and paper.
    static constexpr int SortRole = Qt::UserRole;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int nSection, Qt::Orientation orientation, int nRole) const override;
    using QAbstractTableModel::index;
    // The entry of form nRow (its title column).
    QModelIndex index(int nRow) const { return index(nRow, COL_TITLE); }
    QVariant data(const QModelIndex& index, int nRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int nRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    int GetCount() const { return static_cast<int>(m_forms.size()); }
    // 1 checked, 0 unchecked, -1 for an index outside the list.
    int GetCheck(int nIndex) const;
    void SetCheck(int nIndex, int nCheck);
    // The title text ("----" for a form without a title); empty outside.
    QString GetText(int nIndex) const;
    // The papers of the form's pages, each once in page order ("A4縦, A3横").
    static QString PaperText(const CForm& form);
    // The pages that print: "全体", or "2-3" (one number for one page).
    static QString RangeText(const CForm& form);

    // The form's print range changed: its row is drawn again.
    void FormChanged(int nIndex);

    // The owner brackets its changes of the forms with these.
    void BeginReset() { beginResetModel(); }
    void EndReset() { endResetModel(); }
    void BeginAppend(int nCount);
    void EndAppend() { endInsertRows(); }

signals:
    // The check box of entry nIndex changed.
    void CheckChanged(int nIndex);

private:
    const std::vector<std::unique_ptr<CForm>>& m_forms;
};
