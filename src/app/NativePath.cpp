#include "app/NativePath.h"

#include <QFile>
#include <system_error>

namespace fs = std::filesystem;

fs::path NativePathOf(const QString& strPath) {
    const QByteArray bytes = QFile::encodeName(strPath);
    fs::path path(bytes.toStdString());
    std::error_code ec;
    if (strPath.isEmpty() || fs::exists(path, ec)) return path;
    // Rebuild the path part by part, taking each part that does not exist
    // as written from the folder entry that Qt shows with the same text.
    fs::path resolved = path.root_path();
    for (const fs::path& part : path.relative_path()) {
        fs::path next = resolved / part;
        if (!fs::exists(next, ec)) {
            const QString strPart = QFile::decodeName(QByteArray::fromStdString(part.string()));
            for (const fs::directory_entry& entry : fs::directory_iterator(resolved.empty() ? "." : resolved, ec)) {
                const std::string strName = entry.path().filename().string();
                if (QFile::decodeName(QByteArray::fromStdString(strName)) == strPart) {
                    next = resolved / strName;
                    break;
                }
            }
        }
        resolved = std::move(next);
    }
    return resolved;
}

fs::path NativePathOf(const QUrl& url) {
    if (!url.isLocalFile()) return {};
    // The encoded path keeps the bytes that are not UTF-8 as they came.
    const QByteArray encoded = url.path(QUrl::FullyEncoded).toLatin1();
    return fs::path(QByteArray::fromPercentEncoding(encoded).toStdString());
}

QString DisplayPathOf(const fs::path& path) { return QString::fromUtf8(path.string()); }
