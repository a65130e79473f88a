#include "views/KsfSplitWnd.h"

CKsfSplitWnd::CKsfSplitWnd(QWidget* pParent) : QSplitter(Qt::Horizontal, pParent) {
    setObjectName(QStringLiteral("Splitter"));
    // Neither pane can be pushed out of sight.
    setChildrenCollapsible(false);
}
