// The texts of the string table in the chosen language: the table made from
// the message templates, the catalogues of the C world (.mo files, read here
// so that neither the C library's locale nor Qt is needed) and the window's
// lookup through Qt.

#include "res/Strings.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/Constants.h"

namespace {

// Each row of the included table fills these fields in this order, so a field added or moved here
// needs the same change where make_string_table writes the rows.
struct TextEntry {
    int nId;
    // Message context in the catalogue's key and the name handed to the window's lookup, so a
    // renamed identifier finds no translation until the catalogues follow.
    const char* pszName;
    const char* pszText;
    const char* pszPlural;  // nullptr: the text shows no count
    bool bWindow;
};

const TextEntry s_entries[] = {
#include "res/StringTable.inc"
};

// Evaluates the plural expression of a catalogue's Plural-Forms header (the
// C expressions GNU gettext accepts: n, numbers, ! * / % + - < > <= >= == !=
// && || ?: and parentheses). A malformed expression gives English's rule.
class CPluralRule {
public:
    explicit CPluralRule(std::string strExpr = {}) : m_strExpr(std::move(strExpr)) {}

    // Parses and computes in one pass, giving the index of the form for n. The result counts only
    // when the whole expression was used up: "n != 1" gives 0 for 1 and 1 for 5, while "n != 1 )"
    // leaves text over and falls back to English's rule.
    unsigned long operator()(unsigned long n) const {
        if (m_strExpr.empty()) return n == 1 ? 0 : 1;
        Parser parser{m_strExpr, 0, n, true};
        unsigned long nResult = parser.Ternary();
        parser.Blanks();
        if (!parser.bOk || parser.nPos != m_strExpr.size()) return n == 1 ? 0 : 1;
        return nResult;
    }

private:
    // Recursive descent, one method per level of precedence from Ternary, the loosest, down to
    // Unary. An error only clears bOk and the callers carry on, so the verdict is taken once, in
    // operator().
    struct Parser {
        const std::string& s;
        std::size_t nPos;
        unsigned long n;
        bool bOk;
        int nDepth = 0;

        void Blanks() {
            while (nPos < s.size() && (s[nPos] == ' ' || s[nPos] == '\t')) ++nPos;
        }
        bool Eat(std::string_view op) {
            Blanks();
            if (s.compare(nPos, op.size(), op) != 0) return false;
            // "<" is not the start of "<=", nor "!" of "!=".
            if ((op == "<" || op == ">" || op == "!") && nPos + 1 < s.size() && s[nPos + 1] == '=') return false;
            nPos += op.size();
            return true;
        }
        unsigned long Ternary() {
            // Parentheses and the branches of ?: come back here, so the count limits their nesting
            // to 64 open levels. The early return leaves it raised, which no longer matters once
            // bOk is false.
            if (++nDepth > 64) {
                bOk = false;
                return 0;
            }
            unsigned long c = Or();
            if (Eat("?")) {
                // Both branches are computed whatever c is, since only parsing moves nPos past
                // them. An error in the branch not taken therefore spoils the rule too.
                unsigned long a = Ternary();
                if (!Eat(":")) bOk = false;
                unsigned long b = Ternary();
                c = c ? a : b;
            }
            --nDepth;
            return c;
        }
        unsigned long Or() {
            // The new operand stands left of || so that it is called even when v is already true;
            // otherwise its text would stay unread. And() keeps the same order.
            unsigned long v = And();
            while (Eat("||")) v = (And() || v) ? 1 : 0;
            return v;
        }
        unsigned long And() {
            unsigned long v = Equality();
            while (Eat("&&")) v = (Equality() && v) ? 1 : 0;
            return v;
        }
        unsigned long Equality() {
            unsigned long v = Relation();
            for (;;) {
                if (Eat("==")) v = v == Relation();
                else if (Eat("!=")) v = v != Relation();
                else return v;
            }
        }
        unsigned long Relation() {
            unsigned long v = Sum();
            for (;;) {
                if (Eat("<=")) v = v <= Sum();
                else if (Eat(">=")) v = v >= Sum();
                else if (Eat("<")) v = v < Sum();
                else if (Eat(">")) v = v > Sum();
                else return v;
            }
        }
        unsigned long Sum() {
            // Arithmetic is unsigned: n - 2 for n = 1 wraps to the largest unsigned long, so n - 2
            // < 3 is false.
            unsigned long v = Product();
            for (;;) {
                if (Eat("+")) v += Product();
                else if (Eat("-")) v -= Product();
                else return v;
            }
        }
        unsigned long Product() {
            unsigned long v = Unary();
            for (;;) {
                if (Eat("*")) {
                    v *= Unary();
                } else if (Eat("/") || Eat("%")) {
                    // Eat leaves nPos just behind the operator, so the character before it tells
                    // which of the two matched.
                    bool bDivide = s[nPos - 1] == '/';
                    unsigned long d = Unary();
                    if (d == 0) {
                        bOk = false;
                        return 0;
                    }
                    v = bDivide ? v / d : v % d;
                } else {
                    return v;
                }
            }
        }
        unsigned long Unary() {
            if (Eat("!")) return !Unary();
            Blanks();
            if (nPos < s.size() && s[nPos] == 'n') {
                ++nPos;
                return n;
            }
            if (nPos < s.size() && s[nPos] >= '0' && s[nPos] <= '9') {
                unsigned long v = 0;
                while (nPos < s.size() && s[nPos] >= '0' && s[nPos] <= '9') v = v * 10 + static_cast<unsigned long>(s[nPos++] - '0');
                return v;
            }
            if (Eat("(")) {
                unsigned long v = Ternary();
                if (!Eat(")")) bOk = false;
                return v;
            }
            // No operand here. Moving to the end makes each later Eat fail, so the loops of the
            // levels above stop.
            bOk = false;
            nPos = s.size();
            return 0;
        }
    };

