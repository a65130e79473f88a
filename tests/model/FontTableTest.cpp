/*
 * Checks font lookup through a CRenderContext, whose scale and font table take the place of the
 * global scale and cache. The table owns its fonts, one for each face and whole-unit height, and
 * hands out plain pointers without counting references. Drawings with separate contexts therefore
 * keep their scales and fonts apart.
 */
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "gfx/RecordingDeviceContext.h"
#include "model/Constants.h"
#include "model/Form.h"
#include "model/FontSpec.h"
#include "model/RenderContext.h"
#include "ModelFixture.h"

namespace {

using FontTableTest = CModelTest;

TEST_F(FontTableTest, HeightIsTheCeilingOfTheScaledSize) {
    struct Case {
        double dScale;
        double dSize;
        int nHeight;
    };
    const Case cases[] = {
        {1.0, 5.0, 50},
        {1.25, 4.5, 57},
        {0.25, 4.0, 10},
        {1.0, 3.51, 36},
        {1.0, 1e300, std::numeric_limits<int>::max()},
    };
    for (const Case& c : cases) {
        const CFontSpec spec(FACE_GOTHIC, c.dSize);
        CFont* pFont = spec.GetFont(Context(c.dScale));
        ASSERT_NE(pFont, nullptr);
        EXPECT_EQ(pFont->GetHeight(), c.nHeight) << c.dSize << " mm at " << c.dScale;
        EXPECT_EQ(pFont->GetFace(), FACE_GOTHIC);
    }
}

TEST_F(FontTableTest, OneFontPerFaceAndHeightForAsLongAsTheTableLives) {
    {
        CFontTable fonts(&m_factory);
        // Heights are compared exactly, so 40 and 41 give two fonts; the cache's tolerance for
        // nearly equal sizes does not apply here.
        CFont* pFirst = fonts.GetFont(FACE_MINCHO, 40);
        EXPECT_EQ(fonts.GetFont(FACE_MINCHO, 40), pFirst);
        EXPECT_NE(fonts.GetFont(FACE_GOTHIC, 40), pFirst);
        EXPECT_NE(fonts.GetFont(FACE_MINCHO, 41), pFirst);
        EXPECT_EQ(m_factory.GetCreateCount(), 3);
        EXPECT_EQ(m_factory.GetLiveCount(), 3);
        // An unknown face goes to the factory as it is.
        fonts.GetFont(7, 40);
        EXPECT_EQ(m_factory.GetRequests().back().nFace, 7);
    }
    EXPECT_EQ(m_factory.GetLiveCount(), 0);

    // A file of countless sizes: the table starts afresh at its bound.
    CFontTable fonts(&m_factory);
    // Asks for ten more heights than the table may hold. Passing the bound destroys earlier fonts,
    // so a pointer from GetFont must not be kept across later requests.
    for (int n = 1; n <= static_cast<int>(CFontTable::MAX_FONTS) + 10; ++n) fonts.GetFont(FACE_MINCHO, n);
    EXPECT_LE(m_factory.GetLiveCount(), static_cast<int>(CFontTable::MAX_FONTS));
}

TEST_F(FontTableTest, NoFontWithoutASourceOrWhenTheFactoryFails) {
    const CFontSpec spec(FACE_MINCHO, 3.0);
    // Here the context has no table at all; below, the factory fails, and then a table has no
    // factory. Each way the result is null, which the caller has to handle.
    EXPECT_EQ(spec.GetFont(CRenderContext{}), nullptr);
    m_factory.m_bFail = true;
    EXPECT_EQ(spec.GetFont(Context()), nullptr);
    CFontTable none(nullptr);
    EXPECT_EQ(none.GetFont(FACE_MINCHO, 30), nullptr);
}

TEST_F(FontTableTest, DrawingsAtTwoScalesKeepToTheirOwnContexts) {
    // The window at 200 % and a job at true scale draw the same page in
    // turns: neither changes the other's scale or fonts, and each font is
    // made once.
    CForm form;
    form.NewPage();
    form.AddTitle(ALIGN_LEFT, 0.0, CFontSpec(FACE_MINCHO, 5.0), "title");
    // Declared before the table that keeps its address, and so destroyed after it. A factory of
    // its own lets the job's fonts be counted apart from the window's.
    CFakeFontFactory jobFactory;
    CFontTable jobFonts(&jobFactory);
    // The scale stays at its default of 1, so the 5 mm title is 50 units high here and 100 in the
    // window.
    CRenderContext job;
    job.pFonts = &jobFonts;
    const CRenderContext window = Context(2.0);
    for (int i = 0; i < 3; ++i) {
        CRecordingDeviceContext screen;
        form.GetPage(0)->Draw(&screen, window);
        CRecordingDeviceContext printer(true);
        form.GetPage(0)->Draw(&printer, job);
        ASSERT_EQ(screen.GetTexts().size(), 1u);
        ASSERT_EQ(printer.GetTexts().size(), 1u);
        EXPECT_EQ(screen.GetTexts()[0].nFontHeight, 100);
        EXPECT_EQ(printer.GetTexts()[0].nFontHeight, 50);
    }
    // Three rounds in turns still make one font on each side, because both tables outlive the
    // loop.
    EXPECT_EQ(m_factory.GetCreateCount(), 1);
    EXPECT_EQ(jobFactory.GetCreateCount(), 1);
}

}  // namespace
