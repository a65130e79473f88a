#pragma once
// CCp932Decoder: decodes text of code page 932 to UTF-8 from a table that
// the build makes with the system's converter, so that every byte sequence
// decodes as that converter decodes it. Every sequence the converter
// refuses becomes one U+FFFD; an ASCII byte after a refused lead byte is
// kept, so nothing else is lost.

#include <string>
#include <string_view>

class CCp932Decoder {
public:
    // Appends the UTF-8 form of strText to strOut.
    static void DecodeAppend(std::string_view strText, std::string& strOut);
    static std::string Decode(std::string_view strText);
    static std::string ToUtf8(std::string_view strText) { return Decode(strText); }

    // A byte that begins a two-byte character of code page 932.
    static constexpr bool IsLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
};