    std::string m_strExpr;
};

// A compiled message catalogue (.mo): the translations by the text's
// context and source, each with its plural forms.
struct Catalogue {
    std::unordered_map<std::string, std::vector<std::string>> messages;
    CPluralRule plural;

    // The key is the context, the byte 4 and the source text, as gettext joins them. An empty
    // first form means untranslated and counts as missing. The pointer leads into messages, so it
    // lasts only while the catalogue is left unchanged.
    const std::vector<std::string>* Find(const TextEntry& entry) const {
        std::string strKey = entry.pszName;
        strKey += '\x04';
        strKey += entry.pszText;
        auto it = messages.find(strKey);
        return it == messages.end() || it->second.empty() || it->second[0].empty() ? nullptr : &it->second;
    }
};

// Walks two tables in step, original i belonging to translation i. On failure the catalogue may
// already hold some of the messages, so the caller has to discard it, as MakeState does.
bool ReadCatalogue(const std::string& strPath, Catalogue& catalogue) {
    std::ifstream in(strPath, std::ios::binary);
    if (!in) return false;
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto word = [&](std::size_t nAt, bool bSwap, std::uint32_t& nOut) {
        if (nAt > data.size() || data.size() - nAt < 4) return false;
        const auto* p = reinterpret_cast<const unsigned char*>(data.data() + nAt);
        nOut = bSwap ? (std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3])
                     : (std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0]);
        return true;
    };
    std::uint32_t nMagic = 0;
    if (!word(0, false, nMagic)) return false;
    // The first word, read low byte first, tells the file's byte order: bytes de 12 04 95 give
    // 0x950412de, while 95 04 12 de give 0xde120495, and the words after it are then read high
    // byte first.
    bool bSwap = nMagic == 0xde120495u;
    if (!bSwap && nMagic != 0x950412deu) return false;
    std::uint32_t nCount = 0, nOriginals = 0, nTranslations = 0;
    if (!word(8, bSwap, nCount) || !word(12, bSwap, nOriginals) || !word(16, bSwap, nTranslations)) return false;
    auto text = [&](std::uint32_t nTable, std::uint32_t i, std::string& strOut) {
        std::uint32_t nLength = 0, nOffset = 0;
        // A table entry is a length and an offset of four bytes each: in a table at 28, entry 2
        // has its length at 44 and its offset at 48.
        if (!word(std::size_t{nTable} + std::size_t{i} * 8, bSwap, nLength) ||
            !word(std::size_t{nTable} + std::size_t{i} * 8 + 4, bSwap, nOffset))
            return false;
        if (nOffset > data.size() || data.size() - nOffset < nLength) return false;
        strOut.assign(data, nOffset, nLength);
        return true;
    };
    std::string strOriginal, strTranslation;
    for (std::uint32_t i = 0; i < nCount; ++i) {
        if (!text(nOriginals, i, strOriginal) || !text(nTranslations, i, strTranslation)) return false;
        std::vector<std::string> forms;
        // Plural forms are separated by NUL bytes. A text without one still gives one form, even
        // when empty, so forms[0] below exists. For the last form nEnd is npos and substr stops at
        // the string's end.
        for (std::size_t nFrom = 0;;) {
            std::size_t nEnd = strTranslation.find('\0', nFrom);
            forms.push_back(strTranslation.substr(nFrom, nEnd - nFrom));
            if (nEnd == std::string::npos) break;
            nFrom = nEnd + 1;
        }
        // A plural message's original is the singular, a NUL and the plural. Only the part before
        // the NUL may enter the key, as Find knows nothing of the rest.
        strOriginal.resize(std::min(strOriginal.size(), strOriginal.find('\0')));
        if (strOriginal.empty()) {
            // The header: only the plural rule is of use here.
            const std::string& strHeader = forms[0];
            std::size_t nAt = strHeader.find("Plural-Forms:");
            // The search cannot stop at "nplurals=", which has an s before the equals sign. From
            // "nplurals=2; plural=(n != 1);" the rule becomes "(n != 1)".
            std::size_t nPlural = nAt == std::string::npos ? nAt : strHeader.find("plural=", nAt);
            if (nPlural != std::string::npos) {
                std::size_t nEnd = strHeader.find_first_of(";\n", nPlural);
                catalogue.plural = CPluralRule(strHeader.substr(nPlural + 7, nEnd - nPlural - 7));
            }
            continue;
        }
        catalogue.messages[strOriginal] = std::move(forms);
    }
    return true;
}

