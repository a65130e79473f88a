#include "render/DocumentJoin.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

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
    // The parts, kept as they came: the joined document copies their
    // streams from them when it is written.
    std::vector<std::unique_ptr<std::string>> parts;
    std::vector<std::unique_ptr<QPDF>> sources;
    QPDF out;
    bool bInfo = false;
    PDFVersion version{1, 3, 0};  // the highest of the parts
    std::map<std::string, QPDFObjectHandle> fonts;  // by FontKey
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

std::string FontKey(const QPDFObjectHandle& font) {
    std::string key;
    std::map<QPDFObjGen, int> seen;
    FontKey(font, key, seen);
    return key;
}

}  // namespace

CPdfJoin::CPdfJoin(DocumentSink sink) : m_pState(std::make_unique<CState>()) {
    m_pState->sink = std::move(sink);
    m_pState->out.setSuppressWarnings(true);
    m_pState->out.emptyPDF();
}

CPdfJoin::~CPdfJoin() = default;

bool CPdfJoin::Add(std::string part, std::string& strError) {
    CState& state = *m_pState;
    const std::string strName = "part " + std::to_string(state.parts.size() + 1);
    const auto Refuse = [&strError, &strName](const std::string& strWhy) {
        strError = "the parts of the document cannot be joined: " + strName + " " + strWhy;
        return false;
    };
    if (part.compare(0, 5, "%PDF-") != 0) return Refuse("is not PDF");
    state.parts.push_back(std::make_unique<std::string>(std::move(part)));
    const std::string& data = *state.parts.back();
    auto pSource = std::make_unique<QPDF>();
    QPDF& source = *pSource;
    // A part is made by this program a moment ago: what needs repairing is
    // damaged, and is refused rather than mended by a guess.
    source.setAttemptRecovery(false);
    source.setSuppressWarnings(true);
    try {
        source.processMemoryFile(strName.c_str(), data.data(), data.size());
        if (source.isEncrypted()) return Refuse("is encrypted");
        QPDFObjectHandle catalog = source.getRoot();
        for (const std::string& strKey : catalog.getKeys()) {
            if (!IsKnownCatalogKey(strKey)) return Refuse("holds more than pages (" + strKey + ")");
        }
        source.pushInheritedAttributesToPage();
        const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(source).getAllPages();
        if (pages.empty()) return Refuse("has no pages");
        if (source.anyWarnings()) return Refuse("is damaged: " + source.getWarnings().front().getMessageDetail());
        QPDFPageDocumentHelper joined(state.out);
        // Fonts that an earlier part embeds byte for byte alike are that
        // part's font: each font of the part is looked at once.
        std::map<QPDFObjGen, QPDFObjectHandle> partFonts;
        for (const QPDFPageObjectHelper& page : pages) {
            joined.addPage(page, false);
            QPDFObjectHandle copy = state.out.getAllPages().back();
            QPDFObjectHandle resources = copy.getKey("/Resources");
            QPDFObjectHandle fonts = resources.isDictionary() ? resources.getKey("/Font") : QPDFObjectHandle();
            if (!fonts.isDictionary()) continue;
            for (const std::string& strKey : fonts.getKeys()) {
                QPDFObjectHandle font = fonts.getKey(strKey);
                if (!font.isIndirect()) continue;
                auto it = partFonts.find(font.getObjGen());
                if (it == partFonts.end()) {
                    it = partFonts.emplace(font.getObjGen(), state.fonts.emplace(FontKey(font), font).first->second).first;
                }
                if (it->second.getObjGen() != font.getObjGen()) fonts.replaceKey(strKey, it->second);
            }
        }
        if (source.anyWarnings()) return Refuse("is damaged: " + source.getWarnings().front().getMessageDetail());
        if (!state.bInfo) {
            QPDFObjectHandle info = source.getTrailer().getKey("/Info");
            if (info.isDictionary()) {
                state.out.getTrailer().replaceKey("/Info", state.out.copyForeignObject(info));
            }
            state.bInfo = true;
        }
        int nMajor = 0;
        int nMinor = 0;
        if (std::sscanf(source.getPDFVersion().c_str(), "%d.%d", &nMajor, &nMinor) == 2) {
            state.version.updateIfGreater(PDFVersion(nMajor, nMinor, source.getExtensionLevel()));
        }
    } catch (const QPDFExc& e) {
        return Refuse("is damaged: " + e.getMessageDetail());
    } catch (const std::exception& e) {
        return Refuse(std::string("is damaged: ") + e.what());
    }
    state.sources.push_back(std::move(pSource));
    return true;
}

