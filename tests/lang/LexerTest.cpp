// Tokens of the form language: tag states, escapes, double-byte characters,
// line counting, marked files, the end mark and block boundaries.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "LangTestSupport.h"
#include "lang/InputStream.h"
#include "lang/KsfLexer.h"
#include "lang/KsfSourceReader.h"

using langtest::Lex;
using Tokens = std::vector<std::string>;

namespace {

std::string Complement(const std::string& str) {
    std::string out = str;
    for (char& ch : out) ch = static_cast<char>(~static_cast<unsigned char>(ch));
    return out;
}

// The 116 plain bytes that lead a marked file.
std::string MarkedHeader() {
    std::string header = "RODAR_INFO_BEGIN";
    header += std::string(116 - header.size(), 'h');
    return header;
}

struct LexCase {
    const char* pszName;
    std::string strInput;
    Tokens expected;
};

void PrintTo(const LexCase& c, std::ostream* os) { *os << c.pszName; }

class LexerCases : public testing::TestWithParam<LexCase> {};

TEST_P(LexerCases, GivesTheTokens) { EXPECT_EQ(Lex(GetParam().strInput), GetParam().expected); }

const LexCase kCases[] = {
    {"LowerCaseTagName", "[head]", {"OPEN [@0", "IDENT HEAD@0", "CLOSE ]@0", "EOF @-1"}},
    {"BlanksAroundTagName", "[  head  ]", {"OPEN [@0", "IDENT HEAD@0", "CLOSE ]@0", "EOF @-1"}},
    {"AttributeKinds",
     "[P a_1=x,\"q\" 12]",
     {"OPEN [@0", "IDENT P@0", "IDENT A_1@0", "EQUAL =@0", "IDENT X@0", "COMMA ,@0", "STRING q@0", "NUMBER 12@0",
      "CLOSE ]@0", "EOF @-1"}},
    {"DoubleByteBareWord",
     "[A \x93\xFA\x96\x7B\x8C\xEA]",
     {"OPEN [@0", "IDENT A@0", "STRING \x93\xFA\x96\x7B\x8C\xEA@0", "CLOSE ]@0", "EOF @-1"}},
    {"QuotedBracketKeepsTagOpen",
     "[X \"a]b\" c]",
     {"OPEN [@0", "IDENT X@0", "STRING a]b@0", "IDENT C@0", "CLOSE ]@0", "EOF @-1"}},
    {"TabStartsBareWord",
     "[A \tb=c]",
     {"OPEN [@0", "IDENT A@0", "STRING \tb@0", "EQUAL =@0", "IDENT C@0", "CLOSE ]@0", "EOF @-1"}},
    {"BareWordHoldsBracketAndQuote",
     "[A #[\"x]",
     {"OPEN [@0", "IDENT A@0", "STRING #[\"x@0", "CLOSE ]@0", "EOF @-1"}},
    {"QuotedEscapes",
     "[A \"x\\\"y\\\\z\\n\"]",
     {"OPEN [@0", "IDENT A@0", "STRING x\"y\\zn@0", "CLOSE ]@0", "EOF @-1"}},
    {"NumbersAsScanned",
     "[1.2.3 10mm - 1-2 .]",
     {"OPEN [@0", "NUMBER 1.2@0", "NUMBER .3@0", "NUMBER 10@0", "IDENT MM@0", "NUMBER -@0", "NUMBER 1@0",
      "NUMBER -2@0", "NUMBER .@0", "CLOSE ]@0", "EOF @-1"}},
    {"SlashOnlyFirst", "[/td A/B]", {"OPEN [@0", "IDENT /TD@0", "IDENT A@0", "IDENT /B@0", "CLOSE ]@0", "EOF @-1"}},
    {"BracketInsideTagDoesNotNest", "[A [B]", {"OPEN [@0", "IDENT A@0", "STRING [B@0", "CLOSE ]@0", "EOF @-1"}},
    {"CloseOutsideTagIsText", "a]b[A]", {"STRING a]b@0", "OPEN [@0", "IDENT A@0", "CLOSE ]@0", "EOF @-1"}},
    {"EscapedBrackets", "\\[x\\]", {"STRING [x]@0", "EOF @-1"}},
    {"LineFeedEscape", "a\\nb\\Nc", {"STRING a\nb\nc@0", "EOF @-1"}},
    {"TrailingBackslashKept", "ab\\", {"STRING ab\\@0", "EOF @-1"}},
    {"LeadingEscapedBracket", "\\[[A]", {"STRING [@0", "OPEN [@0", "IDENT A@0", "CLOSE ]@0", "EOF @-1"}},
    {"DoubleBackslash", "a\\\\[A]", {"STRING a\\@0", "OPEN [@0", "IDENT A@0", "CLOSE ]@0", "EOF @-1"}},
    {"TextLineBreaksAreBlanks", "a\r\nb\nc", {"STRING a  b c@0", "EOF @-1"}},
    // 0x83 0x5C is one katakana: its second byte escapes nothing, and 0x83
    // 0x5B does not open a tag.
    {"SecondByteBackslash", "\x83\x5c[A]", {"STRING \x83\x5c@0", "OPEN [@0", "IDENT A@0", "CLOSE ]@0", "EOF @-1"}},
    {"SecondByteBracket", "x\x83\x5by", {"STRING x\x83\x5by@0", "EOF @-1"}},
    {"SecondByteBackslashInQuotes",
     "[A \"\x83\x5c\" B]",
     {"OPEN [@0", "IDENT A@0", "STRING \x83\x5c@0", "IDENT B@0", "CLOSE ]@0", "EOF @-1"}},
    {"UnterminatedQuote", "[A \"xy [B] z", {"OPEN [@0", "IDENT A@0", "STRING xy [B] z@0", "EOF @-1"}},
    {"EndMarkEndsInput", "[A]x\xff[B]", {"OPEN [@0", "IDENT A@0", "CLOSE ]@0", "STRING x@0", "EOF @-1"}},
    {"EndMarkInsideTag", "[A \xff B]", {"OPEN [@0", "IDENT A@0", "EOF @-1"}},
    {"LeadByteCutOffByEnd", "ab\x83", {"STRING ab@0", "EOF @-1"}},
    {"LeadByteBeforeEndMark", "[A]\x83\xff[B]", {"OPEN [@0", "IDENT A@0", "CLOSE ]@0", "EOF @-1"}},
    {"Empty", "", {"EOF @-1"}},
};

INSTANTIATE_TEST_SUITE_P(Lexer, LexerCases, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<LexCase>& info) { return info.param.pszName; });

