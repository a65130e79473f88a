#pragma once
// CFontCache: reference-counted platform fonts keyed by (face, size).
// One instance exists, g_fontCache. Fonts are made by a CFontFactory; with no
// factory set, every creation fails (the entry holds no font).

#include <list>
#include <memory>

#include "gfx/Font.h"

class CFontCacheEntry {
public:
    int m_nFace = 0;
    double m_dSize = 0.0;
    int m_nRefs = 1;
    std::unique_ptr<CFont> m_pFont;
};

class CFontCache {
public:
    CFontCache();
    ~CFontCache();

    // The first entry with the same key gains a reference and its font is
    // returned; without one a new entry is made at the scale in force.
    CFont* Acquire(int nFace, double dSize);
    // Every entry with the same key loses a reference; the first one that
    // reaches zero is deleted with its font.
    void Release(int nFace, double dSize);

    // The factory that makes new fonts (not owned); returns the previous one.
    CFontFactory* SetFactory(CFontFactory* pFactory);
    CFontFactory* GetFactory() const;

    // For tests and diagnostics: the entries, head first.
    const std::list<std::unique_ptr<CFontCacheEntry>>& GetEntries() const;

    // Same key: equal faces and sizes less than 0.005 apart.
    static bool SameKey(int nFace1, double dSize1, int nFace2, double dSize2);

private:
    std::list<std::unique_ptr<CFontCacheEntry>> m_entries;
    CFontFactory* m_pFactory = nullptr;
};

extern CFontCache g_fontCache;
