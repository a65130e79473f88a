/*
 * Joins documents made in parts into one, for PDF and for PostScript, and hands the result to a
 * sink piece by piece. Each joiner is fed its parts in document order through Add and closed once
 * with Finish. The PDF joiner renumbers every part's objects and sends them on at once, keeping
 * only offsets and page numbers for the tables that Finish writes. The PostScript joiner gathers
 * fonts and pages in temporary files, because all fonts must come before the first page, and sends
 * nothing until Finish. A part whose shape is not the expected one is refused with a reason.
 */
#include "cli/DocumentJoin.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

namespace {

// The six white-space characters of PDF, the null byte among them.
bool IsWhite(char ch) {
    return ch == ' ' || ch == '\n' || ch == '\r' || ch == '\t' || ch == '\f' || ch == '\0';
}

// A null byte counts as a delimiter too, since strchr also finds the end of its string; the
// scanning loops stop at one either way.
bool IsDelimiter(char ch) {
    return std::strchr("()<>[]{}/%", ch) != nullptr;
}

// Digits only, without sign or spaces. At most 18 of them, so the value always fits a long long
// and strtoll cannot overflow; the copy gives strtoll the terminating null a view lacks.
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
    // Starts inside the first parenthesis, at depth 1: "(a(b)c)" goes to 2 and back to 1 at "b)",
    // and ends at 0 after the last one.
    std::size_t j = i + 1;
    int nDepth = 1;
    while (j < s.size() && nDepth > 0) {
        if (s[j] == '\\') {
            // Skips the escaped character, so "\)" does not close the string. A backslash at the
            // very end moves j past the text with the depth still above 0, which gives npos.
            j += 2;
            continue;
        }
        if (s[j] == '(') ++nDepth;
        if (s[j] == ')') --nDepth;
        ++j;
    }
    return nDepth > 0 ? std::string_view::npos : j;
}

// ---- PDF

// Copies PDF objects text from s to out with every indirect reference "n g R"
// renumbered through map (n not in it: an error). Stops after the keyword
// "stream" or before "endobj"; nEnd is where it stopped.
bool RenumberReferences(std::string_view s, const std::map<long long, int>& map, std::string& out,
                        std::size_t& nEnd, std::string& strError) {
    // A number already copied to out, with its place there, so that it can be replaced once an "R"
    // shows it was an object number.
    struct CNumber {
        std::size_t nOutStart;
        std::size_t nOutEnd;
        long long nValue;
    };
    std::optional<CNumber> last;    // the last token, when it was a whole number
    std::optional<CNumber> before;  // the one before it, when it was one
    std::size_t i = 0;
    while (i < s.size()) {
        const char ch = s[i];
        // White space and comments leave last and before alone, so a reference may be spread over
        // several lines.
        if (IsWhite(ch)) {
            out += ch;
            ++i;
            continue;
        }
        if (ch == '%') {
            const std::size_t n = std::min(s.find('\n', i), s.size());
            out.append(s.substr(i, n - i));
            i = n;
            continue;
        }
        // Stays empty for every token but a whole number; that breaks the run, so only two numbers
        // directly before "R" make a reference.
        std::optional<CNumber> token;
        // Strings are copied in one piece: "(see 3 0 R)" is text, not a reference.
        if (ch == '(') {
            const std::size_t j = EndOfString(s, i);
            if (j == std::string_view::npos) {
                strError = "a string does not end";
                return false;
            }
            out.append(s.substr(i, j - i));
            i = j;
        } else if (ch == '<' && i + 1 < s.size() && s[i + 1] != '<') {
            const std::size_t j = s.find('>', i);
            if (j == std::string_view::npos) {
                strError = "a hexadecimal string does not end";
                return false;
            }
            out.append(s.substr(i, j + 1 - i));
            i = j + 1;
        } else if (ch == '<' || ch == '>') {
            const std::size_t n = i + 1 < s.size() && s[i + 1] == ch ? 2 : 1;
            out.append(s.substr(i, n));
            i += n;
        } else if (IsDelimiter(ch) && ch != '/') {
            out += ch;
            ++i;
        } else {
            // A name keeps its leading slash as part of the word, so "/R" is never taken for the
            // keyword "R".
            std::size_t j = i + 1;
            while (j < s.size() && !IsWhite(s[j]) && !IsDelimiter(s[j])) ++j;
            const std::string_view word = s.substr(i, j - i);
            if (word == "R" && last && before) {
                const auto it = map.find(before->nValue);
                if (it == map.end()) {
                    strError = "a reference to an object that is not there";
                    return false;
                }
                // Only the object number changes; the generation and the spacing after it are put
                // back. With 12 mapped to 7, out holds "12 0 " here: the tail is " 0 ", out is cut
                // before "12", and the result is "7 0 R".
                const std::string strTail = out.substr(before->nOutEnd);
                out.resize(before->nOutStart);
                out += std::to_string(it->second);
                out += strTail;
                out += word;
                i = j;
                // Forgets the numbers just used, whose places in out are no longer right.
                last.reset();
                before.reset();
                continue;
            }
            if (word == "endobj") {
                nEnd = i;
                return true;
            }
            out.append(word);
            i = j;
            // What follows is raw stream data, in which bytes could look like references or
            // strings; the caller copies it from nEnd unread. The stream's dictionary comes before
            // the keyword and has been renumbered by now.
            if (word == "stream") {
                nEnd = i;
                return true;
            }
            if (const auto n = WholeNumber(word)) token = CNumber{out.size() - word.size(), out.size(), *n};
        }
        before = last;
        last = token;
    }
    nEnd = s.size();
    return true;
}

