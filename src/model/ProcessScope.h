#pragma once
// CProcessScope: the one way to change what stays process-wide while a
// command, a window or a test runs: the message service. Set remembers the
// value it replaces the first time; the destructor puts it back, also when
// an exception leaves the scope. Drawing reads nothing process-wide: its
// scale and fonts come with its render context.

#include <optional>

class CMessageService;

class CProcessScope {
public:
    CProcessScope() = default;
    ~CProcessScope();
    CProcessScope(const CProcessScope&) = delete;
    CProcessScope& operator=(const CProcessScope&) = delete;

    // pService is not owned and must outlive the scope.
    CProcessScope& SetMessageService(CMessageService* pService);

private:
    std::optional<CMessageService*> m_pService;
};
