// Opening while loading: the file is read on a worker thread while the
// window stays live. A stream that stops at a gate holds the load half-way,
// so that the test can look at the window and act on it mid-load.

#include "GuiTestSupport.h"

#include <QStatusBar>

#include <QAccessible>
#include <QMimeData>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "app/DocumentPrinting.h"
#include "app/FileDropFilter.h"
#include "lang/InputStream.h"
#include "lang/ParallelReader.h"
#include "tests/support/PrivateTempDir.h"

namespace {

const std::string A4 = "[PAGE SIZE=A4 DIR=PORTRAIT]";

std::string Forms(int nFirst, int nCount) {
    std::string s;
    for (int i = nFirst; i < nFirst + nCount; ++i) s += FormText(A4, "[TITLE STR=\"F" + std::to_string(i) + "\"]");
    return s;
}

// Words between forms, which the reader passes over.
std::string Padding() {
    std::string s;
    for (int i = 0; i < 32768; ++i) s += "pad pad\n";
    return s;
}

// Delivers its bytes up to the gate, waits there until it is opened (or a
// generous time has passed, so that a failing test cannot hang), then
// delivers the rest. Between the forms before the gate and the gate lies
// text that is no form, longer than any block the reader asks for, so that
// the reader has certainly finished those forms when it waits.
class CGatedStream : public CInputStream {
public:
    CGatedStream(int nFormsBefore, const std::string& strAfter)
        : m_strData(Forms(0, nFormsBefore) + Padding()), m_nGate(m_strData.size()) {
        m_strData += strAfter;
    }

    std::size_t Read(void* pBuffer, std::size_t nCount) override {
        if (m_nPos == m_nGate) {
            m_bWaiting = true;
            std::unique_lock<std::mutex> lock(m_mutex);
            m_opened.wait_for(lock, std::chrono::seconds(30), [this] { return m_bOpen; });
            m_bWaiting = false;
        }
        const std::size_t nEnd = m_nPos < m_nGate ? m_nGate : m_strData.size();
        const std::size_t n = std::min(nCount, nEnd - m_nPos);
        std::memcpy(pBuffer, m_strData.data() + m_nPos, n);
        m_nPos += n;
        return n;
    }
    bool IsWaiting() const { return m_bWaiting; }
    void Open() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_bOpen = true;
        m_opened.notify_all();
    }
    long long GetSize() const { return static_cast<long long>(m_strData.size()); }

private:
    std::string m_strData;
    std::size_t m_nGate;
    std::size_t m_nPos = 0;
    std::atomic<bool> m_bWaiting{false};
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_bOpen = false;
};

// Counts the form view's paints while a load runs and a form is current.
class CPaintWatch : public QObject {
public:
    CPaintWatch(QWidget* pViewport, const CKestrinDoc& doc) : m_doc(doc) { pViewport->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* pEvent) override {
        if (pEvent->type() == QEvent::Paint && m_doc.IsLoading() && m_doc.GetCurrentForm() == m_doc.GetForm(0) &&
            m_doc.GetCurrentForm() != nullptr)
            ++m_nPaints;
        return false;
    }
    int m_nPaints = 0;

private:
    const CKestrinDoc& m_doc;
};

// Records, with each message, what the document held when it was shown.
// A file read at offsets, as the reading in parts reads it, counting the
// bytes it hands out.
class CCountingSource : public CByteSource {
public:
    explicit CCountingSource(const std::string& strPath) : m_file(strPath) {}
    std::int64_t GetSize() const override { return m_file.GetSize(); }
    std::size_t ReadAt(std::int64_t nOffset, void* pBuffer, std::size_t nCount) const override {
        const std::size_t n = m_file.ReadAt(nOffset, pBuffer, nCount);
        m_nRead.fetch_add(static_cast<std::int64_t>(n));
        return n;
    }
    std::int64_t GetRead() const { return m_nRead.load(); }

private:
    CFileByteSource m_file;
    mutable std::atomic<std::int64_t> m_nRead{0};
};

