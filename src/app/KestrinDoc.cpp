/*
 * Holds the forms of the open file and the current one, and replaces them when another file opens.
 * An open runs from OnOpenDocument through OpenStream, which empties the document, to Serialize,
 * which loads the forms and hands them to AppendForms. Views and commands follow through signals,
 * so members are changed before the signal that reports them. CUseScope counts the users of the
 * forms; while the document is busy, New, opening and printing are refused.
 */
#include "app/KestrinDoc.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProgressDialog>

#include <algorithm>

#include "app/NativePath.h"
#include "core/MessageService.h"
#include "lang/FormLoader.h"
#include "lang/InputStream.h"
#include "model/CheckedForms.h"
#include "model/Scale.h"
#include "res/Strings.h"

namespace {

QString Text(int nId) { return QString::fromStdString(LoadString(nId)); }

// Shows how far a long load has come. Appears only once the load has run
// for the delay, so that ordinary files open without a flash of a dialog;
// while it is up the window repaints.
class CLoadProgress {
public:
    CLoadProgress(int nDelay, const CCountingInputStream& input, long long nTotalBytes)
        : m_nDelay(nDelay), m_input(input), m_nTotalBytes(nTotalBytes) {
        m_timer.start();
    }

    void Update(int nFormsRead) {
        if (!m_pDialog) {
            if (m_timer.elapsed() < m_nDelay || !QApplication::instance()) return;
            m_pDialog = std::make_unique<QProgressDialog>(QApplication::activeWindow());
            m_pDialog->setWindowTitle(Text(IDS_APP_TITLE));
            m_pDialog->setWindowModality(Qt::ApplicationModal);
            m_pDialog->setCancelButton(nullptr);
            // Without a known size the bar only shows that work goes on.
            m_pDialog->setRange(0, m_nTotalBytes > 0 ? PROGRESS_STEPS : 0);
            // QProgressDialog would otherwise add a delay of its own to the one already waited for
            // above.
            m_pDialog->setMinimumDuration(0);
            m_pDialog->show();
            m_lastUpdate.start();
        } else if (m_lastUpdate.elapsed() < 50) {
            // Within 50 ms of the last repaint the count is dropped, so many small forms do not
            // spend the load on painting; m_nShown then keeps the older number.
            return;
        }
        m_lastUpdate.restart();
        m_nShown = nFormsRead;
        m_pDialog->setLabelText(QString::fromStdString(
            FormatMessageText(LoadString(IDS_LOADING_FORMS), {std::to_string(nFormsRead)})));
        if (m_nTotalBytes > 0) {
            // Capped at the total so the bar cannot pass its end. 300,000 of 1,200,000 bytes give
            // 300,000 * 1000 / 1,200,000 = 250 steps.
            const long long nDone = std::min(m_input.GetBytesRead(), m_nTotalBytes);
            m_pDialog->setValue(static_cast<int>(nDone * PROGRESS_STEPS / m_nTotalBytes));
        }
        // Lets the window repaint during the load; keys and clicks stay queued, so they cannot
        // start a command halfway.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

    int GetShown() const { return m_pDialog ? m_nShown : -1; }

private:
    static constexpr int PROGRESS_STEPS = 1000;
    int m_nDelay;
    // Held by reference: the stream must outlive this object, which is why Serialize declares it
    // first.
    const CCountingInputStream& m_input;
    long long m_nTotalBytes;
    int m_nShown = -1;
    QElapsedTimer m_timer;
    QElapsedTimer m_lastUpdate;
    std::unique_ptr<QProgressDialog> m_pDialog;
};

}  // namespace

CKestrinDoc::CKestrinDoc(QObject* pParent) : QObject(pParent) {
    connect(&m_titles, &CTitleListModel::CheckChanged, this, &CKestrinDoc::StateChanged);
}

CKestrinDoc::~CKestrinDoc() { DeleteContents(); }

bool CKestrinDoc::AddForm(std::unique_ptr<CForm> pForm) {
    std::vector<std::unique_ptr<CForm>> forms;
    forms.push_back(std::move(pForm));
    AppendForms(std::move(forms));
    return true;
}

void CKestrinDoc::AppendForms(std::vector<std::unique_ptr<CForm>> forms) {
    if (forms.empty()) return;
    // With 3 forms held and 2 added, nFirst is 3 and the signal below is FormsAppended(3, 2).
    const int nFirst = GetFormCount();
    const int nCount = static_cast<int>(forms.size());
    // The forms change only between BeginAppend and EndAppend, and the signals wait until list and
    // forms agree again.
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
    // IndexOf turns null into -1, which tells listeners that no form is current.
    emit CurrentFormChanged(IndexOf(pForm));
    emit StateChanged();
}

bool CKestrinDoc::IsAnyFormChecked() const {
    return std::any_of(m_forms.begin(), m_forms.end(), [](const auto& pForm) { return pForm->m_bPrint; });
}

std::vector<CForm*> CKestrinDoc::CheckedForms() const { return ::CheckedForms(m_forms); }

void CKestrinDoc::DeleteContents() {
    // Cleared without CurrentFormChanged; Reset and OpenStream call SetCurrentForm(nullptr)
    // beforehand so that listeners hear of it.
    m_pCurrentForm = nullptr;
    if (m_forms.empty()) return;
    m_titles.BeginReset();
    m_forms.clear();
    m_titles.EndReset();
    emit FormsReset();
}

void CKestrinDoc::UpdateAllViews() { emit UpdateViews(); }

CKestrinDoc::CUseScope::CUseScope(CKestrinDoc& doc) : m_doc(doc) {
    // Scopes nest: OpenStream takes one and Serialize a second, so the count runs 1, 2, 1, 0 and
    // StateChanged goes out only at the first 1 and at 0.
    if (++m_doc.m_nUsers == 1) emit m_doc.StateChanged();
}

CKestrinDoc::CUseScope::~CUseScope() {
    if (--m_doc.m_nUsers > 0) return;
    emit m_doc.StateChanged();
    // Asked again because a receiver of StateChanged could have begun a new use.
    if (!m_doc.IsBusy()) emit m_doc.Released();
}

bool CKestrinDoc::OnNewDocument() {
    if (IsBusy()) return false;
    Reset();
    return true;
}

// Does not ask IsBusy, since OpenStream calls it while holding its own scope.
void CKestrinDoc::Reset() {
    // The views must forget the current form before the forms go.
    SetCurrentForm(nullptr);
    DeleteContents();
    m_path.clear();
    UpdateAllViews();
    emit TitleChanged();
    emit StateChanged();
}

void CKestrinDoc::Serialize(CInputStream& input, long long nTotalBytes) {
    CCountingInputStream counted(input);
    CLoadProgress progress(m_nProgressDelay, counted, nTotalBytes);
    // The progress dialog and the message boxes run events: nothing may
    // open another file into the half-made document meanwhile.
    const CUseScope use(*this);
    CLoadResult result;
    try {
        result = CFormLoader::Load(counted, [&progress](CForm&, int nFormsRead) { progress.Update(nFormsRead); });
    } catch (...) {
        // Recorded on the failing path too, before the exception goes on to the caller.
        m_nLastProgressCount = progress.GetShown();
        throw;
    }
    m_nLastProgressCount = progress.GetShown();

    // An error reported in the result does not fail the open: after the message, the forms that
    // came with it are still added. Only an exception drops the load.
    if (result.error) ShowMessage(result.error->BuildMessage(), MB_ICONEXCLAMATION | MB_TASKMODAL);

    // Forms and titles are added in one step, so entry i of the list always
    // stands for form i, also for whatever repainted during the load.
    AppendForms(std::move(result.forms));

    if (!m_forms.empty()) {
        SetCurrentForm(GetForm(0));
    } else {
        // Skipped after an error message, so that one load does not bring up two boxes.
        if (!result.error) ShowMessage(LoadString(IDS_NO_FORM_DATA), MB_ICONEXCLAMATION | MB_TASKMODAL);
        SetCurrentForm(nullptr);
    }
}

bool CKestrinDoc::OnOpenDocument(const QString& strPath) { return OnOpenDocument(NativePathOf(strPath)); }

bool CKestrinDoc::OnOpenDocument(const std::filesystem::path& path) {
    if (IsBusy()) return false;
    std::unique_ptr<CFileInputStream> pInput;
    try {
        pInput = std::make_unique<CFileInputStream>(path.string());
    } catch (const std::exception&) {
        // The document keeps what it had.
        ShowMessage(LoadString(IDP_FAILED_TO_OPEN_DOC), MB_ICONEXCLAMATION);
        return false;
    }

    return OpenStream(*pInput, pInput->GetSize(), path);
}

bool CKestrinDoc::OpenStream(CInputStream& input, long long nSize, const QString& strPath) {
    return OpenStream(input, nSize, NativePathOf(strPath));
}

bool CKestrinDoc::OpenStream(CInputStream& input, long long nSize, const std::filesystem::path& path) {
    if (IsBusy()) return false;
    const CUseScope use(*this);
    SetCurrentForm(nullptr);
    DeleteContents();
    bool bLoaded = true;
    // An empty file counts as opened: the document takes its name, has no forms and shows no
    // message. A size of -1 still loads, with the total unknown.
    if (nSize != 0) {
        // A failure of the stream, or memory running out, ends the open;
        // the forms read so far are dropped with the document.
        try {
            Serialize(input, nSize);
        } catch (const std::exception&) {
            bLoaded = false;
        }
    }
    if (!bLoaded) {
        ShowMessage(LoadString(IDP_FAILED_TO_OPEN_DOC), MB_ICONEXCLAMATION);
        // m_path still names the file that was open before; Reset clears it, leaving an untitled
        // document.
        Reset();
        return false;
    }

    // A newly opened file starts at 100 %, set before the views update. CMainFrame::OnFileReload
    // puts its saved scale back afterwards.
    g_dScale = 1.0;
    std::error_code ec;
    // Made absolute so that a later change of the working folder does not alter which file is
    // meant; if that fails, the path stays as given.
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
    // Calling an empty std::function would throw, so CanPrint is asked first.
    if (CanPrint() && !IsBusy()) m_printCommands.m_fnPrintCheckedForms(*this);
}

bool CKestrinDoc::OnUpdatePrintRange() const {
    return CanSetPrintRange() && m_pCurrentForm != nullptr && !IsBusy();
}

// Repeats the test behind the menu state, as the dereference below needs a current form.
void CKestrinDoc::OnPrintRange() {
    if (OnUpdatePrintRange()) m_printCommands.m_fnPrintRange(*this, *m_pCurrentForm);
}