// The folders that may hold the catalogues, LANG/LC_MESSAGES/kestrin.mo:
// KESTRIN_LOCALEDIR's when set, share/locale beside the program's own
// folder or one of the two above it (an installed tree wherever it was
// moved: bin/, lib/cups/filter/, libexec/kestrin/; or the build's), and the
// one of the prefix the build was made for.
std::vector<std::string> CatalogueFolders() {
    std::vector<std::string> folders;
    if (const char* psz = std::getenv("KESTRIN_LOCALEDIR"); psz && *psz) folders.emplace_back(psz);
    char szExe[4096];
    if (ssize_t n = readlink("/proc/self/exe", szExe, sizeof szExe - 1); n > 0) {
        std::string strExe(szExe, static_cast<std::size_t>(n));
        // Each round drops the last part of the path and looks beside what remains: /opt/k/bin/x
        // gives /opt/k/share/locale, then /opt/share/locale, then /share/locale. The order counts,
        // as CataloguePath takes the first folder with a readable file.
        for (int nUp = 0; nUp < 3; ++nUp) {
            std::size_t nSlash = strExe.rfind('/');
            if (nSlash == std::string::npos || nSlash == 0) break;
            strExe.resize(nSlash);
            folders.push_back(strExe.substr(0, strExe.rfind('/') + 1) + "share/locale");
        }
    }
#ifdef KESTRIN_LOCALEDIR
    folders.emplace_back(KESTRIN_LOCALEDIR);
#endif
    return folders;
}

std::string CataloguePath(const std::string& strLanguage) {
    for (const std::string& strFolder : CatalogueFolders()) {
        std::string strPath = strFolder + "/" + strLanguage + "/LC_MESSAGES/kestrin.mo";
        if (access(strPath.c_str(), R_OK) == 0) return strPath;
    }
    return {};
}

