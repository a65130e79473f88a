// Makes the program's table of texts from the message templates: each entry
// names its identifier (the message context), its text and, for a text that
// shows a count, its plural text. Also writes the window's texts as the
// input of Qt's lupdate, which keeps translations/*.ts in step with them.
//
// make_string_table TABLE LUPDATE-INPUT CORE.pot WINDOW.pot

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Entry {
    std::string strContext, strId, strPlural;
    bool bWindow = false;
};

// The text of a quoted PO string; false when the line is not one.
bool Unquote(const std::string& strLine, std::size_t nFrom, std::string& strOut) {
    // Appends to strOut, so a string spread over several lines is joined piece by piece. With a
    // single quote on the line both searches find the same place, and nClose <= nOpen rejects it.
    std::size_t nOpen = strLine.find('"', nFrom);
    std::size_t nClose = strLine.rfind('"');
    if (nOpen == std::string::npos || nClose <= nOpen) return false;
    for (std::size_t i = nOpen + 1; i < nClose; ++i) {
        char ch = strLine[i];
        if (ch != '\\' || i + 1 >= nClose) {
            strOut += ch;
            continue;
        }
        switch (char esc = strLine[++i]) {
        case 'n': strOut += '\n'; break;
        case 't': strOut += '\t'; break;
        default: strOut += esc; break;  // \" and backslash itself
        }
    }
    return true;
}

// Adds an entry for each message that has a context; a header without one is dropped in finish. On
// failure entries may hold what was read so far, and main then stops before writing.
bool ReadTemplate(const char* pszPath, bool bWindow, std::vector<Entry>& entries) {
    std::ifstream in(pszPath);
    if (!in) {
        std::cerr << "make_string_table: cannot read " << pszPath << "\n";
        return false;
    }
    Entry entry;
    std::string* pTarget = nullptr;
    std::string strIgnored;
    // Closes the message in hand. With pTarget cleared, a quoted line after a blank one is an
    // error instead of an addition to the message before.
    auto finish = [&] {
        if (!entry.strContext.empty()) {
            entry.bWindow = bWindow;
            entries.push_back(entry);
        }
        entry = Entry();
        pTarget = nullptr;
    };
    std::string strLine;
    int nLine = 0;
    while (std::getline(in, strLine)) {
        ++nLine;
        if (strLine.empty()) {
            finish();
            continue;
        }
        if (strLine[0] == '#') continue;
        std::string strKey = strLine.substr(0, strLine.find(' '));
        if (strLine[0] == '"') {
            if (!pTarget || !Unquote(strLine, 0, *pTarget)) {
                std::cerr << pszPath << ":" << nLine << ": a string outside a message\n";
                return false;
            }
            continue;
        }
        if (strKey == "msgctxt") {
            // A new context ends the message before it even without a blank line between them.
            if (!entry.strContext.empty()) finish();
            pTarget = &entry.strContext;
        } else if (strKey == "msgid") {
            pTarget = &entry.strId;
        } else if (strKey == "msgid_plural") {
            pTarget = &entry.strPlural;
        } else if (strKey.rfind("msgstr", 0) == 0) {
            // The translations are not needed, but their continuation lines must have a target, or
            // they would be reported as strings outside a message.
            strIgnored.clear();
            pTarget = &strIgnored;
        } else {
            std::cerr << pszPath << ":" << nLine << ": unknown keyword " << strKey << "\n";
            return false;
        }
        if (!Unquote(strLine, strKey.size(), *pTarget)) {
            std::cerr << pszPath << ":" << nLine << ": a keyword without its string\n";
            return false;
        }
    }
    finish();
    return true;
}

// A C++ string literal of the UTF-8 text.
std::string Literal(const std::string& str) {
    std::string out = "\"";
    // Unsigned matters: where char is signed, the bytes of a non-ASCII letter are negative and
    // would be caught by the test against 0x20.
    for (unsigned char ch : str) {
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += static_cast<char>(ch);
        } else if (ch == '\n') {
            out += "\\n";
        } else if (ch == '\t') {
            out += "\\t";
        } else if (ch < 0x20) {
            char sz[8];
            // Three octal digits each time, as C++ reads at most three: byte 1 followed by the
            // digit 2 becomes \0012 and reads back as the same two characters.
            std::snprintf(sz, sizeof sz, "\\%03o", ch);
            out += sz;
        } else {
            out += static_cast<char>(ch);
        }
    }
    return out + "\"";
}

bool Write(const char* pszPath, const std::string& strText) {
    // Left alone when unchanged, so that what depends on it is not rebuilt.
    std::ifstream old(pszPath, std::ios::binary);
    std::ostringstream current;
    if (old) current << old.rdbuf();
    if (old && current.str() == strText) return true;
    std::ofstream out(pszPath, std::ios::binary | std::ios::trunc);
    out << strText;
    // The flush brings out errors that the buffered output has not met yet, such as a full disk.
    if (!out.flush()) {
        std::cerr << "make_string_table: cannot write " << pszPath << "\n";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: make_string_table TABLE LUPDATE-INPUT CORE.pot WINDOW.pot\n";
        return 2;
    }
    std::vector<Entry> entries;
    if (!ReadTemplate(argv[3], false, entries) || !ReadTemplate(argv[4], true, entries)) return 1;

    std::string strTable = "// Made by make_string_table from po/kestrin.pot and po/kestrin-window.pot.\n";
    std::string strLupdate =
        "// Made by make_string_table from po/kestrin-window.pot: the window's texts\n"
        "// as lupdate reads them. Not compiled.\n";
    // The context goes out twice, bare as the C++ constant and quoted as its name. IDS_X with the
    // text Page and no plural from the first template gives {IDS_X, "IDS_X", "Page", nullptr,
    // false}, the field order of TextEntry.
    for (const Entry& entry : entries) {
        strTable += "{" + entry.strContext + ", " + Literal(entry.strContext) + ", " + Literal(entry.strId) + ", " +
                    (entry.strPlural.empty() ? std::string("nullptr") : Literal(entry.strPlural)) + ", " +
                    (entry.bWindow ? "true" : "false") + "},\n";
        if (entry.bWindow) {
            // Literal turns a line break in the text into \n, so the text cannot run out of the
            // comment that lupdate reads.
            strLupdate += "//% " + Literal(entry.strId) + "\n";
            strLupdate += std::string(entry.strPlural.empty() ? "QT_TRID_NOOP(" : "QT_TRID_N_NOOP(") +
                          Literal(entry.strContext) + ");\n";
        }
    }
    return Write(argv[1], strTable) && Write(argv[2], strLupdate) ? 0 : 1;
}
