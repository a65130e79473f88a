#pragma once
// File names as the system holds them: bytes, which need not be UTF-8 (a
// Shift_JIS name from an archive made elsewhere). Qt's strings cannot hold
// such bytes, so the window keeps a path as bytes from where it comes in
// (command line, drop, open dialog) to the open, and turns it into text
// only to show it.

#include <QString>
#include <QUrl>
#include <filesystem>

// The path whose name Qt shows as strPath. Where Qt's text does not name a
// file because the name is not UTF-8, the folder's entries are searched
// for the one Qt shows so.
std::filesystem::path NativePathOf(const QString& strPath);

// The local file a URL names, its bytes as the URL encodes them; empty for
// any other URL.
std::filesystem::path NativePathOf(const QUrl& url);

// The path as text to show. Each name of it that is not UTF-8 is read as
// code page 932, the form files' own code, where it decodes whole, and is
// otherwise shown with its stray bytes as \xNN.
QString DisplayPathOf(const std::filesystem::path& path);
