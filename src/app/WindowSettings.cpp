#include "app/WindowSettings.h"

#include <QDir>
#include <QMainWindow>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>

namespace {

const QString KEY_GEOMETRY = QStringLiteral("Window/Geometry");
const QString KEY_SPLITTER = QStringLiteral("Window/Splitter");
const QString KEY_PRINTER = QStringLiteral("Printer/Current");
const QString KEY_RECENT = QStringLiteral("RecentFiles/List");

}  // namespace

QString CWindowSettings::DefaultPath() {
    // GenericConfigLocation follows XDG_CONFIG_HOME.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("Kestrin/Kestrin.conf"));
}

CWindowSettings::CWindowSettings(const QString& strPath)
    : m_pSettings(std::make_unique<QSettings>(strPath, QSettings::IniFormat)) {}

CWindowSettings::~CWindowSettings() = default;

QString CWindowSettings::GetPath() const { return m_pSettings->fileName(); }

QStringList CWindowSettings::GetRecentFiles() const {
    QStringList files = m_pSettings->value(KEY_RECENT).toStringList();
    files.removeAll(QString());
    files.removeDuplicates();
    while (files.size() > MAX_RECENT_FILES) files.removeLast();
    return files;
}

void CWindowSettings::AddRecentFile(const QString& strPath) {
    if (strPath.isEmpty()) return;
    QStringList files = GetRecentFiles();
    files.removeAll(strPath);
    files.prepend(strPath);
    while (files.size() > MAX_RECENT_FILES) files.removeLast();
    m_pSettings->setValue(KEY_RECENT, files);
}

void CWindowSettings::RemoveRecentFile(const QString& strPath) {
    QStringList files = GetRecentFiles();
    if (files.removeAll(strPath) > 0) m_pSettings->setValue(KEY_RECENT, files);
}

void CWindowSettings::SaveWindow(const QMainWindow& window, const QSplitter& splitter) {
    m_pSettings->setValue(KEY_GEOMETRY, window.saveGeometry());
    m_pSettings->setValue(KEY_SPLITTER, splitter.saveState());
}

bool CWindowSettings::RestoreWindow(QMainWindow& window, QSplitter& splitter) const {
    const QByteArray geometry = m_pSettings->value(KEY_GEOMETRY).toByteArray();
    if (geometry.isEmpty() || !window.restoreGeometry(geometry)) return false;
    const QByteArray state = m_pSettings->value(KEY_SPLITTER).toByteArray();
    return !state.isEmpty() && splitter.restoreState(state);
}

QString CWindowSettings::GetPrinterName() const { return m_pSettings->value(KEY_PRINTER).toString(); }

void CWindowSettings::SetPrinterName(const QString& strName) { m_pSettings->setValue(KEY_PRINTER, strName); }

void CWindowSettings::Sync() { m_pSettings->sync(); }
