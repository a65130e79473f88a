#pragma once
// Generates large, realistic form files for the benchmarks, in code page
// 932 with CR LF line breaks, deterministically (the same seed gives the
// same bytes).

#include <cstddef>
#include <string>

enum : int {
    // Forms of titles and page breaks: reports, notices, cover sheets.
    GEN_PLAIN = 0,
    // Invoice batches: several tables of tens of cells on every form.
    GEN_INVOICES = 1,
    // Monthly invoice batches as offices print them: two tables of about
    // 35 cells on each invoice, most on A4 portrait, some on A3 landscape.
    GEN_BATCH = 2,
};

// Whole forms are appended until the file holds at least nMinBytes.
std::string GenerateFormFile(int nKind, std::size_t nMinBytes, unsigned nSeed = 1);