TEST(Lexer, CountsLineBreaks) {
    // The line of the identifier B after each kind of line break.
    const struct {
        const char* pszBreak;
        int nLine;
    } kBreaks[] = {{"\r\n", 1}, {"\n", 1}, {"\r", 1}, {"\n\r", 1}, {"\r\r", 2}, {"\n\n", 2}, {"\r\n\r\n", 2},
                   {"\n\r\n", 2}, {"\r\n\n\r", 2}};
    for (const auto& brk : kBreaks) {
        const Tokens tokens = Lex(std::string("[A") + brk.pszBreak + "B]");
        ASSERT_EQ(tokens.size(), 5u);
        EXPECT_EQ(tokens[2], "IDENT B@" + std::to_string(brk.nLine)) << testing::PrintToString(brk.pszBreak);
    }
}

TEST(Lexer, QuotedStringSpanningLinesCountsThem) {
    EXPECT_EQ(Lex("[A \"x\r\ny\" B]"),
              (Tokens{"OPEN [@0", "IDENT A@0", "STRING x  y@0", "IDENT B@1", "CLOSE ]@1", "EOF @-1"}));
}

TEST(Lexer, TextTokensTakeTheLineOfTheirFirstByte) {
    EXPECT_EQ(Lex("[A]\r\n  x\n[B]"), (Tokens{"OPEN [@0", "IDENT A@0", "CLOSE ]@0", "STRING     x @0", "OPEN [@2",
                                              "IDENT B@2", "CLOSE ]@2", "EOF @-1"}));
}

