#pragma once
// Answers the window's print dialog as a clerk does, once it is up: looks at
// it (and may change it), then presses a key on it, Enter (print) unless
// told otherwise.

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <functional>

#include "views/PrintDlg.h"

class CPrintDlgDriver {
public:
    explicit CPrintDlgDriver(std::function<void(CPrintDlg&)> fnLook = {}, Qt::Key nKey = Qt::Key_Return)
        : m_fnLook(std::move(fnLook)), m_nKey(nKey) {
        m_poll.setInterval(20);
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            auto* pDlg = qobject_cast<CPrintDlg*>(QApplication::activeModalWidget());
            if (pDlg == nullptr || !pDlg->isVisible()) return;
            m_poll.stop();
            ++m_nSeen;
            if (m_fnLook) m_fnLook(*pDlg);
            if (pDlg->isVisible()) QTest::keyClick(pDlg->focusWidget() ? pDlg->focusWidget() : pDlg, m_nKey);
            m_poll.start();
        });
        m_poll.start();
    }

    // How many times the dialog came up.
    int Seen() const { return m_nSeen; }

private:
    std::function<void(CPrintDlg&)> m_fnLook;
    Qt::Key m_nKey;
    QTimer m_poll;
    int m_nSeen = 0;
};
