/*
 * Installs a message service and puts back the one it replaced.
 */
#include "model/ProcessScope.h"

#include "core/MessageService.h"

CProcessScope::~CProcessScope() {
    // Tests the optional, not the pointer, so a saved null is put back too.
    if (m_pService) ::SetMessageService(*m_pService);
}

CProcessScope& CProcessScope::SetMessageService(CMessageService* pService) {
    CMessageService* pPrevious = ::SetMessageService(pService);
    if (!m_pService) m_pService = pPrevious;
    return *this;
}
