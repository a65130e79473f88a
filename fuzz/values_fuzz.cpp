// The value readers that take text apart themselves: the quoted and the bare
// pair (IMAGE TL), the quoted and the bare size list (SIZE ROW), reached
// through a one-form wrapper around the input, and the number and integer
// conversions checked against the C library's.
//
// The first input byte picks the wrapper; the rest is the value. Quoted
// values are escaped so that the reader sees exactly the input's bytes.

#include <cerrno>
#include <cfloat>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "lang/KsfParser.h"
#include "model/Form.h"
#include "model/FormPage.h"
#include "model/TableItem.h"

namespace {

constexpr int kListRows = 8;

std::string Quoted(const std::string& str) {
    std::string strOut = "\"";
    for (char ch : str) {
        if (ch == '"' || ch == '\\') strOut += '\\';
        strOut += ch;
    }
    return strOut + "\"";
}

std::string Wrap(unsigned char chMode, const std::string& strValue) {
    const std::string strHead = "[HEAD][/HEAD][BODY]";
    const std::string strTable = "[TABLE ROWS=" + std::to_string(kListRows) + " COLS=2][SIZE ROW=";
    switch (chMode % 4) {
        case 0: return strHead + "[IMAGE TL=" + Quoted(strValue) + "][/BODY]";
        case 1: return strHead + "[IMAGE TL=" + strValue + "][/BODY]";
        case 2: return strHead + strTable + Quoted(strValue) + "][/TABLE][/BODY]";
        default: return strHead + strTable + strValue + "][/TABLE][/BODY]";
    }
}

bool StartsWithSpecialWord(const std::string& str) {
    // Hexadecimal, infinity and NaN, which the C library reads and the form
    // language does not.
    std::size_t i = 0;
    while (i < str.size() && std::string_view(" \t\n\v\f\r").find(str[i]) != std::string_view::npos) ++i;
    if (i < str.size() && (str[i] == '+' || str[i] == '-')) ++i;
    if (i < str.size() && (str[i] == 'i' || str[i] == 'I' || str[i] == 'n' || str[i] == 'N')) return true;
    return i + 1 < str.size() && str[i] == '0' && (str[i + 1] == 'x' || str[i + 1] == 'X');
}

void CheckNumberConversions(const std::string& str) {
    static locale_t hLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    if (str.find('\0') != std::string::npos || StartsWithSpecialWord(str)) return;
    double d = 0.0;
    const std::size_t nUsed = CKsfParser::ParseNumber(str, 0, d);
    char* pEnd = nullptr;
    double dRef = strtod_l(str.c_str(), &pEnd, hLocale);
    const auto nRefUsed = static_cast<std::size_t>(pEnd - str.c_str());
    KESTRIN_FUZZ_CHECK(nUsed == nRefUsed);
    if (nUsed > 0) {
        if (std::isinf(dRef)) dRef = std::copysign(DBL_MAX, dRef);
        KESTRIN_FUZZ_CHECK(d == dRef);
        KESTRIN_FUZZ_CHECK(std::isfinite(d));
    }

    int n = 0;
    const bool bInteger = CKsfParser::ParseInteger(str, n);
    errno = 0;
    char* pIntEnd = nullptr;
    const long long nRef = std::strtoll(str.c_str(), &pIntEnd, 10);
    KESTRIN_FUZZ_CHECK(bInteger == (pIntEnd != str.c_str()));
    if (bInteger) {
        const long long nClamped = nRef < INT_MIN ? INT_MIN : nRef > INT_MAX ? INT_MAX : nRef;
        KESTRIN_FUZZ_CHECK(n == nClamped);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
    if (nSize == 0) return 0;
    const unsigned char chMode = pData[0];
    const std::string strValue(reinterpret_cast<const char*>(pData + 1), nSize - 1);
    CheckNumberConversions(strValue);

    const std::string strForm = Wrap(chMode, strValue);
    const CLoadResult result = FuzzLoad(reinterpret_cast<const std::uint8_t*>(strForm.data()), strForm.size());
    CheckLoadResult(result);
    if (chMode % 4 >= 2 && !result.error) {
        // A list the reader accepted fits the table, and every row got a
        // height from it.
        KESTRIN_FUZZ_CHECK(result.forms.size() == 1);
        const CFormPage& page = *result.forms[0]->GetPage(0);
        KESTRIN_FUZZ_CHECK(page.GetItemCount() == 1);
        const auto& table = static_cast<const CTableItem&>(*page.GetItem(0));
        for (const CTableRow& row : table.m_rows) {
            KESTRIN_FUZZ_CHECK(row.m_dHeight >= 0.0 && row.m_dHeight <= static_cast<double>(UINT_MAX));
        }
    }
    return 0;
}
