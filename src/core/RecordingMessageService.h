#pragma once
// CRecordingMessageService: a message service for tests. Records every
// message with its type and answers from a queue of prepared answers
// (IDOK once the queue is empty).

#include <deque>
#include <string>
#include <vector>

#include "core/MessageService.h"

class CRecordingMessageService : public CMessageService {
public:
    struct CMessage {
        std::string m_strText;
        unsigned m_nType = 0;
    };

    // Installs itself as the program's service; the previous one comes back
    // when it is destroyed.
    CRecordingMessageService();
    ~CRecordingMessageService() override;
    CRecordingMessageService(const CRecordingMessageService&) = delete;
    CRecordingMessageService& operator=(const CRecordingMessageService&) = delete;

    int MessageBox(const std::string& strText, unsigned nType) override;

    // The answer for the next message.
    void QueueAnswer(int nAnswer) { m_answers.push_back(nAnswer); }
    void Clear() { m_messages.clear(); }

    std::vector<CMessage> m_messages;

private:
    std::deque<int> m_answers;
    CMessageService* m_pPrevious;
};
