#pragma once
// CKestrinDoc: the one document of the program. Owns the forms of the open
// file in reading order, their title list model (whose check boxes are the
// forms' m_bPrint) and which form is current, and tells its views through
// signals; it knows no view.

#include <QObject>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "doc/TitleListModel.h"
#include "model/Form.h"

class CByteSource;
class CInputStream;

class CKestrinDoc : public QObject {
    Q_OBJECT
public:
    explicit CKestrinDoc(QObject* pParent = nullptr);
    ~CKestrinDoc() override;

    // Appends the form and its title list entry in one step.
    bool AddForm(std::unique_ptr<CForm> pForm);
    // The form at the 0-based index, or null outside 0 .. count - 1.
    CForm* GetForm(int nIndex) const;
    int GetFormCount() const { return static_cast<int>(m_forms.size()); }
    CForm* GetCurrentForm() const { return m_pCurrentForm; }
    // The 0-based index of the form, -1 when it is none of the document's.
    int IndexOf(const CForm* pForm) const;
    // Makes the form (or none) current and tells the views
    // (CurrentFormChanged); nothing when it is current already.
    void SetCurrentForm(CForm* pForm);

    // The title list: one checkable entry per form.
    CTitleListModel& GetTitleModel() { return m_titles; }
    const CTitleListModel& GetTitleModel() const { return m_titles; }
    // True when at least one form is checked.
    bool IsAnyFormChecked() const;
    // The checked forms in list order: what printing takes.
    std::vector<CForm*> CheckedForms() const;

    // Frees all forms; the title list empties with them (FormsReset).
    void DeleteContents();
    // Asks every view to lay itself out and repaint (after an open, New or
    // a print job, which leaves its offsets in the pages).
    void UpdateAllViews();
    // An empty document; false (nothing changes) while the document is busy.
    bool OnNewDocument();
    // Opens and loads a form file. False when the file cannot be opened
    // (the document keeps what it had) or cannot be read (the document is
    // then empty, as after New), and while the document is busy (nothing
    // changes).
    bool OnOpenDocument(const std::filesystem::path& path);
    // The same for the file Qt shows as strPath (NativePathOf).
    bool OnOpenDocument(const QString& strPath);
    // The part of an open after the file is open: nSize 0 reads nothing,
    // otherwise the loading loop runs; strPath names the document. pParts:
    // the same bytes at any offset, read on several cores where it can.
    bool OpenStream(CInputStream& input, long long nSize, const std::filesystem::path& path,
                    const CByteSource* pParts = nullptr);
    bool OpenStream(CInputStream& input, long long nSize, const QString& strPath);
    // The loading loop over a stream (what an open runs once the file is
    // open and not empty). The stream is read on a worker thread while the
    // window stays live: its forms join the document in batches as they are
    // read, the first one current at once. Returns once the load has ended;
    // a failure of the stream (CInputError, memory) is thrown from here.
    // Where pParts (the stream's bytes at any offset) can be read in parts,
    // they are read on several cores, with the same forms and message.
    void Serialize(CInputStream& input, long long nTotalBytes = -1, const CByteSource* pParts = nullptr);

    // True while a load reads its file.
    bool IsLoading() const { return m_pLoad != nullptr; }
    // Stops the running load: the forms read so far stay, as they would
    // before an error, and no message is shown. Nothing when none runs.
    void CancelLoad();

    // How the last load of the open file ended: read to its end, stopped,
    // or ended by an error. Holds until another file is opened (or New).
    enum ELoadEnd { LOAD_WHOLE, LOAD_STOPPED, LOAD_ERROR };
    ELoadEnd GetLoadEnd() const { return m_nLoadEnd; }
    // True when the document holds only part of its file.
    bool IsPartial() const { return m_nLoadEnd != LOAD_WHOLE; }
    // For LOAD_ERROR: the 1-based line of the error, the 1-based number of
    // the form it stopped in, and the error's own text ("%d行目 : ...").
    int GetLoadErrorLine() const { return m_nErrorLine; }
    int GetLoadErrorForm() const { return m_nErrorForm; }
    const std::string& GetLoadErrorText() const { return m_strErrorText; }
    // Why the document holds part of its file, in a few words; empty when
    // it holds all of it.
    std::string PartialReasonText() const;

