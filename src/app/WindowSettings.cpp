/*
 * Keeps the window's remembered state in one INI file through a QSettings object that all methods
 * share. Values are checked when they are read rather than when they are written, so a missing or
 * odd entry gives an empty result or false. The recent files go through GetRecentPaths and
 * SetRecentPaths, and the text versions are thin layers over the path versions. Changes may stay
 * in memory until Sync or until QSettings writes them by itself.
 */
#include "app/WindowSettings.h"

#include <QDir>
#include <QMainWindow>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QVariantList>

#include <algorithm>

#include "doc/NativePath.h"

namespace {

// These keys are the file's format: renaming one makes the values saved under the old name
// unreachable.
const QString KEY_GEOMETRY = QStringLiteral("Window/Geometry");
const QString KEY_SPLITTER = QStringLiteral("Window/Splitter");
const QString KEY_PRINTER = QStringLiteral("Printer/Current");
const QString KEY_RECENT = QStringLiteral("RecentFiles/List");
const QString GROUP_JOB_OPTIONS = QStringLiteral("JobOptions");

// "JobOptions/NAME/KEY": a printer's name is a key of its own (QSettings
// escapes what a key cannot hold).
QString JobOptionKey(const QString& strPrinter, const char* pszKey) {
    return GROUP_JOB_OPTIONS + QLatin1Char('/') + strPrinter + QLatin1Char('/') + QLatin1String(pszKey);
}

}  // namespace

QString CWindowSettings::DefaultPath() {
    // GenericConfigLocation follows XDG_CONFIG_HOME.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("Kestrin/Kestrin.conf"));
}

CWindowSettings::CWindowSettings(const QString& strPath)
    : m_pSettings(std::make_unique<QSettings>(strPath, QSettings::IniFormat)) {}

// Defined here because the header only forward-declares QSettings, and unique_ptr needs the
// complete type to delete it.
CWindowSettings::~CWindowSettings() = default;

QString CWindowSettings::GetPath() const { return m_pSettings->fileName(); }

std::vector<std::filesystem::path> CWindowSettings::GetRecentPaths() const {
    // A name in UTF-8 is kept as text, any other as its bytes; a list of
    // one entry reads back as that entry alone.
    const QVariant value = m_pSettings->value(KEY_RECENT);
    QVariantList entries;
    if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray)
        entries.append(value);
    else
        entries = value.toList();
    std::vector<std::filesystem::path> paths;
    for (const QVariant& entry : entries) {
        const std::string str = entry.typeId() == QMetaType::QByteArray ? entry.toByteArray().toStdString()
                                                                       : entry.toString().toStdString();
        // Empty and repeated entries are skipped before counting, so they take up none of the
        // eight places; the first of several equal entries keeps its position.
        if (str.empty() || std::find(paths.begin(), paths.end(), std::filesystem::path(str)) != paths.end()) continue;
        paths.emplace_back(str);
        if (static_cast<int>(paths.size()) == MAX_RECENT_FILES) break;
    }
    return paths;
}

void CWindowSettings::SetRecentPaths(const std::vector<std::filesystem::path>& paths) {
    QVariantList entries;
    for (const std::filesystem::path& path : paths) {
        const QByteArray bytes = QByteArray::fromStdString(path.native());
        // A decoder remembers its errors, so each path gets a new one; otherwise one bad name
        // would make the later ones be stored as bytes too.
        QStringDecoder decoder(QStringDecoder::Utf8);
        // The decoding runs when the result is converted to QString. With auto here, hasError
        // would be asked before anything had been decoded.
        const QString strText = decoder.decode(bytes);
        if (decoder.hasError())
            entries.append(bytes);
        else
            entries.append(strText);
    }
    m_pSettings->setValue(KEY_RECENT, entries);
}

void CWindowSettings::AddRecentPath(const std::filesystem::path& path) {
    if (path.empty()) return;
    std::vector<std::filesystem::path> paths = GetRecentPaths();
    // Removing the path before inserting it moves a known file to the front instead of listing it
    // twice: adding c to a, b, c gives c, a, b. A ninth entry drops off the end.
    std::erase(paths, path);
    paths.insert(paths.begin(), path);
    if (static_cast<int>(paths.size()) > MAX_RECENT_FILES) paths.resize(MAX_RECENT_FILES);
    SetRecentPaths(paths);
}

void CWindowSettings::RemoveRecentPath(const std::filesystem::path& path) {
    std::vector<std::filesystem::path> paths = GetRecentPaths();
    // The list is written back only when something was removed.
    if (std::erase(paths, path) > 0) SetRecentPaths(paths);
}

QStringList CWindowSettings::GetRecentFiles() const {
    QStringList files;
    for (const std::filesystem::path& path : GetRecentPaths()) files << DisplayPathOf(path);
    return files;
}

void CWindowSettings::AddRecentFile(const QString& strPath) {
    if (!strPath.isEmpty()) AddRecentPath(std::filesystem::path(strPath.toStdString()));
}

void CWindowSettings::RemoveRecentFile(const QString& strPath) { RemoveRecentPath(std::filesystem::path(strPath.toStdString())); }

void CWindowSettings::SaveWindow(const QMainWindow& window, const QSplitter& splitter) {
    m_pSettings->setValue(KEY_GEOMETRY, window.saveGeometry());
    m_pSettings->setValue(KEY_SPLITTER, splitter.saveState());
}

bool CWindowSettings::RestoreWindow(QMainWindow& window, QSplitter& splitter) const {
    const QByteArray geometry = m_pSettings->value(KEY_GEOMETRY).toByteArray();
    // The window comes before the splitter, because a change of the window's size shares out the
    // splitter's space again. Without a usable geometry the splitter's state is not tried.
    if (geometry.isEmpty() || !window.restoreGeometry(geometry)) return false;
    const QByteArray state = m_pSettings->value(KEY_SPLITTER).toByteArray();
    return !state.isEmpty() && splitter.restoreState(state);
}

QString CWindowSettings::GetPrinterName() const { return m_pSettings->value(KEY_PRINTER).toString(); }

void CWindowSettings::SetPrinterName(const QString& strName) { m_pSettings->setValue(KEY_PRINTER, strName); }

bool CWindowSettings::GetJobOptions(const QString& strPrinter, CJobOptions& options) const {
    // An empty name would build a key that belongs to no printer, so it is refused here and in
    // SetJobOptions.
    if (strPrinter.isEmpty()) return false;
    bool bCopies = false;
    bool bSides = false;
    const int nCopies = m_pSettings->value(JobOptionKey(strPrinter, "Copies")).toInt(&bCopies);
    const int nSides = m_pSettings->value(JobOptionKey(strPrinter, "Sides")).toInt(&bSides);
    // A file edited by hand may hold anything: what is not a choice the
    // dialogs offer is not kept.
    if (!bCopies || !bSides || nCopies < 1 || nCopies > MAX_COPIES_UNKNOWN || nSides < SIDES_DEFAULT ||
        nSides > SIDES_TWO_SHORT)
        return false;
    options = CJobOptions{nCopies, nSides};
    return true;
}

void CWindowSettings::SetJobOptions(const QString& strPrinter, const CJobOptions& options) {
    if (strPrinter.isEmpty()) return;
    // Values are stored without a range check; GetJobOptions rejects unsuitable ones when they are
    // read.
    m_pSettings->setValue(JobOptionKey(strPrinter, "Copies"), options.nCopies);
    m_pSettings->setValue(JobOptionKey(strPrinter, "Sides"), options.nSides);
}

// Besides writing, sync() picks up changes that another process has made to the file.
void CWindowSettings::Sync() { m_pSettings->sync(); }
