#pragma once
// CKsfCtrlView: the left pane, holding the title list over its whole area.

#include <QWidget>
#include <memory>

#include "views/TitleListBox.h"

class CKestrinDoc;
class QAction;
class QMenu;

class CKsfCtrlView : public QWidget {
    Q_OBJECT
public:
    // Lists the document's titles and follows its current form (pDoc not
    // null; it outlives the view).
    explicit CKsfCtrlView(CKestrinDoc* pDoc, QWidget* pParent = nullptr);

    CKestrinDoc* GetDocument() const { return m_pDoc; }
    CTitleListBox& GetTitleList() { return m_wndTitleList; }
    const CTitleListBox& GetTitleList() const { return m_wndTitleList; }

    // Sets the selection (-1: none) without a selection change notification.
    void SelectTitle(int nIndex);

    // The list's context menu with the print range command and, while the
    // list holds forms, the commands that check many at once.
    std::unique_ptr<QMenu> CreateContextMenu();
    // The frame's bulk checking commands (not owned).
    void SetCheckActions(QList<QAction*> actions) { m_checkActions = std::move(actions); }

protected:
    void resizeEvent(QResizeEvent* pEvent) override;
    void contextMenuEvent(QContextMenuEvent* pEvent) override;

private:
    void OnTitleSelChange();
    void OnTitleDblClk();
    // Says in the status bar how the list is sorted: printing keeps the
    // file's order whatever the list shows.
    void OnTitleSortChange(int nColumn);

    CKestrinDoc* m_pDoc;
    CTitleListBox m_wndTitleList;
    QList<QAction*> m_checkActions;
};
