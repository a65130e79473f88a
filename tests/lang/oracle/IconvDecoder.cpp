/*
 * Decodes code page 932 by copying leading ASCII directly and passing the rest through iconv into
 * a fixed wide-character buffer, which is then written out as UTF-8. DecodeAppend repeats this
 * until the input is used up, resuming after a full buffer or a refused sequence. The iconv handle
 * carries conversion state, so one decoder must not be used by two threads at once; ToUtf8 keeps
 * one per thread.
 */
#include "oracle/IconvDecoder.h"

#include "lang/Cp932Decoder.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace oracle {

namespace {

const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

iconv_t Handle(void* h) { return static_cast<iconv_t>(h); }

}  // namespace

// The converter delivers code points (the system's own wide form, one
// conversion step); they are written out as UTF-8 here.
CIconvDecoder::CIconvDecoder() : m_hConverter(iconv_open("WCHAR_T", "CP932")) {
    // Throwing here means the destructor does not run for this object, so iconv_close is not given
    // the invalid handle.
    if (Handle(m_hConverter) == reinterpret_cast<iconv_t>(-1)) {
        throw std::runtime_error("the CP932 to UTF-8 converter is not available");
    }
}

CIconvDecoder::~CIconvDecoder() { iconv_close(Handle(m_hConverter)); }

std::string CIconvDecoder::Decode(std::string_view strText) {
    std::string strOut;
    DecodeAppend(strText, strOut);
    return strOut;
}

void CIconvDecoder::DecodeAppend(std::string_view strText, std::string& strOut) {
    const auto* p = reinterpret_cast<const unsigned char*>(strText.data());
    const auto* pEnd = p + strText.size();
    wchar_t awBuffer[256];
    while (p < pEnd) {
        // ASCII needs no converter.
        const auto* q = p;
        while (q < pEnd && *q < 0x80) ++q;
        strOut.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(q - p));
        p = q;
        if (p == pEnd) break;

        char* pIn = const_cast<char*>(reinterpret_cast<const char*>(p));
        std::size_t nInLeft = static_cast<std::size_t>(pEnd - p);
        char* pOut = reinterpret_cast<char*>(awBuffer);
        std::size_t nOutLeft = sizeof(awBuffer);
        const std::size_t nResult = iconv(Handle(m_hConverter), &pIn, &nInLeft, &pOut, &nOutLeft);
        // Saved at once, because the string appends and the reset call below may change errno.
        const int nError = errno;
        const auto nChars = static_cast<std::size_t>(reinterpret_cast<wchar_t*>(pOut) - awBuffer);
        // Sized for the worst case: 256 wide characters of four bytes each, 1024 bytes.
        char achUtf8[sizeof(awBuffer) / sizeof(wchar_t) * 4];
        std::size_t nUtf8 = 0;
        for (std::size_t i = 0; i < nChars; ++i) nUtf8 += EncodeUtf8(static_cast<char32_t>(awBuffer[i]), achUtf8 + nUtf8);
        strOut.append(achUtf8, nUtf8);
        const auto* pStop = reinterpret_cast<const unsigned char*>(pIn);
        // A full buffer without progress falls through to the replacement step, which moves p on
        // and so keeps the loop from running forever.
        const bool bProgress = pStop != p || nChars > 0;
        p = pStop;
        if (nResult != static_cast<std::size_t>(-1)) break;
        iconv(Handle(m_hConverter), nullptr, nullptr, nullptr, nullptr);
        if (nError == E2BIG && bProgress) continue;  // the buffer is full: go on with the rest
        // A refused sequence: one replacement character for the lead byte and
        // its second byte, unless that is ASCII, which is kept.
        strOut.append(kReplacement, 3);
        // For 0x81 0x20 only the lead byte is passed over and the blank is copied on the next
        // round; for 0x81 0xFF both bytes go. A lead byte at the very end counts alone.
        if (CCp932Decoder::IsLeadByte(*p) && p + 1 < pEnd && p[1] >= 0x80) {
            p += 2;
        } else {
            p += 1;
        }
    }
}

// Surrogates and values above 0x10FFFF become U+FFFD. As an example of the three-byte form, U+3042
// gives E3 81 82.
std::size_t CIconvDecoder::EncodeUtf8(char32_t ch, char* pOut) {
    if (ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) {
        std::memcpy(pOut, kReplacement, 3);
        return 3;
    }
    if (ch < 0x80) {
        pOut[0] = static_cast<char>(ch);
        return 1;
    }
    if (ch < 0x800) {
        pOut[0] = static_cast<char>(0xC0 | (ch >> 6));
        pOut[1] = static_cast<char>(0x80 | (ch & 0x3F));
        return 2;
    }
    if (ch < 0x10000) {
        pOut[0] = static_cast<char>(0xE0 | (ch >> 12));
        pOut[1] = static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        pOut[2] = static_cast<char>(0x80 | (ch & 0x3F));
        return 3;
    }
    pOut[0] = static_cast<char>(0xF0 | (ch >> 18));
    pOut[1] = static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    pOut[2] = static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    pOut[3] = static_cast<char>(0x80 | (ch & 0x3F));
    return 4;
}

// Pure ASCII returns without opening a converter, so a missing one throws only once a byte of 0x80
// or more turns up.
std::string CIconvDecoder::ToUtf8(std::string_view strText) {
    for (unsigned char b : strText) {
        if (b >= 0x80) {
            thread_local CIconvDecoder decoder;
            return decoder.Decode(strText);
        }
    }
    return std::string(strText);
}

}  // namespace oracle
