#include "lang/ReaderThreads.h"

#include <pthread.h>

#include <exception>
#include <utility>

struct CReaderThreads::CThread {
    std::function<void()> work;
    // Set when the thread may end.
    std::atomic<bool> bLeave{false};
    pthread_t id{};

    static void* Run(void* pThis) {
        CThread& thread = *static_cast<CThread*>(pThis);
        try {
            thread.work();
        } catch (...) {
            // As for a std::thread whose work throws.
            std::terminate();
        }
        thread.bLeave.wait(false);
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
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    bool bStarted = pthread_attr_setstacksize(&attr, StackSize()) == 0 &&
                    pthread_create(&pThread->id, &attr, &CThread::Run, pThread.get()) == 0;
    pthread_attr_destroy(&attr);
    if (!bStarted) return false;
    try {
        m_threads.push_back(std::move(pThread));
    } catch (...) {
        // The thread runs and must be joined before its record goes.
        pThread->bLeave.store(true);
        pThread->bLeave.notify_one();
        pthread_join(pThread->id, nullptr);
        throw;
    }
    return true;
}

void CReaderThreads::JoinAll() {
    for (std::unique_ptr<CThread>& pThread : m_threads) {
        pThread->bLeave.store(true);
        pThread->bLeave.notify_one();
        pthread_join(pThread->id, nullptr);
    }
    m_threads.clear();
}
