#pragma once
// A file that is cut short at its nCutOnRead-th read, as a file another
// program truncates while it is read in parts; for the tests and the
// differential fuzz target.

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "lang/ParallelReader.h"

namespace oracle {

class CCutFileSource : public CByteSource {
public:
    CCutFileSource(const std::string& strPath, std::int64_t nCutTo, int nCutOnRead)
        : m_strPath(strPath), m_file(strPath), m_nCutTo(nCutTo), m_nCutOnRead(nCutOnRead) {}
    std::int64_t GetSize() const override { return m_file.GetSize(); }
    std::size_t ReadAt(std::int64_t nOffset, void* pBuffer, std::size_t nCount) const override {
        if (m_nReads.fetch_add(1) + 1 == m_nCutOnRead && ::truncate(m_strPath.c_str(), m_nCutTo) != 0) {
            throw std::runtime_error(m_strPath + ": cannot be cut");
        }
        return m_file.ReadAt(nOffset, pBuffer, nCount);
    }

private:
    std::string m_strPath;
    CFileByteSource m_file;
    std::int64_t m_nCutTo;
    int m_nCutOnRead;
    mutable std::atomic<int> m_nReads{0};
};

}  // namespace oracle
