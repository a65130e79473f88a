// Decoding code page 932 to UTF-8: the converter's characters, and one
// U+FFFD for every sequence it refuses, with nothing else lost.

#include <gtest/gtest.h>

#include <string>

#include "lang/Cp932Decoder.h"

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
    CCp932Decoder decoder;
    for (const auto& c : kCases) {
        EXPECT_EQ(decoder.Decode(c.strIn), c.strOut) << c.pszName;
        EXPECT_EQ(CCp932Decoder::ToUtf8(c.strIn), c.strOut) << c.pszName;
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
