#include "core/MessageService.h"

#include <iostream>

namespace {

// Used until start-up installs the window's service, so that a message is
// never lost and no caller has to test for null. It cannot ask, so a
// question is answered with Cancel: nothing goes ahead unconfirmed.
class CStdErrMessageService : public CMessageService {
public:
    int MessageBox(const std::string& strText, unsigned nType) override {
        std::cerr << "Kestrin: " << strText << '\n';
        return (nType & 0x0F) == MB_OKCANCEL ? IDCANCEL : IDOK;
    }
};

CStdErrMessageService g_stderrService;
CMessageService* g_pMessageService = nullptr;

}  // namespace

CMessageService* SetMessageService(CMessageService* pService) {
    CMessageService* pOld = GetMessageService();
    g_pMessageService = pService;
    return pOld;
}

CMessageService* GetMessageService() {
    return g_pMessageService ? g_pMessageService : &g_stderrService;
}

int ShowMessage(const std::string& strText, unsigned nType) {
    return GetMessageService()->MessageBox(strText, nType);
}
