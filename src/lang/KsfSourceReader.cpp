/*
 * Loads the input into a sliding buffer and serves the reads and peeks that the buffered bytes
 * cannot answer. The inline fast paths run until the loaded bytes end. The slow paths then call
 * Fill, which makes room and has LoadBytes read, undo complementing and check the limits. Buffer
 * indexes and file offsets are tied by m_nLoaded - m_nSize, the file offset of the buffer's first
 * byte, so a change to one of them must keep that difference right.
 */
#include "lang/KsfSourceReader.h"

#include <algorithm>
#include <cstring>

#include "lang/InputStream.h"

CKsfSourceReader::CKsfSourceReader(CInputStream& input, int nBufferSize)
    // The first load must see the whole marker.
    : m_pInput(input), m_nCapacity(std::max(nBufferSize, MARKER_SIZE)) {
    // The extra byte leaves room for END_MARK even behind a full buffer; TakeRun has no other
    // bound on its scan.
    m_pBuffer.reset(new unsigned char[static_cast<std::size_t>(m_nCapacity) + 1]);
    m_pBuffer[0] = END_MARK;
}

CKsfSourceReader::~CKsfSourceReader() = default;

int CKsfSourceReader::LoadBytes(int nAt, int nCount, int nAtLeast) {
    // A stream may deliver less than asked; keep reading until what is
    // needed is there or the input ends, so that block boundaries never
    // show, but wait for no more than that: a pipe that sends slowly gets
    // its bytes read as they come.
    int nRead = 0;
    while (nRead < nAtLeast && !m_bInputDone) {
        const std::size_t n =
            m_pInput.Read(m_pBuffer.get() + nAt + nRead, static_cast<std::size_t>(nCount - nRead));
        if (n == 0) {
            // Differs from m_bEof: the stream has ended, but loaded bytes may still wait to be
            // read.
            m_bInputDone = true;
            break;
        }
        nRead += static_cast<int>(n);
    }
    unsigned char* p = m_pBuffer.get() + nAt;
    if (m_nLoaded == 0 && nRead >= MARKER_SIZE && std::memcmp(p, MARKER, MARKER_SIZE) == 0) {
        m_bComplemented = true;
    }
    if (m_bComplemented) {
        // Only bytes at file offsets from MARKED_HEADER_SIZE on are stored
        // complemented.
        int nFirst = 0;
        if (m_nLoaded < MARKED_HEADER_SIZE) {
            // m_nLoaded is still the file offset of p[0] here: a first load of 2048 bytes gives
            // nFirst 116, a load at offset 100 gives 16.
            nFirst = static_cast<int>(std::min<std::int64_t>(MARKED_HEADER_SIZE - m_nLoaded, nRead));
        }
        for (int i = nFirst; i < nRead; ++i) {
            p[i] = static_cast<unsigned char>(~p[i]);
        }
    }
    m_nLoaded += nRead;
    CheckLimits();
    return nRead;
}

void CKsfSourceReader::CheckLimits() {
    if (m_nLoaded > m_nReadEnd) throw CReadEndPassed{};
    // Counts loaded bytes, not consumed ones, so read-ahead adds to the reach. It is raised before
    // the throws below, so GetLimitReach includes the load that stopped the reading.
    m_nLimitReach = std::max({m_nLimitReach, m_nLoaded - m_nTokenMark, m_nLoaded - m_nFormMark});
    if (m_nLimitReach > m_nReachStop || m_nLoaded - m_nTokenMark > m_nTokenReachStop) throw CReachStopPassed{};
    if (m_nLoaded - m_nTokenMark > m_nTokenLimit) {
        throw CInputLimitError("the input runs on for more than " + std::to_string(m_nTokenLimit) +
                               " bytes without a tag, a word or a string ending");
    }
    if (m_nLoaded - m_nFormMark > m_nFormLimit) {
        throw CInputLimitError("a form runs on for more than " + std::to_string(m_nFormLimit) + " bytes");
    }
}