// The texts of one language, each entry's at its place in s_entries.
struct TextState {
    std::string strLanguage;
    Catalogue catalogue;
    std::vector<std::string> texts;
    WindowTextLookup pfnWindow = nullptr;
};

// Gives the place shared by s_entries and TextState::texts. An unknown identifier gives the number
// of entries, which callers must test before indexing. If an identifier occurs twice, emplace
// keeps the first row.
std::size_t EntryIndex(int nId) {
    static const std::unordered_map<int, std::size_t> index = [] {
        std::unordered_map<int, std::size_t> map;
        for (std::size_t i = 0; i < std::size(s_entries); ++i) map.emplace(s_entries[i].nId, i);
        return map;
    }();
    auto it = index.find(nId);
    return it == index.end() ? std::size(s_entries) : it->second;
}

// Adds exactly one text per entry, whichever source answers, so that EntryIndex fits both lists.
// The window's lookup goes first, then the catalogue, then the table's own text; -1 asks for a
// text without a count.
void FillTexts(TextState& state) {
    state.texts.clear();
    state.texts.reserve(std::size(s_entries));
    for (const TextEntry& entry : s_entries) {
        std::string strText;
        if (entry.bWindow && state.pfnWindow && state.pfnWindow(entry.pszName, -1, strText)) {
            state.texts.push_back(std::move(strText));
        } else if (const auto* pForms = state.catalogue.Find(entry)) {
            state.texts.push_back((*pForms)[0]);
        } else {
            state.texts.emplace_back(entry.pszText);
        }
    }
}

std::unique_ptr<TextState> MakeState(const std::string& strLanguage, WindowTextLookup pfnWindow) {
    auto pState = std::make_unique<TextState>();
    pState->strLanguage = strLanguage;
    pState->pfnWindow = pfnWindow;
    // A damaged catalogue is left out whole.
    if (!strLanguage.empty() && !ReadCatalogue(CataloguePath(strLanguage), pState->catalogue)) pState->catalogue = Catalogue();
    FillTexts(*pState);
    return pState;
}

std::string LanguageOfLocale(const std::string& strLanguageList, const std::string& strLocale) {
    return ChooseTextLanguage(strLanguageList, strLocale,
                              [](const std::string& strName) { return !CataloguePath(strName).empty(); });
}

std::string EnvironmentLanguage() {
    auto env = [](const char* pszName) {
        const char* psz = std::getenv(pszName);
        return std::string(psz ? psz : "");
    };
    std::string strLocale = env("LC_ALL");
    if (strLocale.empty()) strLocale = env("LC_MESSAGES");
    if (strLocale.empty()) strLocale = env("LANG");
    return LanguageOfLocale(env("LANGUAGE"), strLocale);
}

// The current texts; a replaced state stays alive, as texts handed out
// still point into it.
std::mutex s_stateMutex;
std::vector<std::unique_ptr<TextState>> s_states;
std::atomic<TextState*> s_pState{nullptr};

// The first call builds the state from the environment. The pointer is tested again under the lock
// because another thread may have built it meanwhile; the release store lets the acquire load
// above see a finished state.
TextState& State() {
    if (TextState* p = s_pState.load(std::memory_order_acquire)) return *p;
    std::lock_guard lock(s_stateMutex);
    if (TextState* p = s_pState.load(std::memory_order_relaxed)) return *p;
    s_states.push_back(MakeState(EnvironmentLanguage(), nullptr));
    s_pState.store(s_states.back().get(), std::memory_order_release);
    return *s_states.back();
}

void Replace(std::unique_ptr<TextState> pState) {
    std::lock_guard lock(s_stateMutex);
    s_states.push_back(std::move(pState));
    s_pState.store(s_states.back().get(), std::memory_order_release);
}

}  // namespace

