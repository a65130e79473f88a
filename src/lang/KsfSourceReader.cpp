#include "lang/KsfSourceReader.h"

#include <cstring>

#include "lang/InputStream.h"

CKsfSourceReader::CKsfSourceReader(CInputStream& input)
    : m_pInput(input), m_pBuffer(new unsigned char[BLOCK_SIZE + 1]()) {}

CKsfSourceReader::~CKsfSourceReader() = default;

int CKsfSourceReader::LoadBytes(int nAt, int nCount) {
    // A stream may deliver less than asked; keep reading until the block is
    // full or the input ends, so that block boundaries never show.
    int nRead = 0;
    while (nRead < nCount && !m_bInputDone) {
        const std::size_t n =
            m_pInput.Read(m_pBuffer.get() + nAt + nRead, static_cast<std::size_t>(nCount - nRead));
        if (n == 0) {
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
            nFirst = static_cast<int>(MARKED_HEADER_SIZE - m_nLoaded);
        }
        for (int i = nFirst; i < nRead; ++i) {
            p[i] = static_cast<unsigned char>(~p[i]);
        }
    }
    m_nLoaded += nRead;
    CheckLimits();
    return nRead;
}

void CKsfSourceReader::CheckLimits() const {
    if (m_nLoaded - m_nTokenMark > m_nTokenLimit) {
        throw CInputLimitError("the input runs on for more than " + std::to_string(m_nTokenLimit) +
                               " bytes without a tag, a word or a string ending");
    }
    if (m_nLoaded - m_nFormMark > m_nFormLimit) {
        throw CInputLimitError("a form runs on for more than " + std::to_string(m_nFormLimit) + " bytes");
    }
}

unsigned char CKsfSourceReader::ReadCharSlow() {
    if (m_bEof) {
        m_chPairStart = 0;
        return END_MARK;
    }
    if (m_nPos >= m_nSize) {
        m_nSize = LoadBytes(0, BLOCK_SIZE);
        m_nPos = 0;
        if (m_nSize == 0) {
            m_bEof = true;
            m_chPairStart = 0;
            return END_MARK;
        }
    }
    return Deliver(m_pBuffer[m_nPos++]);
}

unsigned char CKsfSourceReader::PeekCharSlow(int nOffset) {
    if (m_bEof || nOffset < 0) return END_MARK;
    if (m_nPos + nOffset >= m_nSize) {
        const int nUnread = m_nSize > m_nPos ? m_nSize - m_nPos : 0;
        if (nUnread > 0 && m_nPos > 0) {
            std::memmove(m_pBuffer.get(), m_pBuffer.get() + m_nPos, static_cast<std::size_t>(nUnread));
        }
        m_nPos = 0;
        m_nSize = nUnread + LoadBytes(nUnread, BLOCK_SIZE - nUnread);
        if (m_nSize == 0) {
            m_bEof = true;
            return END_MARK;
        }
    }
    if (m_nPos + nOffset >= m_nSize) return END_MARK;
    return AsBlank(m_pBuffer[m_nPos + nOffset]);
}

std::string CKsfSourceReader::ReadCharString() {
    std::string str;
    ReadCharAppend(str);
    return str;
}

int CKsfSourceReader::ReadSecondByte(unsigned char chLead, std::string& strOut) {
    const unsigned char b2 = ReadChar();
    if (b2 == END_MARK) return 0;
    const char ch[2] = {static_cast<char>(chLead), static_cast<char>(b2)};
    strOut.append(ch, 2);
    return 2;
}

int CKsfSourceReader::PeekCharLength(unsigned char& chFirst) {
    chFirst = PeekChar(0);
    if (chFirst == END_MARK) return 0;
    if (!CCp932Decoder::IsLeadByte(chFirst)) return 1;
    return PeekChar(1) == END_MARK ? 0 : 2;
}

std::string CKsfSourceReader::PeekCharString() {
    unsigned char b = 0;
    const int n = PeekCharLength(b);
    std::string str;
    if (n >= 1) str.push_back(static_cast<char>(b));
    if (n == 2) str.push_back(static_cast<char>(PeekChar(1)));
    return str;
}
