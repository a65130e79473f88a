#pragma once
// CKsfSourceReader: the character source of the form language. Reads the
// input in blocks of 2048 bytes, undoes the complemented storage of marked
// files, turns CR and LF into blanks while counting lines, and delivers bytes
// or whole one- or two-byte characters of code page 932 with a look-ahead of
// one character. The byte 0xFF is the end mark: it is returned at the end of
// input, and a 0xFF byte in the file ends the input where it stands.
//
// The bytes are kept in a buffer of many blocks, and the bytes from a pinned
// file offset on stay in it, so that the lexer can hand out token texts as
// views into the buffer. The buffer moves its bytes to the front (or grows)
// only when it loads more; GetMoveCount tells when views must be found again.

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "lang/Cp932Decoder.h"

class CInputStream;

// A reading given an end (CKsfSourceReader::SetReadEnd) loaded bytes past it.
struct CReadEndPassed {};
// A reading given a reach (CKsfSourceReader::SetReachStop) came nearer a
// limit than that.
struct CReachStopPassed {};

class CKsfSourceReader {
public:
    static constexpr int BLOCK_SIZE = 2048;
    // What the buffer holds at first: 32 blocks.
    static constexpr int BUFFER_SIZE = 32 * BLOCK_SIZE;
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

    // nBufferSize: the bytes the buffer holds at first (at least the
    // marker's); small sizes serve the tests, which move the buffer often.
    explicit CKsfSourceReader(CInputStream& input, int nBufferSize = BUFFER_SIZE);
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
    unsigned char PeekChar(int nOffset) { return AsBlank(PeekStored(nOffset)); }
    // The same with CR and LF as they stand in the file.
    unsigned char PeekStored(int nOffset) {
        if (!m_bEof && nOffset >= 0 && m_nPos + nOffset < m_nSize) return m_pBuffer[m_nPos + nOffset];
        return PeekStoredSlow(nOffset);
    }
    // The next whole character, consumed; empty at the end of input (a lead
    // byte cut off by the end is lost).
    std::string ReadCharString();
    // The same character without consuming it.
    std::string PeekCharString();
    // Appends the next whole character to strOut and consumes it; returns the
    // number of bytes appended, 0 at the end of input.
    int ReadCharAppend(std::string& strOut);
    // The first byte (CR and LF as a blank) and length (1 or 2) of the next
    // character without consuming it; length 0 at the end of input.
    int PeekCharLength(unsigned char& chFirst) {
        chFirst = PeekChar(0);
        if (chFirst == END_MARK) return 0;
        if (!CCp932Decoder::IsLeadByte(chFirst)) return 1;
        return PeekStored(1) == END_MARK ? 0 : 2;
    }

    // Takes the run of bytes that abClass marks from the next one on, as far
    // as the buffer holds them, and returns it; with bPairs also whole
    // double-byte characters whose second byte is no line break or end
    // mark. abClass must mark no line break and no end mark. Loads nothing:
    // the caller looks at what stopped the run and takes more.
    std::string_view TakeRun(const bool* abClass, bool bPairs) {
        if (m_bEof) return {};
        const unsigned char* p = m_pBuffer.get();
        const int nStart = m_nPos;
        int i = nStart;
        for (;;) {
            // The end mark behind the loaded bytes stops every run.
            while (abClass[p[i]]) ++i;
            if (!bPairs || i + 1 >= m_nSize || !CCp932Decoder::IsLeadByte(p[i])) break;
            const unsigned char b2 = p[i + 1];
            if (b2 == '\r' || b2 == '\n' || b2 == END_MARK) break;
            i += 2;
        }
        if (i > nStart) m_chPairStart = 0;
        m_nPos = i;
        return {reinterpret_cast<const char*>(p + nStart), static_cast<std::size_t>(i - nStart)};
    }

    // The loaded bytes from the next one on, at least nAhead of them unless
    // the input ends first, with END_MARK behind them; valid until the
    // next read. A scanner that reads them itself passes over them with
    // Pass.
    struct CAhead {
        const unsigned char* pBytes;
        std::size_t nBytes;
        bool bInputEnd;  // no byte follows them
        unsigned char chPairStart;
    };
    CAhead Ahead(int nAhead) {
        static constexpr unsigned char kEnd = END_MARK;
        if (m_bEof) return {&kEnd, 0, true, 0};
        if (m_nSize - m_nPos < nAhead && !m_bInputDone) {
            Pin(GetOffset());
            MarkToken();
            Fill(nAhead - 1);
        }
        return {m_pBuffer.get() + m_nPos, static_cast<std::size_t>(m_nSize - m_nPos), m_bInputDone, m_chPairStart};
    }
    // Passes over nBytes of the bytes Ahead gave, which hold nLines line
    // breaks and end in a byte that is no line break.
    void Pass(std::size_t nBytes, int nLines) {
        m_nPos += static_cast<int>(nBytes);
        m_nLine = nLines > INT_MAX - m_nLine ? INT_MAX : m_nLine + nLines;
        m_chPairStart = 0;
        MarkToken();
    }

