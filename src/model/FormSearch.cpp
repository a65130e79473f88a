/*
 * Searches the texts of many forms by scanning one long string of them, and turns each match back
 * into a place in a form. Begin prepares the needle; Continue first has Extend bring the mode's
 * buffer up to the run's forms, then scans it, and AddHit finds form, text and offset for each
 * match. The buffers are shared by the runs of a mode, while position and counters belong to the
 * run. Buffer and forms are tied together only by order, so ForEachText must list a form's texts
 * the same way when they are stored and when a hit is placed.
 */
#include "model/FormSearch.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>

#include "model/CellGrid.h"
#include "model/Constants.h"
#include "model/Scale.h"
#include "model/Form.h"
#include "model/FormPage.h"
#include "model/RenderContext.h"
#include "model/TableCaption.h"
#include "model/TableCell.h"
#include "model/TableItem.h"
#include "model/TitleItem.h"

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;
// What a hit counts for in a slice's bytes.
constexpr std::size_t HIT_BYTES = 64;

// Reads one code point at pos and moves pos past it; a broken sequence reads
// as one replacement character per byte.
char32_t DecodeAt(std::string_view s, std::size_t& pos) {
    // Needs pos to be inside the text; callers test this first.
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int nTrail = 0;
    char32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) {
        nTrail = 1;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        nTrail = 2;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        nTrail = 3;
        cp = b0 & 0x07;
    } else {
        ++pos;
        return REPLACEMENT;
    }
    // The last trailing byte would lie past the end. Only the lead byte is used up, so the bytes
    // after it are read again on their own, as they are when a trailing byte is wrong.
    if (pos + static_cast<std::size_t>(nTrail) >= s.size()) {
        ++pos;
        return REPLACEMENT;
    }
    for (int i = 1; i <= nTrail; ++i) {
        const auto b = static_cast<unsigned char>(s[pos + static_cast<std::size_t>(i)]);
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return REPLACEMENT;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    pos += static_cast<std::size_t>(nTrail) + 1;
    return cp;
}

