/*
 * Puts itself in force when constructed and restores the service it replaced when destroyed, so
 * nested instances must end in reverse order.
 */
#include "core/RecordingMessageService.h"

CRecordingMessageService::CRecordingMessageService() : m_pPrevious(SetMessageService(this)) {}

CRecordingMessageService::~CRecordingMessageService() { SetMessageService(m_pPrevious); }

int CRecordingMessageService::MessageBox(const std::string& strText, unsigned nType) {
    m_messages.push_back({strText, nType});
    if (m_answers.empty()) return IDOK;
    int nAnswer = m_answers.front();
    m_answers.pop_front();
    return nAnswer;
}