// The value of "/Key n 0 R" in a dictionary's text: n, or nothing.
std::optional<long long> ReferenceOf(std::string_view dict, std::string_view key) {
    // Takes the first match that is followed by white space, so a longer name that only begins
    // with key is passed over. From "/Root 12 0 R" the result is 12.
    std::size_t at = 0;
    while ((at = dict.find(key, at)) != std::string_view::npos) {
        at += key.size();
        if (at < dict.size() && !IsWhite(dict[at])) continue;
        const char* p = dict.data() + at;
        char* pEnd = nullptr;
        const long long n = std::strtoll(p, &pEnd, 10);
        if (pEnd == p) return std::nullopt;
        return n;
    }
    return std::nullopt;
}

// One object in use in a part, as its cross-reference table lists it; nEnd is filled in only after
// the objects are sorted by position.
struct CPdfObject {
    long long nNumber;
    std::size_t nStart;  // of "n 0 obj"
    std::size_t nEnd;    // where the next object or the table starts
};

}  // namespace

// Slot n of m_offsets belongs to object n of the joined document. Slot 0 is the table's free entry
// and 1 to 3 are held for the objects Finish writes, so the first object of the first part becomes
// number 4.
CPdfJoin::CPdfJoin(DocumentSink sink) : m_sink(std::move(sink)), m_offsets(4, 0) {}

// Every byte of the output goes through here, which keeps m_nOffset equal to the position in the
// joined file. A failure sticks: later calls write nothing and return false, so a run of calls can
// be checked at its last one.
bool CPdfJoin::Write(std::string_view s) {
    if (m_bFailed) return false;
    if (!s.empty() && !m_sink(s.data(), s.size())) {
        m_bFailed = true;
        return false;
    }
    m_nOffset += static_cast<long long>(s.size());
    return true;
}

