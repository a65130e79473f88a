#pragma once
// Reading a form file on several cores, to check it, to hand on its forms or
// to hand on their texts. The file is cut at candidate form
// starts (the bytes "[HEAD" found by a quick search, wherever they stand),
// each part is read on a thread of its own as though a form began there,
// and the parts are joined in file order: a part counts only when the part
// before it, read from a real form start, stopped exactly at its "[" with
// the next form about to begin. Otherwise the reading goes on from where
// that part really stopped. Lines are counted on from the parts before, the
// table slots of the parts before are checked against each part's room, and
// the first error in file order ends the load, so that the result is the
// one CFormLoader::Stream gives for the same bytes.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "lang/FormLoader.h"
#include "lang/InputStream.h"
#include "lang/TextBuffer.h"

// Bytes that can be read at any offset: a regular file, or memory.
class CByteSource {
public:
    virtual ~CByteSource() = default;
    virtual std::int64_t GetSize() const = 0;
    // Up to nCount bytes from nOffset on; 0 at the end. Throws CInputError.
    virtual std::size_t ReadAt(std::int64_t nOffset, void* pBuffer, std::size_t nCount) const = 0;
};

// The file is shorter than it was when its size was taken: it changed while
// it was read in parts, and what the parts read belongs to no one moment of
// it. Passes through every reading in parts.
class CFileChangedError : public CInputError {
public:
    using CInputError::CInputError;
};

// A regular file, opened on its own; construction throws CInputError.
// A read that finds fewer bytes than the file had when it was opened throws
// CFileChangedError.
class CFileByteSource : public CByteSource {
public:
    explicit CFileByteSource(const std::string& strPath);
    ~CFileByteSource() override;
    CFileByteSource(const CFileByteSource&) = delete;
    CFileByteSource& operator=(const CFileByteSource&) = delete;
    std::int64_t GetSize() const override { return m_nSize; }
    std::size_t ReadAt(std::int64_t nOffset, void* pBuffer, std::size_t nCount) const override;
    // True while the file keeps the size and the time of its last change
    // that it had when it was opened.
    bool IsAsOpened() const;
    // What CFileChangedError says of this file.
    std::string ChangedMessage() const;

private:
    std::string m_strPath;
    int m_fd = -1;
    std::int64_t m_nSize = 0;
    std::int64_t m_nModified = 0;  // ns
};

// A source's bytes from an offset on, as a stream. Given nSoftEnd, where
// the reading is likely to end soon after, no read goes past it, and the
// reads beyond it start small and double: a reader that loads as much as
// its buffer holds then loads little that it never looks at.
class CByteSourceStream : public CInputStream {
public:
    CByteSourceStream(const CByteSource& source, std::int64_t nOffset, std::int64_t nSoftEnd = INT64_MAX)
        : m_source(source), m_nOffset(nOffset), m_nSoftEnd(nSoftEnd) {}
    std::size_t Read(void* pBuffer, std::size_t nCount) override {
        if (m_nOffset < m_nSoftEnd) {
            nCount = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(nCount), m_nSoftEnd - m_nOffset));
        } else {
            nCount = std::min(nCount, m_nPastEnd);
            m_nPastEnd = m_nPastEnd <= SIZE_MAX / 2 ? m_nPastEnd * 2 : SIZE_MAX;
        }
        const std::size_t n = m_source.ReadAt(m_nOffset, pBuffer, nCount);
        m_nOffset += static_cast<std::int64_t>(n);
        return n;
    }

private:
    const CByteSource& m_source;
    std::int64_t m_nOffset;
    std::int64_t m_nSoftEnd;
    // The most the next read past the soft end takes.
    std::size_t m_nPastEnd = std::size_t{8} << 10;
};

