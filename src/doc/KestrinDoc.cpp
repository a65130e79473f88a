#include "doc/KestrinDoc.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include "doc/NativePath.h"
#include "core/MessageService.h"
#include "lang/FormLoader.h"
#include "lang/InputStream.h"
#include "lang/ParallelReader.h"
#include "model/CheckedForms.h"
#include "model/Scale.h"
#include "res/Strings.h"

namespace {

QString Text(int nId) { return QString::fromStdString(LoadString(nId)); }

// The design's message, then the file as it shows and why it failed: the
// system's reason, without the file's raw name that leads it.
std::string OpenFailedText(const std::filesystem::path& path, const std::exception& e) {
    std::string strReason = e.what();
    const std::string strPrefix = path.string() + ": ";
    if (strReason.starts_with(strPrefix)) strReason.erase(0, strPrefix.size());
    return LoadString(IDP_FAILED_TO_OPEN_DOC) + "\n" +
           FormatMessageText(LoadString(IDS_OPEN_FAILED_FILE), {DisplayPathOf(path).toStdString(), strReason});
}

// Thrown on the loading thread once the load is to stop; it ends the
// reading wherever it is, like a read error, without being one.
struct CLoadCancelled {};

// The stream as the loading thread reads it: counts the bytes for the
// progress and stops the reading once a cancel is asked for.
class CLoadInput : public CInputStream {
public:
    CLoadInput(CInputStream& input, const std::atomic<bool>& bCancel) : m_input(input), m_bCancel(bCancel) {
        // A pipe that sends nothing more must not hold a stop up.
        m_input.SetStopFlag(&m_bCancel);
    }
    ~CLoadInput() override { m_input.SetStopFlag(nullptr); }
    CLoadInput(const CLoadInput&) = delete;
    CLoadInput& operator=(const CLoadInput&) = delete;
    std::size_t Read(void* pBuffer, std::size_t nCount) override {
        if (m_bCancel.load(std::memory_order_relaxed)) throw CLoadCancelled();
        const std::size_t n = m_input.Read(pBuffer, nCount);
        // A read that waited (a pipe, a slow disk) may end after the cancel.
        if (m_bCancel.load(std::memory_order_relaxed)) throw CLoadCancelled();
        m_nRead.fetch_add(static_cast<long long>(n), std::memory_order_relaxed);
        return n;
    }
    long long GetBytesRead() const { return m_nRead.load(std::memory_order_relaxed); }

private:
    CInputStream& m_input;
    const std::atomic<bool>& m_bCancel;
    std::atomic<long long> m_nRead{0};
};

// How often the window takes the forms read meanwhile, in milliseconds:
// often enough that the list grows smoothly, seldom enough that it grows
// by many entries at once.
constexpr int TAKE_INTERVAL_MS = 40;

}  // namespace

// One load of a stream. The worker thread owns the parser and the forms
// being read; a form read completely goes to m_pending and from there, on
// the window's thread, into the document. Nothing else is shared.
struct CKestrinDoc::CLoad {
    CLoad(CInputStream& input, long long nTotalBytes) : m_input(input, m_bCancel), m_nTotalBytes(nTotalBytes) {}
    ~CLoad() { Stop(); }
    CLoad(const CLoad&) = delete;
    CLoad& operator=(const CLoad&) = delete;

    // Waits until the worker has ended.
    void Join() {
        if (m_thread.joinable()) m_thread.join();
    }
    // Asks the worker to stop and waits until it has.
    void Stop() {
        m_bCancel = true;
        Join();
    }
    std::vector<std::unique_ptr<CForm>> TakePending() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return std::exchange(m_pending, {});
    }

    std::atomic<bool> m_bCancel{false};
    CLoadInput m_input;
    long long m_nTotalBytes;
    // How far the reading in parts has handed the file on.
    std::atomic<std::int64_t> m_nJoinedBytes{0};
    std::mutex m_mutex;
    std::vector<std::unique_ptr<CForm>> m_pending;  // under m_mutex
    // Written by the worker before it says it has ended.
    std::optional<CKsfParserException> m_error;
    std::exception_ptr m_pFailure;
    // The worker stopped on the cancel, before the file's end.
    bool m_bStopped = false;
    std::thread m_thread;
    // The window's side.
    QEventLoop m_loop;
    QTimer m_timer;
    QElapsedTimer m_started;
    int m_nProgressDelay = 0;
};

