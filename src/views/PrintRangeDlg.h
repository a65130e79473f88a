#pragma once
// CPrintRangeDlg: "印刷範囲の設定", where the user chooses whether a form is
// printed whole or only from a start page to an end page.
//
// The caller fills m_nStart, m_nEnd, m_nRange, m_strTitle, m_strPageCount
// and SetMaxPage, runs DoModal and, only when it returns IDOK, reads the
// members back.

#include <QDialog>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

// CUpDownCtrl: a pair of small arrow buttons beside an edit (its buddy) that
// step the number in the edit within a range. The edit itself takes any
// text; the arrows and the arrow keys read the number from it and write the
// stepped number back without separators.
class CUpDownCtrl : public QWidget {
public:
    CUpDownCtrl(QLineEdit* pBuddy, QWidget* pParent);

    void SetRange32(int nLower, int nUpper);
    // Steps the buddy's number by nDelta within the range.
    void Step(int nDelta);

    QToolButton* GetUpButton() const { return m_pUp; }
    QToolButton* GetDownButton() const { return m_pDown; }

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    QLineEdit* m_pBuddy;
    QToolButton* m_pUp;
    QToolButton* m_pDown;
    int m_nLower = 0;
    int m_nUpper = 100;
    int m_nPos = 0;
};

class CPrintRangeDlg : public QDialog {
public:
    explicit CPrintRangeDlg(QWidget* pParent = nullptr);

    void SetMaxPage(int nMaxPage) { m_nMaxPage = nMaxPage; }
    // Runs the dialog modally: IDOK (1) or IDCANCEL (2).
    int DoModal();
    // What opening the dialog does before it is shown: the members go into
    // the controls, the edits are disabled for the whole form, the arrows get
    // their range. DoModal calls it; tests call it to drive a shown dialog.
    void OnInitDialog();

    // Reads a number as the page edits accept it: blanks and tabs around,
    // an optional '+', decimal digits. Nothing else, and nothing beyond the
    // 32-bit unsigned range (an overflowing number counts as too large).
    enum ParseResult { PARSE_OK, PARSE_NOT_A_NUMBER, PARSE_TOO_LARGE };
    static ParseResult ParseUnsigned(const QString& strText, std::uint32_t& nValue);
    // The lenient reading of the order check: blanks, an optional sign, the
    // digits up to the first other character; no digits give 0. Saturates at
    // the int range.
    static int ToInt(const QString& strText);

    // --- controls, for the caller's tests
    QLineEdit* GetStartEdit() const { return m_editStart; }
    QLineEdit* GetEndEdit() const { return m_editEnd; }
    QRadioButton* GetRangeAllButton() const { return m_pRangeAll; }
    QRadioButton* GetRangePagesButton() const { return m_pRangePages; }
    QPushButton* GetOkButton() const { return m_pOk; }
    QPushButton* GetCancelButton() const { return m_pCancel; }
    QLabel* GetTitleLabel() const { return m_pTitle; }
    QLabel* GetPageCountLabel() const { return m_pPageCount; }

    CUpDownCtrl* m_spinEnd;
    CUpDownCtrl* m_spinStart;
    QLineEdit* m_editEnd;
    QLineEdit* m_editStart;
    std::uint32_t m_nStart = 1;
    std::uint32_t m_nEnd = 1;
    int m_nRange = 0;
    std::string m_strTitle;
    std::string m_strPageCount;
    int m_nMaxPage = 1;

protected:
    // OK (the button, Enter): the order check, then the data exchange.
    void accept() override;
    void reject() override;

private:
    // Moves the members into the controls, or (bSaveAndValidate) reads and
    // checks the controls into the members. False when a check failed; its
    // message has been shown and the failing edit has the focus.
    bool DoDataExchange(bool bSaveAndValidate);
    bool ExchangePage(QLineEdit* pEdit, std::uint32_t& nValue);
    void OnOK();
    void OnRangeAll();
    void OnRangePages();
    static void FocusAndSelect(QLineEdit* pEdit);

    QRadioButton* m_pRangeAll;
    QRadioButton* m_pRangePages;
    QButtonGroup* m_pRangeGroup;
    QLabel* m_pTitle;
    QLabel* m_pPageCount;
    QPushButton* m_pOk;
    QPushButton* m_pCancel;
};
