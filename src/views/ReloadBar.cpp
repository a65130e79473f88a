#include "views/ReloadBar.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "res/Strings.h"

namespace {

QString Text(int nId) { return QString::fromStdString(LoadString(nId)); }

QString Formatted(int nId, const QString& strInsert) {
    return QString::fromStdString(FormatMessageText(LoadString(nId), {strInsert.toStdString()}));
}

}  // namespace

CReloadBar::CReloadBar(QWidget* pParent) : QFrame(pParent) {
    setObjectName(QStringLiteral("ReloadBar"));
    setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::ToolTipBase);
    auto* pLayout = new QHBoxLayout(this);
    pLayout->setContentsMargins(6, 2, 2, 2);
    m_pMessage = new QLabel(this);
    m_pMessage->setObjectName(QStringLiteral("ReloadMessage"));
    // A file's name is shown as it is, never as markup.
    m_pMessage->setTextFormat(Qt::PlainText);
    m_pMessage->setForegroundRole(QPalette::ToolTipText);
    pLayout->addWidget(m_pMessage, 1);
    m_pReload = new QPushButton(Text(IDS_RELOAD_BUTTON), this);
    m_pReload->setObjectName(QStringLiteral("ReloadButton"));
    pLayout->addWidget(m_pReload);
    auto* pClose = new QToolButton(this);
    pClose->setObjectName(QStringLiteral("ReloadDismiss"));
    pClose->setText(QStringLiteral("×"));
    pClose->setToolTip(Text(IDS_RELOAD_DISMISS));
    pClose->setAccessibleName(Text(IDS_RELOAD_DISMISS));
    pClose->setAutoRaise(true);
    pLayout->addWidget(pClose);
    connect(m_pReload, &QPushButton::clicked, this, [this] {
        hide();
        emit ReloadRequested();
    });
    connect(pClose, &QToolButton::clicked, this, &QWidget::hide);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &CReloadBar::OnFileChanged);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &CReloadBar::OnFolderChanged);
    hide();
}

void CReloadBar::Watch(const QString& strPath, const QString& strShown) {
    hide();
    if (!m_watcher.files().isEmpty()) m_watcher.removePaths(m_watcher.files());
    if (!m_watcher.directories().isEmpty()) m_watcher.removePaths(m_watcher.directories());
    m_strPath = strPath;
    m_strShown = strShown;
    if (m_strPath.isEmpty()) return;
    m_watcher.addPath(m_strPath);
    // The folder too: an editor that saves by writing a new file and
    // renaming it over the old one leaves the old one's watch behind.
    m_watcher.addPath(QFileInfo(m_strPath).absolutePath());
}

void CReloadBar::OnFileChanged() {
    if (m_strPath.isEmpty()) return;
    if (QFileInfo::exists(m_strPath)) {
        // The file watched may be a new one under the same name now.
        if (!m_watcher.files().contains(m_strPath)) m_watcher.addPath(m_strPath);
        m_pMessage->setText(Formatted(IDS_RELOAD_CHANGED, m_strShown));
        m_pReload->setEnabled(true);
    } else {
        m_pMessage->setText(Formatted(IDS_RELOAD_REMOVED, m_strShown));
        m_pReload->setEnabled(false);
    }
    show();
}

void CReloadBar::OnFolderChanged() {
    if (m_strPath.isEmpty()) return;
    const bool bWatched = m_watcher.files().contains(m_strPath);
    // A file put in place of the one watched (or back after it was gone).
    if (QFileInfo::exists(m_strPath) && (!bWatched || (isVisible() && !m_pReload->isEnabled()))) OnFileChanged();
}