void CKsfSourceReader::Fill(int nAhead) {
    if (m_bInputDone) return;
    // The first byte kept: the pinned one, unless the next byte lies before
    // it, and never one that has left the buffer.
    const std::int64_t nBase = m_nLoaded - m_nSize;
    // With nBase 4096, a pin at 5000 and m_nPos 1000, the index is 904: the 96 consumed bytes from
    // the pin on are kept.
    const std::int64_t nPinIndex = std::clamp<std::int64_t>(m_nPin - nBase, 0, m_nPos);
    const int nKeep = static_cast<int>(nPinIndex);
    if (nKeep > 0) {
        std::memmove(m_pBuffer.get(), m_pBuffer.get() + nKeep, static_cast<std::size_t>(m_nSize - nKeep));
        m_nSize -= nKeep;
        m_nPos -= nKeep;
        ++m_nMoves;
    }
    const std::int64_t nNeeded = static_cast<std::int64_t>(m_nPos) + nAhead + 1;
    if (m_nSize >= m_nCapacity || nNeeded > m_nCapacity) {
        std::int64_t nCapacity = m_nCapacity;
        while (nCapacity <= m_nSize || nCapacity < nNeeded) nCapacity *= 2;
        // Capacities are ints, so growth ends at 2^30; the doubling itself runs in 64 bits.
        if (nCapacity > (std::int64_t{1} << 30)) {
            throw CInputLimitError("the input runs on for more than " + std::to_string(m_nTokenLimit) +
                                   " bytes without a tag, a word or a string ending");
        }
        std::unique_ptr<unsigned char[]> pBuffer(new unsigned char[static_cast<std::size_t>(nCapacity) + 1]);
        std::memcpy(pBuffer.get(), m_pBuffer.get(), static_cast<std::size_t>(m_nSize));
        m_pBuffer = std::move(pBuffer);
        m_nCapacity = static_cast<int>(nCapacity);
        ++m_nMoves;
    }
    // A whole block at least, as a reader of blocks would wait for, and all
    // the bytes asked for.
    const int nRoom = m_nCapacity - m_nSize;
    const int nMissing = static_cast<int>(nNeeded - m_nSize);
    // Offers all the room but waits only for a block or the missing bytes, whichever is more,
    // capped by the room.
    m_nSize += LoadBytes(m_nSize, nRoom, std::min(nRoom, std::max(BLOCK_SIZE, nMissing)));
    m_pBuffer[m_nSize] = END_MARK;
}

// At offset 3000 the block ends at 4096; a file of 3500 bytes gives 3500 instead. An offset of
// exactly 2048 already counts the second block.
std::int64_t CKsfSourceReader::GetBlockBytes() {
    const std::int64_t nReached = (GetOffset() / BLOCK_SIZE + 1) * BLOCK_SIZE;
    if (m_nLoaded < nReached) Fill(static_cast<int>(nReached - GetOffset() - 1));
    return nReached < m_nLoaded ? nReached : m_nLoaded;
}

// Once m_bEof is set, whether by the stream's end or by a 0xFF byte in Deliver, the stream is not
// asked again.
unsigned char CKsfSourceReader::ReadCharSlow() {
    if (m_bEof) {
        m_chPairStart = 0;
        return END_MARK;
    }
    Fill(0);
    if (m_nPos >= m_nSize) {
        m_bEof = true;
        m_chPairStart = 0;
        return END_MARK;
    }
    return Deliver(m_pBuffer[m_nPos++]);
}

unsigned char CKsfSourceReader::PeekStoredSlow(int nOffset) {
    if (m_bEof || nOffset < 0) return END_MARK;
    Fill(nOffset);
    if (m_nPos >= m_nSize) {
        m_bEof = true;
        return END_MARK;
    }
    // Bytes before the peeked place are still unread, so m_bEof stays unset and they can be
    // delivered.
    if (m_nPos + nOffset >= m_nSize) return END_MARK;
    return m_pBuffer[m_nPos + nOffset];
}

std::string CKsfSourceReader::ReadCharString() {
    std::string str;
    ReadCharAppend(str);
    return str;
}

int CKsfSourceReader::ReadCharAppend(std::string& strOut) {
    const unsigned char b = ReadChar();
    if (b == END_MARK) return 0;
    if (!CCp932Decoder::IsLeadByte(b)) {
        strOut.push_back(static_cast<char>(b));
        return 1;
    }
    // Read through ReadChar, so a line break after a lead byte is counted and appended as a blank.
    const unsigned char b2 = ReadChar();
    if (b2 == END_MARK) return 0;
    const char ach[2] = {static_cast<char>(b), static_cast<char>(b2)};
    strOut.append(ach, 2);
    return 2;
}

std::string CKsfSourceReader::PeekCharString() {
    unsigned char b = 0;
    const int n = PeekCharLength(b);
    std::string str;
    if (n >= 1) str.push_back(static_cast<char>(b));
    // PeekChar gives a line break as a blank here too, matching what ReadCharAppend would append:
    // 82 0D yields 82 20.
    if (n == 2) str.push_back(static_cast<char>(PeekChar(1)));
    return str;
}
