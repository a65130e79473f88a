/*
 * Exercises the reference-counted font cache, both directly and through CFontSpec::GetFont(),
 * which makes a font at the scale in g_dScale and holds one reference until the spec is edited or
 * destroyed. Entries are keyed by face and nearly equal size, and the last release removes the
 * entry together with its font. The fixture's factory counts the fonts made and still alive, which
 * shows when one is replaced or destroyed.
 */
#include <limits>

#include <gtest/gtest.h>

#include "model/Constants.h"
#include "model/FontCache.h"
#include "model/FontSpec.h"
#include "ModelFixture.h"

namespace {

using FontCacheTest = CModelTest;

TEST_F(FontCacheTest, HeightIsTheCeilingOfTheScaledSize) {
    struct Case {
        double dScale;
        double dSize;
        int nHeight;
    };
    // Size times ten times scale, rounded up: 4.5 * 10 * 1.25 = 56.25 gives 57. A result too large
    // for an int is held at the largest int.
    const Case cases[] = {
        {1.0, 5.0, 50},
        {1.25, 4.5, 57},
        {0.25, 4.0, 10},
        {1.0, 3.51, 36},
        {1.0, 1e300, std::numeric_limits<int>::max()},
    };
    for (const Case& c : cases) {
        g_dScale = c.dScale;
        CFontSpec spec(FACE_GOTHIC, c.dSize);
        CFont* pFont = spec.GetFont();
        ASSERT_NE(pFont, nullptr);
        EXPECT_EQ(pFont->GetHeight(), c.nHeight) << c.dSize << " mm at " << c.dScale;
        EXPECT_EQ(pFont->GetFace(), FACE_GOTHIC);
    }
    // Each spec went out of scope at the end of its pass and gave its reference back, so no entry
    // remains.
    EXPECT_TRUE(g_fontCache.GetEntries().empty());
}

TEST_F(FontCacheTest, KeysMatchWithinFiveThousandths) {
    struct Case {
        int nFace1;
        double dSize1;
        int nFace2;
        double dSize2;
        bool bSame;
    };
    const Case cases[] = {
        {FACE_MINCHO, 4.0, FACE_MINCHO, 4.004, true},
        {FACE_MINCHO, 4.0, FACE_MINCHO, 4.01, false},
        {FACE_MINCHO, 4.0, FACE_GOTHIC, 4.0, false},
        {FACE_GOTHIC, 4.004, FACE_GOTHIC, 4.0, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CFontCache::SameKey(c.nFace1, c.dSize1, c.nFace2, c.dSize2), c.bSame)
            << c.dSize1 << " / " << c.dSize2;
    }

    // Two specs of one key share an entry while both hold a reference.
    CFontCache cache;
    cache.SetFactory(&m_factory);
    // The entry keeps the size it was made with. 4.004 lies within 0.005 of it and raises its
    // count to 2; 4.01 does not and gets a second entry behind it.
    CFont* pFirst = cache.Acquire(FACE_MINCHO, 4.0);
    EXPECT_EQ(cache.Acquire(FACE_MINCHO, 4.004), pFirst);
    EXPECT_NE(cache.Acquire(FACE_MINCHO, 4.01), pFirst);
    ASSERT_EQ(cache.GetEntries().size(), 2u);
    EXPECT_EQ(cache.GetEntries().front()->m_nRefs, 2);
    cache.Release(FACE_MINCHO, 4.0);
    EXPECT_EQ(cache.GetEntries().front()->m_nRefs, 1);
    // Balances the second Acquire: the count reaches 0, the entry goes, and the one for 4.01 moves
    // to the front.
    cache.Release(FACE_MINCHO, 4.0);
    ASSERT_EQ(cache.GetEntries().size(), 1u);
    EXPECT_DOUBLE_EQ(cache.GetEntries().front()->m_dSize, 4.01);
    cache.Release(FACE_GOTHIC, 4.01);  // no such key: nothing happens
    EXPECT_EQ(cache.GetEntries().size(), 1u);
}

TEST_F(FontCacheTest, EachDrawingMakesTheFontAnewAtTheScaleInForce) {
    CFontSpec spec(FACE_MINCHO, 5.0);
    EXPECT_EQ(spec.GetFont()->GetHeight(), 50);
    g_dScale = 2.0;
    // The entry and its single reference stay, but the font in it is replaced, so a pointer from
    // an earlier GetFont must not be kept across this call.
    EXPECT_EQ(spec.GetFont()->GetHeight(), 100);
    EXPECT_EQ(m_factory.GetCreateCount(), 2);
    EXPECT_EQ(m_factory.GetLiveCount(), 1);  // the first font is gone
    ASSERT_EQ(g_fontCache.GetEntries().size(), 1u);
    EXPECT_EQ(g_fontCache.GetEntries().front()->m_nRefs, 1);
    EXPECT_TRUE(spec.m_bAcquired);

    // Editing gives the reference back.
    spec.SetSize(6.0);
    EXPECT_FALSE(spec.m_bAcquired);
    EXPECT_TRUE(g_fontCache.GetEntries().empty());
    EXPECT_EQ(m_factory.GetLiveCount(), 0);
}

TEST_F(FontCacheTest, SpecsThatNeverDrewLeaveTheCacheAlone) {
    CFontSpec drawn(FACE_MINCHO, 4.0);
    drawn.GetFont();
    {
        // Has the same key as drawn but holds no reference. If copying, editing, assigning or
        // destroying it released one anyway, that would take drawn's only reference and remove the
        // entry checked below.
        CFontSpec copy(drawn);
        EXPECT_FALSE(copy.m_bAcquired);
        copy.SetFace(FACE_MINCHO);
        copy.SetSize(4.0);
        CFontSpec other;
        other = copy;
        other.Assign(other);
        EXPECT_EQ(other.m_nFace, FACE_MINCHO);
        EXPECT_EQ(other.m_dSize, 4.0);
    }
    ASSERT_EQ(g_fontCache.GetEntries().size(), 1u);
    EXPECT_EQ(g_fontCache.GetEntries().front()->m_nRefs, 1);
    EXPECT_EQ(m_factory.GetLiveCount(), 1);
}

TEST_F(FontCacheTest, FailedCreationKeepsAnEntryWithoutFont) {
    m_factory.m_bFail = true;
    CFontSpec spec(FACE_GOTHIC, 4.0);
    EXPECT_EQ(spec.GetFont(), nullptr);
    // The reference is counted even though the font is null, so the spec's later release still has
    // an entry to match.
    ASSERT_EQ(g_fontCache.GetEntries().size(), 1u);
    EXPECT_EQ(g_fontCache.GetEntries().front()->m_nRefs, 1);
    EXPECT_EQ(g_fontCache.GetEntries().front()->m_pFont, nullptr);

    // No factory at all behaves the same.
    g_fontCache.SetFactory(nullptr);
    CFontSpec other(FACE_MINCHO, 3.0);
    EXPECT_EQ(other.GetFont(), nullptr);
    EXPECT_EQ(g_fontCache.GetEntries().size(), 2u);
}

TEST_F(FontCacheTest, UnknownFaceIsPassedToTheFactoryUnchanged) {
    CFontSpec spec(7, 4.0);
    spec.GetFont();
    ASSERT_EQ(m_factory.GetRequests().size(), 1u);
    EXPECT_EQ(m_factory.GetRequests()[0].nFace, 7);
    EXPECT_EQ(m_factory.GetRequests()[0].nHeight, 40);
}

}  // namespace
