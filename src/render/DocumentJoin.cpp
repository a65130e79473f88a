#include "render/DocumentJoin.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDFCryptoImpl.hh>
#include <qpdf/QPDFCryptoProvider.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "core/TempFile.h"

namespace {

bool IsWhite(char ch) {
    return ch == ' ' || ch == '\n' || ch == '\r' || ch == '\t' || ch == '\f' || ch == '\0';
}

bool IsDelimiter(char ch) {
    return std::strchr("()<>[]{}/%", ch) != nullptr;
}

std::optional<long long> WholeNumber(std::string_view s) {
    if (s.empty() || s.size() > 18 || s.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    return std::strtoll(std::string(s).c_str(), nullptr, 10);
}

// Where the literal string that starts at s[i] ("(") ends, just after its
// closing parenthesis: balanced parentheses and backslash escapes inside.
// npos when it does not end.
std::size_t EndOfString(std::string_view s, std::size_t i) {
    std::size_t j = i + 1;
    int nDepth = 1;
    while (j < s.size() && nDepth > 0) {
        if (s[j] == '\\') {
            j += 2;
            continue;
        }
        if (s[j] == '(') ++nDepth;
        if (s[j] == ')') --nDepth;
        ++j;
    }
    return nDepth > 0 ? std::string_view::npos : j;
}

}  // namespace

// ---- PDF

struct CPdfJoin::CState {
    DocumentSink sink;
    // The joined document's objects as written so far, the header apart:
    // each part is written here as it is added, and the part let go. On
    // disk, so that a long document takes no more memory than a short one.
    CTempFile pBody{OpenTempFile()};
    std::size_t nBody = 0;
    // Where each object starts in the body, by number; 1 is the catalog, 2
    // the page tree.
    // Where each object from 3 on starts in the body, in order of their
    // numbers, which is the order they are written in; and the page
    // objects, in order. On disk too, as 64- and 32-bit numbers.
    CTempFile pOffsets{OpenTempFile()};
    CTempFile pPages{OpenTempFile()};
    std::uint32_t nObjects = 3;  // the next object's number
    std::size_t nPages = 0;
    std::uint32_t nInfo = 0;           // the first part's document information
    bool bInfoTaken = false;
    std::uint32_t nMajor = 1;          // the highest version of the parts
    std::uint32_t nMinor = 3;
    std::map<std::string, std::uint32_t> fonts;  // by FontKey
    int nParts = 0;
    bool bFailed = false;
};

namespace {

// What a part may hold besides its pages: the catalog's other entries would
// be lost on joining.
bool IsKnownCatalogKey(const std::string& strKey) {
    return strKey == "/Type" || strKey == "/Pages" || strKey == "/Version" || strKey == "/PageLayout" ||
           strKey == "/PageMode" || strKey == "/MarkInfo" || strKey == "/Lang" || strKey == "/ViewerPreferences";
}

// A fingerprint of a font and everything it refers to (descriptor, embedded
// program, encoding tables), with the streams' data as stored: two fonts
// with the same fingerprint draw the same glyphs for the same codes.
void FontKey(QPDFObjectHandle h, std::string& key, std::map<QPDFObjGen, int>& seen) {
    if (h.isIndirect()) {
        const auto [it, bNew] = seen.emplace(h.getObjGen(), static_cast<int>(seen.size()));
        key += "@" + std::to_string(it->second);
        if (!bNew) return;
    }
    if (h.isStream()) {
        FontKey(h.getDict(), key, seen);
        const std::shared_ptr<Buffer> data = h.getRawStreamData();
        key += "stream" + std::to_string(data->getSize()) + ":";
        key.append(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    } else if (h.isDictionary()) {
        key += "<<";
        for (const std::string& strKey : h.getKeys()) {
            key += strKey + " ";
            FontKey(h.getKey(strKey), key, seen);
        }
        key += ">>";
    } else if (h.isArray()) {
        key += "[";
        for (const QPDFObjectHandle& item : h.aitems()) FontKey(item, key, seen);
        key += "]";
    } else {
        key += h.unparseBinary() + " ";
    }
}

// The fingerprint as it is kept and sent: a SHA-256 digest of the whole,
// so that what the join holds for each font it has written is a few bytes,
// not the font's program.
std::string FontKey(const QPDFObjectHandle& font) {
    std::string key;
    std::map<QPDFObjGen, int> seen;
    FontKey(font, key, seen);
    const std::shared_ptr<QPDFCryptoImpl> pCrypto = QPDFCryptoProvider::getImpl();
    pCrypto->SHA2_init(256);
    pCrypto->SHA2_update(reinterpret_cast<const unsigned char*>(key.data()), key.size());
    pCrypto->SHA2_finalize();
    return pCrypto->SHA2_digest();
}


// A part made ready to join (CPdfJoin::Prepare): its objects numbered 1 on
// in the order they are met from its pages, each as the bytes between
// "obj" and "endobj" with the places where a reference to another object
// goes. Laid out as: the tag, the version, the counts, then the pages, the
// fonts and the objects. Reference PAGE_TREE is the joined page tree.
constexpr char PREPARED_TAG[8] = {'K', 'S', 'P', 'D', 'F', 'P', 'T', '1'};
constexpr std::uint32_t PAGE_TREE = 0;

struct CPreparedObject {
    std::string bytes;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> refs;  // where, to which
};

void PutNumber(std::string& out, std::uint64_t n) {
    out.append(reinterpret_cast<const char*>(&n), sizeof n);
}

void PutBytes(std::string& out, std::string_view bytes) {
    PutNumber(out, bytes.size());
    out.append(bytes);
}

// Reads what PutNumber and PutBytes wrote; false past the end.
class CPreparedReader {
public:
    explicit CPreparedReader(std::string_view s) : m_s(s) {}
    bool Number(std::uint64_t& n) {
        if (m_s.size() - m_nAt < sizeof n) return false;
        std::memcpy(&n, m_s.data() + m_nAt, sizeof n);
        m_nAt += sizeof n;
        return true;
    }
    bool Number32(std::uint32_t& n) {
        std::uint64_t n64 = 0;
        if (!Number(n64) || n64 > 0xFFFFFFFFu) return false;
        n = static_cast<std::uint32_t>(n64);
        return true;
    }
    bool Bytes(std::string_view& bytes) {
        std::uint64_t n = 0;
        if (!Number(n) || m_s.size() - m_nAt < n) return false;
        bytes = m_s.substr(m_nAt, static_cast<std::size_t>(n));
        m_nAt += static_cast<std::size_t>(n);
        return true;
    }
    bool AtEnd() const { return m_nAt == m_s.size(); }

private:
    std::string_view m_s;
    std::size_t m_nAt = 0;
};

// Writes the objects of a part that its pages use, numbered in the order
// they are met: a page's /Parent becomes the joined page tree and a
// stream's length that of its data as stored.
class CPartWriter {
public:
    // The number of an object of the part; it is written in turn.
    std::uint32_t Number(const QPDFObjectHandle& h) {
        const auto [it, bNew] = m_numbers.emplace(h.getObjGen(), 0);
        if (bNew) {
            m_objects.emplace_back();
            it->second = static_cast<std::uint32_t>(m_objects.size());
            m_pending.push_back({h, it->second});
        }
        return it->second;
    }
    // Writes every object numbered and not yet written.
    void WritePending() {
        while (!m_pending.empty()) {
            auto [h, nNumber] = m_pending.front();
            m_pending.pop_front();
            m_pObject = &m_objects[nNumber - 1];
            if (h.isStream()) {
                const std::shared_ptr<Buffer> data = h.getRawStreamData();
                WriteDictionary(h.getDict(), data->getSize());
                m_pObject->bytes += "\nstream\n";
                m_pObject->bytes.append(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
                m_pObject->bytes += "\nendstream";
            } else {
                WriteValue(h, false);
            }
        }
    }
    const std::deque<CPreparedObject>& Objects() const { return m_objects; }

private:
    struct CPending {
        QPDFObjectHandle h;
        std::uint32_t nNumber;
    };

    void WriteValue(QPDFObjectHandle h, bool bReference) {
        std::string& out = m_pObject->bytes;
        if (bReference && h.isIndirect()) {
            // A reference to an object the part lacks reads as null.
            if (h.isNull()) {
                out += "null";
            } else {
                const std::uint32_t nTarget = Number(h);
                m_pObject->refs.emplace_back(out.size(), nTarget);
            }
            return;
        }
        if (h.isDictionary()) {
            WriteDictionary(h, std::nullopt);
        } else if (h.isArray()) {
            out += '[';
            bool bFirst = true;
            for (const QPDFObjectHandle& item : h.aitems()) {
                if (!bFirst) out += ' ';
                bFirst = false;
                WriteValue(item, true);
            }
            out += ']';
        } else {
            out += h.unparse();
        }
    }

    // A dictionary; a stream's (nLength given) with that length.
    void WriteDictionary(QPDFObjectHandle h, std::optional<std::size_t> nLength) {
        const bool bPage = !nLength && h.isDictionaryOfType("/Page");
        m_pObject->bytes += "<<";
        for (const std::string& strKey : h.getKeys()) {
            if (nLength && strKey == "/Length") continue;
            if (bPage && strKey == "/Parent") continue;
            m_pObject->bytes += QPDFObjectHandle::newName(strKey).unparse();
            m_pObject->bytes += ' ';
            WriteValue(h.getKey(strKey), true);
            m_pObject->bytes += ' ';
        }
        if (nLength) m_pObject->bytes += "/Length " + std::to_string(*nLength) + " ";
        if (bPage) {
            m_pObject->bytes += "/Parent ";
            m_pObject->refs.emplace_back(m_pObject->bytes.size(), PAGE_TREE);
            m_pObject->bytes += ' ';
        }
        m_pObject->bytes += ">>";
    }

    std::map<QPDFObjGen, std::uint32_t> m_numbers;
    // A deque: numbering an object met while another is written keeps the
    // one being written where it is.
    std::deque<CPreparedObject> m_objects;
    std::deque<CPending> m_pending;
    CPreparedObject* m_pObject = nullptr;
};

}  // namespace

CPdfJoin::CPdfJoin(DocumentSink sink) : m_pState(std::make_unique<CState>()) {
    m_pState->sink = std::move(sink);
}

CPdfJoin::~CPdfJoin() = default;

bool CPdfJoin::Prepare(std::string& part, std::size_t nPart, std::string& strError) {
    const std::string strName = "part " + std::to_string(nPart + 1);
    const auto Refuse = [&](const std::string& strWhy) {
        strError = "the parts of the document cannot be joined: " + strName + " " + strWhy;
        return false;
    };
    if (part.compare(0, 5, "%PDF-") != 0) return Refuse("is not PDF");
    std::string prepared;
    {
        QPDF source;
        // A part is made by this program a moment ago: what needs repairing
        // is damaged, and is refused rather than mended by a guess.
        source.setAttemptRecovery(false);
        source.setSuppressWarnings(true);
        try {
            source.processMemoryFile(strName.c_str(), part.data(), part.size());
            if (source.isEncrypted()) return Refuse("is encrypted");
            QPDFObjectHandle catalog = source.getRoot();
            for (const std::string& strKey : catalog.getKeys()) {
                if (!IsKnownCatalogKey(strKey)) return Refuse("holds more than pages (" + strKey + ")");
            }
            source.pushInheritedAttributesToPage();
            const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(source).getAllPages();
            if (pages.empty()) return Refuse("has no pages");
            if (source.anyWarnings()) return Refuse("is damaged: " + source.getWarnings().front().getMessageDetail());
            CPartWriter writer;
            std::vector<std::uint32_t> pageNumbers;
            for (QPDFPageObjectHelper page : pages) pageNumbers.push_back(writer.Number(page.getObjectHandle()));
            // Each font of the part with its fingerprint, looked at once.
            std::map<std::uint32_t, std::string> fonts;
            for (QPDFPageObjectHelper page : pages) {
                QPDFObjectHandle resources = page.getObjectHandle().getKey("/Resources");
                QPDFObjectHandle fontDict = resources.isDictionary() ? resources.getKey("/Font") : QPDFObjectHandle();
                if (!fontDict.isDictionary()) continue;
                for (const std::string& strKey : fontDict.getKeys()) {
                    QPDFObjectHandle font = fontDict.getKey(strKey);
                    if (!font.isIndirect()) continue;
                    const std::uint32_t nFont = writer.Number(font);
                    if (fonts.find(nFont) == fonts.end()) fonts.emplace(nFont, FontKey(font));
                }
            }
            QPDFObjectHandle info = source.getTrailer().getKey("/Info");
            const std::uint32_t nInfo = info.isDictionary() && info.isIndirect() ? writer.Number(info) : 0;
            writer.WritePending();
            if (source.anyWarnings()) return Refuse("is damaged: " + source.getWarnings().front().getMessageDetail());
            std::uint32_t nMajor = 1;
            std::uint32_t nMinor = 3;
            if (std::sscanf(source.getPDFVersion().c_str(), "%u.%u", &nMajor, &nMinor) != 2) {
                return Refuse("has no version");
            }
            prepared.append(PREPARED_TAG, sizeof PREPARED_TAG);
            for (const std::uint64_t n : {std::uint64_t{nMajor}, std::uint64_t{nMinor}, std::uint64_t{nInfo},
                                          std::uint64_t{pageNumbers.size()}, std::uint64_t{fonts.size()},
                                          std::uint64_t{writer.Objects().size()}}) {
                PutNumber(prepared, n);
            }
            for (const std::uint32_t n : pageNumbers) PutNumber(prepared, n);
            for (const auto& [nFont, strKey] : fonts) {
                PutNumber(prepared, nFont);
                PutBytes(prepared, strKey);
            }
            for (const CPreparedObject& object : writer.Objects()) {
                PutBytes(prepared, object.bytes);
                PutNumber(prepared, object.refs.size());
                for (const auto& [nAt, nTarget] : object.refs) {
                    PutNumber(prepared, nAt);
                    PutNumber(prepared, nTarget);
                }
            }
        } catch (const QPDFExc& e) {
            return Refuse("is damaged: " + e.getMessageDetail());
        } catch (const std::exception& e) {
            return Refuse(std::string("is damaged: ") + e.what());
        }
    }
    part = std::move(prepared);
    return true;
}

bool CPdfJoin::Add(std::string part, std::string& strError) {
    const std::size_t nPart = static_cast<std::size_t>(m_pState->nParts);
    if (!m_pState->bFailed && !Prepare(part, nPart, strError)) {
        m_pState->bFailed = true;
        ++m_pState->nParts;
        return false;
    }
    return AddPrepared(part, strError);
}

bool CPdfJoin::AddPrepared(std::string_view part, std::string& strError) {
    CState& state = *m_pState;
    const std::string strName = "part " + std::to_string(++state.nParts);
    const auto Refuse = [&](const std::string& strWhy) {
        strError = "the parts of the document cannot be joined: " + strName + " " + strWhy;
        state.bFailed = true;
        return false;
    };
    if (state.bFailed) return Refuse("follows a part that was refused");
    if (!state.pBody || !state.pOffsets || !state.pPages) return Refuse("cannot be kept: no temporary file");
    if (part.size() < sizeof PREPARED_TAG || part.compare(0, sizeof PREPARED_TAG,
                                                          std::string_view(PREPARED_TAG, sizeof PREPARED_TAG)) != 0) {
        return Refuse("was not made ready to join");
    }
    CPreparedReader reader(part.substr(sizeof PREPARED_TAG));
    std::uint32_t nMajor = 0, nMinor = 0, nInfo = 0, nPages = 0, nFonts = 0, nObjects = 0;
    if (!reader.Number32(nMajor) || !reader.Number32(nMinor) || !reader.Number32(nInfo) ||
        !reader.Number32(nPages) || !reader.Number32(nFonts) || !reader.Number32(nObjects) || nInfo > nObjects) {
        return Refuse("is cut short");
    }
    const auto Valid = [nObjects](std::uint32_t n) { return n >= 1 && n <= nObjects; };
    std::vector<std::uint32_t> pages(nPages);
    for (std::uint32_t& n : pages) {
        if (!reader.Number32(n) || !Valid(n)) return Refuse("is cut short");
    }
    // Fonts an earlier part embeds byte for byte alike are that part's font.
    std::vector<std::uint32_t> joined(nObjects + std::size_t{1}, 0);
    std::vector<std::pair<std::uint32_t, std::string>> newFonts;
    for (std::uint32_t i = 0; i < nFonts; ++i) {
        std::uint32_t nFont = 0;
        std::string_view key;
        if (!reader.Number32(nFont) || !Valid(nFont) || !reader.Bytes(key)) return Refuse("is cut short");
        const auto it = state.fonts.find(std::string(key));
        if (it != state.fonts.end()) joined[nFont] = it->second;
        else newFonts.emplace_back(nFont, std::string(key));
    }
    struct CObjectView {
        std::string_view bytes;
        std::vector<std::pair<std::uint64_t, std::uint32_t>> refs;
    };
    std::vector<CObjectView> objects(nObjects);
    for (CObjectView& object : objects) {
        std::uint64_t nRefs = 0;
        if (!reader.Bytes(object.bytes) || !reader.Number(nRefs) || nRefs > object.bytes.size() + 1) {
            return Refuse("is cut short");
        }
        object.refs.resize(static_cast<std::size_t>(nRefs));
        std::uint64_t nLast = 0;
        for (auto& [nAt, nTarget] : object.refs) {
            if (!reader.Number(nAt) || !reader.Number32(nTarget) || nAt < nLast || nAt > object.bytes.size() ||
                (nTarget != PAGE_TREE && !Valid(nTarget))) {
                return Refuse("is cut short");
            }
            nLast = nAt;
        }
    }
    if (!reader.AtEnd()) return Refuse("is cut short");

    // The objects the pages (and the first part's information) use, but
    // not those of a font met before; numbered in the part's order.
    std::vector<char> used(nObjects + std::size_t{1}, 0);
    std::vector<std::uint32_t> todo(pages.begin(), pages.end());
    if (nInfo != 0 && !state.bInfoTaken) todo.push_back(nInfo);
    while (!todo.empty()) {
        const std::uint32_t n = todo.back();
        todo.pop_back();
        if (used[n] != 0 || joined[n] != 0) continue;
        used[n] = 1;
        for (const auto& ref : objects[n - 1].refs) {
            if (ref.second != PAGE_TREE) todo.push_back(ref.second);
        }
    }
    std::uint32_t nNext = state.nObjects;
    for (std::uint32_t n = 1; n <= nObjects; ++n) {
        if (used[n] == 0) continue;
        joined[n] = nNext++;
    }
    std::string out;
    std::vector<std::uint64_t> offsets;
    for (std::uint32_t n = 1; n <= nObjects; ++n) {
        if (used[n] == 0) continue;
        const CObjectView& object = objects[n - 1];
        offsets.push_back(state.nBody + out.size());
        out += std::to_string(joined[n]);
        out += " 0 obj\n";
        std::size_t nFrom = 0;
        for (const auto& [nAt, nTarget] : object.refs) {
            out.append(object.bytes.substr(nFrom, static_cast<std::size_t>(nAt) - nFrom));
            out += std::to_string(nTarget == PAGE_TREE ? 2u : joined[nTarget]);
            out += " 0 R";
            nFrom = static_cast<std::size_t>(nAt);
        }
        out.append(object.bytes.substr(nFrom));
        out += "\nendobj\n";
    }
    std::vector<std::uint32_t> joinedPages;
    for (const std::uint32_t n : pages) joinedPages.push_back(joined[n]);
    if (std::fwrite(out.data(), 1, out.size(), state.pBody.get()) != out.size() ||
        std::fwrite(offsets.data(), sizeof offsets[0], offsets.size(), state.pOffsets.get()) != offsets.size() ||
        std::fwrite(joinedPages.data(), sizeof joinedPages[0], joinedPages.size(), state.pPages.get()) !=
            joinedPages.size()) {
        return Refuse("cannot be kept: " + std::string(std::strerror(errno)));
    }
    state.nBody += out.size();
    state.nObjects = nNext;
    state.nPages += joinedPages.size();
    for (const auto& [nFont, strKey] : newFonts) state.fonts.emplace(strKey, joined[nFont]);
    if (!state.bInfoTaken) {
        state.nInfo = nInfo != 0 ? joined[nInfo] : 0;
        state.bInfoTaken = true;
    }
    if (std::pair(nMajor, nMinor) > std::pair(state.nMajor, state.nMinor)) {
        state.nMajor = nMajor;
        state.nMinor = nMinor;
    }
    return true;
}

namespace {

// Hands the nCount numbers a temporary file holds to each, in order, with
// their index; false when they cannot be read back.
template <typename TNumber, typename TEach>
bool ReadBack(std::FILE* pFile, std::size_t nCount, const TEach& each) {
    if (std::fflush(pFile) != 0 || std::fseek(pFile, 0, SEEK_SET) != 0) return false;
    std::vector<TNumber> numbers(std::size_t{1} << 13);
    for (std::size_t nDone = 0; nDone < nCount;) {
        const std::size_t nWant = std::min(numbers.size(), nCount - nDone);
        if (std::fread(numbers.data(), sizeof(TNumber), nWant, pFile) != nWant) return false;
        for (std::size_t i = 0; i < nWant; ++i) each(nDone + i, numbers[i]);
        nDone += nWant;
    }
    return true;
}

}  // namespace

bool CPdfJoin::Finish(std::string& strError) {
    CState& state = *m_pState;
    if (state.bFailed || state.nPages == 0) {
        strError = "the parts of the document cannot be joined: " +
                   std::string(state.bFailed ? "a part was refused" : "there are no parts");
        return false;
    }
    // The header, with bytes above 127 that mark the file as binary.
    const std::string strHeader =
        "%PDF-" + std::to_string(state.nMajor) + "." + std::to_string(state.nMinor) + "\n%\xBF\xF7\xA2\xFE\n";
    std::FILE* pBody = state.pBody.get();
    bool bWritten = std::fflush(pBody) == 0 && std::fseek(pBody, 0, SEEK_SET) == 0 &&
                    state.sink(strHeader.data(), strHeader.size());
    std::vector<char> buffer(1 << 16);
    for (std::size_t n; bWritten && (n = std::fread(buffer.data(), 1, buffer.size(), pBody)) > 0;) {
        bWritten = state.sink(buffer.data(), n);
    }
    bWritten = bWritten && std::ferror(pBody) == 0;
    // The catalog, the page tree, the cross-reference table and the
    // trailer, which grow with the pages, go out a block at a time.
    std::string out;
    std::size_t nOut = 0;  // what went out of them before out
    const auto put = [&](std::string_view text) {
        out += text;
        if (out.size() >= buffer.size()) {
            bWritten = bWritten && state.sink(out.data(), out.size());
            nOut += out.size();
            out.clear();
        }
    };
    const std::uint64_t nCatalog = state.nBody + nOut + out.size();
    put("1 0 obj\n<</Type /Catalog /Pages 2 0 R>>\nendobj\n");
    const std::uint64_t nPageTree = state.nBody + nOut + out.size();
    put("2 0 obj\n<</Type /Pages /Count " + std::to_string(state.nPages) + " /Kids [");
    bWritten = bWritten && ReadBack<std::uint32_t>(state.pPages.get(), state.nPages, [&](std::size_t i, std::uint32_t nPage) {
        if (i > 0) put(" ");
        put(std::to_string(nPage) + " 0 R");
    });
    put("]>>\nendobj\n");
    const std::size_t nXref = strHeader.size() + state.nBody + nOut + out.size();
    put("xref\n0 " + std::to_string(state.nObjects) + "\n0000000000 65535 f \n");
    const auto putEntry = [&](std::uint64_t nOffset) {
        char szEntry[32];
        std::snprintf(szEntry, sizeof szEntry, "%010llu 00000 n \n",
                      static_cast<unsigned long long>(strHeader.size() + nOffset));
        put(szEntry);
    };
    putEntry(nCatalog);
    putEntry(nPageTree);
    bWritten = bWritten && ReadBack<std::uint64_t>(state.pOffsets.get(), state.nObjects - 3,
                                                   [&](std::size_t, std::uint64_t nOffset) { putEntry(nOffset); });
    std::string strTrailer = "trailer\n<</Size " + std::to_string(state.nObjects) + " /Root 1 0 R";
    if (state.nInfo > 0) strTrailer += " /Info " + std::to_string(state.nInfo) + " 0 R";
    strTrailer += ">>\nstartxref\n" + std::to_string(nXref) + "\n%%EOF\n";
    put(strTrailer);
    if (!bWritten || !state.sink(out.data(), out.size())) {
        strError = "the output cannot be written";
        return false;
    }
    return true;
}

// ---- PostScript

namespace {

// The line of s that starts with prefix at a line start, from after the
// prefix to the line's end; npos when none.
std::size_t FindLine(std::string_view s, std::string_view prefix, std::size_t from = 0) {
    std::size_t at = from;
    while ((at = s.find(prefix, at)) != std::string_view::npos) {
        if (at == 0 || s[at - 1] == '\n') return at;
        ++at;
    }
    return std::string_view::npos;
}

std::string_view LineAt(std::string_view s, std::size_t at) {
    const std::size_t n = s.find('\n', at);
    return s.substr(at, (n == std::string_view::npos ? s.size() : n) - at);
}

// Copies PostScript from s to out with cairo's font names "/f-a-b" made
// "/f-a-b-pN" for part N; strings, hexadecimal strings and comments are
// copied as they are.
void RenameFonts(std::string_view s, int nPart, std::string& out) {
    const std::string strSuffix = "-p" + std::to_string(nPart);
    std::size_t i = 0;
    while (i < s.size()) {
        const char ch = s[i];
        if (ch == '(') {
            const std::size_t j = std::min(EndOfString(s, i), s.size());
            out.append(s.substr(i, j - i));
            i = j;
        } else if (ch == '<' && i + 1 < s.size() && s[i + 1] != '<') {
            const std::size_t j = std::min(s.find('>', i), s.size() - 1);
            out.append(s.substr(i, j + 1 - i));
            i = j + 1;
        } else if (ch == '%') {
            const std::size_t j = std::min(s.find('\n', i), s.size());
            out.append(s.substr(i, j - i));
            i = j;
        } else if (ch == '/') {
            std::size_t j = i + 1;
            while (j < s.size() && !IsWhite(s[j]) && !IsDelimiter(s[j])) ++j;
            const std::string_view name = s.substr(i, j - i);
            out.append(name);
            // "/f-" digits "-" digits
            if (name.size() > 5 && name.compare(0, 3, "/f-") == 0) {
                const std::size_t nDash = name.find('-', 3);
                if (nDash != std::string_view::npos && WholeNumber(name.substr(3, nDash - 3)) &&
                    WholeNumber(name.substr(nDash + 1))) {
                    out += strSuffix;
                }
            }
            i = j;
        } else {
            // Up to the next character that may start something above.
            std::size_t j = i + 1;
            while (j < s.size() && s[j] != '(' && s[j] != '<' && s[j] != '%' && s[j] != '/') ++j;
            out.append(s.substr(i, j - i));
            i = j;
        }
    }
}

}  // namespace

void CPsJoin::NameFontsOfPart(std::string& part, std::size_t nPart) {
    if (nPart == 0) return;
    const std::string_view s = part;
    const std::size_t nSetup = FindLine(s, "%%BeginSetup\n");
    const std::size_t nTrailer = FindLine(s, "%%Trailer\n");
    // A part without these is refused when it is added.
    if (nSetup == std::string_view::npos || nTrailer == std::string_view::npos || nTrailer < nSetup) return;
    const std::size_t nFrom = nSetup + 13;
    std::string out;
    out.reserve(part.size() + part.size() / 16);
    out.append(s.substr(0, nFrom));
    // The fonts and the pages; the section and page comments between them
    // are copied as they are.
    RenameFonts(s.substr(nFrom, nTrailer - nFrom), static_cast<int>(nPart), out);
    out.append(s.substr(nTrailer));
    part.swap(out);
}

CPsJoin::CPsJoin(DocumentSink sink, bool bAsItComes) : m_sink(std::move(sink)), m_bAsItComes(bAsItComes) {
    if (!m_bAsItComes) {
        m_pSetup.reset(OpenTempFile());
        m_pPages.reset(OpenTempFile());
    }
}

CPsJoin::~CPsJoin() = default;

bool CPsJoin::Write(std::string_view s) {
    if (!m_bFailed && !s.empty() && !m_sink(s.data(), s.size())) m_bFailed = true;
    return !m_bFailed;
}

bool CPsJoin::Add(std::string_view part, std::string& strError, bool bNamed) {
    const auto Refuse = [this, &strError](const std::string& strWhy) {
        strError = "the parts of the document cannot be joined: " + strWhy;
        m_bFailed = true;
        return false;
    };
    if (m_bFailed) {
        strError = "the output cannot be written";
        return false;
    }
    if (!m_bAsItComes && (!m_pSetup || !m_pPages)) return Refuse("no temporary file");
    if (part.compare(0, 11, "%!PS-Adobe-") != 0) return Refuse("a part is not PostScript");
    const std::size_t nEndComments = FindLine(part, "%%EndComments\n");
    const std::size_t nProlog = FindLine(part, "%%BeginProlog\n");
    const std::size_t nPrologEnd = FindLine(part, "%%EndProlog\n");
    const std::size_t nSetup = FindLine(part, "%%BeginSetup\n");
    const std::size_t nSetupEnd = FindLine(part, "%%EndSetup\n");
    const std::size_t nFirstPage = FindLine(part, "%%Page: ");
    const std::size_t nTrailer = FindLine(part, "%%Trailer\n");
    const std::size_t npos = std::string_view::npos;
    if (nEndComments == npos || nProlog == npos || nPrologEnd == npos || nSetup == npos || nSetupEnd == npos ||
        nFirstPage == npos || nTrailer == npos || !(nEndComments < nProlog && nProlog < nPrologEnd &&
                                                    nPrologEnd < nSetup && nSetup < nSetupEnd &&
                                                    nSetupEnd < nFirstPage && nFirstPage < nTrailer)) {
        return Refuse("a part without the usual sections");
    }
    const std::string_view header = part.substr(0, nEndComments);
    const std::string_view prolog = part.substr(nProlog, nPrologEnd + 12 - nProlog);
    const std::string_view setup = part.substr(nSetup + 13, nSetupEnd - nSetup - 13);
    const std::string_view pages = part.substr(nFirstPage, nTrailer - nFirstPage);
    // The trailer holds comments only and ends the part: anything after it,
    // or a part cut short before it, is not a whole document.
    const std::string_view trailer = part.substr(nTrailer);
    if (trailer.size() < 6 || trailer.substr(trailer.size() - 6) != "%%EOF\n") {
        return Refuse("a part that does not end where a document ends");
    }
    for (std::size_t at = 0; at < trailer.size();) {
        const std::string_view line = LineAt(trailer, at);
        if (line.compare(0, 2, "%%") != 0) return Refuse("a trailer that is not comments");
        at += line.size() + 1;
    }

    // The setup may define fonts and nothing else.
    for (std::size_t at = 0; at < setup.size();) {
        if (setup.compare(at, 22, "%%BeginResource: font ") != 0) {
            return Refuse("a setup that is not fonts");
        }
        const std::size_t nEnd = FindLine(setup, "%%EndResource\n", at);
        if (nEnd == npos) return Refuse("a font that does not end");
        at = nEnd + 14;
    }

    // Header comments: pages, media, box, data and level. The first part's
    // header starts the document, with what only the last part knows left
    // to the trailer.
    const bool bFirst = m_nParts == 0;
    std::string strHeader;
    int nPages = -1;
    bool bBinary = false;
    int nLevel = 0;
    for (std::size_t at = 0; at < header.size();) {
        const std::string_view line = LineAt(header, at);
        at += line.size() + 1;
        const auto Value = [&line](std::string_view key) { return line.substr(key.size()); };
        std::string_view kept = line;
        if (line.compare(0, 9, "%%Pages: ") == 0) {
            if (const auto n = WholeNumber(Value("%%Pages: "))) nPages = static_cast<int>(*n);
            m_bPagesAtEnd = m_bPagesAtEnd || bFirst;
            kept = "%%Pages: (atend)";
        } else if (line.compare(0, 17, "%%DocumentMedia: ") == 0 || line.compare(0, 4, "%%+ ") == 0) {
            const std::string_view media = line[2] == '+' ? Value("%%+ ") : Value("%%DocumentMedia: ");
            const std::string strName(media.substr(0, media.find(' ')));
            if (std::none_of(m_media.begin(), m_media.end(), [&](const CMedia& m) { return m.strName == strName; })) {
                m_media.push_back({strName, std::string(media)});
            }
            if (line[2] == '+') continue;
            m_bMediaAtEnd = m_bMediaAtEnd || bFirst;
            kept = "%%DocumentMedia: (atend)";
        } else if (line.compare(0, 15, "%%BoundingBox: ") == 0) {
            long long box[4];
            const std::string strBox(Value("%%BoundingBox: "));
            if (std::sscanf(strBox.c_str(), "%lld %lld %lld %lld", &box[0], &box[1], &box[2], &box[3]) == 4) {
                if (!m_bBox) {
                    std::copy(box, box + 4, m_box);
                    m_bBox = true;
                } else {
                    m_box[0] = std::min(m_box[0], box[0]);
                    m_box[1] = std::min(m_box[1], box[1]);
                    m_box[2] = std::max(m_box[2], box[2]);
                    m_box[3] = std::max(m_box[3], box[3]);
                }
            }
            m_bBoxAtEnd = m_bBoxAtEnd || bFirst;
            kept = "%%BoundingBox: (atend)";
        } else if (line.compare(0, 16, "%%DocumentData: ") == 0) {
            bBinary = Value("%%DocumentData: ") != "Clean7Bit";
        } else if (line.compare(0, 17, "%%LanguageLevel: ") == 0) {
            if (const auto n = WholeNumber(Value("%%LanguageLevel: "))) nLevel = static_cast<int>(*n);
        }
        if (bFirst) {
            strHeader.append(kept);
            strHeader += '\n';
        }
    }
    if (nPages < 0) return Refuse("a part that does not count its pages");

    if (bFirst) {
        m_strHeader = std::string(header);
        m_strProlog = std::string(prolog);
        m_strTrailer = std::string(trailer.substr(0, trailer.size() - 6));
        m_bBinary = bBinary;
        m_nLevel = nLevel;
    } else if (prolog != m_strProlog) {
        return Refuse("parts with different prologs");
    } else if (m_bAsItComes && ((bBinary && !m_bBinary) || nLevel > m_nLevel)) {
        // The header went out with the first part and cannot promise more.
        return Refuse("a part that needs more of the printer than the first");
    } else {
        m_bBinary = m_bBinary || bBinary;
        m_nLevel = std::max(m_nLevel, nLevel);
    }
    std::string strOut;
    const bool bCopy = bFirst || bNamed;
    if (!m_bAsItComes) {
        // The fonts wait for the document setup, the pages behind them.
        std::string strSetup;
        if (bCopy) strSetup = std::string(setup);
        else RenameFonts(setup, m_nParts, strSetup);
        if (!strSetup.empty() && std::fwrite(strSetup.data(), 1, strSetup.size(), m_pSetup.get()) != strSetup.size()) {
            return Refuse("a temporary file cannot be written");
        }
        strOut.reserve(pages.size() + pages.size() / 16);
    } else if (bFirst) {
        strOut.reserve(header.size() + prolog.size() + setup.size() + pages.size() + 64);
        strOut += strHeader;
        strOut += "%%EndComments\n";
        strOut += m_strProlog;
        strOut += "%%BeginSetup\n";
        strOut.append(setup);
        strOut += "%%EndSetup\n";
    } else {
        strOut.reserve(setup.size() + pages.size() + pages.size() / 16 + 64);
    }
    // Pages numbered on through the document.
    int nSeen = 0;
    for (std::size_t at = 0; at < pages.size();) {
        const std::size_t nNext = FindLine(pages, "%%Page: ", at + 1);
        const std::size_t nLineEnd = pages.find('\n', at);
        if (nLineEnd == npos) return Refuse("a page without content");
        ++nSeen;
        // Each page is labelled with its own number in the part, in order.
        const std::string strOwn = std::to_string(nSeen);
        if (pages.substr(at + 8, nLineEnd - at - 8) != strOwn + " " + strOwn) {
            return Refuse("a part whose pages are not numbered in order");
        }
        const std::string strNumber = std::to_string(m_nPages + nSeen);
        strOut += "%%Page: " + strNumber + " " + strNumber;
        std::string_view body = pages.substr(nLineEnd, (nNext == npos ? pages.size() : nNext) - nLineEnd);
        if (m_bAsItComes && nSeen == 1 && !bFirst && !setup.empty()) {
            // A later part's fonts come with its first page, in its page
            // setup, and live in global memory: a save and restore that a
            // print filter puts around each page does not take them away
            // from the part's other pages.
            // A page without a setup of its own gets one.
            const std::size_t nPageSetup = FindLine(body.substr(1), "%%BeginPageSetup\n");
            const std::size_t nAfter = nPageSetup == npos ? 1 : nPageSetup + 1 + 17;
            const std::string_view before = body.substr(0, nAfter);
            if (bCopy) strOut.append(before);
            else RenameFonts(before, m_nParts, strOut);
            if (nPageSetup == npos) strOut += "%%BeginPageSetup\n";
            strOut += "currentglobal true setglobal\n";
            if (bCopy) strOut.append(setup);
            else RenameFonts(setup, m_nParts, strOut);
            strOut += "setglobal\n";
            if (nPageSetup == npos) strOut += "%%EndPageSetup\n";
            body = body.substr(nAfter);
        }
        if (bCopy) {
            strOut.append(body);
        } else {
            RenameFonts(body, m_nParts, strOut);
        }
        at = nNext == npos ? pages.size() : nNext;
    }
    if (nSeen != nPages) return Refuse("a part with more or fewer pages than it says");
    if (!m_bAsItComes) {
        if (std::fwrite(strOut.data(), 1, strOut.size(), m_pPages.get()) != strOut.size()) {
            return Refuse("a temporary file cannot be written");
        }
    } else if (!Write(strOut)) {
        strError = "the output cannot be written";
        return false;
    }
    m_nPages += nSeen;
    ++m_nParts;
    return true;
}

bool CPsJoin::Finish(std::string& strError) {
    if (m_bFailed || m_nParts == 0) {
        strError = m_bFailed ? "the output cannot be written" : "the parts of the document cannot be joined: no part";
        return false;
    }
    if (!m_bAsItComes) return FinishWhole(strError);
    std::string strEnd = m_strTrailer;
    if (m_bPagesAtEnd) strEnd += "%%Pages: " + std::to_string(m_nPages) + "\n";
    if (m_bMediaAtEnd) {
        for (std::size_t k = 0; k < m_media.size(); ++k) {
            strEnd += (k == 0 ? "%%DocumentMedia: " : "%%+ ") + m_media[k].strLine + "\n";
        }
    }
    if (m_bBoxAtEnd && m_bBox) {
        strEnd += "%%BoundingBox: " + std::to_string(m_box[0]) + " " + std::to_string(m_box[1]) + " " +
                  std::to_string(m_box[2]) + " " + std::to_string(m_box[3]) + "\n";
    }
    strEnd += "%%EOF\n";
    if (!Write(strEnd)) {
        strError = "the output cannot be written";
        return false;
    }
    return true;
}

bool CPsJoin::FinishWhole(std::string& strError) {
    std::string strHeader;
    bool bMediaDone = false;
    for (std::size_t at = 0; at < m_strHeader.size();) {
        const std::string_view line = LineAt(m_strHeader, at);
        at += line.size() + 1;
        if (line.compare(0, 9, "%%Pages: ") == 0) {
            strHeader += "%%Pages: " + std::to_string(m_nPages) + "\n";
        } else if (line.compare(0, 17, "%%DocumentMedia: ") == 0 || line.compare(0, 4, "%%+ ") == 0) {
            if (bMediaDone) continue;
            bMediaDone = true;
            for (std::size_t k = 0; k < m_media.size(); ++k) {
                strHeader += (k == 0 ? "%%DocumentMedia: " : "%%+ ") + m_media[k].strLine + "\n";
            }
        } else if (line.compare(0, 15, "%%BoundingBox: ") == 0 && m_bBox) {
            strHeader += "%%BoundingBox: " + std::to_string(m_box[0]) + " " + std::to_string(m_box[1]) + " " +
                         std::to_string(m_box[2]) + " " + std::to_string(m_box[3]) + "\n";
        } else if (line.compare(0, 16, "%%DocumentData: ") == 0) {
            strHeader += m_bBinary ? "%%DocumentData: Binary\n" : "%%DocumentData: Clean7Bit\n";
        } else if (line.compare(0, 17, "%%LanguageLevel: ") == 0) {
            strHeader += "%%LanguageLevel: " + std::to_string(m_nLevel) + "\n";
        } else {
            strHeader += std::string(line) + "\n";
        }
    }
    const auto Copy = [this](std::FILE* pFile) {
        if (std::fflush(pFile) != 0 || std::fseek(pFile, 0, SEEK_SET) != 0) return false;
        std::vector<char> buffer(1 << 16);
        for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pFile)) > 0;) {
            if (!Write(std::string_view(buffer.data(), n))) return false;
        }
        return std::ferror(pFile) == 0;
    };
    const std::string strStart = strHeader + "%%EndComments\n" + m_strProlog + "%%BeginSetup\n";
    const std::string strEnd = m_strTrailer + "%%EOF\n";
    if (!Write(strStart) || !Copy(m_pSetup.get()) || !Write("%%EndSetup\n") || !Copy(m_pPages.get()) ||
        !Write(strEnd)) {
        strError = "the output cannot be written";
        return false;
    }
    return true;
}