TEST(Lexer, SkipTextDropsOnlyTextOutsideTags) {
    const std::string input = "lead[A \"v\"]between\r\n[B]tail";
    CMemoryInputStream stream(input.data(), input.size());
    CKsfLexer lexer(stream);
    std::vector<std::string> texts;
    for (CKsfToken tok = lexer.NextToken(true); !tok.Is(TK_EOF); tok = lexer.NextToken(true)) {
        texts.emplace_back(tok.m_strText);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"[", "A", "v", "]", "[", "B", "]"}));
}

TEST(Lexer, DropTextPassesOverTextUpToTheNextTag) {
    // An escaped "[", a double-byte character whose second byte is "[", two
    // line breaks (CR LF, LF CR) and an escaped backslash before the tag.
    const std::string input = "ab\\[c\x83\x5b\r\nd\n\rx\\\\[X]y";
    CMemoryInputStream stream(input.data(), input.size());
    CKsfLexer lexer(stream);
    lexer.DropText();
    EXPECT_TRUE(lexer.PeekToken(0).Is(TK_OPEN));
    EXPECT_EQ(lexer.PeekToken(0).m_nLine, 2);
    EXPECT_TRUE(lexer.NextToken(true).Is(TK_OPEN));
    lexer.DropText();  // inside a tag nothing is text
    EXPECT_EQ(lexer.NextToken(false).m_strText, "X");
    EXPECT_TRUE(lexer.NextToken(false).Is(TK_CLOSE));
    EXPECT_EQ(lexer.PeekToken(0).m_strText, "y");  // queued text is dropped too
    lexer.DropText();
    EXPECT_TRUE(lexer.PeekToken(0).Is(TK_EOF));
}

TEST(Lexer, PeekingKeepsLinesAndTagState) {
    const std::string input = "x\n[A\nB]";
    CMemoryInputStream stream(input.data(), input.size());
    CKsfLexer lexer(stream);
    EXPECT_EQ(lexer.PeekToken(3).m_strText, "B");
    EXPECT_EQ(lexer.PeekToken(3).m_nLine, 2);
    EXPECT_FALSE(lexer.IsInTag());
    EXPECT_EQ(lexer.NextToken(false).m_strText, "x ");
    EXPECT_TRUE(lexer.NextToken(false).Is(TK_OPEN));
    EXPECT_TRUE(lexer.IsInTag());
    EXPECT_EQ(lexer.NextToken(false).m_nLine, 1);
    EXPECT_EQ(lexer.NextToken(false).m_nLine, 2);
    EXPECT_TRUE(lexer.NextToken(false).Is(TK_CLOSE));
    EXPECT_FALSE(lexer.IsInTag());
    EXPECT_TRUE(lexer.NextToken(false).Is(TK_EOF));
    EXPECT_TRUE(lexer.NextToken(false).Is(TK_EOF));
}

TEST(Lexer, MarkedFileIsComplementedFromByte116) {
    const Tokens tokens = Lex(MarkedHeader() + Complement("[A]\r\nx"));
    EXPECT_EQ(tokens, (Tokens{"STRING " + MarkedHeader() + "@0", "OPEN [@0", "IDENT A@0", "CLOSE ]@0", "STRING   x@0",
                              "EOF @-1"}));
}

TEST(Lexer, MarkedFileAcrossManyBlocks) {
    // Content past several 2048-byte blocks is complemented back as well.
    std::string body;
    for (int i = 0; i < 500; ++i) body += "[T" + std::to_string(i) + "]\n";
    const Tokens tokens = Lex(MarkedHeader() + Complement(body));
    ASSERT_EQ(tokens.size(), 1u + 500u * 4u + 1u);
    EXPECT_EQ(tokens[1 + 499 * 4 + 1], "IDENT T499@499");
}

