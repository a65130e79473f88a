#include "lang/ReaderThreads.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <exception>
#include <mutex>
#include <utility>

namespace {

// The stacks of reader threads that have ended, for the next ones. They are
// never unmapped: that too would interrupt the cores running other threads.
class CStackStore {
public:
    // A stack of CReaderThreads::StackSize bytes above a guard page, or null.
    void* Take() {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_free.empty()) {
                void* pStack = m_free.back();
                m_free.pop_back();
                return pStack;
            }
        }
        const std::size_t nGuard = GuardSize();
        void* pBlock = mmap(nullptr, nGuard + CReaderThreads::StackSize(), PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (pBlock == MAP_FAILED) return nullptr;
        // The stacks grow down: an overflow meets the guard page.
        if (mprotect(pBlock, nGuard, PROT_NONE) != 0) {
            munmap(pBlock, nGuard + CReaderThreads::StackSize());
            return nullptr;
        }
        return static_cast<char*>(pBlock) + nGuard;
    }

    void Give(void* pStack) {
        try {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_free.push_back(pStack);
        } catch (...) {
            // No room to note it: the stack is lost, not freed under a thread.
        }
    }

private:
    static std::size_t GuardSize() {
        const long nPage = sysconf(_SC_PAGESIZE);
        return nPage > 0 ? static_cast<std::size_t>(nPage) : 4096;
    }

    std::mutex m_mutex;
    std::vector<void*> m_free;
};

CStackStore& Stacks() {
    // Never destroyed: a thread of a reading may still end while the
    // program's statics go.
    static CStackStore* pStore = new CStackStore;
    return *pStore;
}

}  // namespace

struct CReaderThreads::CThread {
    std::function<void()> work;
    void* pStack = nullptr;
    pthread_t id{};

    static void* Run(void* pThis) {
        try {
            static_cast<CThread*>(pThis)->work();
        } catch (...) {
            // As for a std::thread whose work throws.
            std::terminate();
        }
        return nullptr;
    }
};

CReaderThreads::CReaderThreads() = default;

CReaderThreads::~CReaderThreads() { JoinAll(); }

std::size_t CReaderThreads::StackSize() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // A sanitizer's frames are several times larger.
    return std::size_t{4} << 20;
#else
    return std::size_t{1} << 20;
#endif
}

bool CReaderThreads::Start(std::function<void()> work) {
    auto pThread = std::make_unique<CThread>();
    pThread->work = std::move(work);
    m_threads.reserve(m_threads.size() + 1);
    pThread->pStack = Stacks().Take();
    if (pThread->pStack == nullptr) return false;
    pthread_attr_t attr;
    bool bStarted = pthread_attr_init(&attr) == 0;
    if (bStarted) {
        bStarted = pthread_attr_setstack(&attr, pThread->pStack, StackSize()) == 0 &&
                   pthread_create(&pThread->id, &attr, &CThread::Run, pThread.get()) == 0;
        pthread_attr_destroy(&attr);
    }
    if (!bStarted) {
        Stacks().Give(pThread->pStack);
        return false;
    }
    m_threads.push_back(std::move(pThread));
    return true;
}

void CReaderThreads::JoinAll() {
    for (std::unique_ptr<CThread>& pThread : m_threads) {
        pthread_join(pThread->id, nullptr);
        Stacks().Give(pThread->pStack);
    }
    m_threads.clear();
}
