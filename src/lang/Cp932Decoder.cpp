#include "lang/Cp932Decoder.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace {

const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

bool IsLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

iconv_t Handle(void* h) { return static_cast<iconv_t>(h); }

}  // namespace

CCp932Decoder::CCp932Decoder() : m_hConverter(iconv_open("UTF-8", "CP932")) {
    if (Handle(m_hConverter) == reinterpret_cast<iconv_t>(-1)) {
        throw std::runtime_error("the CP932 to UTF-8 converter is not available");
    }
}

CCp932Decoder::~CCp932Decoder() { iconv_close(Handle(m_hConverter)); }

std::string CCp932Decoder::Decode(std::string_view strText) {
    std::string strOut;
    DecodeAppend(strText, strOut);
    return strOut;
}

void CCp932Decoder::DecodeAppend(std::string_view strText, std::string& strOut) {
    const auto* p = reinterpret_cast<const unsigned char*>(strText.data());
    const auto* pEnd = p + strText.size();
    while (p < pEnd) {
        // ASCII needs no converter.
        const auto* q = p;
        while (q < pEnd && *q < 0x80) ++q;
        strOut.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(q - p));
        p = q;
        if (p == pEnd) break;

        // Convert the rest; a byte of code page 932 gives at most three
        // bytes of UTF-8.
        const std::size_t nAt = strOut.size();
        const auto nRest = static_cast<std::size_t>(pEnd - p);
        strOut.resize(nAt + nRest * 3 + 4);
        char* pIn = const_cast<char*>(reinterpret_cast<const char*>(p));
        std::size_t nInLeft = nRest;
        char* pOut = strOut.data() + nAt;
        std::size_t nOutLeft = strOut.size() - nAt;
        const std::size_t nResult = iconv(Handle(m_hConverter), &pIn, &nInLeft, &pOut, &nOutLeft);
        const int nError = errno;
        strOut.resize(static_cast<std::size_t>(pOut - strOut.data()));
        p = reinterpret_cast<const unsigned char*>(pIn);
        if (nResult != static_cast<std::size_t>(-1)) break;
        iconv(Handle(m_hConverter), nullptr, nullptr, nullptr, nullptr);
        // The room given always suffices; should it not, go on with the rest.
        if (nError == E2BIG && nInLeft < nRest) continue;
        // A refused sequence: one replacement character for the lead byte and
        // its second byte, unless that is ASCII, which is kept.
        strOut.append(kReplacement, 3);
        if (IsLeadByte(*p) && p + 1 < pEnd && p[1] >= 0x80) {
            p += 2;
        } else {
            p += 1;
        }
    }
}

std::string CCp932Decoder::ToUtf8(std::string_view strText) {
    for (unsigned char b : strText) {
        if (b >= 0x80) {
            thread_local CCp932Decoder decoder;
            return decoder.Decode(strText);
        }
    }
    return std::string(strText);
}
