/*
 * Sizes a batch by measuring the average form in a sample, then generates that many bytes and cuts
 * at a closing body tag.
 */
#include "support/InvoiceBatch.h"

#include <algorithm>

#include "support/FormFileGenerator.h"

namespace {

std::size_t CountOf(const std::string& strText, const std::string& strWhat) {
    std::size_t n = 0;
    for (std::size_t pos = strText.find(strWhat); pos != std::string::npos; pos = strText.find(strWhat, pos + 1)) ++n;
    return n;
}

}  // namespace

// Generated a little long, then cut after the last wanted form.
std::string InvoiceBatch(std::size_t nForms, int nKind) {
    const std::string strSample = GenerateFormFile(nKind, 200000);
    const std::size_t nPerForm = strSample.size() / std::max<std::size_t>(1, CountOf(strSample, "[/BODY]"));
    // A tenth is added because form sizes vary: 100 forms averaging 5000 bytes ask for 550000.
    std::string strFile = GenerateFormFile(nKind, nPerForm * nForms * 11 / 10);
    std::size_t pos = 0;
    for (std::size_t i = 0; i < nForms; ++i) {
        pos = strFile.find("[/BODY]", pos);
        if (pos == std::string::npos) return strFile;
        pos += 7;
    }
    strFile.resize(pos);
    // The cut took the line breaks after the last tag, so one is put back.
    strFile += "\r\n";
    return strFile;
}
