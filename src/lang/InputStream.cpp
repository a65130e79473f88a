#include "lang/InputStream.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace {

std::string Reason(int nError) { return std::strerror(nError); }

}  // namespace

CFileInputStream::CFileInputStream(const std::string& strPath) : m_strPath(strPath) {
    m_pFile = std::fopen(strPath.c_str(), "rb");
    if (m_pFile == nullptr) {
        throw CInputError(strPath + ": " + Reason(errno));
    }
    struct stat st {};
    if (fstat(fileno(m_pFile), &st) != 0) {
        const int nError = errno;
        std::fclose(m_pFile);
        throw CInputError(strPath + ": " + Reason(nError));
    }
    if (S_ISDIR(st.st_mode)) {
        std::fclose(m_pFile);
        throw CInputError(strPath + ": " + Reason(EISDIR));
    }
    m_nSize = S_ISREG(st.st_mode) ? static_cast<long long>(st.st_size) : 0;
}

CFileInputStream::~CFileInputStream() {
    if (m_pFile != nullptr) std::fclose(m_pFile);
}

std::size_t CFileInputStream::Read(void* pBuffer, std::size_t nCount) {
    const std::size_t n = std::fread(pBuffer, 1, nCount, m_pFile);
    if (n < nCount && std::ferror(m_pFile)) {
        throw CInputError(m_strPath + ": " + Reason(errno));
    }
    return n;
}

CMemoryInputStream::CMemoryInputStream(const void* pData, std::size_t nSize)
    : m_pData(static_cast<const unsigned char*>(pData)), m_nSize(nSize) {}

std::size_t CMemoryInputStream::Read(void* pBuffer, std::size_t nCount) {
    const std::size_t nLeft = m_nSize - m_nPos;
    const std::size_t n = nCount < nLeft ? nCount : nLeft;
    if (n > 0) std::memcpy(pBuffer, m_pData + m_nPos, n);
    m_nPos += n;
    return n;
}
