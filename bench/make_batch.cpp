// Writes a generated batch of invoices for the whole-process benchmark:
//     make_batch FORMS OUT
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/InvoiceBatch.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_batch FORMS OUT\n");
        return 2;
    }
    const std::string strFile = InvoiceBatch(std::strtoul(argv[1], nullptr, 10), GEN_BATCH);
    std::FILE* pOut = std::fopen(argv[2], "wb");
    if (pOut == nullptr || std::fwrite(strFile.data(), 1, strFile.size(), pOut) != strFile.size() ||
        std::fclose(pOut) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
