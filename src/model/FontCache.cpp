/*
 * Shares fonts through a list searched from its head. Acquire counts a user in or appends an
 * entry; Release counts users out and drops the font with the last one, so each Acquire needs a
 * Release with a matching key.
 */
#include "model/FontCache.h"

#include <cmath>

#include "model/Scale.h"

CFontCache g_fontCache;

CFontCache::CFontCache() = default;
CFontCache::~CFontCache() = default;

bool CFontCache::SameKey(int nFace1, double dSize1, int nFace2, double dSize2) {
    // Not transitive: 5.004 matches both 5.000 and 5.008, which do not match each other, so list
    // order decides which entry Acquire finds.
    return nFace1 == nFace2 && std::fabs(dSize1 - dSize2) < 0.005;
}

CFont* CFontCache::Acquire(int nFace, double dSize) {
    for (auto& pEntry : m_entries) {
        if (SameKey(pEntry->m_nFace, pEntry->m_dSize, nFace, dSize)) {
            ++pEntry->m_nRefs;
            return pEntry->m_pFont.get();
        }
    }
    auto pEntry = std::make_unique<CFontCacheEntry>();
    pEntry->m_nFace = nFace;
    pEntry->m_dSize = dSize;
    pEntry->m_nRefs = 1;
    // The font, or its absence, is fixed here: a later change of scale or factory leaves the entry
    // as it is.
    if (m_pFactory != nullptr) {
        const int nHeight = CeilToLogical(g_dScale * 10.0 * dSize);
        pEntry->m_pFont = m_pFactory->CreateFont(nFace, nHeight);
    }
    CFont* pFont = pEntry->m_pFont.get();
    m_entries.push_back(std::move(pEntry));
    return pFont;
}

void CFontCache::Release(int nFace, double dSize) {
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        CFontCacheEntry& entry = **it;
        if (!SameKey(entry.m_nFace, entry.m_dSize, nFace, dSize)) {
            continue;
        }
        if (--entry.m_nRefs <= 0) {
            m_entries.erase(it);
            // Erasing destroyed the node that it and entry refer to, so the loop cannot go on.
            return;
        }
    }
}

CFontFactory* CFontCache::SetFactory(CFontFactory* pFactory) {
    CFontFactory* pPrevious = m_pFactory;
    m_pFactory = pFactory;
    return pPrevious;
}

CFontFactory* CFontCache::GetFactory() const {
    return m_pFactory;
}

const std::list<std::unique_ptr<CFontCacheEntry>>& CFontCache::GetEntries() const {
    return m_entries;
}
