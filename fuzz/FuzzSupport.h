#pragma once
// Shared by the fuzz targets: loading a buffer and a hard stop for a broken
// invariant (a crash libFuzzer records with its input).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "lang/FormLoader.h"
#include "lang/InputStream.h"

#define KESTRIN_FUZZ_CHECK(cond)                                                               \
    do {                                                                                       \
        if (!(cond)) {                                                                         \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)

inline CLoadResult FuzzLoad(const std::uint8_t* pData, std::size_t nSize) {
    CMemoryInputStream input(pData, nSize);
    return CFormLoader::Load(input);
}

// Loads with the reader's buffer starting at nBufferSize bytes.
inline CLoadResult FuzzLoadInBuffer(const std::uint8_t* pData, std::size_t nSize, int nBufferSize) {
    CMemoryInputStream input(pData, nSize);
    return CFormLoader::Load(input, {}, nBufferSize);
}

// What every load must give, whatever the bytes: either forms, an error or
// the no-forms flag, consistently, and a message for the error.
inline void CheckLoadResult(const CLoadResult& result) {
    KESTRIN_FUZZ_CHECK(result.bNoForms == (result.forms.empty() && !result.error));
    if (result.error) {
        KESTRIN_FUZZ_CHECK(result.error->m_nCode >= 2 && result.error->m_nCode <= 20);
        KESTRIN_FUZZ_CHECK(result.error->m_nLine >= -1);
        KESTRIN_FUZZ_CHECK(!result.error->BuildMessage().empty());
    }
    for (const auto& pForm : result.forms) {
        KESTRIN_FUZZ_CHECK(pForm->GetPageCount() >= 1);
        KESTRIN_FUZZ_CHECK(pForm->m_nEndPage == pForm->GetPageCount());
        KESTRIN_FUZZ_CHECK(!pForm->GetTitleText().empty() || pForm->m_pTitle != nullptr);
    }
}
