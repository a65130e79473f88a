#pragma once
// CCp932Decoder: decodes text of code page 932 to UTF-8 with the system's
// converter. Every byte sequence the converter refuses becomes one U+FFFD;
// an ASCII byte after a refused lead byte is kept, so nothing else is lost.

#include <cstddef>
#include <string>
#include <string_view>

class CCp932Decoder {
public:
    CCp932Decoder();
    ~CCp932Decoder();
    CCp932Decoder(const CCp932Decoder&) = delete;
    CCp932Decoder& operator=(const CCp932Decoder&) = delete;

    // Appends the UTF-8 form of strText to strOut.
    void DecodeAppend(std::string_view strText, std::string& strOut);
    std::string Decode(std::string_view strText);

    // A byte that begins a two-byte character of code page 932.
    static constexpr bool IsLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

    // Decodes with one converter per thread, opened on first use.
    static std::string ToUtf8(std::string_view strText);

private:
    // Writes ch as UTF-8 to pOut (room for four bytes); returns the count.
    static std::size_t EncodeUtf8(char32_t ch, char* pOut);

    void* m_hConverter;  // iconv_t, or (iconv_t)-1 when the converter is missing
};
