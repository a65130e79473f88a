#include "model/ProcessScope.h"

#include "core/MessageService.h"
#include "model/FontCache.h"
#include "model/Scale.h"

CProcessScope::~CProcessScope() {
    // Put back in the reverse order of the usual setting up.
    if (m_pService) ::SetMessageService(*m_pService);
    if (m_pFactory) g_fontCache.SetFactory(*m_pFactory);
    if (m_dScale) g_dScale = *m_dScale;
}

CProcessScope& CProcessScope::SetScale(double dScale) {
    if (!m_dScale) m_dScale = g_dScale;
    g_dScale = dScale;
    return *this;
}

CProcessScope& CProcessScope::SetFontFactory(CFontFactory* pFactory) {
    CFontFactory* pPrevious = g_fontCache.SetFactory(pFactory);
    if (!m_pFactory) m_pFactory = pPrevious;
    return *this;
}

CProcessScope& CProcessScope::SetMessageService(CMessageService* pService) {
    CMessageService* pPrevious = ::SetMessageService(pService);
    if (!m_pService) m_pService = pPrevious;
    return *this;
}
