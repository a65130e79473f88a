/*
 * Fonts share one counter with their factory through a shared_ptr: constructing a font raises it
 * and destroying one lowers it, so a font may safely outlive the factory.
 */
#include "gfx/FakeFontFactory.h"

CFakeFont::CFakeFont(int nFace, int nHeight, std::shared_ptr<int> pLiveCount)
    : m_nFace(nFace), m_nHeight(nHeight), m_pLiveCount(std::move(pLiveCount)) {
    ++*m_pLiveCount;
}

CFakeFont::~CFakeFont() {
    --*m_pLiveCount;
}

CFakeFontFactory::CFakeFontFactory() : m_pLiveCount(std::make_shared<int>(0)) {}

std::unique_ptr<CFont> CFakeFontFactory::CreateFont(int nFace, int nHeight) {
    ++m_nCreated;
    m_requests.push_back({nFace, nHeight});
    if (m_bFail) {
        return nullptr;
    }
    return std::make_unique<CFakeFont>(nFace, nHeight, m_pLiveCount);
}
