#include "lang/ParallelReader.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <semaphore>
#include <vector>

#include "core/AvailableCores.h"
#include "lang/InputStream.h"
#include "lang/KsfParser.h"
#include "lang/KsfSourceReader.h"
#include "lang/ReaderThreads.h"

// ---------------------------------------------------------------- sources

CFileByteSource::CFileByteSource(const std::string& strPath) : m_strPath(strPath) {
    m_fd = ::open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) throw CInputError(strPath + ": " + std::strerror(errno));
    struct stat st {};
    if (fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(m_fd);
        throw CInputError(strPath + ": not a regular file");
    }
    m_nSize = st.st_size;
    m_nModified = std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
}

CFileByteSource::~CFileByteSource() { ::close(m_fd); }

bool CFileByteSource::IsAsOpened() const {
    struct stat st {};
    return fstat(m_fd, &st) == 0 && st.st_size == m_nSize &&
           std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec == m_nModified;
}

std::string CFileByteSource::ChangedMessage() const { return m_strPath + ": the file changed while it was read"; }

std::size_t CFileByteSource::ReadAt(std::int64_t nOffset, void* pBuffer, std::size_t nCount) const {
    for (;;) {
        const ssize_t n = ::pread(m_fd, pBuffer, nCount, static_cast<off_t>(nOffset));
        if (n >= 0) {
            // A regular file reads short only at its end.
            if (nOffset + n < std::min<std::int64_t>(nOffset + static_cast<std::int64_t>(nCount), m_nSize)) {
                throw CFileChangedError(ChangedMessage());
            }
            return static_cast<std::size_t>(n);
        }
        if (errno != EINTR) throw CInputError(m_strPath + ": " + std::strerror(errno));
    }
}

std::size_t CMemoryByteSource::ReadAt(std::int64_t nOffset, void* pBuffer, std::size_t nCount) const {
    if (nOffset < 0 || static_cast<std::uint64_t>(nOffset) >= m_nSize) return 0;
    const std::size_t n = std::min(nCount, m_nSize - static_cast<std::size_t>(nOffset));
    std::memcpy(pBuffer, m_pData + nOffset, n);
    return n;
}

