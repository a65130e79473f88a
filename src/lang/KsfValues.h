// The numbers of the form language and the limits of a table grid, shared by
// the parser and the scanner that checks forms straight from the bytes.
#pragma once

#include <cstddef>
#include <string_view>

class CKsfValues {
public:
    // Limits of a table grid: no real form comes near them, and they keep a
    // hostile ROWS or COLS from exhausting memory.
    static constexpr int MAX_GRID_SIDE = 32767;
    static constexpr long long MAX_GRID_SLOTS = 1000000;
    // Slots of all tables of one load together: MAX_GRID_SLOTS, and one more
    // for every byte of the blocks read (CKsfLexer::GetBlockBytes). A slot costs its cell whether or not the file
    // fills it, so without this a few hundred bytes of empty giant tables
    // would take gigabytes.
    static constexpr long long GRID_SLOTS_PER_BYTE = 1;

    // The longest leading part of strText that reads as a decimal number
    // (white space, sign, digits, point, exponent; never hexadecimal,
    // infinity or NaN). Values beyond the double range saturate. Returns the
    // number of bytes used, 0 when there is no number.
    static std::size_t ParseNumber(std::string_view strText, std::size_t nAt, double& dValue);
    // The leading decimal integer (white space, sign, digits), clamped to the
    // 32-bit range; false when there is none.
    static bool ParseInteger(std::string_view strText, int& nValue);
};