// Works in three steps: finds the part's objects through its cross-reference table, gives them
// numbers in the joined document, then writes them renumbered. Catalog, page tree and information
// are not copied, since Finish writes one of each for the whole document.
bool CPdfJoin::Add(std::string_view part, std::string& strError) {
    const auto Refuse = [&strError](const std::string& strWhy) {
        strError = "the parts of the document cannot be joined: " + strWhy;
        return false;
    };
    if (part.compare(0, 5, "%PDF-") != 0) return Refuse("a part is not PDF");
    // Searched from the end, because the valid entry is the last one and the same word may occur
    // in stream data before it.
    const std::size_t nStartXref = part.rfind("startxref");
    if (nStartXref == std::string_view::npos) return Refuse("a part has no cross-reference table");
    const auto nXref = WholeNumber([&] {
        std::size_t a = nStartXref + 9;
        while (a < part.size() && IsWhite(part[a])) ++a;
        std::size_t b = a;
        while (b < part.size() && !IsWhite(part[b])) ++b;
        return part.substr(a, b - a);
    }());
    // The offset is checked against the part's size first, as compare throws when its position
    // lies past the end.
    if (!nXref || *nXref >= static_cast<long long>(part.size()) ||
        part.compare(static_cast<std::size_t>(*nXref), 5, "xref\n") != 0) {
        return Refuse("a part's cross-reference table is not where it says");
    }
    // "xref\n0 N\n" and N entries "oooooooooo ggggg n \n".
    std::size_t at = static_cast<std::size_t>(*nXref) + 5;
    const std::size_t nLine = part.find('\n', at);
    // Only a table that starts at object 0 is read, so an entry's index is its object number.
    if (nLine == std::string_view::npos || part.compare(at, 2, "0 ") != 0) return Refuse("an unknown table");
    const auto nCount = WholeNumber(part.substr(at + 2, nLine - at - 2));
    at = nLine + 1;
    // Entries are 20 bytes each, so the whole table can be checked to lie within the part before
    // any entry is read.
    if (!nCount || *nCount < 1 || at + static_cast<std::size_t>(*nCount) * 20 > part.size()) {
        return Refuse("an unknown table");
    }
    std::vector<CPdfObject> objects;
    for (long long n = 0; n < *nCount; ++n, at += 20) {
        // Byte 17 follows ten digits, a space, five digits and a space. Free entries, such as
        // entry 0, have "f" there and are left out.
        if (part[at + 17] != 'n') continue;
        const auto nOffset = WholeNumber(part.substr(at, 10));
        // An object has to start before the table, which serves as the end of the last one.
        if (!nOffset || *nOffset >= *nXref) return Refuse("an object outside the part");
        objects.push_back({n, static_cast<std::size_t>(*nOffset), 0});
    }
    const std::size_t nTrailer = part.find("trailer", at);
    if (nTrailer == std::string_view::npos) return Refuse("a part has no trailer");
    const std::string_view trailer = part.substr(nTrailer, nStartXref - nTrailer);
    const auto nRoot = ReferenceOf(trailer, "/Root");
    const auto nInfo = ReferenceOf(trailer, "/Info");
    if (!nRoot) return Refuse("a part has no catalog");

    // The table goes by number and gives no lengths. In order of position, each object ends where
    // the next one starts: with starts at 15 and 90 and the table at 200, the ends are 90 and 200.
    std::sort(objects.begin(), objects.end(), [](const auto& a, const auto& b) { return a.nStart < b.nStart; });
    for (std::size_t k = 0; k < objects.size(); ++k) {
        objects[k].nEnd = k + 1 < objects.size() ? objects[k + 1].nStart : static_cast<std::size_t>(*nXref);
    }
    // The body of an object: after "n 0 obj".
    const auto Body = [&part](const CPdfObject& o) -> std::optional<std::string_view> {
        // Generation 0 is the only one accepted. The check also proves that the table's offset
        // really points at this object; the body returned still includes "endobj".
        const std::string strHead = std::to_string(o.nNumber) + " 0 obj";
        if (part.compare(o.nStart, strHead.size(), strHead) != 0) return std::nullopt;
        return part.substr(o.nStart + strHead.size(), o.nEnd - o.nStart - strHead.size());
    };
    const auto Find = [&objects](long long n) -> const CPdfObject* {
        for (const CPdfObject& o : objects) {
            if (o.nNumber == n) return &o;
        }
        return nullptr;
    };

    // The catalog may hold the page tree and nothing else the pages need.
    const CPdfObject* pCatalog = Find(*nRoot);
    const auto catalog = pCatalog ? Body(*pCatalog) : std::nullopt;
    if (!catalog) return Refuse("a part's catalog is missing");
    // The part's catalog is dropped, and these entries would be lost with it, so the part is
    // refused instead.
    for (const char* pszKey : {"/Names", "/Dests", "/Outlines", "/StructTreeRoot", "/PageLabels", "/AcroForm"}) {
        if (catalog->find(pszKey) != std::string_view::npos) return Refuse(std::string("a catalog with ") + pszKey);
    }
    const auto nPages = ReferenceOf(*catalog, "/Pages");
    const CPdfObject* pPages = nPages ? Find(*nPages) : nullptr;
    const auto pagesBody = pPages ? Body(*pPages) : std::nullopt;
    if (!pagesBody) return Refuse("a part has no page tree");
    const std::size_t nKids = pagesBody->find("/Kids");
    const std::size_t nKidsEnd = nKids == std::string_view::npos ? nKids : pagesBody->find(']', nKids);
    if (nKidsEnd == std::string_view::npos) return Refuse("a page tree without pages");

    // Numbers in the joined document: 1 the page tree, 2 the catalog, 3 the
    // information; the objects of each part follow in the order written.
    std::map<long long, int> map;
    // The page tree is mapped though it is not copied, so that each page's reference to its parent
    // leads to the joined tree.
    map[*nPages] = 1;
    for (const CPdfObject& o : objects) {
        // Catalog and information get no number, so a reference to either from a copied object
        // makes the part refused.
        if (o.nNumber == *nRoot || o.nNumber == *nPages || (nInfo && o.nNumber == *nInfo)) continue;
        // The next free number is the length of m_offsets, and the zero pushed holds its place
        // until the object is written. A first part of 10 objects, three of them not copied, takes
        // 4 to 10; the next part starts at 11.
        map[o.nNumber] = static_cast<int>(m_offsets.size());
        m_offsets.push_back(0);
    }
    // The pages, in the order the tree gives them.
    {
        // The list is renumbered before it is read, so the numbers that go into m_kids are already
        // those of the joined document.
        std::string strKids;
        std::size_t nStop = 0;
        const std::string_view kids = pagesBody->substr(nKids + 5, nKidsEnd - nKids - 5);
        if (!RenumberReferences(kids, map, strKids, nStop, strError)) return Refuse(strError);
        // "[ a 0 R b 0 R ... "
        const char* p = strKids.c_str();
        while (*p == ' ' || *p == '[' || *p == '\n') ++p;
        // Each turn reads one "n 0 R": "[ 4 0 R 9 0 R" adds 4 and then 9. Anything else between
        // the brackets refuses the part.
        while (*p != '\0') {
            char* pEnd = nullptr;
            const long long n = std::strtoll(p, &pEnd, 10);
            if (pEnd == p) return Refuse("a page tree of unknown shape");
            p = pEnd;
            const long long g = std::strtoll(p, &pEnd, 10);
            if (pEnd == p || g != 0) return Refuse("a page tree of unknown shape");
            p = pEnd;
            while (*p == ' ' || *p == '\n') ++p;
            if (*p != 'R') return Refuse("a page tree of unknown shape");
            ++p;
            while (*p == ' ' || *p == '\n') ++p;
            m_kids.push_back(static_cast<int>(n));
        }
    }
    // The information comes from the first part that has any. It is renumbered with an empty map,
    // so one that refers to another object is refused. The text kept stops before "endobj", which
    // Finish adds.
    if (m_strInfo.empty() && nInfo) {
        if (const CPdfObject* pInfo = Find(*nInfo)) {
            if (const auto info = Body(*pInfo)) {
                std::size_t nStop = 0;
                std::string strInfo;
                if (!RenumberReferences(*info, {}, strInfo, nStop, strError)) return Refuse(strError);
                m_strInfo = strInfo;
            }
        }
    }
    // Nothing has been written yet, so this part supplies the header: everything through the first
    // later line that starts with "%".
    if (m_nOffset == 0) {
        const std::size_t nHeader = part.find("\n%");
        const std::size_t nHeaderEnd = nHeader == std::string_view::npos ? nHeader : part.find('\n', nHeader + 1);
        if (nHeaderEnd == std::string_view::npos) return Refuse("a part without a header");
        if (!Write(part.substr(0, nHeaderEnd + 1))) return Refuse("the output cannot be written");
    }
    for (const CPdfObject& o : objects) {
        const auto it = map.find(o.nNumber);
        // Leaves out the catalog and the information, which have no number, and the page tree,
        // which is number 1.
        if (it == map.end() || it->second == 1) continue;
        const auto body = Body(o);
        if (!body) return Refuse("an object is not where the table says");
        std::string strObject = std::to_string(it->second) + " 0 obj";
        std::size_t nStop = 0;
        if (!RenumberReferences(*body, map, strObject, nStop, strError)) return Refuse(strError);
        // Taken before the write, which moves m_nOffset on to the object's end.
        m_offsets[static_cast<std::size_t>(it->second)] = m_nOffset;
        // A stream's data and what follows go as they are.
        if (!Write(strObject) || !Write(body->substr(nStop))) return Refuse("the output cannot be written");
    }
    return true;
}