    // Path of the open file; empty for an untitled document.
    // As text to show (bytes that are not UTF-8 as U+FFFD); GetPath gives
    // the file's own bytes.
    QString GetPathName() const;
    const std::filesystem::path& GetPath() const { return m_path; }
    // "NAME" of the open file, or "無題".
    QString GetTitle() const;

    // --- printing (the print engine installs the commands when present;
    // until then the print commands are unavailable)
    struct CPrintCommands {
        std::function<void(CKestrinDoc&)> m_fnPrintCheckedForms;
        std::function<void(CKestrinDoc&, CForm&)> m_fnPrintRange;
    };
    void SetPrintCommands(CPrintCommands commands) {
        m_printCommands = std::move(commands);
        emit StateChanged();
    }
    bool CanPrint() const { return static_cast<bool>(m_printCommands.m_fnPrintCheckedForms); }
    bool CanSetPrintRange() const { return static_cast<bool>(m_printCommands.m_fnPrintRange); }
    // Prints the checked forms as one job (not while busy).
    void PrintCheckedForms();
    // ID_PRINT_RANGE: the print range dialog for the current form (the
    // selected title's).
    void OnPrintRange();
    // Update of ID_PRINT_RANGE: a form is current, the command exists and
    // the document is not busy.
    bool OnUpdatePrintRange() const;

    // While a print job or a dialog works with the forms, or a load runs,
    // the document must not change: opens and New are refused until the
    // last user has ended (Released).
    class CUseScope {
    public:
        explicit CUseScope(CKestrinDoc& doc);
        ~CUseScope();
        CUseScope(const CUseScope&) = delete;
        CUseScope& operator=(const CUseScope&) = delete;

    private:
        CKestrinDoc& m_doc;
    };
    bool IsBusy() const { return m_nUsers > 0; }

    // Time after which a running load shows its progress, in milliseconds
    // (tests set 0 to see it at once).
    void SetProgressDelay(int nMilliseconds) { m_nProgressDelay = nMilliseconds; }
    // Number of forms the last load's progress reported last (-1 when it
    // showed none).
    int GetLastProgressCount() const { return m_nLastProgressCount; }

signals:
    // The current form is now the one at nIndex (-1: none).
    void CurrentFormChanged(int nIndex);
    // Every form is gone (the title list model has been reset).
    void FormsReset();
    // nCount forms were appended from index nFirst on.
    void FormsAppended(int nFirst, int nCount);
    // The views lay themselves out again and repaint.
    void UpdateViews();
    // The current form, the forms or the check states changed: command
    // availability must be derived again.
    void StateChanged();
    // The path and with it the window title changed.
    void TitleChanged();
    // The document is no longer busy: what waited for it may go ahead.
    void Released();
    // A load started (true) or ended (false), cancelled ones included.
    void LoadingChanged(bool bLoading);
    // A load that has run for the progress delay: nForms forms are in the
    // document, nPermille thousandths of the file are read (-1: the size is
    // not known).
    void LoadProgress(int nForms, int nPermille);

private:
    struct CLoad;
    // Moves the forms the load's worker has read into the document (the
    // first of them made current) and reports the progress.
    void TakeLoadedForms();
    // Appends the forms and their entries as one change of the list.
    void AppendForms(std::vector<std::unique_ptr<CForm>> forms);
    // What New does, also for a failed open.
    void Reset();
    // A new file (or none) is read to its end until its load says otherwise.
    void ForgetLoadEnd();

    std::vector<std::unique_ptr<CForm>> m_forms;
    CTitleListModel m_titles{m_forms};
    CForm* m_pCurrentForm = nullptr;
    std::filesystem::path m_path;
    CPrintCommands m_printCommands;
    int m_nProgressDelay = 500;
    int m_nLastProgressCount = -1;
    int m_nUsers = 0;
    // The running load; null when none runs.
    CLoad* m_pLoad = nullptr;
    ELoadEnd m_nLoadEnd = LOAD_WHOLE;
    int m_nErrorLine = 0;
    int m_nErrorForm = 0;
    std::string m_strErrorText;
};