    // Line breaks delivered so far: the 0-based line of the next byte.
    int GetLine() const { return m_nLine; }
    // The file offset of the next byte.
    std::int64_t GetOffset() const { return m_nLoaded - (m_nSize - m_nPos); }
    // The bytes of the file from nOffset (not before the pin) to the next
    // byte, as stored after complementing; valid until the buffer moves.
    std::string_view BytesFrom(std::int64_t nOffset) const { return BytesAt(nOffset, GetOffset() - nOffset); }
    std::string_view BytesAt(std::int64_t nOffset, std::int64_t nLength) const {
        const std::int64_t nIndex = nOffset - (m_nLoaded - m_nSize);
        return {reinterpret_cast<const char*>(m_pBuffer.get() + nIndex), static_cast<std::size_t>(nLength)};
    }
    // The bytes of the 2048-byte blocks the scanner has reached: the file up
    // to the end of the block that holds the next byte, or to its end. What
    // the buffer holds beyond that does not count, so the figure does not
    // depend on how much is loaded at once. May load (and move the buffer).
    std::int64_t GetBlockBytes();
    // The bytes from file offset nOffset on stay in the buffer.
    void Pin(std::int64_t nOffset) { m_nPin = nOffset; }
    // How often the buffer has moved its bytes: views into it taken before
    // the count changed must be taken again.
    unsigned GetMoveCount() const { return m_nMoves; }

    // A token or a form begins at the next byte: the limits count from here.
    void MarkToken() { m_nTokenMark = GetOffset(); }
    void MarkForm() { m_nFormMark = GetOffset(); }
    // Reading starts at file offset nOffset of a file whose first bytes
    // this reader does not see: the input delivers the bytes from there on,
    // and bComplemented says whether the file begins with the marker. The
    // line count starts at 0. Call before the first read.
    void StartAt(std::int64_t nOffset, bool bComplemented) {
        m_nLoaded = nOffset;
        m_nPin = m_nTokenMark = m_nFormMark = nOffset;
        m_bComplemented = bComplemented;
    }
    // The most the loaded bytes have run ahead of a token's or a form's
    // start so far: how near the reading came to a limit.
    std::int64_t GetLimitReach() const { return m_nLimitReach; }
    // The reading stops with CReadEndPassed once it loads bytes past file
    // offset nEnd: how far a reading that may be in vain is let run.
    void SetReadEnd(std::int64_t nEnd) { m_nReadEnd = nEnd; }
    // The reading stops with CReachStopPassed once GetLimitReach passes
    // nReach, or a token runs on for more than nTokenReach bytes: a reading
    // that would be done again anyway then gives up at once.
    void SetReachStop(std::int64_t nReach, std::int64_t nTokenReach) {
        m_nReachStop = nReach;
        m_nTokenReachStop = nTokenReach;
    }
    // Smaller limits, for the tests.
    void SetLimits(std::int64_t nTokenLimit, std::int64_t nFormLimit) {
        m_nTokenLimit = nTokenLimit;
        m_nFormLimit = nFormLimit;
    }

private:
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
    // Raises CInputLimitError when the bytes loaded pass a limit.
    void CheckLimits();
    unsigned char ReadCharSlow();
    unsigned char PeekStoredSlow(int nOffset);
    // Loads more bytes, so that the byte nAhead places after the next one is
    // in the buffer unless the input ends first: moves the bytes from the
    // pin (or the next byte) on to the front, grows the buffer when they
    // fill it, and reads behind them.
    void Fill(int nAhead);
    // Reads up to nCount bytes to m_pBuffer + nAt, and at least nAtLeast
    // unless the input ends first, undoing complemented storage; returns
    // the count read.
    int LoadBytes(int nAt, int nCount, int nAtLeast);

    CInputStream& m_pInput;
    bool m_bEof = false;
    // The loaded bytes, and behind them one END_MARK.
    std::unique_ptr<unsigned char[]> m_pBuffer;
    int m_nCapacity;
    int m_nSize = 0;
    int m_nPos = 0;
    int m_nLine = 0;
    unsigned char m_chPairStart = 0;
    bool m_bComplemented = false;
    // Bytes read from the input so far (their file offsets decide which ones
    // are complemented), and whether the input has reported its end.
    std::int64_t m_nLoaded = 0;
    bool m_bInputDone = false;
    std::int64_t m_nPin = 0;
    unsigned m_nMoves = 0;
    std::int64_t m_nTokenMark = 0;
    std::int64_t m_nFormMark = 0;
    std::int64_t m_nTokenLimit = TOKEN_LIMIT;
    std::int64_t m_nFormLimit = FORM_LIMIT;
    std::int64_t m_nLimitReach = 0;
    std::int64_t m_nReadEnd = INT64_MAX;
    std::int64_t m_nReachStop = INT64_MAX;
    std::int64_t m_nTokenReachStop = INT64_MAX;
};
