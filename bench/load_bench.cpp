// Throughput of the form language on large generated files: lexing alone,
// and loading (parse and build the model), with the peak heap memory of a
// load as a multiple of the file size.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "support/FormFileGenerator.h"
#include "lang/FormLoader.h"
#include "lang/InputStream.h"
#include "lang/KsfLexer.h"

// Heap accounting for the peak-memory counters.
namespace {
// Counting costs time, so only the memory benchmark turns it on.
std::atomic<bool> g_bCounting{false};
std::atomic<long long> g_nHeapNow{0};
std::atomic<long long> g_nHeapPeak{0};

void* CountedAlloc(std::size_t n) {
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p == nullptr) throw std::bad_alloc();
    if (!g_bCounting.load(std::memory_order_relaxed)) return p;
    const long long nNow = g_nHeapNow += static_cast<long long>(malloc_usable_size(p));
    long long nPeak = g_nHeapPeak.load();
    while (nNow > nPeak && !g_nHeapPeak.compare_exchange_weak(nPeak, nNow)) {
    }
    return p;
}

void CountedFree(void* p) {
    if (p == nullptr) return;
    if (g_bCounting.load(std::memory_order_relaxed)) g_nHeapNow -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}
}  // namespace

void* operator new(std::size_t n) { return CountedAlloc(n); }
void* operator new[](std::size_t n) { return CountedAlloc(n); }
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
void operator delete(void* p, std::size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { CountedFree(p); }

namespace {

constexpr std::size_t kFileBytes = 32u << 20;

const std::string& File(int nKind) {
    if (nKind == GEN_INVOICES) {
        static const std::string invoices = GenerateFormFile(GEN_INVOICES, kFileBytes);
        return invoices;
    }
    static const std::string plain = GenerateFormFile(GEN_PLAIN, kFileBytes);
    return plain;
}

void BM_Lex(benchmark::State& state) {
    const std::string& file = File(static_cast<int>(state.range(0)));
    long long nTokens = 0;
    for (auto _ : state) {
        CMemoryInputStream input(file.data(), file.size());
        CKsfLexer lexer(input);
        nTokens = 0;
        CKsfToken tok;
        for (;;) {
            lexer.NextToken(false, tok);
            if (tok.Is(TK_EOF)) break;
            ++nTokens;
        }
        benchmark::DoNotOptimize(nTokens);
    }
    state.SetBytesProcessed(static_cast<long long>(state.iterations()) * static_cast<long long>(file.size()));
    state.counters["tokens"] = static_cast<double>(nTokens);
    state.counters["MB"] = static_cast<double>(file.size()) / (1 << 20);
}

void BM_Load(benchmark::State& state) {
    const std::string& file = File(static_cast<int>(state.range(0)));
    std::size_t nForms = 0;
    for (auto _ : state) {
        CMemoryInputStream input(file.data(), file.size());
        CLoadResult result = CFormLoader::Load(input);
        if (result.error) state.SkipWithError(result.error->BuildMessage().c_str());
        nForms = result.forms.size();
        benchmark::DoNotOptimize(result);
        // Freeing the forms is not part of loading them.
        state.PauseTiming();
        result = CLoadResult();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<long long>(state.iterations()) * static_cast<long long>(file.size()));
    state.counters["forms"] = static_cast<double>(nForms);
    state.counters["MB"] = static_cast<double>(file.size()) / (1 << 20);
}

// The heap a load needs at its peak (the model and everything the parser
// holds on the way), as a multiple of the file size.
void BM_LoadPeakMemory(benchmark::State& state) {
    const std::string& file = File(static_cast<int>(state.range(0)));
    double dPeakRatio = 0.0;
    for (auto _ : state) {
        g_nHeapNow = 0;
        g_nHeapPeak = 0;
        g_bCounting = true;
        {
            CMemoryInputStream input(file.data(), file.size());
            CLoadResult result = CFormLoader::Load(input);
            benchmark::DoNotOptimize(result);
            dPeakRatio = static_cast<double>(g_nHeapPeak.load()) / static_cast<double>(file.size());
        }
        g_bCounting = false;
    }
    state.counters["peak_x_file"] = dPeakRatio;
    state.counters["MB"] = static_cast<double>(file.size()) / (1 << 20);
}

}  // namespace

BENCHMARK(BM_Lex)->Arg(GEN_PLAIN)->Arg(GEN_INVOICES)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->Arg(GEN_PLAIN)->Arg(GEN_INVOICES)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPeakMemory)->Arg(GEN_PLAIN)->Arg(GEN_INVOICES)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
