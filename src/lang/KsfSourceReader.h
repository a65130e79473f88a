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

#include "lang/Cp932Decoder.h"

class CInputStream;

class CKsfSourceReader {
public:
    static constexpr int BLOCK_SIZE = 2048;
    static constexpr unsigned char END_MARK = 0xFF;
    // A file beginning with this marker stores every byte from
    // MARKED_HEADER_SIZE on complemented.
    static constexpr const char* MARKER = "RODAR_INFO_BEGIN";
    static constexpr int MARKER_SIZE = 16;
    static constexpr int MARKED_HEADER_SIZE = 116;

    // What the input may cost without progress: the bytes from the start of
    // a token (or of the text between two tokens) to its end, and the bytes
    // of one form. Past either the reading stops with CInputLimitError. No
    // form file comes near them: a cell of ten million characters is 20 MB.
    static constexpr std::int64_t TOKEN_LIMIT = std::int64_t{256} << 20;
    static constexpr std::int64_t FORM_LIMIT = std::int64_t{1} << 30;

    explicit CKsfSourceReader(CInputStream& input);
    virtual ~CKsfSourceReader();
    CKsfSourceReader(const CKsfSourceReader&) = delete;
    CKsfSourceReader& operator=(const CKsfSourceReader&) = delete;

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
        if (!CCp932Decoder::IsLeadByte(b)) {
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

    // A token or a form begins at the next byte: the limits count from here.
    void MarkToken() { m_nTokenMark = GetOffset(); }
    void MarkForm() { m_nFormMark = GetOffset(); }
    // Smaller limits, for the tests.
    void SetLimits(std::int64_t nTokenLimit, std::int64_t nFormLimit) {
        m_nTokenLimit = nTokenLimit;
        m_nFormLimit = nFormLimit;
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
    // The file offset of the next byte.
    std::int64_t GetOffset() const { return m_nLoaded - (m_nSize - m_nPos); }
    // Raises CInputLimitError when the bytes loaded pass a limit.
    void CheckLimits() const;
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
    std::int64_t m_nTokenMark = 0;
    std::int64_t m_nFormMark = 0;
    std::int64_t m_nTokenLimit = TOKEN_LIMIT;
    std::int64_t m_nFormLimit = FORM_LIMIT;
};