class CStateAtMessage : public CMessageService {
public:
    explicit CStateAtMessage(const CKestrinDoc& doc) : m_doc(doc), m_pPrevious(SetMessageService(this)) {}
    ~CStateAtMessage() override { SetMessageService(m_pPrevious); }
    int MessageBox(const std::string& strText, unsigned) override {
        m_seen.push_back({strText, m_doc.GetFormCount(), m_doc.IndexOf(m_doc.GetCurrentForm())});
        return IDOK;
    }
    struct CSeen {
        std::string m_strText;
        int m_nForms;
        int m_nCurrent;
    };
    std::vector<CSeen> m_seen;

private:
    const CKestrinDoc& m_doc;
    CMessageService* m_pPrevious;
};

class LoadingTest : public CGuiTest {
protected:
    // Opens the stream as a file named strName; once the load waits at the
    // gate with nBefore forms in the document, runs fnDuring on the
    // window's thread and opens the gate.
    bool OpenHeld(CGatedStream& input, int nBefore, const std::function<void()>& fnDuring,
                  const QString& strName = QStringLiteral("held.ksf")) {
        bool bRan = false;
        QTimer poll;
        poll.setInterval(2);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (bRan || !input.IsWaiting() || m_pDoc->GetFormCount() != nBefore) return;
            bRan = true;
            fnDuring();
            input.Open();
        });
        poll.start();
        const bool bOpened = m_pDoc->OpenStream(input, input.GetSize(), m_dir.filePath(strName));
        poll.stop();
        EXPECT_TRUE(bRan) << "the load never waited at the gate with " << nBefore << " forms";
        input.Open();
        Settle();
        return bOpened;
    }

    QProgressBar& Progress() { return *m_pFrame->GetLoadProgress(); }
};

TEST_F(LoadingTest, FirstFormIsCurrentAndPaintedAndTheListFillsBeforeTheLoadEnds) {
    m_pDoc->SetProgressDelay(0);
    CPaintWatch paints(View().viewport(), *m_pDoc);
    CGatedStream input(3, Forms(3, 2));
    View().SetScale(2.0);
    ASSERT_TRUE(OpenHeld(input, 3, [&] {
        EXPECT_TRUE(m_pDoc->IsLoading());
        EXPECT_EQ(m_pDoc->GetCurrentForm(), m_pDoc->GetForm(0));
        EXPECT_EQ(List().GetCount(), 3);
        EXPECT_EQ(List().GetCurSel(), 0);
        EXPECT_EQ(View().GetScale(), 1.0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return paints.m_nPaints > 0; }, 5000)) << "the first form was not painted";
        EXPECT_EQ(m_pFrame->GetTitlePane()->text(), QStringLiteral("F0"));
        EXPECT_EQ(m_pFrame->windowTitle(), QStringLiteral("held.ksf - Kestrin"));
        // The status bar shows how far the load has come, with its stop.
        EXPECT_TRUE(Progress().isVisible());
        EXPECT_EQ(Progress().format(), Q(FormatMessageText(LoadString(IDS_LOADING_FORMS), {"3"})));
        EXPECT_TRUE(m_pFrame->GetLoadCancelButton()->isVisible());
        // No "ready" beside it; a key of the checks in bulk says why it
        // does nothing yet.
        EXPECT_EQ(m_pFrame->GetMessagePane()->text(), QString());
        QTest::keyClick(&View(), Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(m_pFrame->statusBar()->currentMessage(), Q(LoadString(IDS_CHECKS_WAIT_FOR_LOAD)));
        QAccessibleInterface* pBar = QAccessible::queryAccessibleInterface(&Progress());
        ASSERT_NE(pBar, nullptr);
        EXPECT_EQ(pBar->role(), QAccessible::ProgressBar);
        EXPECT_EQ(pBar->text(QAccessible::Name), Progress().format());
        QAccessibleInterface* pStop = QAccessible::queryAccessibleInterface(m_pFrame->GetLoadCancelButton());
        ASSERT_NE(pStop, nullptr);
        EXPECT_EQ(pStop->role(), QAccessible::Button);
        EXPECT_EQ(pStop->text(QAccessible::Name), QStringLiteral("読み込み中止"));
        EXPECT_FALSE(pStop->state().disabled);
        EXPECT_TRUE(m_pFrame->GetAction(ID_LOAD_CANCEL)->isEnabled());
        // Printing and checks in bulk wait for the whole file; the forms
        // already in can be looked at and searched.
        m_pFrame->UpdateCommandUI();
        for (int nId : std::initializer_list<int>{ID_FILE_PRINT, ID_PRINT_RANGE, ID_FILE_OPEN, ID_FILE_NEW, ID_CHECK_ALL, ID_UNCHECK_ALL,
                        ID_INVERT_CHECKS, ID_CHECK_FOUND})
            EXPECT_FALSE(m_pFrame->GetAction(nId)->isEnabled()) << nId;
        EXPECT_TRUE(m_pFrame->GetAction(ID_ZOOM_IN)->isEnabled());
        EXPECT_TRUE(m_pFrame->GetAction(ID_EDIT_FIND)->isEnabled());
        // The user may go to another form meanwhile; the load leaves it be.
        List().setCurrentIndex(List().model()->index(2, 0));
    }));
    EXPECT_FALSE(m_pDoc->IsLoading());
    EXPECT_EQ(m_pDoc->GetFormCount(), 5);
    EXPECT_EQ(List().GetCount(), 5);
    EXPECT_EQ(m_pDoc->GetCurrentForm(), m_pDoc->GetForm(2));
    EXPECT_TRUE(m_messages.m_messages.empty());
    EXPECT_FALSE(Progress().isVisible());
    EXPECT_FALSE(m_pFrame->GetAction(ID_LOAD_CANCEL)->isEnabled());
    EXPECT_TRUE(m_pFrame->GetAction(ID_CHECK_ALL)->isEnabled());
    EXPECT_EQ(m_pFrame->GetMessagePane()->text(), QStringLiteral("ﾚﾃﾞｨ"));
}