// Writes what could not be known before the last part: the page tree with every page, then the
// catalog, the information and the cross-reference table. The offsets of objects 1 to 3 are set
// here, each just before its object is written.
bool CPdfJoin::Finish(std::string& strError) {
    std::string strPages = "<< /Type /Pages\n   /Kids [";
    for (int n : m_kids) {
        strPages += ' ';
        strPages += std::to_string(n);
        strPages += " 0 R";
    }
    strPages += " ]\n   /Count ";
    strPages += std::to_string(m_kids.size());
    strPages += "\n>>\nendobj\n";
    m_offsets[1] = m_nOffset;
    Write("1 0 obj\n");
    Write(strPages);
    m_offsets[2] = m_nOffset;
    Write("2 0 obj\n<< /Type /Catalog\n   /Pages 1 0 R\n>>\nendobj\n");
    m_offsets[3] = m_nOffset;
    // No line break after "obj", because the kept information text begins with whatever followed
    // "obj" in its part.
    Write("3 0 obj");
    Write(m_strInfo.empty() ? std::string_view("\n<< >>\n") : std::string_view(m_strInfo));
    Write("endobj\n");
    const long long nXref = m_nOffset;
    // Entry 0 is the head of the list of free objects, which the format gives generation 65535.
    // The count includes it.
    std::string strTable = "xref\n0 " + std::to_string(m_offsets.size()) + "\n0000000000 65535 f \n";
    for (std::size_t n = 1; n < m_offsets.size(); ++n) {
        char sz[32];
        // Exactly 20 bytes, as the format requires: ten digits, a space, five digits, a space, the
        // letter, a space and a line feed.
        std::snprintf(sz, sizeof sz, "%010lld 00000 n \n", m_offsets[n]);
        strTable += sz;
    }
    strTable += "trailer\n<< /Size " + std::to_string(m_offsets.size()) +
                "\n   /Root 2 0 R\n   /Info 3 0 R\n>>\nstartxref\n" + std::to_string(nXref) + "\n%%EOF\n";
    // Also reports a failure of any write above, since a failed Write makes all later ones fail.
    if (!Write(strTable)) {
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
        // A match in the middle of a line does not count. The position returned is that of the
        // prefix itself, so callers add its length to get past it.
        if (at == 0 || s[at - 1] == '\n') return at;
        ++at;
    }
    return std::string_view::npos;
}

