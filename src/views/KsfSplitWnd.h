#pragma once
// CKsfSplitWnd: one row, two panes (title list left, form view right) with
// a movable divider.

#include <QSplitter>

class CKsfSplitWnd : public QSplitter {
    Q_OBJECT
public:
    explicit CKsfSplitWnd(QWidget* pParent = nullptr);
};