TEST(Lexer, UnmarkedFilesAreReadUnchanged) {
    // Shorter than the header: nothing to complement.
    const std::string shortMarked = "RODAR_INFO_BEGIN[A]";
    EXPECT_EQ(Lex(shortMarked), (Tokens{"STRING RODAR_INFO_BEGIN@0", "OPEN [@0", "IDENT A@0", "CLOSE ]@0", "EOF @-1"}));
    // One byte of the marker differs: read unchanged throughout.
    std::string header = MarkedHeader();
    for (int i : {0, 7, 15}) {
        std::string near = header;
        near[static_cast<std::size_t>(i)] = 'z';
        EXPECT_EQ(Lex(near + "[A]"), (Tokens{"STRING " + near + "@0", "OPEN [@0", "IDENT A@0", "CLOSE ]@0", "EOF @-1"}))
            << i;
    }
}

// A stream that hands out one byte per read.
class CTrickleStream : public CInputStream {
public:
    explicit CTrickleStream(const std::string& str) : m_str(str) {}
    std::size_t Read(void* pBuffer, std::size_t nCount) override {
        if (nCount == 0 || m_nPos >= m_str.size()) return 0;
        static_cast<char*>(pBuffer)[0] = m_str[m_nPos++];
        return 1;
    }

private:
    std::string m_str;
    std::size_t m_nPos = 0;
};

TEST(Lexer, BlockBoundariesChangeNothing) {
    // Every tricky sequence is placed across the 2048-byte block boundary:
    // a tag of blanks in front shifts it byte by byte.
    const std::string tail =
        "a\\[b\\]\r\n\\n\x83\x5c\x83\x5b[TD x=\"q\\\"\x83\x5c\" 12.5 -3 \x93\xFA abc/d]\n\r\\\\z\r\r[/TD]\\";
    const Tokens expected = Lex(tail);
    for (int nPad = 2030; nPad <= 2052; ++nPad) {
        std::string input(static_cast<std::size_t>(nPad) + 2, ' ');
        input.front() = '[';
        input.back() = ']';
        input += tail;
        Tokens tokens = Lex(input);
        ASSERT_GE(tokens.size(), 2u);
        EXPECT_EQ(tokens[0], "OPEN [@0");
        EXPECT_EQ(tokens[1], "CLOSE ]@0");
        tokens.erase(tokens.begin(), tokens.begin() + 2);
        EXPECT_EQ(tokens, expected) << "padding " << nPad;
    }
    // A stream that delivers one byte per read gives the same tokens.
    const std::string marked = MarkedHeader() + Complement(std::string(3000, 'x') + tail);
    CTrickleStream trickle(marked);
    CKsfLexer lexer(trickle);
    CMemoryInputStream whole(marked.data(), marked.size());
    CKsfLexer reference(whole);
    for (;;) {
        const CKsfToken a = lexer.NextToken(false);
        const CKsfToken b = reference.NextToken(false);
        ASSERT_EQ(a.m_nKind, b.m_nKind);
        ASSERT_EQ(a.m_strText, b.m_strText);
        ASSERT_EQ(a.m_nLine, b.m_nLine);
        if (a.Is(TK_EOF)) break;
    }
}

// Tokens peeked ahead keep their texts while the reader moves its bytes to
// make room and grows for a long token: with buffers of a few bytes, every
// step peeks up to four tokens ahead and takes one, and the texts agree
// with one another and with a reading through the whole buffer.
TEST(Lexer, PeekedTokensKeepTheirTextsWhileTheBufferMoves) {
    std::string strInput = MarkedHeader();
    const std::string strForm =
        "[HEAD][PAGE SIZE=a4 Dir=Land][/HEAD]\r\n[BODY][TITLE STR=\"\x8C\x8E\x95\xF1 \\\"q\\\" " +
        std::string(40, 'w') + "\" FONTSIZE=12.5]\n[TABLE ROWS=2 COLS=1 TL=0,20][TR][TD ALIGN=RIGHT]" +
        std::string(50, 'x') + "\\[\x83\x5c\r\n[BR]\x93\xFA[/TD][/TR][/TABLE]\n[/BODY]\n";
    for (int i = 0; i < 4; ++i) strInput += Complement(strForm);
    const Tokens expected = Lex(strInput);
    for (int nBuffer : {16, 23, 64}) {
        CMemoryInputStream input(strInput.data(), strInput.size());
        CKsfLexer lexer(input, nBuffer);
        Tokens taken;
        for (int nStep = 0;; ++nStep) {
            const int nAhead = nStep % 5;
            std::vector<std::string> peeked;
            for (int k = 0; k < nAhead; ++k) peeked.emplace_back(lexer.PeekToken(k).m_strText);
            for (int k = 0; k < nAhead; ++k) {
                ASSERT_EQ(lexer.PeekToken(k).m_strText, peeked[static_cast<std::size_t>(k)])
                    << "buffer " << nBuffer << ", step " << nStep << ", token " << k << " ahead";
            }
            const CKsfToken& tok = lexer.NextTokenRef(false);
            if (nAhead > 0) {
                ASSERT_EQ(tok.m_strText, peeked[0]) << "buffer " << nBuffer << ", step " << nStep;
            }
            static const char* const kNames[] = {"OPEN", "CLOSE", "STRING", "EOF", "IDENT", "NUMBER", "EQUAL", "COMMA"};
            taken.push_back(std::string(kNames[tok.m_nKind]) + " " + std::string(tok.m_strText) + "@" +
                            std::to_string(tok.m_nLine));
            if (tok.Is(TK_EOF)) break;
        }
        EXPECT_EQ(taken, expected) << "buffer " << nBuffer;
    }
}

