// Finding a customer's name in a batch of 10,000 invoices: the first search
// of a freshly opened batch (which folds every text once) and a search
// after that, in both matching modes; and the slices the window runs such
// searches in, each the longest the window waits between two events.
// Loading the batch is not timed.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "lang/FormLoader.h"
#include "lang/InputStream.h"
#include "model/FormSearch.h"
#include "support/InvoiceBatch.h"

namespace {

constexpr std::size_t kForms = 10000;

const CLoadResult& Batch() {
    static const CLoadResult result = [] {
        const std::string strFile = InvoiceBatch(kForms);
        CMemoryInputStream input(strFile.data(), strFile.size());
        return CFormLoader::Load(input);
    }();
    return result;
}

// The name as a clerk types it: full-width katakana for a name the invoices
// write in half-width.
const char* const kQueries[] = {"株式会社山田商事", "大阪データ処理"};

void BM_FirstSearch(benchmark::State& state) {
    const CLoadResult& batch = Batch();
    const bool bExact = state.range(0) != 0;
    std::size_t nHits = 0;
    for (auto _ : state) {
        CFormSearch search;
        for (const auto& pForm : batch.forms) search.AddForm(pForm.get());
        nHits = search.Find(kQueries[0], bExact).size();
        benchmark::DoNotOptimize(nHits);
    }
    state.counters["forms"] = static_cast<double>(batch.forms.size());
    state.counters["hits"] = static_cast<double>(nHits);
    if (batch.forms.size() != kForms || nHits == 0) state.SkipWithError("the batch is not what it should be");
}

void BM_LaterSearch(benchmark::State& state) {
    const CLoadResult& batch = Batch();
    const bool bExact = state.range(0) != 0;
    CFormSearch search;
    for (const auto& pForm : batch.forms) search.AddForm(pForm.get());
    search.Find("x", bExact);
    std::size_t nHits = 0;
    for (auto _ : state) {
        nHits = search.Find(kQueries[1], bExact).size();
        benchmark::DoNotOptimize(nHits);
    }
    state.counters["hits"] = static_cast<double>(nHits);
    if (!bExact && nHits == 0) state.SkipWithError("the half-width name was not found");
}

// One form of one table of nRows rows of six cells, against the same rows
// over a hundred forms: a query that hits nearly every cell costs the same
// in both, whatever one form holds.
std::string TableRows(int nRows, int nForms) {
    std::string str;
    for (int f = 0; f < nForms; ++f) {
        str += "[HEAD][/HEAD][BODY][TABLE ROWS=" + std::to_string(nRows / nForms) + " COLS=6]";
        for (int r = 0; r < nRows / nForms; ++r) {
            str += "[TR]";
            const int nRow = f * (nRows / nForms) + r;
            for (int c = 0; c < 6; ++c) str += "[TD]" + std::to_string(nRow * 6 + c + 1) + "[/TD]";
            str += "[/TR]";
        }
        str += "[/TABLE][/BODY]\n";
    }
    return str;
}

void BM_HitsInOneLargeForm(benchmark::State& state) {
    const std::string strFile = TableRows(20000, static_cast<int>(state.range(0)));
    CMemoryInputStream input(strFile.data(), strFile.size());
    const CLoadResult batch = CFormLoader::Load(input);
    CFormSearch search;
    for (const auto& pForm : batch.forms) search.AddForm(pForm.get());
    search.Find("x", false);
    std::size_t nHits = 0;
    for (auto _ : state) {
        nHits = search.Find("1", false).size();
        benchmark::DoNotOptimize(nHits);
    }
    state.counters["hits"] = static_cast<double>(nHits);
    if (batch.error || nHits < 20000) state.SkipWithError("the rows are not what they should be");
}

// One slice of a window's search at a time, searches begun afresh (with
// every text to fold) as they end: the batch of invoices (0) or the one
// form of 20,000 rows, searched for "1" (1).
void BM_WindowSearchSlice(benchmark::State& state) {
    const bool bLargeForm = state.range(0) != 0;
    const CLoadResult largeForm = [&] {
        if (!bLargeForm) return CLoadResult{};
        const std::string strFile = TableRows(20000, 1);
        CMemoryInputStream input(strFile.data(), strFile.size());
        return CFormLoader::Load(input);
    }();
    const CLoadResult& batch = bLargeForm ? largeForm : Batch();
    const char* pszQuery = bLargeForm ? "1" : kQueries[0];
    std::unique_ptr<CFormSearch> pSearch;
    std::unique_ptr<CFormSearch::CRun> pRun;
    std::size_t nSlices = 0;
    std::size_t nSearches = 0;
    for (auto _ : state) {
        if (!pRun) {
            state.PauseTiming();
            pRun.reset();
            pSearch = std::make_unique<CFormSearch>();
            for (const auto& pForm : batch.forms) pSearch->AddForm(pForm.get());
            pRun = pSearch->Begin(pszQuery, false);
            state.ResumeTiming();
        }
        ++nSlices;
        if (pSearch->Continue(*pRun, CFormSearch::SLICE_BYTES)) {
            pRun.reset();
            ++nSearches;
        }
        benchmark::DoNotOptimize(pRun);
    }
    state.counters["slices_per_search"] =
        nSearches > 0 ? static_cast<double>(nSlices) / static_cast<double>(nSearches) : static_cast<double>(nSlices);
    if (batch.forms.empty()) state.SkipWithError("nothing to search");
}

}  // namespace

BENCHMARK(BM_WindowSearchSlice)->ArgName("large_form")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HitsInOneLargeForm)->ArgName("forms")->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstSearch)->ArgName("exact")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaterSearch)->ArgName("exact")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
