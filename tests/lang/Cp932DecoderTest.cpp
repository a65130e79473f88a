// Decoding code page 932 to UTF-8: the converter's characters, and one
// U+FFFD for every sequence it refuses, with nothing else lost; every byte
// and every pair of bytes exactly as the system's converter decodes them.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "lang/Cp932Decoder.h"
#include "oracle/IconvDecoder.h"

namespace {

const std::string kBad = "\xEF\xBF\xBD";

TEST(Cp932Decoder, DecodesAndReplaces) {
    const struct {
        const char* pszName;
        std::string strIn;
        std::string strOut;
    } kCases[] = {
        {"ascii", "abc [x] \\ ~", "abc [x] \\ ~"},
        {"kanji", "\x8C\x8E\x95\xF1", "月報"},
        {"second byte backslash", "\x83\x5C", "ソ"},
        {"half-width katakana", "\xBA\xDD\xCB\xDF\xAD\xB0\xC0", "ｺﾝﾋﾟｭｰﾀ"},
        {"full-width digits and symbols", "\x82\x60\x82\x53\x81\x93", "Ａ４％"},
        {"bytes that are no character", std::string("a\x80") + "b\xA0" + "c\xFD", "a" + kBad + "b" + kBad + "c" + kBad},
        {"lead byte before ASCII keeps the ASCII", "\x81\x20x", kBad + " x"},
        {"unassigned pair is one replacement", "\x85\x9F" "z", kBad + "z"},
        {"lead byte at the end", "ab\x82", "ab" + kBad},
        {"empty", "", ""},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(CCp932Decoder::Decode(c.strIn), c.strOut) << c.pszName;
        EXPECT_EQ(oracle::CIconvDecoder::ToUtf8(c.strIn), c.strOut) << c.pszName;
    }
}

std::string Hex(const std::string& str) {
    std::string strHex;
    for (unsigned char b : str) {
        const char ach[] = "0123456789ABCDEF";
        strHex += ach[b >> 4];
        strHex += ach[b & 15];
        strHex += ' ';
    }
    return strHex;
}

// Every byte alone, and every pair of bytes alone, between ASCII and before
// a further lead byte: the table decodes as the converter does, the user-
// defined rows, the unassigned codes and the refused bytes included.
TEST(Cp932Decoder, EveryByteAndPairAsTheSystemConverter) {
    int nDiffering = 0;
    for (int b1 = 0; b1 < 256; ++b1) {
        const std::string strOne(1, static_cast<char>(b1));
        EXPECT_EQ(CCp932Decoder::Decode(strOne), oracle::CIconvDecoder::ToUtf8(strOne)) << Hex(strOne);
        for (int b2 = 0; b2 < 256; ++b2) {
            const std::string strPair{static_cast<char>(b1), static_cast<char>(b2)};
            for (const std::string& str : {strPair, "a" + strPair + "b", strPair + "\x82"}) {
                if (CCp932Decoder::Decode(str) != oracle::CIconvDecoder::ToUtf8(str) && ++nDiffering <= 20) {
                    ADD_FAILURE() << Hex(str) << "decodes to " << Hex(CCp932Decoder::Decode(str)) << "instead of "
                                  << Hex(oracle::CIconvDecoder::ToUtf8(str));
                }
            }
        }
    }
    EXPECT_EQ(nDiffering, 0);
}

// Long texts of random bytes, mostly double-byte characters.
TEST(Cp932Decoder, RandomTextsAsTheSystemConverter) {
    std::mt19937 random(932);
    for (int n = 0; n < 200; ++n) {
        std::string str;
        const int nLength = static_cast<int>(random() % 3000);
        for (int i = 0; i < nLength; ++i) {
            const unsigned nPick = random() % 10;
            const unsigned nByte = nPick < 4 ? 0x81 + random() % 0x1F : nPick < 6 ? 0xE0 + random() % 0x1D : random() % 256;
            str.push_back(static_cast<char>(nByte));
        }
        ASSERT_EQ(CCp932Decoder::Decode(str), oracle::CIconvDecoder::ToUtf8(str)) << "text " << n;
    }
}

TEST(Cp932Decoder, LongTextsAndErrorsDeepInside) {
    // Longer than any one conversion step, with a refused byte far inside.
    std::string strIn;
    std::string strOut;
    for (int i = 0; i < 1500; ++i) {
        strIn += "\x93\xFA";
        strOut += "日";
        if (i % 500 == 499) {
            strIn += "\xFD";
            strOut += kBad;
        }
        if (i % 7 == 0) {
            strIn += "x";
            strOut += "x";
        }
    }
    EXPECT_EQ(CCp932Decoder::ToUtf8(strIn), strOut);
}

}  // namespace
