#pragma once
// CKsfCtrlView: the left pane, holding the title list over its whole area.

#include <QString>
#include <QWidget>
#include <memory>

#include "views/TitleListBox.h"

class CKestrinDoc;
class QMenu;

class CKsfCtrlView : public QWidget {
    Q_OBJECT
public:
    explicit CKsfCtrlView(CKestrinDoc* pDoc, QWidget* pParent = nullptr);
    ~CKsfCtrlView() override;

    CKestrinDoc* GetDocument() const { return m_pDoc; }
    CTitleListBox& GetTitleList() { return m_wndTitleList; }
    const CTitleListBox& GetTitleList() const { return m_wndTitleList; }

    // Appends the title and sets its check state.
    void AppendTitle(const QString& strTitle, bool bChecked);
    // Sets the selection (-1: none) without a selection change notification.
    void SelectTitle(int nIndex);
    void ClearTitles();

    // The list's context menu with the print range command.
    std::unique_ptr<QMenu> CreateContextMenu();

protected:
    void resizeEvent(QResizeEvent* pEvent) override;
    void contextMenuEvent(QContextMenuEvent* pEvent) override;

private:
    void OnTitleSelChange();
    void OnTitleDblClk();

    CKestrinDoc* m_pDoc;
    CTitleListBox m_wndTitleList;
};
