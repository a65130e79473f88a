/*
 * Keeps the window painting while a request to the print system blocks: the request runs on a
 * worker thread and the calling thread turns an event loop until it ends. COffUiPrinter sends its
 * submitting, starting and releasing calls this way and gets their results through captured
 * references. A started job comes back wrapped in COffUiStream so that its finishing takes the
 * same route, and the wrapper is taken off again before jobs are released.
 */
#include "doc/PrintSystemCall.h"

#include <QApplication>
#include <QEventLoop>
#include <QThread>
#include <exception>
#include <thread>

#include "print/CupsPrinter.h"

void AskPrintSystem(const std::function<void()>& fn) {
    QCoreApplication* pApp = QCoreApplication::instance();
    if (pApp == nullptr || QThread::currentThread() != pApp->thread()) {
        fn();
        return;
    }
    // Taken before the worker starts, since the address goes by thread; the worker puts it in
    // force for itself before fn runs.
    const CPrintSystemAddress address = CPrintSystemAddress::OfThisThread();
    QEventLoop loop;
    std::exception_ptr pError;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::thread worker([&] {
        try {
            address.UseOnThisThread();
            fn();
        } catch (...) {
            // An exception leaving the thread function would end the program, so it is kept here
            // and thrown again on the calling thread.
            pError = std::current_exception();
        }
        // Delivered once the loop runs, however early the request ends.
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The loop can quit while the worker is still in its last steps. Joining first makes pError
    // complete and lets the captured locals go out of scope.
    worker.join();
    QApplication::restoreOverrideCursor();
    // Comes after the cursor is restored, so a failed request leaves no wait cursor behind.
    if (pError) std::rethrow_exception(pError);
}

bool COffUiPrinter::SubmitPostScript(const std::string& strTitle, std::FILE* pData, std::string& strError) {
    bool bOk = false;
    AskPrintSystem([&] { bOk = m_printer.SubmitPostScript(strTitle, pData, strError); });
    return bOk;
}

bool COffUiPrinter::SubmitParts(const std::vector<CPrintJobPart>& parts, std::string& strError) {
    bool bOk = false;
    AskPrintSystem([&] { bOk = m_printer.SubmitParts(parts, strError); });
    return bOk;
}

namespace {

// A stream of the wrapped printer whose finishing, which waits for the
// scheduler's answer, runs through AskPrintSystem.
class COffUiStream : public CPrintStream {
public:
    explicit COffUiStream(std::unique_ptr<CPrintStream> pStream) : m_pStream(std::move(pStream)) {}
    // Runs on the caller's thread, without the detour.
    bool Write(const char* pData, std::size_t nLength) override { return m_pStream->Write(pData, nLength); }
    bool Finish(std::string& strError) override {
        bool bOk = false;
        AskPrintSystem([&] { bOk = m_pStream->Finish(strError); });
        return bOk;
    }
    void Cancel() override { m_pStream->Cancel(); }
    std::string GetError() const override { return m_pStream->GetError(); }
    bool IsStreamed() const override { return m_pStream->IsStreamed(); }
    CPrintStream* GetInner() const { return m_pStream.get(); }

private:
    std::unique_ptr<CPrintStream> m_pStream;
};

}  // namespace

std::unique_ptr<CPrintStream> COffUiPrinter::StartJob(const CPrintJobPart& part, bool bHold, std::string& strError) {
    std::unique_ptr<CPrintStream> pStream;
    AskPrintSystem([&] { pStream = m_printer.StartJob(part, bHold, strError); });
    // A refused job stays null instead of becoming a wrapper around nothing, so callers can test
    // the result.
    if (!pStream) return nullptr;
    return std::make_unique<COffUiStream>(std::move(pStream));
}

bool COffUiPrinter::ReleaseJobs(const std::vector<CPrintStream*>& jobs, std::string& strError) {
    std::vector<CPrintStream*> inner;
    for (CPrintStream* pJob : jobs) {
        // The wrapped printer gets the streams it made itself; a stream of another type is passed
        // on as it is, and the order stays.
        const auto* pOffUi = dynamic_cast<const COffUiStream*>(pJob);
        inner.push_back(pOffUi != nullptr ? pOffUi->GetInner() : pJob);
    }
    bool bOk = false;
    AskPrintSystem([&] { bOk = m_printer.ReleaseJobs(inner, strError); });
    return bOk;
}
