// Finding text in a batch of forms: folding of widths and case, where each
// hit lies, the hit in its context, and forms added after a first search.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/Constants.h"
#include "model/FontSpec.h"
#include "model/Form.h"
#include "model/FormPage.h"
#include "model/FormSearch.h"
#include "model/TableItem.h"

namespace {

// A form with a title and, on a second page, a table with a caption and
// the cells given (one row).
std::unique_ptr<CForm> MakeForm(const std::string& strTitle, const std::string& strCaption,
                                const std::vector<std::string>& cells) {
    auto pForm = std::make_unique<CForm>();
    pForm->NewPage();
    const CFontSpec font(FACE_MINCHO, 5.0);
    pForm->AddTitle(ALIGN_CENTER, 0.0, font, strTitle);
    CFormPage* pPage = pForm->NewPage();
    auto pTable = std::make_unique<CTableItem>(pPage);
    pTable->SetGridSize(static_cast<int>(cells.size()), 1);
    if (!strCaption.empty()) pTable->SetCaption(ALIGN_LEFT, font, strCaption);
    pTable->NextRow(LINE_UNSET, LINE_UNSET);
    for (const std::string& strCell : cells)
        pTable->AddCell(1, 1, ALIGN_LEFT, VALIGN_CENTER, font, LINE_UNSET, LINE_UNSET, LINE_UNSET, LINE_UNSET, strCell);
    pTable->Layout();
    pPage->AddItem(std::move(pTable));
    return pForm;
}

class FormSearchTest : public testing::Test {
protected:
    void Add(std::unique_ptr<CForm> pForm) {
        m_search.AddForm(pForm.get());
        m_forms.push_back(std::move(pForm));
    }
    // The text each hit covers, as written.
    std::vector<std::string> Matches(const std::string& strQuery, bool bExact = false) {
        std::vector<std::string> result;
        for (const CSearchHit& hit : m_search.Find(strQuery, bExact))
            result.emplace_back(m_search.GetText(hit).substr(hit.m_nStart, hit.m_nLength));
        return result;
    }

    std::vector<std::unique_ptr<CForm>> m_forms;
    CFormSearch m_search;
};

TEST(FormSearchFold, WidthsAndCaseFoldAlike) {
    struct Case {
        const char* m_pA;
        const char* m_pB;
    } cases[] = {
        {"ｶﾌﾞｼｷｶﾞｲｼｬ", "カブシキガイシャ"},
        {"ﾊﾟﾝ", "パン"},
        {"ｳﾞｧ", "ヴァ"},
        {"ＡＢＣ１２３", "abc123"},
        {"Ｉｎｖｏｉｃｅ", "INVOICE"},
        {"山田　商事", "山田 商事"},
        {"￥1,000", "\\1,000"},
        {"αβγ", "ΑΒΓ"},
        {"абв", "АБВ"},
        {"ⅰⅱ", "ⅠⅡ"},
        {"ｯｰ｡", "ッー。"},
    };
    for (const Case& c : cases) EXPECT_EQ(CFormSearch::Fold(c.m_pA), CFormSearch::Fold(c.m_pB)) << c.m_pA;
    // A mark that cannot join stays a mark of its own.
    EXPECT_EQ(CFormSearch::Fold("ｱﾞ"), "ア゛");
    // Kanji, hiragana and broken bytes stay.
    EXPECT_EQ(CFormSearch::Fold("株式会社やまだ"), "株式会社やまだ");
    EXPECT_EQ(CFormSearch::Fold("a\xE3\x81"), "A\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(FormSearchFold, MapLeadsBackToTheWrittenBytes) {
    std::vector<std::size_t> map;
    const std::string strFolded = CFormSearch::Fold("xｶﾞy", &map);
    EXPECT_EQ(strFolded, "XガY");
    ASSERT_EQ(map.size(), strFolded.size() + 1);
    EXPECT_EQ(map[0], 0u);  // X from x
    EXPECT_EQ(map[1], 1u);  // ガ from ｶﾞ (two three-byte characters)
    EXPECT_EQ(map[4], 7u);  // Y
    EXPECT_EQ(map[5], 8u);  // the end
}

TEST_F(FormSearchTest, FindsInTitlesCaptionsAndCellsWithTheirPlace) {
    Add(MakeForm("請求書 株式会社山田商事", "明細", {"品名", "ﾔﾏﾀﾞ ｼｮｳｼﾞ"}));
    Add(MakeForm("請求書 有限会社川口", "", {"株式会社山田商事 御中", "x"}));

    const std::vector<CSearchHit> hits = m_search.Find("山田商事", false);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].m_nForm, 0);
    EXPECT_EQ(hits[0].m_nPage, 0);
    EXPECT_EQ(hits[0].m_nCell, SEARCH_IN_TITLE);
    EXPECT_EQ(hits[1].m_nForm, 1);
    EXPECT_EQ(hits[1].m_nPage, 1);
    EXPECT_EQ(hits[1].m_nCell, 0);