// The line comes without its line feed, so callers step on by its size plus one.
std::string_view LineAt(std::string_view s, std::size_t at) {
    const std::size_t n = s.find('\n', at);
    return s.substr(at, (n == std::string_view::npos ? s.size() : n) - at);
}

// Copies PostScript from s to out with cairo's font names "/f-a-b" made
// "/f-a-b-pN" for part N; strings, hexadecimal strings and comments are
// copied as they are.
void RenameFonts(std::string_view s, int nPart, std::string& out) {
    // Parts may use the same font names for different fonts; the suffix keeps them apart in the
    // joined file. In part 2, "/f-3-0" becomes "/f-3-0-p2".
    const std::string strSuffix = "-p" + std::to_string(nPart);
    std::size_t i = 0;
    while (i < s.size()) {
        const char ch = s[i];
        if (ch == '(') {
            // A string that does not end is copied to the end of the text rather than refused.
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

// Does the renaming ahead of Add, which must then be told so with bNamed or the names get a second
// suffix. nPart counts from 0 and has to be the part's place in the document, to match the suffix
// Add would use; part 0 keeps its names.
void CPsJoin::NameFontsOfPart(std::string& part, std::size_t nPart) {
    if (nPart == 0) return;
    const std::string_view s = part;
    const std::size_t nSetup = FindLine(s, "%%BeginSetup\n");
    const std::size_t nTrailer = FindLine(s, "%%Trailer\n");
    // A part without these is refused when it is added.
    if (nSetup == std::string_view::npos || nTrailer == std::string_view::npos || nTrailer < nSetup) return;
    // 13 is the length of "%%BeginSetup" and its line feed.
    const std::size_t nFrom = nSetup + 13;
    std::string out;
    out.reserve(part.size() + part.size() / 16);
    out.append(s.substr(0, nFrom));
    // The fonts and the pages; the section and page comments between them
    // are copied as they are.
    RenameFonts(s.substr(nFrom, nTrailer - nFrom), static_cast<int>(nPart), out);
    out.append(s.substr(nTrailer));
    // Swapped only now, because s still looks into part while out is built.
    part.swap(out);
}

// Two files, since the setup of every part has to stand before the pages of the first. If either
// cannot be created, Add refuses.
CPsJoin::CPsJoin(DocumentSink sink) : m_pSetup(std::tmpfile()), m_pPages(std::tmpfile()), m_sink(std::move(sink)) {}

CPsJoin::~CPsJoin() {
    // Closing a file made by tmpfile also removes it.
    if (m_pSetup) std::fclose(m_pSetup);
    if (m_pPages) std::fclose(m_pPages);
}

// Checks the part's sections, merges its header values into those gathered so far, then appends
// its fonts to one temporary file and its renumbered pages to the other. Header, prolog and
// trailer are kept from the first part alone.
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
    // The order matters as much as the presence: the slices below subtract these positions from
    // one another.
    if (nEndComments == npos || nProlog == npos || nPrologEnd == npos || nSetup == npos || nSetupEnd == npos ||
        nFirstPage == npos || nTrailer == npos || !(nEndComments < nProlog && nProlog < nPrologEnd &&
                                                    nPrologEnd < nSetup && nSetup < nSetupEnd &&
                                                    nSetupEnd < nFirstPage && nFirstPage < nTrailer)) {
        return Refuse("a part without the usual sections");
    }
    const std::string_view header = part.substr(0, nEndComments);
    // The prolog keeps both of its marker lines, while header and setup are cut without theirs;
    // Finish writes those again around the joined text.
    const std::string_view prolog = part.substr(nProlog, nPrologEnd + 12 - nProlog);
    const std::string_view setup = part.substr(nSetup + 13, nSetupEnd - nSetup - 13);
    const std::string_view pages = part.substr(nFirstPage, nTrailer - nFirstPage);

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
            // The name is the text up to the first space. A medium already listed under that name
            // is not added again, so the first description stays.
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
                    // Grows the box to cover every part: "0 0 595 842" and "0 0 842 595" together
                    // give "0 0 842 842".
                    m_box[0] = std::min(m_box[0], box[0]);
                    m_box[1] = std::min(m_box[1], box[1]);
                    m_box[2] = std::max(m_box[2], box[2]);
                    m_box[3] = std::max(m_box[3], box[3]);
                }
            }
        } else if (line.compare(0, 16, "%%DocumentData: ") == 0) {
            // One part that is not declared 7-bit makes the whole document binary.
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
    // The first part keeps its font names, and a part that is already named must not be renamed
    // again.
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
        // Searches from one past the current "%%Page: " so as to find the next one; npos means
        // this page is the last.
        const std::size_t nNext = FindLine(pages, "%%Page: ", at + 1);
        const std::size_t nLineEnd = pages.find('\n', at);
        if (nLineEnd == npos) return Refuse("a page without content");
        ++nSeen;
        // With 3 pages from earlier parts, the second page of this one is written as "%%Page: 5
        // 5", whatever its old number and label were.
        const std::string strNumber = std::to_string(m_nPages + nSeen);
        strPages += "%%Page: " + strNumber + " " + strNumber;
        // Begins at the line feed that ended the old page line, which therefore ends the new one
        // too.
        const std::string_view body = pages.substr(nLineEnd, (nNext == npos ? pages.size() : nNext) - nLineEnd);
        if (bCopy) {
            strPages.append(body);
        } else {
            RenameFonts(body, m_nParts, strPages);
        }
        at = nNext == npos ? pages.size() : nNext;
    }
    // Also catches a line within a page's content that merely looks like the start of a page.
    if (nSeen != nPages) return Refuse("a part with more or fewer pages than it says");
    if (!WriteAll(m_pSetup, strSetup) || !WriteAll(m_pPages, strPages)) {
        return Refuse("a temporary file cannot be written");
    }
    // Moved on only after both writes succeed; the next part's page numbers and font suffix are
    // taken from these.
    m_nPages += nSeen;
    ++m_nParts;
    return true;
}

