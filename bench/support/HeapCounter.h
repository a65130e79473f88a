#pragma once
// Heap accounting for the peak-memory counters of a benchmark program.
// Include this header in exactly one source file of the program: it replaces
// the global operator new and delete. Counting costs time, so it is off until
// a benchmark turns it on.

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

inline std::atomic<bool> g_bHeapCounting{false};
inline std::atomic<long long> g_nHeapNow{0};
inline std::atomic<long long> g_nHeapPeak{0};

namespace heap_counter {

inline void* CountedAlloc(std::size_t n) {
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p == nullptr) throw std::bad_alloc();
    if (!g_bHeapCounting.load(std::memory_order_relaxed)) return p;
    const long long nNow = g_nHeapNow += static_cast<long long>(malloc_usable_size(p));
    long long nPeak = g_nHeapPeak.load();
    while (nNow > nPeak && !g_nHeapPeak.compare_exchange_weak(nPeak, nNow)) {
    }
    return p;
}

inline void CountedFree(void* p) {
    if (p == nullptr) return;
    if (g_bHeapCounting.load(std::memory_order_relaxed)) {
        g_nHeapNow -= static_cast<long long>(malloc_usable_size(p));
    }
    std::free(p);
}

}  // namespace heap_counter

void* operator new(std::size_t n) { return heap_counter::CountedAlloc(n); }
void* operator new[](std::size_t n) { return heap_counter::CountedAlloc(n); }
void operator delete(void* p) noexcept { heap_counter::CountedFree(p); }
void operator delete[](void* p) noexcept { heap_counter::CountedFree(p); }
void operator delete(void* p, std::size_t) noexcept { heap_counter::CountedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { heap_counter::CountedFree(p); }