// Esc and the status bar's button stop the load; what was read stays, as
// before an error. Esc asks first once the load shows its progress (going
// on is the default); the button does not ask. Until another file opens,
// the title and the status bar say that only part of the file is in, and
// printing asks before it sends anything.
TEST_F(LoadingTest, StopKeepsTheFormsReadSoFarAndSaysSo) {
    const std::string strQuestion = FormatMessageText(LoadString(IDS_STOP_LOAD_QUESTION), {"3"});
    struct CWay {
        const char* pszName;
        std::function<void(CMainFrame&, CRecordingMessageService&)> fnCancel;
        std::vector<std::string> questions;
    };
    const CWay ways[] = {
        {"Esc",
         [](CMainFrame& frame, CRecordingMessageService& messages) {
             // Cancel goes on loading; OK stops.
             messages.QueueAnswer(IDCANCEL);
             QTest::keyClick(&frame, Qt::Key_Escape);
             EXPECT_TRUE(frame.GetLoadCancelButton()->isVisible());
             messages.QueueAnswer(IDOK);
             QTest::keyClick(&frame, Qt::Key_Escape);
         },
         {strQuestion, strQuestion}},
        {"button",
         [](CMainFrame& frame, CRecordingMessageService&) {
             QTest::mouseClick(frame.GetLoadCancelButton(), Qt::LeftButton);
         },
         {}},
    };
    InstallPrintCommands(*m_pDoc, m_pFrame.get());
    m_pDoc->SetProgressDelay(0);
    for (const CWay& way : ways) {
        SCOPED_TRACE(way.pszName);
        m_messages.Clear();
        CGatedStream input(3, Forms(3, 4) + "[HEAD]\n[PAGE SIZE=B5]\n[/HEAD]\n");
        EXPECT_TRUE(OpenHeld(input, 3, [&] { way.fnCancel(*m_pFrame, m_messages); }));
        EXPECT_EQ(m_pDoc->GetFormCount(), 3);
        EXPECT_EQ(List().GetCount(), 3);
        EXPECT_EQ(List().GetText(2), QStringLiteral("F2"));
        EXPECT_EQ(m_pDoc->GetCurrentForm(), m_pDoc->GetForm(0));
        EXPECT_EQ(m_pFrame->windowTitle(), QStringLiteral("held.ksf (一部) - Kestrin"));
        EXPECT_EQ(m_pFrame->GetMessagePane()->text(),
                  QStringLiteral("held.ksf の一部だけを表示しています (3 件): 読み込みを中止しました"));
        std::vector<std::string> asked;
        for (const auto& message : m_messages.m_messages) asked.push_back(message.m_strText);
        EXPECT_EQ(asked, way.questions);
        EXPECT_FALSE(m_pDoc->IsBusy());
        EXPECT_FALSE(Progress().isVisible());

        // Ctrl+P asks about the part; Cancel sends nothing, not even a
        // question to the print system.
        m_messages.Clear();
        m_pFrame->GetAction(ID_CHECK_ALL)->trigger();
        m_messages.QueueAnswer(IDCANCEL);
        QTest::keySequence(m_pFrame.get(), QKeySequence::Print);
        ASSERT_EQ(m_messages.m_messages.size(), 1u);
        EXPECT_EQ(m_messages.m_messages[0].m_strText,
                  "held.ksf は最後まで読み込まれていません (読み込みを中止しました)。\n読み込んだ 3 件の帳票のうち、"
                  "ﾁｪｯｸした帳票だけが印刷されます。\n印刷しますか?");
        EXPECT_FALSE(m_pDoc->IsBusy());
    }
    m_messages.Clear();
    // Stopped before its first form, a load leaves an empty document and
    // says nothing: the file is not known to hold no form.
    CGatedStream none(0, Forms(0, 2));
    EXPECT_TRUE(OpenHeld(none, 0, [&] { QTest::keyClick(m_pFrame.get(), Qt::Key_Escape); }));
    EXPECT_EQ(m_pDoc->GetFormCount(), 0);
    EXPECT_EQ(m_pDoc->GetCurrentForm(), nullptr);
    EXPECT_TRUE(m_messages.m_messages.empty());

    // Esc outside a load is no command of the window's. The next file,
    // read whole, takes the marks away.
    ASSERT_TRUE(Open(WriteFile("three.ksf", Forms(0, 3))));
    QTest::keyClick(m_pFrame.get(), Qt::Key_Escape);
    EXPECT_EQ(m_pDoc->GetFormCount(), 3);
    EXPECT_EQ(m_pFrame->windowTitle(), QStringLiteral("three.ksf - Kestrin"));
    EXPECT_EQ(m_pFrame->GetMessagePane()->text(), QStringLiteral("ﾚﾃﾞｨ"));
}

