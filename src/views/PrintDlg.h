#pragma once
// CPrintDlg: "印刷", shown before a job from the window goes out. It names
// the printer, with a drop-down of the destinations to change it, its state
// and whether it keeps each page's paper; what the job holds (the forms
// checked, their pages and the sheets of each paper); and the copies and
// sides, as last printed with each printer. Enter prints, Esc cancels.

#include <QDialog>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/JobOptions.h"
#include "print/CupsPrinter.h"

class CKestrinDoc;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

// Consecutive job pages on one paper in one direction.
struct CPrintJobRun {
    int nPaperSize = 0;
    int nOrientation = 0;
    int nPages = 0;
};

// What a job holds, as the print dialog counts it.
struct CPrintJobSummary {
    int nForms = 0;
    std::vector<CPrintJobRun> runs;

    int GetPages() const;
    // The checked forms of the document and the pages the job prints of
    // them (their print ranges applied), in job order.
    static CPrintJobSummary OfCheckedForms(const CKestrinDoc& doc);
};

// The sheets of each paper in the order the papers first come, "A4 7,999
// 枚, A3 2 枚", for that many copies: one page a sheet, or on both sides two
// pages a sheet, where a change of paper or direction starts a new sheet.
std::string SheetsText(const CPrintJobSummary& job, const CJobOptions& options);

class CPrintDlg : public QDialog {
    Q_OBJECT
public:
    using CCapabilitiesLookup = std::function<CJobCapabilities(const std::string& strName)>;
    // The copies and sides to offer first with a printer.
    using COptionsLookup = std::function<CJobOptions(const std::string& strName)>;

    // Lists the destinations with strCurrent chosen (or the default one, or
    // the first). Each printer's offer (fnLookUp) is asked once, when it is
    // first chosen; its copies and sides start as fnOptions has them.
    CPrintDlg(std::vector<CPrinterDest> dests, const std::string& strCurrent, CPrintJobSummary job,
              CCapabilitiesLookup fnLookUp, COptionsLookup fnOptions, QWidget* pParent = nullptr);

    // The printer chosen and its copies and sides (valid after Print);
    // SIDES_DEFAULT when the printer offers no choice of sides.
    std::string m_strPrinterName;
    CJobOptions m_jobOptions;

    QComboBox* GetPrinterList() const { return m_pPrinterList; }
    QLabel* GetStatusLine() const { return m_pStatus; }
    // Whether the chosen queue keeps each page's paper.
    QLabel* GetPaperLine() const { return m_pPaper; }
    // "N 件の帳票、P ﾍﾟｰｼﾞ".
    QLabel* GetFormsLine() const { return m_pForms; }
    // "用紙の枚数: A4 n 枚, A3 m 枚".
    QLabel* GetSheetsLine() const { return m_pSheets; }
    QSpinBox* GetCopiesBox() const { return m_pCopies; }
    // Its items' data are the SIDES_* values.
    QComboBox* GetSidesList() const { return m_pSides; }
    QPushButton* GetPrintButton() const { return m_pPrint; }
    QPushButton* GetCancelButton() const { return m_pCancel; }

    // The copies and sides last printed with a printer, false when none are kept.
    using KeptOptions = std::function<bool(const std::string& strPrinter, CJobOptions& options)>;

    // The print command's dialog over the scheduler's destinations, the
    // current printer chosen. The copies and sides start as last printed
    // with each printer (keptOptions, which may be empty, says them), the
    // current printer's as chosen in this run. Print makes the choice the
    // current printer with its copies and sides; the caller keeps them.
    // PRINT_DONE when the job may go ahead, PRINT_CANCELLED, or PRINT_FAILED
    // when no printer can be chosen (said in a message). With ppChosen, the
    // chosen printer as the dialog opened it comes out there (null when it
    // could not be opened), for the job to go on with.
    static int OnFilePrint(QWidget* pParent, const CPrintJobSummary& job, const KeptOptions& keptOptions,
                           std::unique_ptr<CCupsPrinter>* ppChosen = nullptr);

public slots:
    void accept() override;

private:
    void OnPrinterChanged(int nIndex);
    void UpdateSheets();

    std::vector<CPrinterDest> m_dests;
    CPrintJobSummary m_job;
    CCapabilitiesLookup m_fnLookUp;
    COptionsLookup m_fnOptions;
    std::map<std::string, CJobCapabilities> m_capabilities;
    QComboBox* m_pPrinterList = nullptr;
    QLabel* m_pStatus = nullptr;
    QLabel* m_pPaper = nullptr;
    QLabel* m_pForms = nullptr;
    QLabel* m_pSheets = nullptr;
    QSpinBox* m_pCopies = nullptr;
    QComboBox* m_pSides = nullptr;
    QPushButton* m_pPrint = nullptr;
    QPushButton* m_pCancel = nullptr;
};