    const std::vector<CSearchHit> caption = m_search.Find("明細", false);
    ASSERT_EQ(caption.size(), 1u);
    EXPECT_EQ(caption[0].m_nCell, SEARCH_IN_CAPTION);

    // Full-width query, half-width text: the hit covers the text as written.
    EXPECT_EQ(Matches("ヤマダ　ショウジ"), std::vector<std::string>{"ﾔﾏﾀﾞ ｼｮｳｼﾞ"});
    EXPECT_EQ(Matches("ﾔﾏﾀﾞ"), std::vector<std::string>{"ﾔﾏﾀﾞ"});
}

TEST_F(FormSearchTest, ExactModeComparesAsWritten) {
    Add(MakeForm("Invoice", "", {"INVOICE", "ｲﾝﾎﾞｲｽ", "インボイス"}));
    EXPECT_EQ(Matches("invoice").size(), 2u);
    EXPECT_EQ(Matches("invoice", true).size(), 0u);
    EXPECT_EQ(Matches("Invoice", true).size(), 1u);
    EXPECT_EQ(Matches("インボイス").size(), 2u);
    EXPECT_EQ(Matches("インボイス", true).size(), 1u);
}

TEST_F(FormSearchTest, EveryOccurrenceOnceAndNeverAcrossTwoTexts) {
    Add(MakeForm("abab", "", {"ab", "aba", "b"}));
    EXPECT_EQ(Matches("ab").size(), 4u);
    EXPECT_EQ(Matches("aba").size(), 2u);  // "abab" once, not overlapping; "aba" once
    EXPECT_EQ(Matches("a" + std::string(1, '\0') + "b").size(), 4u);  // the zero byte is dropped
    EXPECT_TRUE(Matches("").empty());
    EXPECT_TRUE(Matches("bb").empty());  // "aba" + "b" are two cells
}

TEST_F(FormSearchTest, ManyHitsInOneFormKeepTheirCellsAndPlaces) {
    // Hits counted on through one form's texts, several in a cell, cells
    // without any, and an empty cell (which has no text); then the next form
    // counts from its own start.
    const std::vector<std::string> kCells = {"x1", "11", "", "a1b1", "y", "1"};
    std::vector<std::string> cells;
    for (int i = 0; i < 300; ++i) cells.insert(cells.end(), kCells.begin(), kCells.end());
    Add(MakeForm("1 title", "", cells));
    Add(MakeForm("t", "", {"b", "c1"}));
    std::vector<std::string> expected{"0 -1 0"};
    for (std::size_t c = 0; c < cells.size(); ++c) {
        for (std::size_t at = cells[c].find('1'); at != std::string::npos; at = cells[c].find('1', at + 1))
            expected.push_back("0 " + std::to_string(c) + " " + std::to_string(at));
    }
    expected.push_back("1 1 1");
    for (const bool bExact : {false, true}) {
        std::vector<std::string> seen;
        for (const CSearchHit& hit : m_search.Find("1", bExact))
            seen.push_back(std::to_string(hit.m_nForm) + " " + std::to_string(hit.m_nCell) + " " +
                           std::to_string(hit.m_nStart));
        EXPECT_EQ(seen, expected) << (bExact ? "exact" : "folded");
    }
}

