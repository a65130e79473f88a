#pragma once
// CFakeFontFactory: a font factory for tests. It makes plain CFakeFont
// objects, counts how many it made and how many are still alive, and can be
// told to fail.

#include <memory>
#include <vector>

#include "gfx/Font.h"

class CFakeFont : public CFont {
public:
    CFakeFont(int nFace, int nHeight, std::shared_ptr<int> pLiveCount);
    ~CFakeFont() override;
    int GetFace() const override { return m_nFace; }
    int GetHeight() const override { return m_nHeight; }

private:
    int m_nFace;
    int m_nHeight;
    std::shared_ptr<int> m_pLiveCount;
};

class CFakeFontFactory : public CFontFactory {
public:
    CFakeFontFactory();
    std::unique_ptr<CFont> CreateFont(int nFace, int nHeight) override;

    // Calls of CreateFont so far, failed ones included.
    int GetCreateCount() const { return m_nCreated; }
    // Fonts made by this factory that have not been deleted yet.
    int GetLiveCount() const { return *m_pLiveCount; }
    // The (face, height) of every CreateFont call, in order.
    struct CRequest {
        int nFace;
        int nHeight;
    };
    const std::vector<CRequest>& GetRequests() const { return m_requests; }

    // While set, CreateFont returns null.
    bool m_bFail = false;

private:
    int m_nCreated = 0;
    std::shared_ptr<int> m_pLiveCount;
    std::vector<CRequest> m_requests;
};