// Appends the code point as one to four bytes of UTF-8, the lead byte telling how many follow: カ,
// U+30AB, becomes E3 82 AB.
void Encode(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Full-width katakana of the half-width forms U+FF61 .. U+FF9F.
constexpr char16_t HALF_KANA[] = {
    u'。', u'「', u'」', u'、', u'・', u'ヲ', u'ァ', u'ィ', u'ゥ', u'ェ', u'ォ', u'ャ', u'ュ', u'ョ', u'ッ', u'ー',
    u'ア', u'イ', u'ウ', u'エ', u'オ', u'カ', u'キ', u'ク', u'ケ', u'コ', u'サ', u'シ', u'ス', u'セ', u'ソ', u'タ',
    u'チ', u'ツ', u'テ', u'ト', u'ナ', u'ニ', u'ヌ', u'ネ', u'ノ', u'ハ', u'ヒ', u'フ', u'ヘ', u'ホ', u'マ', u'ミ',
    u'ム', u'メ', u'モ', u'ヤ', u'ユ', u'ヨ', u'ラ', u'リ', u'ル', u'レ', u'ロ', u'ワ', u'ン', u'゛', u'゜',
};
// FoldWidth indexes the table by the distance from U+FF61, so it needs exactly 63 entries. A lost
// or doubled one stops the build instead of shifting the kana after it.
static_assert(sizeof(HALF_KANA) / sizeof(HALF_KANA[0]) == 0xFF9F - 0xFF61 + 1);

// Asked about kana that FoldWidth made from half-width ones. ッ lies inside the range but has no
// voiced form: one step on from it is ツ, a different kana.
bool TakesVoicedMark(char32_t cp) {
    return (cp >= u'カ' && cp <= u'ト' && cp != u'ッ') || (cp >= u'ハ' && cp <= u'ホ') || cp == u'ウ';
}

bool TakesSemiVoicedMark(char32_t cp) { return cp >= u'ハ' && cp <= u'ホ'; }

// The voiced form of a kana that TakesVoicedMark: カ→ガ .. ト→ド step by
// the kana's pairs, ハ→バ in steps of three, ウ→ヴ.
char32_t Voiced(char32_t cp) { return cp == u'ウ' ? u'ヴ' : cp + 1; }
// Two steps because ハ, バ and パ follow one another, as do the other kana of that row.
char32_t SemiVoiced(char32_t cp) { return cp + 2; }

// Expects a character that has been through FoldWidth, so that full-width ａ arrives as a and
// leaves as A.
char32_t FoldCase(char32_t cp) {
    if (cp >= 'a' && cp <= 'z') return cp - 0x20;
    // The final sigma is left as it is: 0x20 below it no letter is assigned.
    if (cp >= 0x03B1 && cp <= 0x03C9 && cp != 0x03C2) return cp - 0x20;  // Greek
    if (cp >= 0x0430 && cp <= 0x044F) return cp - 0x20;                  // Cyrillic
    if (cp == 0x0451) return 0x0401;
    if (cp >= 0x2170 && cp <= 0x217F) return cp - 0x10;  // Roman numerals
    return cp;
}

char32_t FoldWidth(char32_t cp) {
    // Full-width ASCII lies at a fixed distance from ASCII: Ａ is U+FF21, and taking off 0xFEE0
    // gives 0x41.
    if (cp >= 0xFF01 && cp <= 0xFF5E) return cp - 0xFEE0;
    if (cp == 0x3000) return ' ';
    if (cp == 0xFFE5 || cp == 0x00A5) return '\\';
    if (cp >= 0xFF61 && cp <= 0xFF9F) return HALF_KANA[cp - 0xFF61];
    return cp;
}

// A table without a grid or a slot outside it gives an empty view, so a hit that does not fit the
// table reads nothing.
std::string_view CellTextOf(const CTableItem& table, int nCell) {
    if (!table.m_pGrid || nCell < 0 || static_cast<std::size_t>(nCell) >= table.m_pGrid->m_cells.size()) return {};
    return table.GetCellText(table.m_pGrid->m_cells[static_cast<std::size_t>(nCell)]);
}

}  // namespace

