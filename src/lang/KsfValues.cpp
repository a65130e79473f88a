/*
 * Turns the leading part of a text into a double or an int without consulting the process locale.
 * The floating path first marks out the run shaped like a decimal number and converts just that
 * run. Both parsers leave the caller's output untouched when they find no digits.
 */
#include "lang/KsfValues.h"

#include <charconv>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>
#include <system_error>

namespace {

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }
bool IsSpace(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r'; }

// Converts text already known to be a decimal number, independent of the
// locale. Values beyond the double range saturate at its largest value.
double ConvertNumber(const char* pBegin, const char* pEnd) {
    bool bNegative = false;
    // from_chars rejects a leading plus, so the sign is taken off here and applied at the end.
    if (pBegin < pEnd && (*pBegin == '+' || *pBegin == '-')) {
        bNegative = *pBegin == '-';
        ++pBegin;
    }
    double d = 0.0;
    const auto result = std::from_chars(pBegin, pEnd, d, std::chars_format::general);
    // This error covers both overflow and underflow and leaves d unset; strtod_l tells them apart:
    // 1e999 gives infinity, cut to DBL_MAX, while 1e-999 gives 0.
    if (result.ec == std::errc::result_out_of_range) {
        static locale_t hLocale = newlocale(LC_ALL_MASK, "C", nullptr);
        const std::string str(pBegin, pEnd);
        d = hLocale != nullptr ? strtod_l(str.c_str(), nullptr, hLocale) : 0.0;
        if (std::isinf(d)) d = DBL_MAX;
    }
    return bNegative ? -d : d;
}

}  // namespace

std::size_t CKsfValues::ParseNumber(std::string_view strText, std::size_t nAt, double& dValue) {
    const std::size_t n = strText.size();
    std::size_t i = nAt;
    while (i < n && IsSpace(strText[i])) ++i;
    const std::size_t nStart = i;
    if (i < n && (strText[i] == '+' || strText[i] == '-')) ++i;
    std::size_t nDigits = 0;
    while (i < n && IsDigit(strText[i])) ++i, ++nDigits;
    if (i < n && strText[i] == '.') {
        ++i;
        while (i < n && IsDigit(strText[i])) ++i, ++nDigits;
    }
    if (nDigits == 0) return 0;
    if (i < n && (strText[i] == 'e' || strText[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < n && (strText[j] == '+' || strText[j] == '-')) ++j;
        // An exponent counts only with a digit behind it: "12em" uses 2 bytes and leaves "em" to
        // the caller.
        if (j < n && IsDigit(strText[j])) {
            while (j < n && IsDigit(strText[j])) ++j;
            i = j;
        }
    }
    dValue = ConvertNumber(strText.data() + nStart, strText.data() + i);
    // Skipped white space counts too, so nAt plus the result is where the number ends.
    return i - nAt;
}

bool CKsfValues::ParseInteger(std::string_view strText, int& nValue) {
    const std::size_t n = strText.size();
    std::size_t i = 0;
    while (i < n && IsSpace(strText[i])) ++i;
    bool bNegative = false;
    if (i < n && (strText[i] == '+' || strText[i] == '-')) bNegative = strText[i++] == '-';
    if (i >= n || !IsDigit(strText[i])) return false;
    long long nMagnitude = 0;
    for (; i < n && IsDigit(strText[i]); ++i) {
        // Digits stop adding once past 2147483648, so the magnitude stays below 21474836490 and
        // cannot overflow, yet still clamps.
        if (nMagnitude <= static_cast<long long>(INT_MAX) + 1) nMagnitude = nMagnitude * 10 + (strText[i] - '0');
    }
    const long long nSigned = bNegative ? -nMagnitude : nMagnitude;
    nValue = static_cast<int>(nSigned < INT_MIN ? INT_MIN : nSigned > INT_MAX ? INT_MAX : nSigned);
    return true;
}
