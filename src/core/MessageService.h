#pragma once
// CMessageService: the one way the program shows a message box. The window
// uses a service backed by real message boxes captioned "Kestrin"; the
// command line prints to standard error; tests record and answer.

#include <string>

// Buttons and icons, combinable.
enum : unsigned {
    MB_OK = 0x0000,
    MB_OKCANCEL = 0x0001,
    MB_ICONQUESTION = 0x0020,
    MB_ICONEXCLAMATION = 0x0030,
    MB_ICONINFORMATION = 0x0040,
    MB_DEFBUTTON2 = 0x0100,  // Cancel, not OK, is the default
    MB_TASKMODAL = 0x2000,
    MB_OKPRINTS = 0x10000,   // the OK button reads "印刷(&P)"
};

// Answers.
enum : int { IDOK = 1, IDCANCEL = 2 };

class CMessageService {
public:
    virtual ~CMessageService() = default;
    // Shows the text with the buttons and icon of nType; returns the answer.
    virtual int MessageBox(const std::string& strText, unsigned nType) = 0;
};

// The service in force for the whole program (never null once start-up has
// run; tests may replace it). Returns the previous one; not owned.
CMessageService* SetMessageService(CMessageService* pService);
CMessageService* GetMessageService();
// Shorthand for GetMessageService()->MessageBox.
int ShowMessage(const std::string& strText, unsigned nType = MB_OK);