namespace {

// Appends to what out already holds, but the map counts from the first byte appended here. With a
// map each character takes the long way; the two short cuts below must give the same bytes,
// because AddHit applies a map made later to offsets in a buffer filled without one.
void FoldAppend(std::string_view strText, std::string& out, std::vector<std::size_t>* pMap) {
    if (pMap) {
        pMap->clear();
        pMap->reserve(strText.size() + 1);
    }
    std::size_t pos = 0;
    while (pos < strText.size()) {
        const auto b0 = static_cast<unsigned char>(strText[pos]);
        // The common characters that never fold, copied as they are: ASCII
        // other than small letters, and the ideographs (U+4000 .. U+9FFF).
        if (!pMap && b0 < 0x80 && !(b0 >= 'a' && b0 <= 'z')) {
            out += static_cast<char>(b0);
            ++pos;
            continue;
        }
        // Both following bytes are tested so that a broken or cut-off sequence still goes to
        // DecodeAt and becomes replacement characters.
        if (!pMap && b0 >= 0xE4 && b0 <= 0xE9 && pos + 2 < strText.size() &&
            (static_cast<unsigned char>(strText[pos + 1]) & 0xC0) == 0x80 &&
            (static_cast<unsigned char>(strText[pos + 2]) & 0xC0) == 0x80) {
            out.append(strText.data() + pos, 3);
            pos += 3;
            continue;
        }
        const std::size_t nFrom = pos;
        const char32_t cpRaw = DecodeAt(strText, pos);
        char32_t cp = FoldWidth(cpRaw);
        // A half-width voiced mark joins the half-width kana before it.
        if (cpRaw >= 0xFF66 && cpRaw <= 0xFF9D && pos < strText.size()) {
            // The look ahead uses its own position. pos moves past the mark only when the kana
            // takes it; otherwise the mark is read next as a character by itself.
            std::size_t nNext = pos;
            const char32_t cpMark = DecodeAt(strText, nNext);
            if (cpMark == 0xFF9E && TakesVoicedMark(cp)) {
                cp = Voiced(cp);
                pos = nNext;
            } else if (cpMark == 0xFF9F && TakesSemiVoicedMark(cp)) {
                cp = SemiVoiced(cp);
                pos = nNext;
            }
        }
        cp = FoldCase(cp);
        const std::size_t nBefore = out.size();
        Encode(cp, out);
        // Each byte written maps to the first byte of the character it came from. ｶﾞ is six bytes
        // and folds to the three of ガ, which all get the position of ｶ.
        if (pMap) pMap->insert(pMap->end(), out.size() - nBefore, nFrom);
    }
    if (pMap) pMap->push_back(strText.size());
}

// Calls fn(page, item, cell, text) for every text of the form that is not
// empty, in page and item order.
template <class F>
void ForEachText(const CForm& form, F&& fn) {
    // Extend uses this to store the texts and AddHit to list them again, so a text's number in
    // this order must be the number of zero bytes before it in the form's part of the buffer.
    // Leaving out empty texts is part of that agreement.
    for (int p = 0; p < form.GetPageCount(); ++p) {
        const CFormPage* pPage = form.GetPage(p);
        for (int i = 0; i < pPage->GetItemCount(); ++i) {
            const CFormItem* pItem = pPage->GetItem(i);
            if (const auto* pTitle = dynamic_cast<const CTitleItem*>(pItem)) {
                if (!pTitle->m_strText.empty()) fn(p, i, SEARCH_IN_TITLE, std::string_view(pTitle->m_strText));
            } else if (const auto* pTable = dynamic_cast<const CTableItem*>(pItem)) {
                // The caption comes before the cells, and a table without a grid can still have
                // one.
                if (pTable->m_pCaption && !pTable->m_pCaption->m_strText.empty())
                    fn(p, i, SEARCH_IN_CAPTION, std::string_view(pTable->m_pCaption->m_strText));
                if (!pTable->m_pGrid) continue;
                const auto& cells = pTable->m_pGrid->m_cells;
                for (std::size_t c = 0; c < cells.size(); ++c)
                    if (const std::string_view strText = pTable->GetCellText(cells[c]); !strText.empty())
                        fn(p, i, static_cast<int>(c), strText);
            }
        }
    }
}

}  // namespace

void CFormSearch::FoldInto(std::string_view strText, std::string& out) { FoldAppend(strText, out, nullptr); }

std::string CFormSearch::Fold(std::string_view strText, std::vector<std::size_t>* pMap) {
    std::string out;
    // Only a first guess: a broken byte grows to the three bytes of the replacement character.
    out.reserve(strText.size());
    FoldAppend(strText, out, pMap);
    return out;
}

CFormSearch::CFormSearch() = default;
CFormSearch::~CFormSearch() = default;

void CFormSearch::AddForm(const CForm* pForm) { m_forms.push_back(pForm); }

void CFormSearch::Clear() {
    // The buffers go together with the forms, since entry f of m_formStarts belongs to entry f of
    // m_forms.
    m_forms.clear();
    m_folded = CBuffer{};
    m_exact = CBuffer{};
}