// The error's message comes once, after the forms before it are in and the
// first of them shows; nothing after the error is read.
TEST_F(LoadingTest, SyntaxErrorInTheMiddleShowsTheFormsBeforeItThenOneMessage) {
    std::string strFile = Forms(0, 1500) + "[HEAD]\n[PAGE SIZE=B5]\n[/HEAD]\n" + Forms(1500, 500);
    CStateAtMessage messages(*m_pDoc);
    ASSERT_TRUE(Open(WriteFile("broken-middle.ksf", strFile)));
    ASSERT_EQ(messages.m_seen.size(), 1u);
    EXPECT_EQ(messages.m_seen[0].m_strText, "broken-middle.ksf\n9002行目 : 指定されたページサイズは登録されていません (B5)");
    EXPECT_EQ(messages.m_seen[0].m_nForms, 1500);
    EXPECT_EQ(messages.m_seen[0].m_nCurrent, 0);
    EXPECT_EQ(m_pDoc->GetFormCount(), 1500);
    EXPECT_EQ(List().GetCount(), 1500);
    EXPECT_EQ(List().GetText(1499), QStringLiteral("F1499"));
    EXPECT_EQ(m_pDoc->GetCurrentForm(), m_pDoc->GetForm(0));
    // The window says it holds only part of the file: where and why.
    EXPECT_EQ(m_pFrame->windowTitle(), QStringLiteral("broken-middle.ksf (一部) - Kestrin"));
    EXPECT_EQ(m_pFrame->GetMessagePane()->text(),
              QStringLiteral("broken-middle.ksf の一部だけを表示しています (1500 件): 1501 件目の帳票でｴﾗｰ - "
                             "9002行目 : 指定されたページサイズは登録されていません (B5)"));
    // New forgets it.
    ASSERT_TRUE(m_pDoc->OnNewDocument());
    EXPECT_EQ(m_pFrame->windowTitle(), QStringLiteral("無題 - Kestrin"));
    EXPECT_EQ(m_pFrame->GetMessagePane()->text(), QStringLiteral("ﾚﾃﾞｨ"));
}

