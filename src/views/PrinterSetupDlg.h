#pragma once
// CPrinterSetupDlg: "ﾌﾟﾘﾝﾀの設定". Only the printer is chosen here: a drop-down
// of the destinations and, for the chosen one, its state, type (make and
// model), location and comment. Paper and orientation are not offered,
// since every printed page sets its own.

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "print/CupsPrinter.h"

class QComboBox;
class QLabel;
class QPushButton;

class CPrinterSetupDlg : public QDialog {
    Q_OBJECT
public:
    // Lists the destinations with strCurrent chosen (or the default one, or
    // the first, when strCurrent is not among them).
    CPrinterSetupDlg(std::vector<CPrinterDest> dests, const std::string& strCurrent, QWidget* pParent = nullptr);

    // The printer chosen (valid after OK).
    std::string m_strPrinterName;

    QComboBox* GetPrinterList() const { return m_pPrinterList; }
    QLabel* GetStatusLine() const { return m_pStatus; }
    QLabel* GetTypeLine() const { return m_pType; }
    QLabel* GetWhereLine() const { return m_pWhere; }
    QLabel* GetCommentLine() const { return m_pComment; }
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
    static bool RunSetup(QWidget* pParent, std::vector<CPrinterDest> dests, const std::string& strCurrent,
                         const std::function<void(const std::string&)>& fnSetCurrent,
                         const std::function<int(CPrinterSetupDlg&)>& fnExec = {});

public slots:
    void accept() override;

private:
    void OnPrinterChanged(int nIndex);

    std::vector<CPrinterDest> m_dests;
    QComboBox* m_pPrinterList = nullptr;
    QLabel* m_pStatus = nullptr;
    QLabel* m_pType = nullptr;
    QLabel* m_pWhere = nullptr;
    QLabel* m_pComment = nullptr;
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pCancel = nullptr;
};