// Checks the indexes from the form inwards, each before it is used, so a hit from another batch
// gives an empty view. Titles and captions are viewed in place, not copied, so the view lasts only
// while the item keeps its text.
std::string_view CFormSearch::TextOf(int nForm, int nPage, int nItem, int nCell) const {
    if (nForm < 0 || nForm >= GetFormCount()) return {};
    const CForm* pForm = m_forms[static_cast<std::size_t>(nForm)];
    if (!pForm || nPage < 0 || nPage >= pForm->GetPageCount()) return {};
    const CFormPage* pPage = pForm->GetPage(nPage);
    if (nItem < 0 || nItem >= pPage->GetItemCount()) return {};
    const CFormItem* pItem = pPage->GetItem(nItem);
    if (nCell == SEARCH_IN_TITLE) {
        const auto* pTitle = dynamic_cast<const CTitleItem*>(pItem);
        return pTitle ? std::string_view(pTitle->m_strText) : std::string_view();
    }
    const auto* pTable = dynamic_cast<const CTableItem*>(pItem);
    if (!pTable) return {};
    if (nCell == SEARCH_IN_CAPTION)
        return pTable->m_pCaption ? std::string_view(pTable->m_pCaption->m_strText) : std::string_view();
    return CellTextOf(*pTable, nCell);
}

std::size_t CFormSearch::Extend(CBuffer& buffer, bool bExact, std::size_t nForms, std::size_t nBytes) {
    // Starts at the first form the buffer lacks, so a later call goes on where this one stopped.
    // Forms are added whole: the budget is tested between them, and a large form can overrun it.
    for (std::size_t f = buffer.m_formStarts.size(); f < nForms && nBytes > 0; ++f) {
        const std::size_t nBefore = buffer.m_strText.size();
        // Noted before the null test, so that a null form takes its place with no texts and the
        // later starts keep their index.
        buffer.m_formStarts.push_back(nBefore);
        if (!m_forms[f]) continue;
        ForEachText(*m_forms[f], [&](int, int, int, std::string_view strText) {
            if (bExact) {
                buffer.m_strText.append(strText);
            } else {
                FoldAppend(strText, buffer.m_strText, nullptr);
            }
            // A zero byte ends every text: no query holds one, so no match
            // runs from one text into the next.
            buffer.m_strText += '\0';
        });
        // Limited to what is left, as an unsigned count would wrap round below zero.
        nBytes -= std::min(nBytes, buffer.m_strText.size() - nBefore);
    }
    return nBytes;
}

CFormSearch::CRun::CRun(std::string strNeedle, bool bExact, std::size_t nForms)
    : m_strNeedle(std::move(strNeedle)), m_bExact(bExact), m_nForms(nForms) {
    // The searcher keeps iterators into m_strNeedle, so it is made from the member, not the
    // argument. The needle must not change or move afterwards, which is why a run is not copyable
    // and is handed out by pointer.
    m_searcher.emplace(m_strNeedle.cbegin(), m_strNeedle.cend());
    // An empty needle is done at once, so Continue can count on at least one byte.
    m_bDone = m_strNeedle.empty();
}

CFormSearch::CRun::~CRun() = default;

std::unique_ptr<CFormSearch::CRun> CFormSearch::Begin(std::string_view strQuery, bool bExact) {
    std::string strNeedle(strQuery);
    // Zero bytes separate the texts in the buffer. Taken out of the query, they can't let a match
    // run across two texts; a query of nothing else becomes empty and finds nothing.
    std::erase(strNeedle, '\0');
    // The needle has to go through the same folding as the texts, or ｶﾞ would not meet the ガ in
    // the buffer.
    if (!bExact) strNeedle = Fold(strNeedle);
    // The number of forms is fixed here, so forms added later stay out of this run. Plain new is
    // used because the constructor is private and make_unique can't reach it.
    return std::unique_ptr<CRun>(new CRun(std::move(strNeedle), bExact, m_forms.size()));
}