// Another file sent during a load (a drop, a recent file) stops the load
// and opens once it has returned; New waits.
TEST_F(LoadingTest, SecondOpenDuringALoadStopsItAndOpensAfterwards) {
    CFileDropFilter::Install(m_pFrame.get());
    const QString strSecond = WriteFile("second.ksf", Forms(100, 2));
    CGatedStream input(3, Forms(3, 3));
    std::vector<int> ends;  // the forms in the document as each load ends
    EXPECT_TRUE(OpenHeld(input, 3, [&] {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(strSecond)});
        EXPECT_TRUE(DragAndDrop(m_pFrame.get(), data));
        // The drop's open runs from the window's events, inside the load.
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_pFrame->GetDeferredOpen() == strSecond; }, 5000));
        EXPECT_FALSE(m_pFrame->OpenDocumentFile(strSecond));
        EXPECT_FALSE(m_pDoc->OnNewDocument());
        QObject::connect(m_pDoc.get(), &CKestrinDoc::LoadingChanged, [&](bool bLoading) {
            if (!bLoading) ends.push_back(m_pDoc->GetFormCount());
        });
    }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_pFrame->GetDeferredOpen().isEmpty(); }, 5000));
    Settle();
    // The held load stopped with the forms before the gate; then the
    // dropped file loaded whole.
    EXPECT_EQ(ends, (std::vector<int>{3, 2}));
    ASSERT_EQ(m_pDoc->GetFormCount(), 2);
    EXPECT_EQ(List().GetText(0), QStringLiteral("F100"));
    EXPECT_EQ(m_pDoc->GetCurrentForm(), m_pDoc->GetForm(0));
    EXPECT_EQ(m_pFrame->windowTitle(), QStringLiteral("second.ksf - Kestrin"));
    EXPECT_TRUE(m_messages.m_messages.empty());
}

// A pipe whose writer sends some forms and then nothing more, without
// closing: the stop does not wait for the writer.
TEST_F(LoadingTest, StopDoesNotWaitForAPipeThatSendsNothingMore) {
    const QString strPipe = m_dir.filePath("pipe.ksf");
    ASSERT_EQ(::mkfifo(QFile::encodeName(strPipe).constData(), 0600), 0);
    std::mutex mutex;
    std::condition_variable released;
    bool bRelease = false;
    bool bWriterClosed = false;
    std::atomic<bool> bAllWritten{false};
    std::thread writer([&] {
        // A write after the reader has gone fails instead of ending the test.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        const int fd = ::open(QFile::encodeName(strPipe).constData(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return;
        const std::string strData = Forms(0, 2) + Padding();
        for (std::size_t n = 0; n < strData.size();) {
            const ssize_t nWritten = ::write(fd, strData.data() + n, strData.size() - n);
            if (nWritten <= 0) break;
            n += static_cast<std::size_t>(nWritten);
        }
        bAllWritten = true;
        // Holds the pipe open until the test is done (or long enough for a
        // failing one to end).
        std::unique_lock<std::mutex> lock(mutex);
        released.wait_for(lock, std::chrono::seconds(30), [&] { return bRelease; });
        bWriterClosed = true;
        ::close(fd);
    });
    bool bStopped = false;
    QTimer poll;
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (bStopped || !bAllWritten || !m_pDoc->IsLoading() || m_pDoc->GetFormCount() != 2) return;
        bStopped = true;
        QTest::keyClick(m_pFrame.get(), Qt::Key_Escape);
    });
    poll.start();
    EXPECT_TRUE(m_pFrame->OpenDocumentFile(strPipe));
    poll.stop();
    {
        const std::lock_guard<std::mutex> lock(mutex);
        // The open came back while the writer still held the pipe open.
        EXPECT_FALSE(bWriterClosed);
        bRelease = true;
    }
    released.notify_all();
    writer.join();
    EXPECT_TRUE(bStopped);
    EXPECT_EQ(m_pDoc->GetFormCount(), 2);
    EXPECT_TRUE(m_messages.m_messages.empty());
}

