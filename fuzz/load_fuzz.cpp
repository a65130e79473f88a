// Arbitrary bytes through the whole loading loop: lexer, parser, model and
// the message of the first error.

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
    const CLoadResult result = FuzzLoad(pData, nSize);
    CheckLoadResult(result);
    return 0;
}