bool CFormSearch::Continue(CRun& run, std::size_t nBytes) {
    if (run.m_bDone) return true;
    // Every slice gets on.
    nBytes = std::max<std::size_t>(nBytes, 1);
    // Another run of the same mode may already have filled the buffer, in part or beyond this
    // run's forms.
    CBuffer& buffer = run.m_bExact ? m_exact : m_folded;
    if (buffer.m_formStarts.size() < run.m_nForms) {
        nBytes = Extend(buffer, run.m_bExact, run.m_nForms, nBytes);
        // No matching starts until all the run's forms are in the buffer, so the first slices may
        // bring no hits. What is left of the budget goes to the scan.
        if (buffer.m_formStarts.size() < run.m_nForms) return false;
    }
    // The forms the run searches end where the next form's texts begin.
    const std::size_t nEnd =
        run.m_nForms < buffer.m_formStarts.size() ? buffer.m_formStarts[run.m_nForms] : buffer.m_strText.size();
    const std::size_t nNeedle = run.m_strNeedle.size();
    // The buffer may have grown since the last slice: positions, not
    // iterators, carry over.
    const std::string_view haystack(buffer.m_strText);
    while (run.m_nPos < nEnd && nBytes > 0) {
        // Compares the distance instead of adding first, since Find passes the largest size_t and
        // the sum would overflow.
        const std::size_t nSliceEnd = nEnd - run.m_nPos <= nBytes ? nEnd : run.m_nPos + nBytes;
        // A hit that begins in the slice is found whole.
        const std::size_t nLookEnd = std::min(nEnd, nSliceEnd + nNeedle - 1);
        const auto first = haystack.begin() + static_cast<std::ptrdiff_t>(run.m_nPos);
        const auto last = haystack.begin() + static_cast<std::ptrdiff_t>(nLookEnd);
        const auto found = std::search(first, last, *run.m_searcher);
        if (found == last) {
            nBytes -= nSliceEnd - run.m_nPos;
            // Goes on at the end of the slice, not of the look: the few bytes beyond were searched
            // only for matches that begin before them.
            run.m_nPos = nSliceEnd;
            continue;
        }
        const std::size_t nAt = static_cast<std::size_t>(found - haystack.begin());
        // A hit costs more than the bytes it covers: its place is worked
        // out and, folded, its text as written.
        nBytes -= std::min(nBytes, nAt + nNeedle - run.m_nPos + HIT_BYTES);
        // The search goes on behind the hit, so hits don't overlap: aa is found twice in aaaa, at
        // 0 and 2.
        run.m_nPos = nAt + nNeedle;
        AddHit(run, buffer, nAt);
    }
    run.m_bDone = run.m_nPos >= nEnd;
    return run.m_bDone;
}

