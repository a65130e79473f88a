// The form language reader as it stood before the block scanner: kept
// unchanged as the reference the tests and the differential fuzz target
// compare the current reader with. Built into the tests only.
#pragma once
// CKsfSourceReader: the character source of the form language. Reads the
// input in blocks of 2048 bytes, undoes the complemented storage of marked
// files, turns CR and LF into blanks while counting lines, and delivers bytes
// or whole one- or two-byte characters of code page 932 with a look-ahead of
// one character. The byte 0xFF is the end mark: it is returned at the end of
// input, and a 0xFF byte in the file ends the input where it stands.

#include <climits>
#include <cstdint>
#include <memory>
#include <string>

class CInputStream;

namespace oracle {

class CKsfSourceReader {
public:
    static constexpr int BLOCK_SIZE = 2048;
    static constexpr unsigned char END_MARK = 0xFF;
    // A file beginning with this marker stores every byte from
    // MARKED_HEADER_SIZE on complemented.
    static constexpr const char* MARKER = "RODAR_INFO_BEGIN";
    static constexpr int MARKER_SIZE = 16;
    static constexpr int MARKED_HEADER_SIZE = 116;

    explicit CKsfSourceReader(CInputStream& input);
    virtual ~CKsfSourceReader();
    CKsfSourceReader(const CKsfSourceReader&) = delete;
    CKsfSourceReader& operator=(const CKsfSourceReader&) = delete;

    static bool IsLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

    // The next byte (CR and LF as a blank, counting lines), or END_MARK.
    unsigned char ReadChar() {
        if (!m_bEof && m_nPos < m_nSize) return Deliver(m_pBuffer[m_nPos++]);
        return ReadCharSlow();
    }
    // The byte nOffset places after the next one (CR and LF as a blank), or
    // END_MARK. Consumes nothing and counts no line.
    unsigned char PeekChar(int nOffset) {
        if (!m_bEof && nOffset >= 0 && m_nPos + nOffset < m_nSize) return AsBlank(m_pBuffer[m_nPos + nOffset]);
        return PeekCharSlow(nOffset);
    }
    // The next whole character, consumed; empty at the end of input (a lead
    // byte cut off by the end is lost).
    std::string ReadCharString();
    // The same character without consuming it.
    std::string PeekCharString();
    // Appends the next whole character to strOut and consumes it; returns the
    // number of bytes appended, 0 at the end of input.
    int ReadCharAppend(std::string& strOut) {
        const unsigned char b = ReadChar();
        if (b == END_MARK) return 0;
        if (!IsLeadByte(b)) {
            strOut.push_back(static_cast<char>(b));
            return 1;
        }
        return ReadSecondByte(b, strOut);
    }
    // The first byte and length (1 or 2) of the next character without
    // consuming it; length 0 at the end of input.
    int PeekCharLength(unsigned char& chFirst);

    // Line breaks delivered so far: the 0-based line of the next byte.
    int GetLine() const { return m_nLine; }
    // The bytes of the 2048-byte blocks the scanner has reached, which the
    // grid slot allowance counts (as the live reader does, whose buffer
    // loads more at once than one block).
    std::int64_t GetBlockBytes() {
        const std::int64_t nOffset = m_nLoaded - (m_nSize - m_nPos);
        const std::int64_t nReached = (nOffset / BLOCK_SIZE + 1) * BLOCK_SIZE;
        if (m_nLoaded < nReached) PeekChar(static_cast<int>(nReached - nOffset - 1));
        return nReached < m_nLoaded ? nReached : m_nLoaded;
    }

private:
    friend class CKsfLexer;

    static unsigned char AsBlank(unsigned char b) { return (b == '\r' || b == '\n') ? ' ' : b; }
    unsigned char Deliver(unsigned char b) {
        if (b == '\r' || b == '\n') return DeliverLineBreak(b);
        m_chPairStart = 0;
        if (b == END_MARK) m_bEof = true;
        return b;
    }
    unsigned char DeliverLineBreak(unsigned char b) {
        // CR LF and LF CR are one line break; CR CR and LF LF are two.
        if (m_chPairStart == (b == '\r' ? '\n' : '\r')) {
            m_chPairStart = 0;
            return ' ';
        }
        m_chPairStart = b;
        if (m_nLine < INT_MAX) ++m_nLine;  // a file of 2^31 line breaks must not overflow
        return ' ';
    }
    unsigned char ReadCharSlow();
    int ReadSecondByte(unsigned char chLead, std::string& strOut);
    unsigned char PeekCharSlow(int nOffset);
    // Reads up to nCount bytes to m_pBuffer + nAt, undoing complemented
    // storage; returns the count read.
    int LoadBytes(int nAt, int nCount);

    CInputStream& m_pInput;
    bool m_bEof = false;
    std::unique_ptr<unsigned char[]> m_pBuffer;
    int m_nSize = 0;
    int m_nPos = 0;
    int m_nLine = 0;
    unsigned char m_chPairStart = 0;
    bool m_bComplemented = false;
    // Bytes read from the input so far (their file offsets decide which ones
    // are complemented), and whether the input has reported its end.
    std::int64_t m_nLoaded = 0;
    bool m_bInputDone = false;
};

}  // namespace oracle