namespace {

// Where the forms go: nowhere, to a form sink, or made into texts on the
// reading thread for a text sink.
struct CHandOn {
    const CFormLoader::FormSink* pSink = nullptr;
    const CParallelReader::FormFormat* pFormat = nullptr;
    const CParallelReader::TextSink* pTextSink = nullptr;
    const CFormLoader::FormSink* pWholeSink = nullptr;
    bool Keeps() const { return pSink != nullptr || pFormat != nullptr; }
};

// Calls a sink; what it throws is kept in pError, to pass through once the
// threads have stopped.
template <typename TCall>
void CallSink(std::exception_ptr& pError, const TCall& call) {
    try {
        call();
    } catch (...) {
        pError = std::current_exception();
        throw;
    }
}

// What the reading of one part came to.
struct CPart {
    // UNSURE: a part read from a candidate that cost more than such a
    // reading may (see ReadPart); read again once it is known to be a form
    // start.
    enum EStatus { PENDING, STOPPED, ENDED, FAILED_PARSE, FAILED_OTHER, CHANGED, UNSURE, ABORTED };
    EStatus nStatus = PENDING;
    int nForms = 0;
    // STOPPED: where the next form's "[" stands, and its line counted from
    // the part's start.
    std::int64_t nStopAt = 0;
    int nStopLine = 0;
    std::optional<CKsfParserException> error;
    // CHANGED: what the source said.
    std::string strChanged;
    // The slots the part's tables took, the count it started from, and the
    // least room its tables left under the limit.
    long long nSlots = 0;
    long long nSlotsBefore = 0;
    long long nRoom = LLONG_MAX;
    // A token or a form came near its limit: a reading from the start may
    // meet the limit at another point.
    bool bNearLimit = false;
    // The forms read, or their texts, when they are wanted; with texts,
    // the forms left whole, each with where its text would stand and its
    // place among the part's forms.
    std::vector<std::unique_ptr<CForm>> forms;
    CTextBuffer text;
    std::vector<std::pair<std::size_t, int>> wholeAt;
};

// A part read from a candidate may start inside a string or a comment, and
// what it reads then is no form at all: such a reading holds at most this
// many table slots at once (the forms it keeps, or the form it reads), and
// runs at most this far past its part (or the part's own length, if more),
// before it gives up as UNSURE. What it costs is thus bounded whatever the
// file holds; a part that turns out to start a form is read again by the
// joining without either bound.
constexpr long long kUnsureGridSlots = 1 << 16;
constexpr std::int64_t kUnsureOverrun = std::int64_t{1} << 20;
// How near a token or a form may come to its limit in a part.
constexpr std::int64_t kNearLimit = CKsfSourceReader::TOKEN_LIMIT / 2;
// A token longer than this (four of the largest parts) ends the reading in
// parts.
constexpr std::int64_t kLongToken = std::int64_t{16} << 20;

// Reads forms from nStart, a form start (bSure) or a candidate, with
// nSlotsBefore table slots before it, until a form would begin at nStop or
// later. The texts go to text, a block that may have been used before.
CPart ReadPart(const CByteSource& source, bool bComplemented, std::int64_t nStart, std::int64_t nStop,
               long long nSlotsBefore, const std::atomic<bool>& bAbort, const CHandOn& handOn, bool bSure,
               CTextBuffer text = {}) {
    const bool bKeepForms = handOn.pSink != nullptr;
    CPart part;
    part.nSlotsBefore = nSlotsBefore;
    part.text = std::move(text);
    part.text.Clear();
    part.wholeAt.clear();
    try {
        // The part most likely ends with the form that runs over its stop.
        CByteSourceStream input(source, nStart, nStop);
        CKsfParser parser(input);
        if (nStart > 0) parser.StartAt(nStart, bComplemented);
        parser.SetGridSlots(nSlotsBefore);
        parser.SetCheckOnly(!handOn.Keeps());
        // A part that comes near a limit is read again from the start,
        // which may meet the limit elsewhere: it stops there. So does a
        // token far longer than any part, which the reading from the start
        // then reads once.
        parser.SetReachStop(kNearLimit, kLongToken);
        if (!bSure) {
            parser.SetGridCap(kUnsureGridSlots);
            if (nStop < INT64_MAX) parser.SetReadEnd(nStop + std::max(nStop - nStart, kUnsureOverrun));
        }
        try {
            for (;;) {
                if (bAbort.load(std::memory_order_relaxed)) {
                    part.nStatus = CPart::ABORTED;
                    break;
                }
                // Forms that are dropped once read hold their slots no
                // longer; those left whole do.
                if (!bKeepForms && part.forms.empty()) parser.ResetGridCap();
                CForm form;
                std::unique_ptr<CForm> pKept =
                    bKeepForms || handOn.pFormat != nullptr ? std::make_unique<CForm>() : nullptr;
                const CKsfParser::EFormRead nRead =
                    parser.ReadNextFormBefore(pKept ? pKept.get() : &form, nStop, part.nStopAt, part.nStopLine);
                if (nRead == CKsfParser::FORM_NONE) {
                    part.nStatus = CPart::ENDED;
                    break;
                }
                if (nRead == CKsfParser::FORM_STOPPED) {
                    part.nStatus = CPart::STOPPED;
                    break;
                }
                ++part.nForms;
                if (bKeepForms) {
                    part.forms.push_back(std::move(pKept));
                } else if (handOn.pFormat != nullptr) {
                    const std::size_t nAt = part.text.GetSize();
                    if (!(*handOn.pFormat)(*pKept, part.text)) {
                        part.wholeAt.emplace_back(nAt, part.nForms - 1);
                        part.forms.push_back(std::move(pKept));
                    }
                }
            }
        } catch (const CKsfParserException& e) {
            part.nStatus = CPart::FAILED_PARSE;
            part.error = e;
        }
        part.nSlots = parser.GetGridSlots() - nSlotsBefore;
        part.nRoom = parser.GetGridRoom();
        part.bNearLimit = parser.GetLimitReach() > kNearLimit;
    } catch (const CReachStopPassed&) {
        // What was read from a candidate may be no form at all.
        part.nStatus = bSure ? CPart::FAILED_OTHER : CPart::UNSURE;
        part.bNearLimit = bSure;
        part.forms.clear();
        part.wholeAt.clear();
    } catch (const CGridCapPassed&) {
        part.nStatus = CPart::UNSURE;
        part.forms.clear();
        part.wholeAt.clear();
    } catch (const CReadEndPassed&) {
        part.nStatus = CPart::UNSURE;
        part.forms.clear();
        part.wholeAt.clear();
    } catch (const CFileChangedError& e) {
        part.nStatus = CPart::CHANGED;
        part.strChanged = e.what();
    } catch (...) {
        // A read failure, a limit, memory: the reading from the start
        // reports it as it would anyway.
        part.nStatus = CPart::FAILED_OTHER;
    }
    return part;
}

// The first offset from nFrom on (and before nUntil) where "[HEAD" is
// stored, or -1; buffer is room for the bytes looked at.
std::int64_t FindCandidate(const CByteSource& source, bool bComplemented, std::int64_t nFrom, std::int64_t nUntil,
                           std::vector<char>& buffer) {
    static constexpr char kPattern[] = "[HEAD";
    constexpr std::size_t kLength = sizeof kPattern - 1;
    char achPattern[kLength];
    for (std::size_t i = 0; i < kLength; ++i) {
        achPattern[i] = bComplemented ? static_cast<char>(~kPattern[i]) : kPattern[i];
    }
    std::int64_t nAt = nFrom;
    // Forms are seldom long, so the first look is short; it grows to a
    // block at most.
    std::int64_t nStep = 4096;
    while (nAt < nUntil) {
        // What may hold a start before nUntil.
        const std::size_t nWant = static_cast<std::size_t>(std::min<std::int64_t>(nUntil - nAt + kLength - 1, nStep));
        nStep = std::min<std::int64_t>(nStep * 2, std::int64_t{1} << 16);
        if (buffer.size() < nWant) buffer.resize(nWant);
        const std::size_t n = source.ReadAt(nAt, buffer.data(), nWant);
        if (n < kLength) return -1;
        const void* pFound = memmem(buffer.data(), n, achPattern, kLength);
        if (pFound != nullptr) {
            const std::int64_t nFound = nAt + (static_cast<const char*>(pFound) - buffer.data());
            return nFound < nUntil ? nFound : -1;
        }
        nAt += static_cast<std::int64_t>(n - (kLength - 1));
    }
    return -1;
}

// Returns once state no longer holds nValue, or once limit has passed.
void SpinWhile(const std::atomic<int>& state, int nValue, std::chrono::steady_clock::duration limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (state.load() == nValue) {
        for (int i = 0; i < 64 && state.load() == nValue; ++i) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        if (std::chrono::steady_clock::now() >= end) return;
    }
}

// Joins the parts in file order; empty when the parts cannot tell.
// A part's block of texts goes back to spare once they are handed on.
template <typename TWaitFor, typename TSpare>
std::optional<CLoadResult> Join(const CByteSource& source, bool bComplemented, const std::vector<std::int64_t>& aStarts,
                                TWaitFor& waitFor, TSpare& spare, const std::atomic<bool>& bAbort,
                                const CHandOn& handOn, int& nHanded, std::atomic<std::int64_t>* pJoinedBytes,
                                std::exception_ptr& pSinkError) {
    CLoadResult result;
    long long nLineBase = 0;
    long long nSlots = 0;
    std::size_t k = 0;  // the part whose stop the segment read now has
    std::int64_t nSegment = 0;
    CPart part = waitFor(0);
    for (;;) {
        if (part.nStatus == CPart::CHANGED) throw CFileChangedError(part.strChanged);
        if (part.nStatus == CPart::UNSURE) {
            // A form starts here after all: read the part as such.
            part = ReadPart(source, bComplemented, nSegment, aStarts[k + 1], nSlots, bAbort, handOn, true,
                            std::move(part.text));
            continue;
        }
        if (part.nStatus == CPart::FAILED_OTHER || part.bNearLimit) break;
        if (nSlots - part.nSlotsBefore > part.nRoom) {
            // The tables before leave this part less room than it was read
            // with: read it again with the slots they took.
            part = ReadPart(source, bComplemented, nSegment, aStarts[k + 1], nSlots, bAbort, handOn, true,
                            std::move(part.text));
            continue;
        }
        if (handOn.pSink != nullptr) {
            for (std::unique_ptr<CForm>& pForm : part.forms) {
                ++nHanded;
                CallSink(pSinkError, [&] { (*handOn.pSink)(std::move(pForm), nHanded); });
            }
        }
        if (handOn.pTextSink != nullptr) {
            // The texts between the forms left whole, and those forms.
            const std::string_view texts = part.text.View();
            std::size_t nAt = 0;
            int nForm = 0;
            auto handTexts = [&](std::size_t nTo, int nToForm) {
                if (nToForm > nForm) {
                    CallSink(pSinkError, [&] { (*handOn.pTextSink)(texts.substr(nAt, nTo - nAt), nToForm - nForm); });
                    nHanded += nToForm - nForm;
                }
                nAt = nTo;
                nForm = nToForm;
            };
            for (std::size_t i = 0; i < part.wholeAt.size(); ++i) {
                handTexts(part.wholeAt[i].first, part.wholeAt[i].second);
                ++nHanded;
                ++nForm;
                CallSink(pSinkError, [&] { (*handOn.pWholeSink)(std::move(part.forms[i]), nHanded); });
            }
            handTexts(texts.size(), part.nForms);
        }
        part.forms.clear();
        spare(std::move(part.text));
        result.nForms += part.nForms;
        if (part.nStatus == CPart::FAILED_PARSE) {
            CKsfParserException error = *part.error;
            if (error.m_nLine >= 0) error.m_nLine = static_cast<int>(std::min<long long>(nLineBase + error.m_nLine, INT_MAX));
            result.error = std::move(error);
            result.bNoForms = false;
            return result;
        }
        if (part.nStatus == CPart::ENDED) {
            result.bNoForms = result.nForms == 0;
            if (pJoinedBytes != nullptr) pJoinedBytes->store(source.GetSize());
            return result;
        }
        // STOPPED at a real form start, which ends this segment.
        nLineBase = std::min<long long>(nLineBase + part.nStopLine, INT_MAX);
        nSlots += part.nSlots;
        nSegment = part.nStopAt;
        if (pJoinedBytes != nullptr) pJoinedBytes->store(nSegment);
        std::size_t j = k + 1;
        while (aStarts[j] < nSegment) ++j;
        if (aStarts[j] == nSegment) {
            // A candidate that holds: its part was read from the state the
            // reading from the start has there.
            k = j;
            part = waitFor(k);
        } else {
            // The form start lies between candidates: read on from it.
            k = j - 1;
            part = ReadPart(source, bComplemented, nSegment, aStarts[k + 1], nSlots, bAbort, handOn, true,
                            std::move(part.text));
        }
    }
    return std::nullopt;
}

}  // namespace