// A large file that holds no form start: the search for one reads on for
// more than a gigabyte before the reading from the start takes over. The
// progress and its stop button show meanwhile; Esc (which has no forms to
// ask about), the button and closing the window end the search at the
// next block it reads.
TEST_F(LoadingTest, StopAndCloseEndTheSearchForFormStarts) {
    const std::string strPath = PrivateTempDir() + "sparse.ksf";
    {
        const int fd = ::open(strPath.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, std::int64_t{20} << 30), 0);
        ::close(fd);
    }
    constexpr std::int64_t nSearched = std::int64_t{64} << 20;
    m_pDoc->SetProgressDelay(0);
    enum { ESC, BUTTON, CLOSE };
    for (const int nWay : {ESC, BUTTON, CLOSE}) {
        SCOPED_TRACE(nWay);
        CFileInputStream input(strPath);
        const CCountingSource parts(strPath);
        std::int64_t nReadAtStop = -1;
        QTimer poll;
        poll.setInterval(2);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (nReadAtStop >= 0 || parts.GetRead() < nSearched || !m_pFrame->GetLoadCancelButton()->isVisible())
                return;
            EXPECT_TRUE(Progress().isVisible());
            EXPECT_TRUE(m_pFrame->GetMessagePane()->text().isEmpty());
            nReadAtStop = parts.GetRead();
            if (nWay == CLOSE) {
                EXPECT_FALSE(m_pFrame->close());
            } else if (nWay == BUTTON) {
                QTest::mouseClick(m_pFrame->GetLoadCancelButton(), Qt::LeftButton);
            } else {
                QTest::keyClick(m_pFrame.get(), Qt::Key_Escape);
            }
        });
        poll.start();
        EXPECT_TRUE(m_pDoc->OpenStream(input, input.GetSize(), std::filesystem::path(strPath), &parts));
        poll.stop();
        ASSERT_GE(nReadAtStop, 0) << "the search ended before it was stopped";
        EXPECT_EQ(m_pDoc->GetLoadEnd(), CKestrinDoc::LOAD_STOPPED);
        EXPECT_EQ(m_pDoc->GetFormCount(), 0);
        // What was read after the stop: the blocks in hand then, a few per
        // reading thread.
        EXPECT_LT(parts.GetRead() - nReadAtStop, std::int64_t{16} << 20);
        EXPECT_TRUE(m_messages.m_messages.empty());
        if (nWay == CLOSE) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !m_pFrame->isVisible(); }, 60000));
        }
    }
    std::filesystem::remove(strPath);
}

// Closing the window during a load stops the load; the window closes once
// the load has returned, never under it.
TEST_F(LoadingTest, CloseDuringALoadStopsItAndClosesAfterwards) {
    CGatedStream input(2, Forms(2, 3));
    EXPECT_TRUE(OpenHeld(input, 2, [&] {
        EXPECT_FALSE(m_pFrame->close());
        EXPECT_TRUE(m_pFrame->isVisible());
    }));
    EXPECT_EQ(m_pDoc->GetFormCount(), 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_pFrame->isVisible(); }, 5000));
    EXPECT_TRUE(m_messages.m_messages.empty());
}

}  // namespace
