#pragma once
// CWindowSettings: what the window remembers between runs, in one file
// under the user's configuration folder ($XDG_CONFIG_HOME, or ~/.config):
// the window's size and place, the divider of the splitter, the printer
// chosen last, the copies and sides last printed with each printer, and the
// files opened last.

#include <QString>
#include <QStringList>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/JobOptions.h"

class QMainWindow;
class QSettings;
class QSplitter;

class CWindowSettings {
public:
    // The most files the recent-files list keeps.
    static constexpr int MAX_RECENT_FILES = 8;

    // Kestrin/Kestrin.conf in the user's configuration folder.
    static QString DefaultPath();

    explicit CWindowSettings(const QString& strPath = DefaultPath());
    ~CWindowSettings();
    CWindowSettings(const CWindowSettings&) = delete;
    CWindowSettings& operator=(const CWindowSettings&) = delete;

    QString GetPath() const;

    // Newest first, as the system names them: bytes, which need not be
    // UTF-8 (such a name is kept as its bytes).
    std::vector<std::filesystem::path> GetRecentPaths() const;
    void AddRecentPath(const std::filesystem::path& path);
    void RemoveRecentPath(const std::filesystem::path& path);
    // The same as text, newest first (each shown as DisplayPathOf shows it).
    QStringList GetRecentFiles() const;
    // Puts the file first (once), keeping the newest eight.
    void AddRecentFile(const QString& strPath);
    void RemoveRecentFile(const QString& strPath);

    void SaveWindow(const QMainWindow& window, const QSplitter& splitter);
    // False when nothing was saved (the window keeps its first layout) or
    // only the window was; true when the splitter's divider was restored.
    bool RestoreWindow(QMainWindow& window, QSplitter& splitter) const;

    // Empty until a printer has been chosen.
    QString GetPrinterName() const;
    void SetPrinterName(const QString& strName);

    // The copies and sides last printed with the printer; false, with
    // options left as they are, when none are kept for it.
    bool GetJobOptions(const QString& strPrinter, CJobOptions& options) const;
    void SetJobOptions(const QString& strPrinter, const CJobOptions& options);

    // Writes what is pending to the file.
    void Sync();

private:
    void SetRecentPaths(const std::vector<std::filesystem::path>& paths);

    std::unique_ptr<QSettings> m_pSettings;
};
