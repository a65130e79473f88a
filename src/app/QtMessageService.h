#pragma once
// CQtMessageService: message boxes of the window, captioned with the
// application title, modal to the whole application.

#include "core/MessageService.h"

class QWidget;

class CQtMessageService : public CMessageService {
public:
    int MessageBox(const std::string& strText, unsigned nType) override;
};