// Goes through the first part's header line by line and puts the merged values in place of its
// own, leaving the other lines as they were. The joined document then goes to the sink in order:
// header, prolog, fonts, pages, trailer.
bool CPsJoin::Finish(std::string& strError) {
    std::string strHeader;
    bool bMediaDone = false;
    for (std::size_t at = 0; at < m_strHeader.size();) {
        const std::string_view line = LineAt(m_strHeader, at);
        at += line.size() + 1;
        if (line.compare(0, 9, "%%Pages: ") == 0) {
            strHeader += "%%Pages: " + std::to_string(m_nPages) + "\n";
        } else if (line.compare(0, 17, "%%DocumentMedia: ") == 0 || line.compare(0, 4, "%%+ ") == 0) {
            // The first media line is replaced by the whole merged list, so the rest of the old
            // list is dropped.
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
        // C requires a flush or a seek between writing a stream and reading it; the seek also
        // returns to the start.
        if (std::fflush(pFile) != 0 || std::fseek(pFile, 0, SEEK_SET) != 0) return false;
        std::vector<char> buffer(1 << 16);
        for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pFile)) > 0;) {
            if (!m_sink(buffer.data(), n)) return false;
        }
        // fread returns 0 both at the end and on an error, and only ferror tells them apart.
        return std::ferror(pFile) == 0;
    };
    const std::string strStart = strHeader + "%%EndComments\n" + m_strProlog + "%%BeginSetup\n";
    const std::string strEnd = "%%EndSetup\n";
    // The order of the operands is the order of the output, and the first failure stops the rest.
    if (!m_sink(strStart.data(), strStart.size()) || !Copy(m_pSetup) || !m_sink(strEnd.data(), strEnd.size()) ||
        !Copy(m_pPages) || !m_sink(m_strTrailer.data(), m_strTrailer.size())) {
        strError = "the output cannot be written";
        return false;
    }
    return true;
}
