#include "doc/NativePath.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <string_view>

#include "lang/Cp932Decoder.h"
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

namespace {

bool IsUtf8(std::string_view str) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString strText = decoder.decode(QByteArrayView(str.data(), static_cast<qsizetype>(str.size())));
    return !decoder.hasError();
}

// One name of a path: UTF-8 as it is; otherwise code page 932 (the form
// files' own code) where every byte decodes; otherwise UTF-8 with each byte
// that is not part of it shown as \xNN.
QString DisplayNameOf(std::string_view strName) {
    if (IsUtf8(strName)) return QString::fromUtf8(strName.data(), static_cast<qsizetype>(strName.size()));
    const std::string strCp932 = CCp932Decoder::Decode(strName);
    if (strCp932.find("\xEF\xBF\xBD") == std::string::npos) return QString::fromStdString(strCp932);
    QString strShown;
    std::size_t i = 0;
    while (i < strName.size()) {
        // The longest run that is UTF-8 (a sequence is at most 4 bytes).
        std::size_t n = 0;
        for (std::size_t k = std::min<std::size_t>(4, strName.size() - i); k > 0 && n == 0; --k)
            if (IsUtf8(strName.substr(i, k))) n = k;
        if (n > 0) {
            strShown += QString::fromUtf8(strName.data() + i, static_cast<qsizetype>(n));
            i += n;
        } else {
            strShown += QString::asprintf("\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(strName[i])));
            ++i;
        }
    }
    return strShown;
}

}  // namespace

QString DisplayPathOf(const fs::path& path) {
    const std::string& str = path.native();
    if (IsUtf8(str)) return QString::fromUtf8(str.data(), static_cast<qsizetype>(str.size()));
    // Name by name: a folder in UTF-8 may hold a file named in code page 932.
    QString strShown;
    std::size_t nStart = 0;
    while (nStart <= str.size()) {
        const std::size_t nSlash = str.find('/', nStart);
        const std::size_t nEnd = nSlash == std::string::npos ? str.size() : nSlash;
        strShown += DisplayNameOf(std::string_view(str).substr(nStart, nEnd - nStart));
        if (nSlash == std::string::npos) break;
        strShown += QLatin1Char('/');
        nStart = nSlash + 1;
    }
    return strShown;
}
