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
    const CPrintSystemAddress address = CPrintSystemAddress::OfThisThread();
    QEventLoop loop;
    std::exception_ptr pError;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::thread worker([&] {
        try {
            address.UseOnThisThread();
            fn();
        } catch (...) {
            pError = std::current_exception();
        }
        // Delivered once the loop runs, however early the request ends.
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    QApplication::restoreOverrideCursor();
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