CKestrinDoc::CKestrinDoc(QObject* pParent) : QObject(pParent) {
    connect(&m_titles, &CTitleListModel::CheckChanged, this, &CKestrinDoc::StateChanged);
}

CKestrinDoc::~CKestrinDoc() {
    // A load still reading must not outlive the document it feeds.
    if (m_pLoad) m_pLoad->Stop();
    DeleteContents();
}

bool CKestrinDoc::AddForm(std::unique_ptr<CForm> pForm) {
    std::vector<std::unique_ptr<CForm>> forms;
    forms.push_back(std::move(pForm));
    AppendForms(std::move(forms));
    return true;
}

void CKestrinDoc::AppendForms(std::vector<std::unique_ptr<CForm>> forms) {
    if (forms.empty()) return;
    const int nFirst = GetFormCount();
    const int nCount = static_cast<int>(forms.size());
    m_titles.BeginAppend(nCount);
    m_forms.reserve(m_forms.size() + forms.size());
    for (auto& pForm : forms) m_forms.push_back(std::move(pForm));
    m_titles.EndAppend();
    emit FormsAppended(nFirst, nCount);
    emit StateChanged();
}

CForm* CKestrinDoc::GetForm(int nIndex) const {
    if (nIndex < 0 || nIndex >= GetFormCount()) return nullptr;
    return m_forms[static_cast<std::size_t>(nIndex)].get();
}

int CKestrinDoc::IndexOf(const CForm* pForm) const {
    if (pForm == nullptr) return -1;
    for (std::size_t i = 0; i < m_forms.size(); ++i)
        if (m_forms[i].get() == pForm) return static_cast<int>(i);
    return -1;
}

void CKestrinDoc::SetCurrentForm(CForm* pForm) {
    if (pForm == m_pCurrentForm) return;
    m_pCurrentForm = pForm;
    emit CurrentFormChanged(IndexOf(pForm));
    emit StateChanged();
}

bool CKestrinDoc::IsAnyFormChecked() const {
    return std::any_of(m_forms.begin(), m_forms.end(), [](const auto& pForm) { return pForm->m_bPrint; });
}

std::vector<CForm*> CKestrinDoc::CheckedForms() const { return ::CheckedForms(m_forms); }

void CKestrinDoc::DeleteContents() {
    m_pCurrentForm = nullptr;
    if (m_forms.empty()) return;
    m_titles.BeginReset();
    m_forms.clear();
    m_titles.EndReset();
    emit FormsReset();
}

void CKestrinDoc::UpdateAllViews() { emit UpdateViews(); }

CKestrinDoc::CUseScope::CUseScope(CKestrinDoc& doc) : m_doc(doc) {
    if (++m_doc.m_nUsers == 1) emit m_doc.StateChanged();
}

CKestrinDoc::CUseScope::~CUseScope() {
    if (--m_doc.m_nUsers > 0) return;
    emit m_doc.StateChanged();
    if (!m_doc.IsBusy()) emit m_doc.Released();
}

bool CKestrinDoc::OnNewDocument() {
    if (IsBusy()) return false;
    Reset();
    return true;
}

void CKestrinDoc::ForgetLoadEnd() {
    m_nLoadEnd = LOAD_WHOLE;
    m_nErrorLine = 0;
    m_nErrorForm = 0;
    m_strErrorText.clear();
}

std::string CKestrinDoc::PartialReasonText() const {
    switch (m_nLoadEnd) {
    case LOAD_STOPPED:
        return LoadString(IDS_PARTIAL_STOPPED);
    case LOAD_ERROR:
        return FormatMessageText(LoadString(IDS_PARTIAL_ERROR), {std::to_string(m_nErrorForm), m_strErrorText});
    default:
        return std::string();
    }
}

void CKestrinDoc::Reset() {
    // The views must forget the current form before the forms go.
    SetCurrentForm(nullptr);
    DeleteContents();
    ForgetLoadEnd();
    m_path.clear();
    UpdateAllViews();
    emit TitleChanged();
    emit StateChanged();
}

