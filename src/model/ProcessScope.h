#pragma once
// CProcessScope: the one way to change what stays process-wide while a
// command, a window or a test runs: the window's zoom g_dScale, the factory
// behind g_fontCache and the message service. Each Set remembers the value
// it replaces the first time; the destructor puts back everything the scope
// changed, also when an exception leaves it. Drawing itself reads none of
// these but through its render context.

#include <optional>

class CFontFactory;
class CMessageService;

class CProcessScope {
public:
    CProcessScope() = default;
    ~CProcessScope();
    CProcessScope(const CProcessScope&) = delete;
    CProcessScope& operator=(const CProcessScope&) = delete;

    CProcessScope& SetScale(double dScale);
    // pFactory is not owned and must outlive the scope.
    CProcessScope& SetFontFactory(CFontFactory* pFactory);
    // pService is not owned and must outlive the scope.
    CProcessScope& SetMessageService(CMessageService* pService);

private:
    std::optional<double> m_dScale;
    std::optional<CFontFactory*> m_pFactory;
    std::optional<CMessageService*> m_pService;
};