bool CPdfJoin::Finish(std::string& strError) {
    CState& state = *m_pState;
    const auto Refuse = [&strError](const std::string& strWhy) {
        strError = "the parts of the document cannot be joined: " + strWhy;
        return false;
    };
    try {
        // Everything is written to memory first: a part that turns out
        // damaged only now leaves the output as it was.
        QPDFWriter writer(state.out);
        writer.setOutputMemory();
        // A cross-reference table and every object as it is: in an object
        // stream the creation date would be compressed with other objects,
        // and two exports of the same pages would differ beyond it.
        writer.setObjectStreamMode(qpdf_o_disable);
        writer.setDecodeLevel(qpdf_dl_none);
        writer.setCompressStreams(false);
        // An identifier that does not change with the time of writing: the
        // same pages give the same bytes.
        writer.setStaticID(true);
        writer.setMinimumPDFVersion(state.version);
        writer.write();
        for (std::size_t n = 0; n < state.sources.size(); ++n) {
            if (state.sources[n]->anyWarnings()) {
                return Refuse("part " + std::to_string(n + 1) + " is damaged: " +
                              state.sources[n]->getWarnings().front().getMessageDetail());
            }
        }
        if (state.out.anyWarnings()) return Refuse(state.out.getWarnings().front().getMessageDetail());
        const std::shared_ptr<Buffer> pBuffer = writer.getBufferSharedPointer();
        if (!state.sink(reinterpret_cast<const char*>(pBuffer->getBuffer()), pBuffer->getSize())) {
            strError = "the output cannot be written";
            return false;
        }
    } catch (const QPDFExc& e) {
        // The description of each part's input is its name ("part 2").
        return Refuse(e.getFilename() + " is damaged: " + e.getMessageDetail());
    } catch (const std::exception& e) {
        return Refuse(e.what());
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

bool WriteAll(std::FILE* pFile, std::string_view s) {
    return s.empty() || std::fwrite(s.data(), 1, s.size(), pFile) == s.size();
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

CPsJoin::CPsJoin(DocumentSink sink) : m_pSetup(OpenTempFile()), m_pPages(OpenTempFile()), m_sink(std::move(sink)) {}

CPsJoin::~CPsJoin() {
    if (m_pSetup) std::fclose(m_pSetup);
    if (m_pPages) std::fclose(m_pPages);
}

bool CPsJoin::Add(std::string_view part, std::string& strError, bool bNamed) {
    const auto Refuse = [&strError](const std::string& strWhy) {
        strError = "the parts of the document cannot be joined: " + strWhy;
        return false;
    };
    if (!m_pSetup || !m_pPages) return Refuse("no temporary file");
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

    // Header comments: pages, media, box, data and level.
    int nPages = -1;
    for (std::size_t at = 0; at < header.size();) {
        const std::string_view line = LineAt(header, at);
        const auto Value = [&line](std::string_view key) { return line.substr(key.size()); };
        if (line.compare(0, 9, "%%Pages: ") == 0) {
            if (const auto n = WholeNumber(Value("%%Pages: "))) nPages = static_cast<int>(*n);
        } else if (line.compare(0, 17, "%%DocumentMedia: ") == 0 || line.compare(0, 4, "%%+ ") == 0) {
            const std::string_view media = line[2] == '+' ? Value("%%+ ") : Value("%%DocumentMedia: ");
            const std::string strName(media.substr(0, media.find(' ')));
            if (std::none_of(m_media.begin(), m_media.end(), [&](const CMedia& m) { return m.strName == strName; })) {
                m_media.push_back({strName, std::string(media)});
            }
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
        } else if (line.compare(0, 16, "%%DocumentData: ") == 0) {
            m_bBinary = m_bBinary || Value("%%DocumentData: ") != "Clean7Bit";
        } else if (line.compare(0, 17, "%%LanguageLevel: ") == 0) {
            if (const auto n = WholeNumber(Value("%%LanguageLevel: "))) m_nLevel = std::max(m_nLevel, static_cast<int>(*n));
        }
        at += line.size() + 1;
    }
    if (nPages < 0) return Refuse("a part that does not count its pages");

    if (m_nParts == 0) {
        m_strHeader = std::string(header);
        m_strProlog = std::string(prolog);
        m_strTrailer = std::string(part.substr(nTrailer));
    } else if (prolog != m_strProlog) {
        return Refuse("parts with different prologs");
    }

    std::string strSetup;
    std::string strPages;
    const bool bCopy = m_nParts == 0 || bNamed;
    if (bCopy) {
        strSetup = std::string(setup);
        strPages.reserve(pages.size());
    } else {
        RenameFonts(setup, m_nParts, strSetup);
        strPages.reserve(pages.size() + pages.size() / 16);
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
        strPages += "%%Page: " + strNumber + " " + strNumber;
        const std::string_view body = pages.substr(nLineEnd, (nNext == npos ? pages.size() : nNext) - nLineEnd);
        if (bCopy) {
            strPages.append(body);
        } else {
            RenameFonts(body, m_nParts, strPages);
        }
        at = nNext == npos ? pages.size() : nNext;
    }
    if (nSeen != nPages) return Refuse("a part with more or fewer pages than it says");
    if (!WriteAll(m_pSetup, strSetup) || !WriteAll(m_pPages, strPages)) {
        return Refuse("a temporary file cannot be written");
    }
    m_nPages += nSeen;
    ++m_nParts;
    return true;
}

bool CPsJoin::Finish(std::string& strError) {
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
            if (!m_sink(buffer.data(), n)) return false;
        }
        return std::ferror(pFile) == 0;
    };
    const std::string strStart = strHeader + "%%EndComments\n" + m_strProlog + "%%BeginSetup\n";
    const std::string strEnd = "%%EndSetup\n";
    if (!m_sink(strStart.data(), strStart.size()) || !Copy(m_pSetup) || !m_sink(strEnd.data(), strEnd.size()) ||
        !Copy(m_pPages) || !m_sink(m_strTrailer.data(), m_strTrailer.size())) {
        strError = "the output cannot be written";
        return false;
    }
    return true;
}
