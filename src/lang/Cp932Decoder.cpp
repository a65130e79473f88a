#include "lang/Cp932Decoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// A sequence the converter refuses (U+FFFF is no character it gives).
constexpr std::uint16_t REFUSED = 0xFFFF;

#include "lang/Cp932Table.inc"

const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// The row of kPair for a lead byte.
int PairRow(unsigned char b) { return b <= 0x9F ? b - 0x81 : b - 0xE0 + (0x9F - 0x81 + 1); }

// Writes ch as UTF-8 at p; returns the byte after it.
char* PutUtf8(std::uint16_t ch, char* p) {
    if (ch < 0x80) {
        *p++ = static_cast<char>(ch);
    } else if (ch < 0x800) {
        *p++ = static_cast<char>(0xC0 | (ch >> 6));
        *p++ = static_cast<char>(0x80 | (ch & 0x3F));
    } else {
        *p++ = static_cast<char>(0xE0 | (ch >> 12));
        *p++ = static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        *p++ = static_cast<char>(0x80 | (ch & 0x3F));
    }
    return p;
}

}  // namespace

std::string CCp932Decoder::Decode(std::string_view strText) {
    std::string strOut;
    strOut.reserve(strText.size() + strText.size() / 2);
    DecodeAppend(strText, strOut);
    return strOut;
}

void CCp932Decoder::DecodeAppend(std::string_view strText, std::string& strOut) {
    const auto* p = reinterpret_cast<const unsigned char*>(strText.data());
    const auto* pEnd = p + strText.size();
    while (p < pEnd) {
        // No byte becomes more than three: written in place, a piece of the
        // text at a time so that a long one needs no thrice its room, then
        // cut to size.
        const std::size_t nAt = strOut.size();
        const std::size_t nPiece = std::min<std::size_t>(static_cast<std::size_t>(pEnd - p), std::size_t{1} << 16);
        strOut.resize(nAt + 3 * nPiece);
        char* pOut = strOut.data() + nAt;
        const char* const pFull = pOut + 3 * nPiece - 3;
        while (p < pEnd && pOut <= pFull) {
            const unsigned char b = *p;
            // ASCII decodes to itself (the table maker checks that it does).
            if (b < 0x80) {
                *pOut++ = static_cast<char>(b);
                ++p;
                continue;
            }
            std::uint16_t ch = REFUSED;
            std::size_t nUsed = 1;
            if (!IsLeadByte(b)) {
                ch = kSingle[b];
            } else if (p + 1 < pEnd) {
                ch = kPair[PairRow(b)][p[1]];
                // A refused pair is one replacement, unless its second byte
                // is ASCII, which stays.
                if (ch != REFUSED || p[1] >= 0x80) nUsed = 2;
            }
            if (ch == REFUSED) {
                std::memcpy(pOut, kReplacement, 3);
                pOut += 3;
            } else {
                pOut = PutUtf8(ch, pOut);
            }
            p += nUsed;
        }
        strOut.resize(static_cast<std::size_t>(pOut - strOut.data()));
    }
}
