#pragma once
// CTitleListBox: the check-box list of form titles. Entry i stands for form
// i of the document; entries are only appended, never sorted. A list view
// over a flat model, so that files with tens of thousands of forms list at
// once.

#include <QAbstractListModel>
#include <QListView>
#include <QString>
#include <vector>

// Control ID of the title list.
enum : int { IDC_TITLE_LIST = 1000 };

class CTitleListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int nRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int nRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void Append(const QString& strText, bool bChecked);
    // Appends many entries in one step.
    void AppendMany(std::vector<std::pair<QString, bool>> entries);
    void Clear();
    int GetCount() const { return static_cast<int>(m_entries.size()); }
    // 1 checked, 0 unchecked, -1 for an index outside the list.
    int GetCheck(int nIndex) const;
    void SetCheck(int nIndex, int nCheck);
    QString GetText(int nIndex) const;

private:
    struct CEntry {
        QString m_strText;
        bool m_bChecked = false;
    };
    std::vector<CEntry> m_entries;
};

class CTitleListBox : public QListView {
    Q_OBJECT
public:
    explicit CTitleListBox(QWidget* pParent = nullptr);

    CTitleListModel& GetModel() { return m_model; }
    const CTitleListModel& GetModel() const { return m_model; }

    int GetCount() const { return m_model.GetCount(); }
    int GetCheck(int nIndex) const { return m_model.GetCheck(nIndex); }
    void SetCheck(int nIndex, int nCheck) { m_model.SetCheck(nIndex, nCheck); }
    QString GetText(int nIndex) const { return m_model.GetText(nIndex); }
    // The selected entry, -1 when none.
    int GetCurSel() const;
    // Selects the entry (-1: none) without raising SelChange.
    void SetCurSel(int nIndex);

signals:
    // The user changed the selection.
    void SelChange();
    // A double click on an entry's text (not on its check box).
    void DblClk();
    // A check box changed.
    void CheckChange(int nIndex);

protected:
    void mouseDoubleClickEvent(QMouseEvent* pEvent) override;

private:
    bool IsOnCheckBox(const QModelIndex& index, const QPoint& pt) const;

    CTitleListModel m_model;
    bool m_bSettingSel = false;
};