// A block of memory (not owned).
class CMemoryByteSource : public CByteSource {
public:
    CMemoryByteSource(const void* pData, std::size_t nSize) : m_pData(static_cast<const char*>(pData)), m_nSize(nSize) {}
    std::int64_t GetSize() const override { return static_cast<std::int64_t>(m_nSize); }
    std::size_t ReadAt(std::int64_t nOffset, void* pBuffer, std::size_t nCount) const override;

private:
    const char* m_pData;
    std::size_t m_nSize;
};

class CParallelReader {
public:
    // Files smaller than this are read on one core: the threads would cost
    // more than they save.
    static constexpr std::int64_t MIN_FILE_SIZE = std::int64_t{1} << 20;

    struct COptions {
        // Threads to read with; 0: the cores this process may use.
        int nThreads = 0;
        // The distance of the points where a candidate is looked for; 0:
        // chosen from the file's size and the threads.
        std::int64_t nPartSize = 0;
        // Reads the parts one after another on the calling thread, each as
        // the joining asks for it: the same result, without threads.
        bool bOnCallingThread = false;
        // When given: set, as the joining goes on, to the offset up to which
        // the file is read and handed on.
        std::atomic<std::int64_t>* pJoinedBytes = nullptr;
    };

    // Reads every form of the source and drops it; the result holds the
    // form count and the first error as CFormLoader::Stream reports them.
    // Empty when the parts cannot tell that result (a read failed, memory
    // ran out, or a token or form ran on for half a limit): the caller then
    // reads the input from the start on one core, which reports it. A file
    // that turns out shorter than it was (CFileChangedError) is no result.
    static std::optional<CLoadResult> Check(const CByteSource& source, const COptions& options);
    static std::optional<CLoadResult> Check(const CByteSource& source) { return Check(source, COptions{}); }

    // Reads as Check does and hands every form to sink, in file order, as
    // the parts are joined; about one and a half parts a thread are read
    // ahead, so that what is held does not grow with the file. nHanded
    // counts the forms sink was given, also when the result is empty: the
    // reading from the start then hands on only the forms after those.
    // What sink throws stops the reading and passes through.
    static std::optional<CLoadResult> Stream(const CByteSource& source, const CFormLoader::FormSink& sink,
                                             int& nHanded, const COptions& options);

    // As Stream, but each form is made into text by format on the thread
    // that read it, appended to the texts of the forms of its part, and
    // the texts are handed to sink in file order, a part's at a time. A
    // form that format leaves (it returns false: its text would take too
    // much to hold) goes to wholeSink in its place in the order instead.
    using FormFormat = std::function<bool(const CForm& form, CTextBuffer& text)>;
    using TextSink = std::function<void(std::string_view strTexts, int nForms)>;
    static std::optional<CLoadResult> StreamTexts(const CByteSource& source, const FormFormat& format,
                                                  const TextSink& sink, const CFormLoader::FormSink& wholeSink,
                                                  int& nHanded, const COptions& options);

    // The result CFormLoader::Stream gives for input: where source (the same
    // bytes, or null) can be read in parts, readParts(source, nHanded) reads
    // it so with one of the above, handing the forms on itself. Whatever the
    // parts cannot tell is read from input, from its start, and only the
    // forms after the nHanded already handed on reach rest; without rest,
    // the forms are only counted. *pReadElsewhere tells whether the parts
    // gave the result.
    template <typename TReadParts>
    static CLoadResult ReadInParts(const CByteSource* pSource, CInputStream& input, const TReadParts& readParts,
                                   const CFormLoader::FormSink& rest, bool* pReadElsewhere = nullptr) {
        int nHanded = 0;
        if (pSource != nullptr) {
            std::optional<CLoadResult> result = readParts(*pSource, nHanded);
            if (result) {
                if (pReadElsewhere != nullptr) *pReadElsewhere = true;
                return std::move(*result);
            }
        }
        if (!rest) return CFormLoader::Check(input);
        return CFormLoader::Stream(input, [&](std::unique_ptr<CForm> pForm, int nFormsRead) {
            if (nFormsRead > nHanded) rest(std::move(pForm), nFormsRead);
        });
    }
};
