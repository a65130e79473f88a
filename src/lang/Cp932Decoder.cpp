#include "lang/Cp932Decoder.h"

#include <cstddef>
#include <cstdint>

namespace {

// A sequence the converter refuses (U+FFFF is no character it gives).
constexpr std::uint16_t REFUSED = 0xFFFF;

#include "lang/Cp932Table.inc"

const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// The row of kPair for a lead byte.
int PairRow(unsigned char b) { return b <= 0x9F ? b - 0x81 : b - 0xE0 + (0x9F - 0x81 + 1); }

void AppendUtf8(std::uint16_t ch, std::string& strOut) {
    char ach[3];
    if (ch < 0x80) {
        strOut.push_back(static_cast<char>(ch));
        return;
    }
    if (ch < 0x800) {
        ach[0] = static_cast<char>(0xC0 | (ch >> 6));
        ach[1] = static_cast<char>(0x80 | (ch & 0x3F));
        strOut.append(ach, 2);
        return;
    }
    ach[0] = static_cast<char>(0xE0 | (ch >> 12));
    ach[1] = static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    ach[2] = static_cast<char>(0x80 | (ch & 0x3F));
    strOut.append(ach, 3);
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
        // ASCII decodes to itself (the table maker checks that it does).
        const auto* q = p;
        while (q < pEnd && *q < 0x80) ++q;
        strOut.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(q - p));
        p = q;
        if (p == pEnd) break;
        const unsigned char b = *p;
        std::uint16_t ch = REFUSED;
        std::size_t nUsed = 1;
        if (!IsLeadByte(b)) {
            ch = kSingle[b];
        } else if (p + 1 < pEnd) {
            ch = kPair[PairRow(b)][p[1]];
            // A refused pair is one replacement, unless its second byte is
            // ASCII, which stays.
            if (ch != REFUSED || p[1] >= 0x80) nUsed = 2;
        }
        if (ch == REFUSED) {
            strOut.append(kReplacement, 3);
        } else {
            AppendUtf8(ch, strOut);
        }
        p += nUsed;
    }
}
