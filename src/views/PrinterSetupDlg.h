#pragma once
// CPrinterSetupDlg: "ﾌﾟﾘﾝﾀの設定". The printer is chosen here: a drop-down
// of the destinations and, for the chosen one, its state, type (make and
// model), location and comment; with it the number of copies, up to what
// the printer takes, and one- or two-sided printing where the printer has
// both. Paper and orientation are not offered, since every printed page
// sets its own.

#include <QDialog>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/JobOptions.h"
#include "print/CupsPrinter.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

// Lists the destinations by name in pList; the index to choose first:
// strCurrent's, or the default destination's, or the first (-1: none).
int ListDestinations(QComboBox* pList, const std::vector<CPrinterDest>& dests, const std::string& strCurrent);
// Fills a copies box and a sides list with what a printer offers: the copies
// kept inside its range, nWantedSides chosen where the printer has it and
// its default sides otherwise; either is disabled where there is no choice.
void ShowJobCapabilities(QSpinBox* pCopies, QComboBox* pSides, const CJobCapabilities& caps, int nWantedSides);
// The sides chosen in such a list: SIDES_DEFAULT when it offers no choice,
// so that the printer's own way holds.
int ChosenSides(const QComboBox& sides);

// What the named destination offers for copies and sides, asked of the print
// system off the window's thread (its defaults when it cannot be asked).
CJobCapabilities AskJobCapabilities(const std::string& strName);

class CPrinterSetupDlg : public QDialog {
    Q_OBJECT
public:
    // What a destination offers for copies and sides, asked by its name.
    using CCapabilitiesLookup = std::function<CJobCapabilities(const std::string& strName)>;

    // Lists the destinations with strCurrent chosen (or the default one, or
    // the first, when strCurrent is not among them). The copies and sides
    // start as options has them, within what the chosen printer offers
    // (fnLookUp, asked once per printer; without it every printer is taken
    // to print one-sided only, with up to MAX_COPIES_UNKNOWN copies).
    CPrinterSetupDlg(std::vector<CPrinterDest> dests, const std::string& strCurrent, const CJobOptions& options,
                     CCapabilitiesLookup fnLookUp, QWidget* pParent = nullptr);
    CPrinterSetupDlg(std::vector<CPrinterDest> dests, const std::string& strCurrent, QWidget* pParent = nullptr)
        : CPrinterSetupDlg(std::move(dests), strCurrent, CJobOptions(), {}, pParent) {}

    // The printer chosen (valid after OK).
    std::string m_strPrinterName;
    // The copies and sides chosen for it (valid after OK); SIDES_DEFAULT
    // when the printer offers no choice of sides.
    CJobOptions m_jobOptions;

    QComboBox* GetPrinterList() const { return m_pPrinterList; }
    QLabel* GetStatusLine() const { return m_pStatus; }
    QLabel* GetTypeLine() const { return m_pType; }
    QLabel* GetWhereLine() const { return m_pWhere; }
    QLabel* GetCommentLine() const { return m_pComment; }
    QSpinBox* GetCopiesBox() const { return m_pCopies; }
    // Its items' data are the SIDES_* values.
    QComboBox* GetSidesList() const { return m_pSides; }
    // Whether the chosen queue keeps each page's paper.
    QLabel* GetPaperLine() const { return m_pPaper; }
    QPushButton* GetOkButton() const { return m_pOk; }
    QPushButton* GetCancelButton() const { return m_pCancel; }

    // The text of a CUPS printer state ("idle", "processing", "stopped").
    static QString StateText(const std::string& strState);

    // ID_FILE_PRINT_SETUP: runs the dialog over the scheduler's destinations;
    // OK makes the choice the current printer for the rest of the run. With
    // no destination the user is told so and nothing changes. Returns true
    // when the current printer was set.
    static bool OnFilePrintSetup(QWidget* pParent);
    // The same over a given list and current-printer accessors (tests).
    // On OK fnSetCurrent gets the printer and fnSetOptions, when given, its
    // copies and sides.
    static bool RunSetup(QWidget* pParent, std::vector<CPrinterDest> dests, const std::string& strCurrent,
                         const std::function<void(const std::string&)>& fnSetCurrent,
                         const std::function<int(CPrinterSetupDlg&)>& fnExec = {},
                         const CJobOptions& currentOptions = {}, const CCapabilitiesLookup& fnLookUp = {},
                         const std::function<void(const CJobOptions&)>& fnSetOptions = {});

public slots:
    void accept() override;

private:
    void OnPrinterChanged(int nIndex);
    // Fills the copies and sides for what the printer offers.
    void ShowCapabilities(const CJobCapabilities& caps);

    std::vector<CPrinterDest> m_dests;
    CCapabilitiesLookup m_fnLookUp;
    std::map<std::string, CJobCapabilities> m_capabilities;
    // The sides asked for: kept across printers that have them.
    int m_nWantedSides = SIDES_DEFAULT;
    QSpinBox* m_pCopies = nullptr;
    QComboBox* m_pSides = nullptr;
    QLabel* m_pPaper = nullptr;
    QComboBox* m_pPrinterList = nullptr;
    QLabel* m_pStatus = nullptr;
    QLabel* m_pType = nullptr;
    QLabel* m_pWhere = nullptr;
    QLabel* m_pComment = nullptr;
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pCancel = nullptr;
};