void CKestrinDoc::Serialize(CInputStream& input, long long nTotalBytes, const CByteSource* pParts) {
    // The window stays live while the file is read, and the message boxes
    // run events too: nothing may open another file into the half-made
    // document meanwhile.
    const CUseScope use(*this);
    CLoad load(input, nTotalBytes);
    load.m_nProgressDelay = m_nProgressDelay;
    m_nLastProgressCount = -1;
    // The document knows the load for exactly as long as it runs, however
    // this ends.
    struct CLoadScope {
        CLoad*& m_pLoad;
        ~CLoadScope() { m_pLoad = nullptr; }
    } scope{m_pLoad};
    m_pLoad = &load;
    emit LoadingChanged(true);
    emit StateChanged();

    load.m_started.start();
    load.m_timer.setInterval(TAKE_INTERVAL_MS);
    connect(&load.m_timer, &QTimer::timeout, this, &CKestrinDoc::TakeLoadedForms);
    load.m_timer.start();
    load.m_thread = std::thread([this, pLoad = &load, pParts] {
        try {
            const CFormLoader::FormSink sink = [this, pLoad](std::unique_ptr<CForm> pForm, int nFormsRead) {
                {
                    const std::lock_guard<std::mutex> lock(pLoad->m_mutex);
                    pLoad->m_pending.push_back(std::move(pForm));
                }
                // The first form is shown as soon as it exists.
                if (nFormsRead == 1) QMetaObject::invokeMethod(this, &CKestrinDoc::TakeLoadedForms, Qt::QueuedConnection);
                if (pLoad->m_bCancel.load(std::memory_order_relaxed)) throw CLoadCancelled();
            };
            const auto readParts = [pLoad, &sink](const CByteSource& source, int& nHanded) {
                CParallelReader::COptions options;
                options.pJoinedBytes = &pLoad->m_nJoinedBytes;
                return CParallelReader::Stream(source, sink, nHanded, options);
            };
            CLoadResult result = CParallelReader::ReadInParts(pParts, pLoad->m_input, readParts, sink);
            pLoad->m_error = std::move(result.error);
        } catch (const CLoadCancelled&) {
            pLoad->m_bStopped = true;
        } catch (...) {
            pLoad->m_pFailure = std::current_exception();
        }
        QMetaObject::invokeMethod(&pLoad->m_loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // Without an application there are no events to run: the worker ends
    // and is waited for.
    if (QCoreApplication::instance()) load.m_loop.exec();
    load.Join();
    load.m_timer.stop();
    TakeLoadedForms();
    m_pLoad = nullptr;
    // How far the file was read stays known until the next file.
    if (load.m_bStopped) {
        m_nLoadEnd = LOAD_STOPPED;
    } else if (load.m_error) {
        m_nLoadEnd = LOAD_ERROR;
        m_nErrorLine = load.m_error->m_nLine + 1;
        m_nErrorForm = GetFormCount() + 1;
        m_strErrorText = load.m_error->BuildMessage();
    }
    emit LoadingChanged(false);
    emit StateChanged();

    // A cancel keeps what was read and says nothing, whatever stopped the
    // worker after it was asked for.
    if (!load.m_bCancel.load()) {
        if (load.m_pFailure) std::rethrow_exception(load.m_pFailure);
        // The one message of the load, once the forms before the error show.
        // The file's name stands above the message, which is as it always was.
        const std::string strName = m_path.filename().string();
        const std::string strAbove = strName.empty() ? std::string() : strName + "\n";
        if (load.m_error) {
            ShowMessage(strAbove + load.m_error->BuildMessage(), MB_ICONEXCLAMATION | MB_TASKMODAL);
        } else if (m_forms.empty()) {
            ShowMessage(strAbove + LoadString(IDS_NO_FORM_DATA), MB_ICONEXCLAMATION | MB_TASKMODAL);
        }
    }
    if (m_forms.empty()) SetCurrentForm(nullptr);
}

void CKestrinDoc::CancelLoad() {
    if (m_pLoad) m_pLoad->m_bCancel = true;
}

void CKestrinDoc::TakeLoadedForms() {
    if (!m_pLoad) return;
    CLoad& load = *m_pLoad;
    std::vector<std::unique_ptr<CForm>> forms = load.TakePending();
    const bool bFirst = m_forms.empty() && !forms.empty();
    // Forms and titles are added in one step, so entry i of the list always
    // stands for form i.
    AppendForms(std::move(forms));
    if (bFirst) {
        // The new file's first form shows at actual size from the start.
        g_dScale = 1.0;
        SetCurrentForm(GetForm(0));
    }
    if (load.m_started.elapsed() >= load.m_nProgressDelay && !m_forms.empty()) {
        m_nLastProgressCount = GetFormCount();
        const long long nDone =
            std::min(std::max<long long>(load.m_input.GetBytesRead(), load.m_nJoinedBytes.load()), load.m_nTotalBytes);
        emit LoadProgress(GetFormCount(), load.m_nTotalBytes > 0 ? static_cast<int>(nDone * 1000 / load.m_nTotalBytes) : -1);
    }
}

bool CKestrinDoc::OnOpenDocument(const QString& strPath) { return OnOpenDocument(NativePathOf(strPath)); }

bool CKestrinDoc::OnOpenDocument(const std::filesystem::path& path) {
    if (IsBusy()) return false;
    std::unique_ptr<CFileInputStream> pInput;
    try {
        pInput = std::make_unique<CFileInputStream>(path.string());
    } catch (const std::exception& e) {
        // The document keeps what it had.
        ShowMessage(OpenFailedText(path, e), MB_ICONEXCLAMATION);
        return false;
    }

    // A large regular file is also read at offsets of its own, on several
    // cores.
    std::unique_ptr<CFileByteSource> pParts;
    if (pInput->GetSize() >= CParallelReader::MIN_FILE_SIZE) {
        try {
            pParts = std::make_unique<CFileByteSource>(path.string());
        } catch (const std::exception&) {
            // Read from the stream alone.
        }
    }
    return OpenStream(*pInput, pInput->GetSize(), path, pParts.get());
}

bool CKestrinDoc::OpenStream(CInputStream& input, long long nSize, const QString& strPath) {
    return OpenStream(input, nSize, NativePathOf(strPath));
}

bool CKestrinDoc::OpenStream(CInputStream& input, long long nSize, const std::filesystem::path& path,
                             const CByteSource* pParts) {
    if (IsBusy()) return false;
    const CUseScope use(*this);
    SetCurrentForm(nullptr);
    DeleteContents();
    ForgetLoadEnd();
    // The file's name shows while its forms come in.
    const std::filesystem::path previous = std::exchange(m_path, path);
    if (m_path != previous) emit TitleChanged();
    bool bLoaded = true;
    std::string strFailure;
    if (nSize != 0) {
        // A failure of the stream, or memory running out, ends the open;
        // the forms read so far are dropped with the document.
        try {
            Serialize(input, nSize, pParts);
        } catch (const std::exception& e) {
            bLoaded = false;
            strFailure = OpenFailedText(path, e);
        }
    }
    if (!bLoaded) {
        ShowMessage(strFailure, MB_ICONEXCLAMATION);
        Reset();
        return false;
    }

    // A load that showed a form set the zoom when it did; the user may have
    // zoomed since.
    if (!m_pCurrentForm) g_dScale = 1.0;
    std::error_code ec;
    m_path = std::filesystem::absolute(path, ec);
    if (ec) m_path = path;
    UpdateAllViews();
    emit TitleChanged();
    emit StateChanged();
    return true;
}

QString CKestrinDoc::GetTitle() const {
    if (m_path.empty()) return Text(IDS_UNTITLED);
    return DisplayPathOf(m_path.filename());
}

QString CKestrinDoc::GetPathName() const { return DisplayPathOf(m_path);
}

void CKestrinDoc::PrintCheckedForms() {
    if (CanPrint() && !IsBusy()) m_printCommands.m_fnPrintCheckedForms(*this);
}

bool CKestrinDoc::OnUpdatePrintRange() const {
    return CanSetPrintRange() && m_pCurrentForm != nullptr && !IsBusy();
}

void CKestrinDoc::OnPrintRange() {
    if (!OnUpdatePrintRange()) return;
    m_printCommands.m_fnPrintRange(*this, *m_pCurrentForm);
    m_titles.FormChanged(IndexOf(m_pCurrentForm));
}