// A stream that delivers a few bytes at a time, as a pipe does, counting
// them.
class CDripStream : public CInputStream {
public:
    explicit CDripStream(const std::string& str) : m_str(str) {}
    std::size_t Read(void* pBuffer, std::size_t nCount) override {
        const std::size_t n = std::min({nCount, std::size_t{100}, m_str.size() - m_nPos});
        std::memcpy(pBuffer, m_str.data() + m_nPos, n);
        m_nPos += n;
        return n;
    }
    std::size_t Delivered() const { return m_nPos; }

private:
    std::string m_str;
    std::size_t m_nPos = 0;
};

// The reader waits for a block of the input, not for its whole buffer: the
// first tokens of a pipe that sends slowly come once 2048 bytes are there.
TEST(SourceReader, WaitsForABlockNotForTheWholeBuffer) {
    CDripStream input("[HEAD]" + std::string(100000, ' '));
    CKsfLexer lexer(input);
    EXPECT_TRUE(lexer.NextTokenRef(false).Is(TK_OPEN));
    EXPECT_TRUE(lexer.NextTokenRef(false).IsIdent("HEAD"));
    EXPECT_LE(input.Delivered(), std::size_t{CKsfSourceReader::BLOCK_SIZE + 100});
    EXPECT_TRUE(lexer.NextTokenRef(false).Is(TK_CLOSE));
    EXPECT_TRUE(lexer.NextTokenRef(false).Is(TK_STRING));
    EXPECT_TRUE(lexer.NextTokenRef(false).Is(TK_EOF));
    EXPECT_EQ(input.Delivered(), std::size_t{100006});
}

TEST(SourceReader, CharactersAndPeeks) {
    const std::string input = "a\r\n\x83\x5c\x83";
    CMemoryInputStream stream(input.data(), input.size());
    CKsfSourceReader reader(stream);
    EXPECT_EQ(reader.PeekChar(-1), CKsfSourceReader::END_MARK);
    EXPECT_EQ(reader.ReadCharString(), "a");
    EXPECT_EQ(reader.PeekChar(0), ' ');
    EXPECT_EQ(reader.PeekChar(1), ' ');
    EXPECT_EQ(reader.GetLine(), 0);
    EXPECT_EQ(reader.ReadChar(), ' ');
    EXPECT_EQ(reader.GetLine(), 1);
    EXPECT_EQ(reader.ReadChar(), ' ');
    EXPECT_EQ(reader.GetLine(), 1);
    EXPECT_EQ(reader.PeekCharString(), "\x83\x5c");
    EXPECT_EQ(reader.ReadCharString(), "\x83\x5c");
    // A lead byte cut off by the end of input is lost.
    EXPECT_EQ(reader.PeekCharString(), "");
    EXPECT_EQ(reader.ReadCharString(), "");
    EXPECT_EQ(reader.ReadChar(), CKsfSourceReader::END_MARK);
}

}  // namespace