TEST_F(FormSearchTest, FormsAddedAfterASearchAreSearchedToo) {
    Add(MakeForm("first", "", {"needle"}));
    EXPECT_EQ(Matches("needle").size(), 1u);
    EXPECT_EQ(Matches("needle", true).size(), 1u);
    Add(MakeForm("second needle", "", {"x"}));
    EXPECT_EQ(Matches("NEEDLE").size(), 2u);
    EXPECT_EQ(Matches("needle", true).size(), 2u);
    m_search.Clear();
    EXPECT_TRUE(Matches("needle").empty());
}

TEST_F(FormSearchTest, SlicesOfAnySizeFindWhatOneSearchFinds) {
    // Hits of several bytes that slices cut through, folded text whose
    // bytes are not the written ones, texts and forms without hits.
    for (int i = 0; i < 40; ++i) {
        Add(MakeForm(i % 3 == 0 ? "ﾔﾏﾀﾞ商事" : "title", i % 4 == 0 ? "ヤマダ" : "",
                     {"x", "株式会社ﾔﾏﾀﾞ商事ﾔﾏﾀﾞ", std::string(static_cast<std::size_t>(i), 'y'), "やまだ"}));
    }
    const auto Text = [](const std::vector<CSearchHit>& hits) {
        std::string s;
        for (const CSearchHit& h : hits)
            s += std::to_string(h.m_nForm) + "/" + std::to_string(h.m_nPage) + "/" + std::to_string(h.m_nItem) + "/" +
                 std::to_string(h.m_nCell) + "/" + std::to_string(h.m_nStart) + "/" + std::to_string(h.m_nLength) + " ";
        return s;
    };
    for (const bool bExact : {false, true}) {
        const std::string strWhole = Text(m_search.Find("ヤマダ", bExact));
        ASSERT_FALSE(strWhole.empty());
        for (const std::size_t nBytes : {std::size_t{1}, std::size_t{5}, std::size_t{9}, std::size_t{64},
                                         std::size_t{1000}}) {
            // A fresh search, whose buffer is folded in slices too.
            CFormSearch search;
            for (const auto& pForm : m_forms) search.AddForm(pForm.get());
            const std::unique_ptr<CFormSearch::CRun> pRun = search.Begin("ヤマダ", bExact);
            std::vector<CSearchHit> hits;
            int nSlices = 0;
            const auto pLate = MakeForm("ヤマダ", "", {"ヤマダ"});
            while (!search.Continue(*pRun, nBytes)) {
                const std::vector<CSearchHit> part = pRun->TakeHits();
                hits.insert(hits.end(), part.begin(), part.end());
                if (++nSlices == 3) {
                    // A form that comes meanwhile waits for the next search,
                    // which grows the buffer under this one.
                    search.AddForm(pLate.get());
                    EXPECT_EQ(search.Find("ヤマダ", bExact).back().m_nForm, 40);
                }
            }
            const std::vector<CSearchHit> last = pRun->TakeHits();
            hits.insert(hits.end(), last.begin(), last.end());
            EXPECT_TRUE(pRun->IsDone());
            EXPECT_EQ(Text(hits), strWhole) << nBytes << (bExact ? " exact" : " folded");
            if (nBytes < 1000) {
                EXPECT_GT(nSlices, 3) << nBytes;
            }
        }
    }
}

TEST_F(FormSearchTest, ContextCutsAtCharactersAndMarksTheCuts) {
    Add(MakeForm("t", "", {"一二三四五六七八九十\n請求先: 山田\n一二三四五六七八九十"}));
    const std::vector<CSearchHit> hits = m_search.Find("山田", false);
    ASSERT_EQ(hits.size(), 1u);
    const CSearchContext context = m_search.GetContext(hits[0], 3);
    EXPECT_EQ(context.m_strText, "…先: 山田 一二…");
    EXPECT_EQ(context.m_strText.substr(context.m_nStart, context.m_nLength), "山田");

    const CSearchContext whole = m_search.GetContext(hits[0], 100);
    EXPECT_EQ(whole.m_strText.find("…"), std::string::npos);
}

}  // namespace
