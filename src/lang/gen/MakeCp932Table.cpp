// Writes the decoding table of code page 932 as the system's converter
// decodes it, as C++ source: make_cp932_table OUTPUT.
//
// For every byte on its own and every pair of a lead byte and any second
// byte, the table holds the code point the converter gives, or nothing
// when it refuses the sequence. The build fails when the converter is
// missing or decodes a sequence into anything but one character.

#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

bool IsLeadByte(unsigned b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// The one code point nCount bytes decode to, 0 when the converter refuses
// them or leaves any unread.
std::uint32_t Decode(iconv_t h, const unsigned char* pBytes, std::size_t nCount) {
    char achIn[2] = {static_cast<char>(pBytes[0]), nCount > 1 ? static_cast<char>(pBytes[1]) : '\0'};
    char* pIn = achIn;
    std::size_t nInLeft = nCount;
    wchar_t awOut[4] = {};
    char* pOut = reinterpret_cast<char*>(awOut);
    std::size_t nOutLeft = sizeof(awOut);
    iconv(h, nullptr, nullptr, nullptr, nullptr);
    const std::size_t nResult = iconv(h, &pIn, &nInLeft, &pOut, &nOutLeft);
    const std::size_t nChars = (sizeof(awOut) - nOutLeft) / sizeof(wchar_t);
    if (nResult == static_cast<std::size_t>(-1) || nInLeft != 0) return 0;
    if (nChars != 1) {
        std::fprintf(stderr, "make_cp932_table: %zu bytes from 0x%02X decode to %zu characters\n", nCount, pBytes[0],
                     nChars);
        std::exit(1);
    }
    const auto ch = static_cast<std::uint32_t>(awOut[0]);
    if (ch == 0 && pBytes[0] != 0) return 0;
    if (ch >= 0xFFFF) {
        std::fprintf(stderr, "make_cp932_table: 0x%02X decodes to U+FFFF or beyond the basic plane\n", pBytes[0]);
        std::exit(1);
    }
    return ch;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_cp932_table OUTPUT\n");
        return 2;
    }
    const iconv_t h = iconv_open("WCHAR_T", "CP932");
    if (h == reinterpret_cast<iconv_t>(-1)) {
        std::fprintf(stderr, "make_cp932_table: the system has no CP932 converter\n");
        return 1;
    }
    std::string strOut =
        "// Made by make_cp932_table from the system's converter; not edited by hand.\n"
        "// kSingle: the code point of each byte on its own, REFUSED when the\n"
        "// converter refuses it (lead bytes among them). kPair: for the n-th lead\n"
        "// byte and each second byte, the code point of the pair or REFUSED.\n";
    strOut += "constexpr std::uint16_t kSingle[256] = {\n";
    for (unsigned b = 0; b < 256; ++b) {
        const unsigned char ab[1] = {static_cast<unsigned char>(b)};
        std::uint32_t ch = IsLeadByte(b) ? 0 : Decode(h, ab, 1);
        if (b == 0) ch = 0;  // NUL decodes to U+0000, the one byte whose code point is 0
        if (b < 0x80 && ch != b) {
            std::fprintf(stderr, "make_cp932_table: ASCII byte 0x%02X decodes to U+%04X\n", b, ch);
            return 1;
        }
        const bool bRefused = b != 0 && ch == 0;
        char ach[16];
        std::snprintf(ach, sizeof ach, "0x%04X,%s", bRefused ? 0xFFFFu : ch, b % 12 == 11 ? "\n" : " ");
        strOut += ach;
    }
    strOut += "};\n\nconstexpr std::uint16_t kPair[60][256] = {\n";
    for (unsigned nLead = 0x81; nLead <= 0xFC; ++nLead) {
        if (!IsLeadByte(nLead)) continue;
        strOut += "{";
        for (unsigned b2 = 0; b2 < 256; ++b2) {
            const unsigned char ab[2] = {static_cast<unsigned char>(nLead), static_cast<unsigned char>(b2)};
            const std::uint32_t ch = Decode(h, ab, 2);
            char ach[16];
            std::snprintf(ach, sizeof ach, "0x%04X,%s", ch == 0 ? 0xFFFFu : ch, b2 % 12 == 11 ? "\n" : " ");
            strOut += ach;
        }
        strOut += "},\n";
    }
    strOut += "};\n";
    iconv_close(h);
    std::ofstream out(argv[1], std::ios::binary);
    out << strOut;
    return out.good() ? 0 : 1;
}