void CFormSearch::AddHit(CRun& run, const CBuffer& buffer, std::size_t nAt) {
    const std::string_view haystack(buffer.m_strText);
    // The form is the last one that starts at or before the hit. Forms without texts share a start
    // with the next: with starts 0, 0 and 40, a hit at 5 gives index 2 less 1, the second form,
    // which holds the text.
    const auto formIt = std::upper_bound(buffer.m_formStarts.begin(), buffer.m_formStarts.end(), nAt);
    const int nForm = static_cast<int>(formIt - buffer.m_formStarts.begin()) - 1;
    const std::size_t nFormStart = buffer.m_formStarts[static_cast<std::size_t>(nForm)];
    // The list of texts is made once per form and kept while hits stay in it. This and the
    // counters below rely on hits coming in rising order.
    if (nForm != run.m_nTextsForm) {
        run.m_texts.clear();
        ForEachText(*m_forms[static_cast<std::size_t>(nForm)],
                    [&](int p, int i, int c, std::string_view) { run.m_texts.push_back({p, i, c}); });
        run.m_nTextsForm = nForm;
        // Text numbers begin again at 0 in each form, so the old map must not pass for the new
        // form's text of the same number.
        run.m_nMapped = static_cast<std::size_t>(-1);
        run.m_nCounted = run.m_nTextStart = nFormStart;
        run.m_nText = 0;
    }
    // The zero bytes before the hit count the texts before its own.
    while (run.m_nCounted < nAt) {
        // For the texts AB and CD and a hit on D at 4, the zero byte at 2 moves the text start to
        // 3 and the count to 1. No other lies before 4, so the hit is in the second text at offset
        // 1.
        const void* pZero = std::memchr(haystack.data() + run.m_nCounted, '\0', nAt - run.m_nCounted);
        if (pZero == nullptr) {
            run.m_nCounted = nAt;
            break;
        }
        run.m_nCounted = static_cast<std::size_t>(static_cast<const char*>(pZero) - haystack.data()) + 1;
        run.m_nTextStart = run.m_nCounted;
        ++run.m_nText;
    }
    // When the form now lists fewer texts than the buffer holds, the hit has no place and is
    // dropped.
    if (run.m_nText >= run.m_texts.size()) return;
    const std::size_t nOffset = nAt - run.m_nTextStart;
    const CSegment& segment = run.m_texts[run.m_nText];
    const std::size_t nNeedle = run.m_strNeedle.size();

    // In the exact mode the buffer holds the bytes as written, so offset and length already fit.
    CSearchHit hit{nForm, segment.m_nPage, segment.m_nItem, segment.m_nCell, nOffset, nNeedle};
    if (!run.m_bExact) {
        // Back from the folded text to the text as written.
        if (run.m_nMapped != run.m_nText) {
            // The map is made only for a text with a hit, and once for all hits in it, so the
            // buffer needs none.
            Fold(TextOf(nForm, segment.m_nPage, segment.m_nItem, segment.m_nCell), &run.m_map);
            run.m_nMapped = run.m_nText;
        }
        const std::vector<std::size_t>& map = run.m_map;
        // The map is never empty, as its last entry is the text's length; both positions are held
        // to it. For aｶﾞb the map is 0, 1, 1, 1, 7, 8: ガ found at 1 with 3 bytes runs from 1 to 7,
        // so the hit is 6 bytes long.
        const std::size_t nEnd = std::min(nOffset + nNeedle, map.size() - 1);
        hit.m_nStart = map[std::min(nOffset, map.size() - 1)];
        hit.m_nLength = map[nEnd] - hit.m_nStart;
    }
    run.m_hits.push_back(hit);
}

std::vector<CSearchHit> CFormSearch::Find(std::string_view strQuery, bool bExact) {
    const std::unique_ptr<CRun> pRun = Begin(strQuery, bExact);
    // With the largest budget a call need not stop between forms; going through Continue gives the
    // same hits in the same order as a sliced run.
    while (!Continue(*pRun, static_cast<std::size_t>(-1))) {
    }
    return pRun->TakeHits();
}

std::string_view CFormSearch::GetText(const CSearchHit& hit) const {
    return TextOf(hit.m_nForm, hit.m_nPage, hit.m_nItem, hit.m_nCell);
}
CSearchContext CFormSearch::GetContext(const CSearchHit& hit, std::size_t nAround) const {
    CSearchContext context;
    const std::string_view strText = GetText(hit);
    // The length is compared with what remains after the start, so that adding the two can't wrap
    // round. A hit that does not fit gives an empty context.
    if (hit.m_nStart > strText.size() || hit.m_nLength > strText.size() - hit.m_nStart) return context;

    // Bytes of the form 10xxxxxx continue a character; the others, and the end of the text, are
    // places to cut.
    auto isLead = [&](std::size_t pos) {
        return pos >= strText.size() || (static_cast<unsigned char>(strText[pos]) & 0xC0) != 0x80;
    };
    std::size_t nFrom = hit.m_nStart;
    for (std::size_t n = 0; n < nAround && nFrom > 0; ++n) {
        // Each turn steps back over one whole character: from behind カ it goes three bytes to its
        // lead byte.
        do --nFrom;
        while (nFrom > 0 && !isLead(nFrom));
    }
    std::size_t nTo = hit.m_nStart + hit.m_nLength;
    for (std::size_t n = 0; n < nAround && nTo < strText.size(); ++n) {
        do ++nTo;
        while (nTo < strText.size() && !isLead(nTo));
    }

    auto append = [&](std::string_view part) {
        // One byte is replaced by one byte, so the hit keeps its length; a carriage return with a
        // line feed becomes two spaces.
        for (char ch : part) context.m_strText += (ch == '\n' || ch == '\r' || ch == '\t') ? ' ' : ch;
    };
    if (nFrom > 0) context.m_strText += "…";
    append(strText.substr(nFrom, hit.m_nStart - nFrom));
    // Measured in the new string, as the ellipsis, three bytes in UTF-8, and the text before the
    // hit now lie ahead of it.
    context.m_nStart = context.m_strText.size();
    append(strText.substr(hit.m_nStart, hit.m_nLength));
    context.m_nLength = context.m_strText.size() - context.m_nStart;
    append(strText.substr(hit.m_nStart + hit.m_nLength, nTo - hit.m_nStart - hit.m_nLength));
    if (nTo < strText.size()) context.m_strText += "…";
    return context;
}

