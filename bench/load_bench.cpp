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
#include "support/HeapCounter.h"
#include "lang/FormLoader.h"
#include "lang/InputStream.h"
#include "lang/KsfLexer.h"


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
        for (;;) {
            if (lexer.NextTokenRef(false).Is(TK_EOF)) break;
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
        g_bHeapCounting = true;
        {
            CMemoryInputStream input(file.data(), file.size());
            CLoadResult result = CFormLoader::Load(input);
            benchmark::DoNotOptimize(result);
            dPeakRatio = static_cast<double>(g_nHeapPeak.load()) / static_cast<double>(file.size());
        }
        g_bHeapCounting = false;
    }
    state.counters["peak_x_file"] = dPeakRatio;
    state.counters["MB"] = static_cast<double>(file.size()) / (1 << 20);
}

}  // namespace

BENCHMARK(BM_Lex)->Arg(GEN_PLAIN)->Arg(GEN_INVOICES)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->Arg(GEN_PLAIN)->Arg(GEN_INVOICES)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPeakMemory)->Arg(GEN_PLAIN)->Arg(GEN_INVOICES)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
