#pragma once
// CKestrinDoc: the one document of the program. Owns the forms of the open
// file in reading order, fills the title list as it reads them and knows
// which form is current.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/Form.h"

class CInputStream;
class CKestrinView;
class CKsfCtrlView;
class QWidget;

class CKestrinDoc : public QObject {
    Q_OBJECT
public:
    explicit CKestrinDoc(QObject* pParent = nullptr);
    ~CKestrinDoc() override;

    // The views attach themselves when they are created (not owned).
    void AddView(QWidget* pView);
    void RemoveView(QWidget* pView);

    bool AddForm(std::unique_ptr<CForm> pForm);
    // The form at the 0-based index, or null outside 0 .. count - 1.
    CForm* GetForm(int nIndex) const;
    int GetFormCount() const { return static_cast<int>(m_forms.size()); }
    CForm* GetCurrentForm() const { return m_pCurrentForm; }
    // Makes the form (or none) current and lets the form view lay it out.
    void SetCurrentForm(CForm* pForm);

    CKsfCtrlView* FindCtrlView() const;
    CKestrinView* FindFormView() const;
    // True when at least one title list entry is checked.
    bool IsAnyFormChecked() const;

    // Frees all forms; the title list is not touched.
    void DeleteContents();
    // An empty document.
    bool OnNewDocument();
    // Opens and loads a form file. False when the file cannot be opened
    // (the document keeps what it had) or cannot be read (the document is
    // then empty, as after New).
    bool OnOpenDocument(const QString& strPath);
    // The part of an open after the file is open: nSize 0 reads nothing,
    // otherwise the loading loop runs; strPath names the document.
    bool OpenStream(CInputStream& input, long long nSize, const QString& strPath);
    // The loading loop over a stream (what an open runs once the file is
    // open and not empty).
    void Serialize(CInputStream& input, long long nTotalBytes = -1);

    // Path of the open file; empty for an untitled document.
    const QString& GetPathName() const { return m_strPathName; }
    // "NAME" of the open file, or "無題".
    QString GetTitle() const;

    // --- printing (the print engine installs the commands when present;
    // until then the print commands are unavailable)
    struct CPrintCommands {
        std::function<void(CKestrinDoc&)> m_fnPrintCheckedForms;
        std::function<void(CKestrinDoc&, CForm&)> m_fnPrintRange;
    };
    void SetPrintCommands(CPrintCommands commands) { m_printCommands = std::move(commands); }
    bool CanPrint() const { return static_cast<bool>(m_printCommands.m_fnPrintCheckedForms); }
    bool CanSetPrintRange() const { return static_cast<bool>(m_printCommands.m_fnPrintRange); }
    // Prints the checked forms as one job.
    void PrintCheckedForms();
    // ID_PRINT_RANGE: the print range dialog for the selected title's form.
    void OnPrintRange();
    // Update of ID_PRINT_RANGE: a title is selected and the command exists.
    bool OnUpdatePrintRange() const;

    // Time after which a running load shows its progress, in milliseconds
    // (tests set 0 to see the dialog at once).
    void SetProgressDelay(int nMilliseconds) { m_nProgressDelay = nMilliseconds; }
    // Number of forms the longest load's progress dialog reported last
    // (-1 when no load showed one).
    int GetLastProgressCount() const { return m_nLastProgressCount; }

signals:
    // The current form, the forms or the check states changed: command
    // availability must be derived again.
    void StateChanged();
    // The path and with it the window title changed.
    void TitleChanged();

private:
    void ClearTitleList();

    std::vector<std::unique_ptr<CForm>> m_forms;
    CForm* m_pCurrentForm = nullptr;
    std::vector<QWidget*> m_views;
    QString m_strPathName;
    CPrintCommands m_printCommands;
    int m_nProgressDelay = 500;
    int m_nLastProgressCount = -1;
    bool m_bLoading = false;
};