CRect SearchHitRect(const CForm& form, const CSearchHit& hit, double dScale) {
    if (hit.m_nPage < 0 || hit.m_nPage >= form.GetPageCount()) return {};
    const CFormPage& page = *form.GetPage(hit.m_nPage);
    if (hit.m_nItem < 0 || hit.m_nItem >= page.GetItemCount()) return {};
    const CFormItem* pItem = page.GetItem(hit.m_nItem);
    // The window's geometry: its scale, each page's own printer offset.
    CRenderContext rc;
    rc.dScale = dScale;
    // Logical units are 0.1 mm, so at scale 1 a millimetre is 10 of them.
    const double dPerMm = 10.0 * dScale;
    if (hit.m_nCell == SEARCH_IN_TITLE) {
        const auto* pTitle = dynamic_cast<const CTitleItem*>(pItem);
        if (!pTitle) return {};
        // Y grows upwards, so the line's bottom is its top less the character height: a 4 mm font
        // at scale 1 takes 40 units.
        const int nTop = MmToLogicalY(page.GetEffectiveMargin(MARGIN_TOP, rc) + pTitle->m_dY, dScale);
        return CRect{MmToLogicalX(page.GetEffectiveMargin(MARGIN_LEFT, rc), dScale), nTop,
                     MmToLogicalX(page.GetDrawableWidth(rc) - page.GetEffectiveMargin(MARGIN_RIGHT, rc), dScale),
                     SatSub(nTop, CeilToLogical(pTitle->m_font.m_dSize * dPerMm))};
    }
    const auto* pTable = dynamic_cast<const CTableItem*>(pItem);
    if (!pTable) return {};
    if (hit.m_nCell == SEARCH_IN_CAPTION) {
        if (!pTable->m_pCaption) return {};
        const CPoint corner = pTable->ToDevice(0.0, 0.0, rc);
        const CPoint right = pTable->ToDevice(pTable->m_dWidth, 0.0, rc);
        // The caption stands on the table's top edge, so its height is added to that edge to get
        // the top.
        return CRect{corner.x, SatAdd(corner.y, CeilToLogical(pTable->m_pCaption->m_font.m_dSize * dPerMm)),
                     right.x, corner.y};
    }
    if (!pTable->m_pGrid || hit.m_nCell < 0 || static_cast<std::size_t>(hit.m_nCell) >= pTable->m_pGrid->m_cells.size())
        return {};
    const int nCols = pTable->m_pGrid->m_nCols;
    // Slots run row by row: with 5 columns, slot 7 is column 2 of row 1, both from 0.
    const CCellBox box = pTable->GetCellBox(hit.m_nCell % nCols, hit.m_nCell / nCols);
    const CPoint topLeft = pTable->ToDevice(box.m_dLeft, box.m_dTop, rc);
    // The span's far edges are taken so that a merged cell is covered whole, not just its first
    // slot.
    const CPoint bottomRight = pTable->ToDevice(box.m_dSpanRight, box.m_dSpanBottom, rc);
    return CRect{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}
