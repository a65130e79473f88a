#pragma once
// CPrintingDlg: the dialog shown while a job's pages are made: the document
// title, the printer and where it prints, the page being made, a progress
// bar of the pages done of the job's pages and a cancel button. It is modal
// to the application while it is shown, unless the job runs outside the
// window's thread (setWindowModality before BeginJob): the window can then
// be used meanwhile.

#include <QDialog>

#include "print/PrintView.h"

class QLabel;
class QProgressBar;
class QPushButton;

class CPrintingDlg : public QDialog, public CPrintProgress {
    Q_OBJECT

public:
    explicit CPrintingDlg(QWidget* pParent = nullptr);

    void BeginJob(const std::string& strTitle, const std::string& strPrinter, const std::string& strPort,
                  int nPages) override;
    bool OnPage(int nPage) override;
    void EndJob() override;

    bool IsCancelled() const { return m_bCancelled; }
    // Job page nPage (1-based) is being made, told from outside the job's
    // thread: shows it without running the event loop.
    void ShowPage(int nPage);

signals:
    // The cancel button, Escape or closing the dialog.
    void CancelRequested();

public:

    // For tests: the controls.
    QLabel* GetTitleLabel() const { return m_pTitle; }
    QLabel* GetPrinterLabel() const { return m_pPrinter; }
    QLabel* GetPortLabel() const { return m_pPort; }
    QLabel* GetPageLabel() const { return m_pPage; }
    QProgressBar* GetProgressBar() const { return m_pProgress; }
    QPushButton* GetCancelButton() const { return m_pCancel; }

protected:
    // Closing the window or Escape cancels like the button.
    void reject() override;

private:
    QLabel* m_pTitle;
    QLabel* m_pPrinter;
    QLabel* m_pPort;
    QLabel* m_pPage;
    QProgressBar* m_pProgress;
    QPushButton* m_pCancel;
    bool m_bCancelled = false;
};