namespace {

std::optional<CLoadResult> ReadPartsOf(const CByteSource& source, const CParallelReader::COptions& options,
                                       const CHandOn& handOn, int& nHanded, std::exception_ptr& pSinkError) {
    const std::int64_t nSize = source.GetSize();
    const bool bKeep = handOn.Keeps();
    // Where the parts keep their forms, the joining hands on what they
    // kept while they are read, and needs a core of its own.
    const int nThreads = options.nThreads > 0 ? options.nThreads : std::max(1, AvailableCores() - (bKeep ? 1 : 0));
    // Where nothing is handed on, the joining only waits, so the calling
    // thread reads parts while it waits and is one of the nThreads: a
    // thread fewer to start, and no sleeping and waking for every part.
    const bool bCallerReads = !bKeep && !options.bOnCallingThread;
    // Several parts for each thread, so that the threads end together.
    // Parts that keep their forms are smaller, so that the parts read ahead
    // hold little.
    // A part's texts take many times its bytes.
    const std::int64_t nLargestPart = handOn.pFormat != nullptr ? std::int64_t{32} << 10
                                      : bKeep                   ? std::int64_t{256} << 10
                                                                : std::int64_t{4} << 20;
    const std::int64_t nPartSize =
        options.nPartSize > 0 ? options.nPartSize
                              : std::clamp<std::int64_t>(nSize / (std::int64_t{nThreads} * 8),
                                                         std::min<std::int64_t>(1 << 16, nLargestPart), nLargestPart);

    char achMarker[CKsfSourceReader::MARKER_SIZE];
    const bool bComplemented =
        source.ReadAt(0, achMarker, sizeof achMarker) == sizeof achMarker &&
        std::memcmp(achMarker, CKsfSourceReader::MARKER, CKsfSourceReader::MARKER_SIZE) == 0;

    // Part k is read from aStarts[k] to aStarts[k + 1]; the bytes of the
    // marked header are never complemented, so no candidate is looked for
    // there.
    // Past a form's limit and a token's without a "[HEAD", the reading from
    // the start has stopped unless its forms are spelt otherwise, which it
    // finds without candidates anyway: the search stops there (a sparse
    // file of many gigabytes holds none), and the last part reads on.
    constexpr std::int64_t nLongestRun = CKsfSourceReader::FORM_LIMIT + CKsfSourceReader::TOKEN_LIMIT;
    std::vector<std::int64_t> aStarts{0};
    std::vector<char> buffer;
    for (std::int64_t nTarget = nPartSize; nTarget < nSize && nTarget - aStarts.back() <= nLongestRun;
         nTarget += nPartSize) {
        const std::int64_t nFrom =
            std::max({nTarget, aStarts.back() + 1, std::int64_t{CKsfSourceReader::MARKED_HEADER_SIZE}});
        const std::int64_t nFound = FindCandidate(source, bComplemented, nFrom, nTarget + nPartSize, buffer);
        if (nFound >= 0) aStarts.push_back(nFound);
    }
    aStarts.push_back(INT64_MAX);
    const std::size_t nParts = aStarts.size() - 1;

    // Parts whose forms are kept are read at most this far ahead of the
    // one being joined: enough that no thread waits for leave while a part
    // before its own is still being read.
    const std::size_t nAhead = static_cast<std::size_t>(nThreads) * 3 / 2 + 2;
    std::vector<CPart> parts(nParts);
    // A part is PENDING until its reading is in parts, then READ, and
    // PASSED once the joining took it or went past it; whoever comes second
    // to a part the joining went past drops what it kept.
    enum : int { PENDING, READ, PASSED };
    std::vector<std::atomic<int>> states(nParts);
    // Leave to read a part that keeps its forms: one for each part ahead,
    // given back as the joining passes parts.
    std::counting_semaphore<> leave(static_cast<std::ptrdiff_t>(nAhead));
    // Blocks of texts handed on, for the parts still to be read; the block
    // of an unusually large part is given up.
    std::mutex spareMutex;
    std::vector<CTextBuffer> spareTexts;
    constexpr std::size_t nLargestSpare = std::size_t{16} << 20;
    auto takeSpare = [&] {
        const std::lock_guard<std::mutex> lock(spareMutex);
        CTextBuffer text;
        if (!spareTexts.empty()) {
            text = std::move(spareTexts.back());
            spareTexts.pop_back();
        }
        return text;
    };
    auto spare = [&](CTextBuffer&& text) {
        if (text.GetCapacity() == 0 || text.GetCapacity() > nLargestSpare) return;
        text.Clear();
        const std::lock_guard<std::mutex> lock(spareMutex);
        spareTexts.push_back(std::move(text));
    };
    auto drop = [&](CPart& part) {
        part.forms.clear();
        spare(std::move(part.text));
    };
    std::atomic<bool> bAbort{false};
    std::atomic<std::size_t> nNext{0};
    // Reads the next part no one has taken; false when none is left.
    auto readNext = [&] {
        const std::size_t k = nNext.fetch_add(1);
        if (k >= nParts || bAbort.load()) return false;
        parts[k] = ReadPart(source, bComplemented, aStarts[k], aStarts[k + 1], 0, bAbort, handOn, k == 0,
                            bKeep ? takeSpare() : CTextBuffer{});
        int nState = PENDING;
        if (states[k].compare_exchange_strong(nState, READ)) {
            states[k].notify_one();
        } else {
            drop(parts[k]);
        }
        return true;
    };
    auto work = [&] {
        for (;;) {
            if (bKeep) leave.acquire();
            if (!readNext()) return;
        }
    };
    CReaderThreads threads;
    try {
        const int nStarted = nThreads - (bCallerReads ? 1 : 0);
        for (int i = 0; i < nStarted && static_cast<std::size_t>(i) < nParts && !options.bOnCallingThread; ++i) {
            // No thread to be had: what started finishes its part.
            if (!threads.Start(work)) break;
        }
    } catch (...) {
        // No memory for another: the same.
    }
    std::size_t nJoining = 0;
    auto waitFor = [&](std::size_t k) {
        if (options.bOnCallingThread) {
            // Asked for only once it is known to start a form.
            return ReadPart(source, bComplemented, aStarts[k], aStarts[k + 1], 0, bAbort, handOn, true, takeSpare());
        }
        for (std::size_t i = nJoining; i < k; ++i) {
            if (states[i].exchange(PASSED) == READ) drop(parts[i]);
        }
        if (bKeep && k > nJoining) leave.release(static_cast<std::ptrdiff_t>(k - nJoining));
        nJoining = k;
        // Where a core is kept for the joining, it watches for its part a
        // while before it sleeps: a sleeping thread can take longer to run
        // again than a part takes to read, and the parts read ahead wait for
        // the joining to pass them.
        if (bKeep) SpinWhile(states[k], PENDING, std::chrono::milliseconds(1));
        while (bCallerReads && states[k].load() == PENDING && readNext()) {
        }
        states[k].wait(PENDING);
        states[k].store(PASSED);
        return std::move(parts[k]);
    };
    auto finish = [&] {
        bAbort.store(true);
        if (bKeep) leave.release(static_cast<std::ptrdiff_t>(threads.GetSize()));
        threads.JoinAll();
    };
    if (threads.IsEmpty() && !options.bOnCallingThread && !bCallerReads) return std::nullopt;

    try {
        std::optional<CLoadResult> result = Join(source, bComplemented, aStarts, waitFor, spare, bAbort, handOn,
                                                 nHanded, options.pJoinedBytes, pSinkError);
        finish();
        return result;
    } catch (...) {
        finish();
        throw;
    }
}

// What a sink throws passes through; any other failure leaves the result
// to the reading from the start.
std::optional<CLoadResult> ReadParts(const CByteSource& source, const CParallelReader::COptions& options,
                                     const CHandOn& handOn, int& nHanded) {
    std::exception_ptr pSinkError;
    try {
        return ReadPartsOf(source, options, handOn, nHanded, pSinkError);
    } catch (const CFileChangedError&) {
        throw;
    } catch (...) {
        if (pSinkError) std::rethrow_exception(pSinkError);
        return std::nullopt;
    }
}

}  // namespace

std::optional<CLoadResult> CParallelReader::Check(const CByteSource& source, const COptions& options) {
    int nHanded = 0;
    return ReadParts(source, options, CHandOn{}, nHanded);
}

std::optional<CLoadResult> CParallelReader::Stream(const CByteSource& source, const CFormLoader::FormSink& sink,
                                                  int& nHanded, const COptions& options) {
    nHanded = 0;
    return ReadParts(source, options, CHandOn{&sink, nullptr, nullptr}, nHanded);
}

std::optional<CLoadResult> CParallelReader::StreamTexts(const CByteSource& source, const FormFormat& format,
                                                       const TextSink& sink, const CFormLoader::FormSink& wholeSink,
                                                       int& nHanded, const COptions& options) {
    nHanded = 0;
    return ReadParts(source, options, CHandOn{nullptr, &format, &sink, &wholeSink}, nHanded);
}

