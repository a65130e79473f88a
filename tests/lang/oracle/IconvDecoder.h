#pragma once
// CIconvDecoder: the reference decoding of code page 932 to UTF-8, through
// the system's converter, as the reader decoded before it had its own
// table. Every byte sequence the converter refuses becomes one U+FFFD; an
// ASCII byte after a refused lead byte is kept, so nothing else is lost.

#include <cstddef>
#include <string>
#include <string_view>

namespace oracle {

class CIconvDecoder {
public:
    CIconvDecoder();
    ~CIconvDecoder();
    CIconvDecoder(const CIconvDecoder&) = delete;
    CIconvDecoder& operator=(const CIconvDecoder&) = delete;

    // Appends the UTF-8 form of strText to strOut.
    void DecodeAppend(std::string_view strText, std::string& strOut);
    std::string Decode(std::string_view strText);

    // Decodes with one converter per thread, opened on first use.
    static std::string ToUtf8(std::string_view strText);

private:
    // Writes ch as UTF-8 to pOut (room for four bytes); returns the count.
    static std::size_t EncodeUtf8(char32_t ch, char* pOut);

    void* m_hConverter;  // iconv_t, or (iconv_t)-1 when the converter is missing
};

}  // namespace oracle