// A size other than A3 is named as A4, and a direction other than landscape as portrait.
int PaperTextId(int nPaperSize, int nOrientation) {
    if (nPaperSize == PAPER_A3) return nOrientation == DIR_LANDSCAPE ? IDS_PAPER_A3_LAND : IDS_PAPER_A3_PORT;
    return nOrientation == DIR_LANDSCAPE ? IDS_PAPER_A4_LAND : IDS_PAPER_A4_PORT;
}

// The reference stays valid after a change of language but keeps the old text, so call again to
// get the new one.
const std::string& LoadString(int nId) {
    static const std::string empty;
    std::size_t i = EntryIndex(nId);
    return i < std::size(s_entries) ? State().texts[i] : empty;
}

// Asks the same sources in the same order as FillTexts, but on each call, since the form depends
// on nCount. The rule's index is limited to the last form there is: index 2 with two forms takes
// form 1.
std::string LoadPluralString(int nId, unsigned long nCount) {
    std::size_t i = EntryIndex(nId);
    if (i >= std::size(s_entries)) return {};
    const TextEntry& entry = s_entries[i];
    const TextState& state = State();
    std::string strText;
    if (entry.bWindow && state.pfnWindow &&
        state.pfnWindow(entry.pszName, static_cast<long>(std::min<unsigned long>(nCount, 0x7fffffffUL)), strText))
        return strText;
    if (const auto* pForms = state.catalogue.Find(entry))
        return (*pForms)[std::min<std::size_t>(state.catalogue.plural(nCount), pForms->size() - 1)];
    return nCount == 1 || !entry.pszPlural ? entry.pszText : entry.pszPlural;
}

const std::string& TextLanguage() {
    return State().strLanguage;
}

// The empty list keeps the LANGUAGE variable out of an explicit choice. State() has released the
// mutex before Replace takes it; calling it inside Replace would deadlock.
void SetTextLocale(const std::string& strLocale) {
    Replace(MakeState(LanguageOfLocale({}, strLocale), State().pfnWindow));
}

void SetWindowTextLookup(WindowTextLookup pfnLookup) {
    Replace(MakeState(State().strLanguage, pfnLookup));
}

// An empty result means the table's own texts. The C and POSIX locales give it whatever the list
// says, and so does ja as soon as the search reaches it; if nothing wanted has a catalogue, en is
// tried last.
std::string ChooseTextLanguage(const std::string& strLanguageList, const std::string& strLocale,
                               const std::function<bool(const std::string&)>& hasCatalogue) {
    if (strLocale.empty() || strLocale == "C" || strLocale == "POSIX" || strLocale.rfind("C.", 0) == 0) return {};
    std::vector<std::string> wanted;
    std::stringstream list(strLanguageList.empty() ? strLocale : strLanguageList);
    for (std::string strItem; std::getline(list, strItem, ':');)
        if (!strItem.empty()) wanted.push_back(strItem);
    for (const std::string& strItem : wanted) {
        // de_AT.UTF-8 is tried as de_AT, then as de.
        std::string strBase = strItem.substr(0, strItem.find_first_of(".@"));
        std::string strLanguage = strBase.substr(0, strBase.find('_'));
        if (strLanguage == "ja") return {};
        if (hasCatalogue(strBase)) return strBase;
        if (strLanguage != strBase && hasCatalogue(strLanguage)) return strLanguage;
    }
    return hasCatalogue("en") ? "en" : std::string();
}

std::string FormatMessageText(const std::string& strFormat, std::initializer_list<std::string> inserts) {
    std::string out;
    out.reserve(strFormat.size());
    for (std::size_t i = 0; i < strFormat.size(); ++i) {
        char ch = strFormat[i];
        if (ch == '%' && i + 1 < strFormat.size() && strFormat[i + 1] >= '1' && strFormat[i + 1] <= '9') {
            std::size_t n = static_cast<std::size_t>(strFormat[i + 1] - '1');
            // "%2 of %1" with a and b gives "b of a". A number without an insert vanishes, any
            // other % stays as it is, and inserted text is not searched for further marks.
            if (n < inserts.size()) out += *(inserts.begin() + n);
            ++i;
            continue;
        }
        out += ch;
    }
    return out;
}
