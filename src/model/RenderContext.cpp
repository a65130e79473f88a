#include "model/RenderContext.h"

CFont* CFontTable::GetFont(int nFace, int nHeight) {
    if (m_pFactory == nullptr) {
        return nullptr;
    }
    const std::pair<int, int> key{nFace, nHeight};
    if (auto it = m_fonts.find(key); it != m_fonts.end()) {
        return it->second.get();
    }
    // A file of countless sizes cannot make the table grow without end; the
    // fonts handed out before are no longer selected anywhere by now.
    if (m_fonts.size() >= MAX_FONTS) {
        m_fonts.clear();
    }
    return m_fonts.emplace(key, m_pFactory->CreateFont(nFace, nHeight)).first->second.get();
}
