/*
 * Serves three strings as one forward-only stream, with the position kept in members between calls
 * to Read.
 */
#pragma once
// CRepeatStream: an input stream of strHead, then strRepeat nCount times,
// then strTail, made block by block, so that inputs of any size can be read
// without being held in memory.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "lang/InputStream.h"

class CRepeatStream : public CInputStream {
public:
    CRepeatStream(std::string strHead, std::string strRepeat, std::size_t nCount, std::string strTail)
        : m_parts{std::move(strHead), std::move(strRepeat), std::move(strTail)}, m_nCount(nCount) {}

    // Fills the whole request unless the stream ends, then returns 0. With head A, repeat BC twice
    // and tail D, reads of 4 give ABCB and then CD.
    std::size_t Read(void* pBuffer, std::size_t nWanted) override {
        auto* pOut = static_cast<char*>(pBuffer);
        std::size_t nDone = 0;
        while (nDone < nWanted && m_nPart < 3) {
            const std::string& str = m_parts[m_nPart];
            // Leaves the repeated part once its count is reached, at once for a count of 0; an
            // empty repeat is skipped rather than looped over nCount times.
            if (m_nPart == 1 && (m_nRepeated == m_nCount || str.empty())) {
                ++m_nPart;
                m_nPos = 0;
                continue;
            }
            const std::size_t n = std::min(nWanted - nDone, str.size() - m_nPos);
            std::memcpy(pOut + nDone, str.data() + m_nPos, n);
            nDone += n;
            m_nPos += n;
            if (m_nPos == str.size()) {
                m_nPos = 0;
                if (m_nPart == 1) {
                    ++m_nRepeated;
                } else {
                    ++m_nPart;
                }
            }
        }
        return nDone;
    }

    std::size_t Size() const { return m_parts[0].size() + m_parts[1].size() * m_nCount + m_parts[2].size(); }

private:
    std::string m_parts[3];
    std::size_t m_nCount;
    // Index into m_parts; 3 means the end.
    std::size_t m_nPart = 0;
    std::size_t m_nPos = 0;
    std::size_t m_nRepeated = 0;
};
