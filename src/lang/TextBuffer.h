#pragma once
// Text written at the end of a growing block: room is asked for before the
// bytes are put there, and nothing is cleared beforehand, so that a block
// that is used again costs no more than the bytes written into it.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

class CTextBuffer {
public:
    CTextBuffer() = default;
    CTextBuffer(CTextBuffer&& other) noexcept { *this = std::move(other); }
    CTextBuffer& operator=(CTextBuffer&& other) noexcept {
        m_pData = std::move(other.m_pData);
        m_nSize = other.m_nSize;
        m_nCapacity = other.m_nCapacity;
        other.m_nSize = 0;
        other.m_nCapacity = 0;
        return *this;
    }

    // Where at least nCount more bytes may be written; Commit says how far
    // they were.
    [[gnu::always_inline]] char* Room(std::size_t nCount) {
        if (m_nCapacity - m_nSize < nCount) Grow(nCount);
        return m_pData.get() + m_nSize;
    }
    void Commit(const char* pEnd) { m_nSize = static_cast<std::size_t>(pEnd - m_pData.get()); }

    void Append(std::string_view str) {
        char* p = Room(str.size());
        if (!str.empty()) std::memcpy(p, str.data(), str.size());
        m_nSize += str.size();
    }

    std::string_view View() const { return {m_pData.get(), m_nSize}; }
    std::size_t GetSize() const { return m_nSize; }
    // The bytes the block holds, written or not.
    std::size_t GetCapacity() const { return m_nCapacity; }
    // Empties the text and keeps the block.
    void Clear() { m_nSize = 0; }

private:
    [[gnu::noinline]] void Grow(std::size_t nCount) {
        const std::size_t nCapacity = std::max({m_nCapacity * 2, m_nSize + nCount, std::size_t{4096}});
        auto pData = std::make_unique_for_overwrite<char[]>(nCapacity);
        if (m_nSize > 0) std::memcpy(pData.get(), m_pData.get(), m_nSize);
        m_pData = std::move(pData);
        m_nCapacity = nCapacity;
    }

    std::unique_ptr<char[]> m_pData;
    std::size_t m_nSize = 0;
    std::size_t m_nCapacity = 0;
};
