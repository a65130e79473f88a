#include "lang/KsfToken.h"

#include <utility>

CKsfToken::CKsfToken() : m_nKind(TK_EOF), m_nLine(-1) {}

CKsfToken::CKsfToken(int nKind, std::string strText, int nLine)
    : m_nKind(nKind), m_strText(std::move(strText)), m_nLine(nLine) {}

CKsfToken::~CKsfToken() = default;
