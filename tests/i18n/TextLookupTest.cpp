// The texts in the chosen language: the choice of language, the compiled
// catalogues and their plural rules, and what a damaged catalogue leaves.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "res/Strings.h"

namespace fs = std::filesystem;

namespace {

// A folder of catalogues for one test, made from PO text by msgfmt.
class CatalogueFolder {
public:
    // The process id in the name keeps test processes that run side by side apart. Within one
    // process every folder has the same path, so a test holds one at a time. The variable must be
    // set before SetTextLocale is called, and it still names this path once the folder is gone, so
    // a test that needs other catalogues sets it again.
    CatalogueFolder() : m_path(fs::temp_directory_path() / ("kestrin-i18n-" + std::to_string(::getpid()))) {
        fs::create_directories(m_path);
        ::setenv("KESTRIN_LOCALEDIR", m_path.c_str(), 1);
    }
    ~CatalogueFolder() {
        // With an error code remove_all reports a failure instead of throwing; an exception
        // leaving a destructor would end the whole test run.
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    // Follows gettext's layout, language/LC_MESSAGES/domain.mo. The folders are made here but not
    // the file, so the path can be handed to msgfmt or to a stream that writes it.
    fs::path Mo(const std::string& strLanguage) const {
        fs::create_directories(m_path / strLanguage / "LC_MESSAGES");
        return m_path / strLanguage / "LC_MESSAGES" / "kestrin.mo";
    }
    void Compile(const std::string& strLanguage, const std::string& strPo) const {
        const fs::path po = m_path / (strLanguage + ".po");
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before msgfmt reads it.
        std::ofstream(po) << strPo;
        const std::string strCommand = "msgfmt -o '" + Mo(strLanguage).string() + "' '" + po.string() + "'";
        // A failure here returns from Compile only; the calling test runs on without its
        // catalogue.
        ASSERT_EQ(std::system(strCommand.c_str()), 0) << strCommand;
    }

private:
    fs::path m_path;
};

// The entry with the empty msgid is the catalogue's header. No blank line ends it, so a test can
// append further header lines, as the plural test does with Plural-Forms.
const char* const s_header =
    "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n";

}  // namespace

TEST(TextLanguage, FollowsTheLocaleAndFallsBackToEnglishForOtherLanguages) {
    // Portuguese is present only with its region and French only without one, so pt_BR has to
    // match in full while fr_CA has to fall back to fr.
    const std::set<std::string> catalogues = {"en", "pt_BR", "fr"};
    auto has = [&](const std::string& str) { return catalogues.count(str) > 0; };
    struct Case {
        const char* pszLanguageList;
        const char* pszLocale;
        const char* pszExpected;
    } cases[] = {
        {"", "", ""},
        {"", "C", ""},
        {"", "C.UTF-8", ""},
        {"", "POSIX", ""},
        {"en", "C", ""},  // LANGUAGE counts only beside a real locale
        {"", "ja_JP.UTF-8", ""},
        {"", "ja_JP.eucJP", ""},
        {"", "en_US.UTF-8", "en"},
        {"", "en_GB", "en"},
        {"", "pt_BR.UTF-8", "pt_BR"},
        {"", "fr_CA.UTF-8@euro", "fr"},
        {"", "de_DE.UTF-8", "en"},  // a language without a catalogue
        {"de:ja", "de_DE.UTF-8", ""},  // Japanese is asked for before English comes in
        {"de:fr", "ja_JP.UTF-8", "fr"},
        {"ja:en", "en_US.UTF-8", ""},
        {"::en_US", "de_DE.UTF-8", "en"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseTextLanguage(c.pszLanguageList, c.pszLocale, has), c.pszExpected)
            << "LANGUAGE=" << c.pszLanguageList << " locale " << c.pszLocale;
    // English comes in for other languages only when it has a catalogue itself; with none at all
    // the result is empty and the texts stay as written.
    EXPECT_EQ(ChooseTextLanguage("", "de_DE.UTF-8", [](const std::string&) { return false; }), "");
}

TEST(TextLanguage, EnglishCatalogueOfTheBuild) {
    ::setenv("KESTRIN_LOCALEDIR", KESTRIN_LOCALE_BUILD_DIR, 1);
    SetTextLocale("en_US.UTF-8");
    EXPECT_EQ(TextLanguage(), "en");
    EXPECT_EQ(FormatMessageText(LoadString(IDS_PE_HEAD_TAG), {"XYZ"}), "Invalid tag in the header (XYZ)");
    EXPECT_EQ(LoadString(IDS_PAPER_A3_LAND), "A3 landscape");
    EXPECT_EQ(LoadPluralString(IDS_PROGRESS_FORMS, 1), "%1 form read");
    EXPECT_EQ(LoadPluralString(IDS_PROGRESS_FORMS, 0), "%1 forms read");
    // 21 tells the English rule, where 1 alone is singular, from rules that go by the last digit.
    EXPECT_EQ(LoadPluralString(IDS_PROGRESS_FORMS, 21), "%1 forms read");
    // A text written in English stays as it is.
    EXPECT_EQ(LoadString(IDS_CMDLINE_TRY_HELP), "Try 'kestrin --help'");

    for (const char* pszLocale : {"C", "ja_JP.UTF-8", ""}) {
        SetTextLocale(pszLocale);
        EXPECT_EQ(TextLanguage(), "") << pszLocale;
        EXPECT_EQ(LoadString(IDS_PE_HEAD_TAG), "ヘッダ部に不正なタグがあります (%1)") << pszLocale;
        EXPECT_EQ(LoadPluralString(IDS_PROGRESS_FORMS, 2), "%1 forms read") << pszLocale;
        EXPECT_EQ(LoadPluralString(IDS_FIND_COUNT, 2), "%1 件見つかりました") << pszLocale;
    }
    // An id that has no text gives an empty string, in the plural lookup too.
    EXPECT_EQ(LoadString(1), "");
    EXPECT_EQ(LoadPluralString(1, 3), "");
}

TEST(TextLanguage, PluralRulesOfTheCatalogue) {
    CatalogueFolder folder;
    // The rule of Polish: one, a few (2-4, 22-24, ... not 12-14), many.
    folder.Compile("pl", std::string(s_header) +
                             "\"Plural-Forms: nplurals=3; plural=(n==1 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2);\\n\"\n\n"
                             "msgctxt \"IDS_FIND_COUNT\"\nmsgid \"%1 件見つかりました\"\nmsgid_plural \"%1 件見つかりました\"\n"
                             "msgstr[0] \"one\"\nmsgstr[1] \"few\"\nmsgstr[2] \"many\"\n\n"
                             "msgctxt \"IDS_PE_EOF\"\nmsgid \"ファイルが突然終了しています\"\nmsgstr \"koniec\"\n");
    // Comes after Compile, so that the catalogue is in place when the language is chosen; pl_PL
    // finds it under pl.
    SetTextLocale("pl_PL.UTF-8");
    EXPECT_EQ(TextLanguage(), "pl");
    EXPECT_EQ(LoadString(IDS_PE_EOF), "koniec");
    // A text the catalogue lacks stays as written.
    EXPECT_EQ(LoadString(IDS_PE_EXTRA_TR), "余分なTRタグがあります");
    // 22 ends in 2 and 22%100 is at least 20, so it takes form 1, "few". 12 also ends in 2, but
    // 12%100 is neither below 10 nor at least 20, so it takes form 2, "many", as does 111, which
    // only ends in 1.
    const std::pair<unsigned long, const char*> counts[] = {{1, "one"},   {2, "few"},   {4, "few"},  {5, "many"},
                                                            {12, "many"}, {22, "few"}, {0, "many"}, {111, "many"}};
    for (auto [n, pszForm] : counts) EXPECT_EQ(LoadPluralString(IDS_FIND_COUNT, n), pszForm) << n;
}

TEST(TextLanguage, DamagedCatalogueLeavesTheTextsAsWritten) {
    CatalogueFolder folder;
    const std::string strGood = [&] {
        folder.Compile("xx", std::string(s_header) + "\n" +
                                 "msgctxt \"IDS_PE_EOF\"\nmsgid \"ファイルが突然終了しています\"\nmsgstr \"the end\"\n");
        std::ifstream in(folder.Mo("xx"), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }();
    // Cut short at every length, and with offsets pointing past the end.
    std::string strBadOffsets = strGood;
    // Bytes 12 to 19 of a .mo file hold the offsets of its two string tables, the originals and
    // the translations; both become 0xFFFFFFFF.
    for (std::size_t i = 12; i < 20; ++i) strBadOffsets[i] = '\xff';
    std::vector<std::string> damaged = {strBadOffsets, "", "\xde\x12\x04\x95"};
    // The lengths run 0, 7, 14 and so on, staying below the full size, so the intact file is never
    // among the damaged ones.
    for (std::size_t n = 0; n < strGood.size(); n += 7) damaged.push_back(strGood.substr(0, n));
    for (const std::string& strData : damaged) {
        std::ofstream(folder.Mo("xx"), std::ios::binary | std::ios::trunc) << strData;
        // The name is the same in each round, yet the call has to look at the file anew, or a
        // later round would test an earlier round's data.
        SetTextLocale("xx");
        EXPECT_EQ(LoadString(IDS_PE_EOF), "ファイルが突然終了しています") << strData.size() << " bytes";
    }
    // The intact bytes under the same name must work again: this shows that the damage caused the
    // fallback above, and that a failed load does not stick.
    std::ofstream(folder.Mo("xx"), std::ios::binary | std::ios::trunc) << strGood;
    SetTextLocale("xx");
    EXPECT_EQ(LoadString(IDS_PE_EOF), "the end");
}
