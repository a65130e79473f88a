#pragma once
// CQtMessageService: message boxes of the window, captioned with the
// application title, modal to the whole application.

#include <QString>

#include "core/MessageService.h"

class CQtMessageService : public CMessageService {
public:
    int MessageBox(const std::string& strText, unsigned nType) override;

    // The text as a box shows it: every line longer than 100 characters cut
    // to its start and end around an ellipsis.
    static QString ShortenForBox(const QString& strText);
};
