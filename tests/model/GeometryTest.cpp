/*
 * Checks the arithmetic that turns millimetres on a page into logical units. The scale functions
 * are tried first on their own, then through CFormPage, where paper size, orientation, margins and
 * printer offset combine into the drawable size and the margin rectangle. Expected values are
 * worked out by hand, with extreme and non-finite input included, because a plain cast of such
 * doubles to int would be undefined.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "model/Constants.h"
#include "model/FormPage.h"
#include "model/Scale.h"
#include "ModelFixture.h"

namespace {

constexpr int kMax = std::numeric_limits<int>::max();
constexpr int kMin = std::numeric_limits<int>::min();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using GeometryTest = CModelTest;

TEST_F(GeometryTest, MillimetresConvertByTruncationAndSaturate) {
    struct Case {
        double dScale;
        double dMm;
        int nX;
        int nY;
    };
    // At scale 1 a logical unit is a tenth of a millimetre, and positions down the page are
    // negative. So 4.5 mm at scale 1.25 make 56.25 units, cut to 56 for x and -56 for y. NaN has
    // no side to saturate to and gives 0.
    const Case cases[] = {
        {1.0, 20.0, 200, -200},
        {2.0, 12.34, 246, -246},     // trunc of 246.8
        {1.0, -0.05, 0, 0},          // toward zero on both sides
        {1.25, 4.5, 56, -56},
        {1.0, 1e308, kMax, kMin},
        {1.0, -1e308, kMin, kMax},
        {1.0, kInf, kMax, kMin},
        {1.0, kNaN, 0, 0},
        {16.0, 214748364.0, kMax, kMin},  // just past the int range
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MmToLogicalX(c.dMm, c.dScale), c.nX) << c.dMm << " mm at " << c.dScale;
        EXPECT_EQ(MmToLogicalY(c.dMm, c.dScale), c.nY) << c.dMm << " mm at " << c.dScale;
    }
    // The argument is already in logical units: 56.25 goes up to 57 here, where the conversion
    // above cuts it to 56.
    EXPECT_EQ(CeilToLogical(56.25), 57);
    EXPECT_EQ(CeilToLogical(1e300), kMax);
    EXPECT_EQ(CeilToLogical(kNaN), 0);
    EXPECT_EQ(SatAdd(kMax, 5), kMax);
    EXPECT_EQ(SatSub(kMin, 5), kMin);
    EXPECT_EQ(SatSub(3, 5), -2);
    EXPECT_DOUBLE_EQ(LogicalToMm(50.0, 2.0), 2.5);
}

TEST_F(GeometryTest, PaperSizesFollowPaperAndDirection) {
    struct Case {
        int nPaper;
        int nDirection;
        double dWidth;
        double dHeight;
    };
    const Case cases[] = {
        {PAPER_A4, DIR_PORTRAIT, 210, 297},
        {PAPER_A4, DIR_LANDSCAPE, 297, 210},
        {PAPER_A3, DIR_PORTRAIT, 297, 420},
        {PAPER_A3, DIR_LANDSCAPE, 420, 297},
    };
    for (const Case& c : cases) {
        CFormPage page;
        page.SetPaperSize(c.nPaper);
        page.SetOrientation(c.nDirection);
        EXPECT_EQ(page.GetPaperWidth(), c.dWidth);
        EXPECT_EQ(page.GetPaperHeight(), c.dHeight);
    }
}

TEST_F(GeometryTest, DefaultPageAndMarginSetters) {
    CFormPage page;
    EXPECT_EQ(page.m_nPaperSize, PAPER_A4);
    EXPECT_EQ(page.m_nOrientation, DIR_PORTRAIT);
    EXPECT_EQ(page.m_rcPrinterOffset, CRect{});
    // Without a printer offset the scale must cancel out, leaving the whole A4 sheet drawable and
    // the margins at 20 mm.
    for (double scale : {0.25, 1.0, 16.0}) {
        const CRenderContext rc = Context(scale);
        EXPECT_EQ(page.GetDrawableWidth(rc), 210.0);
        EXPECT_EQ(page.GetDrawableHeight(rc), 297.0);
        for (int i = MARGIN_TOP; i <= MARGIN_RIGHT; ++i) {
            EXPECT_EQ(page.GetEffectiveMargin(i, rc), 20.0);
        }
    }
    EXPECT_EQ(page.SetMargin(MARGIN_BOTTOM, 12.5), 20.0);
    EXPECT_EQ(page.SetMargin(MARGIN_BOTTOM, 7.0), 12.5);
    // Valid indices run from 0 to 3. Others return 0.0 and store nothing, as the four checks below
    // confirm.
    EXPECT_EQ(page.SetMargin(4, 99.0), 0.0);
    EXPECT_EQ(page.SetMargin(-1, 99.0), 0.0);
    EXPECT_EQ(page.m_pMargins[MARGIN_TOP], 20.0);
    EXPECT_EQ(page.m_pMargins[MARGIN_LEFT], 20.0);
    EXPECT_EQ(page.m_pMargins[MARGIN_BOTTOM], 7.0);
    EXPECT_EQ(page.m_pMargins[MARGIN_RIGHT], 20.0);
    EXPECT_EQ(page.SetPaperSize(PAPER_A3), PAPER_A4);
    EXPECT_EQ(page.SetOrientation(DIR_LANDSCAPE), DIR_PORTRAIT);
}

TEST_F(GeometryTest, PrinterOffsetShrinksDrawableAreaAndMargins) {
    CFormPage page;
    // Left, top, right and bottom in logical units, so 50 means 5 mm at scale 1. The left margin
    // drops from 20 to 15 mm, and the drawable width is 210 - 5 - 3 = 202 mm.
    page.m_rcPrinterOffset = CRect{50, 40, 30, 60};
    EXPECT_DOUBLE_EQ(page.GetEffectiveMargin(MARGIN_LEFT, Context()), 15.0);
    EXPECT_DOUBLE_EQ(page.GetEffectiveMargin(MARGIN_TOP, Context()), 16.0);
    EXPECT_DOUBLE_EQ(page.GetEffectiveMargin(MARGIN_RIGHT, Context()), 17.0);
    EXPECT_DOUBLE_EQ(page.GetEffectiveMargin(MARGIN_BOTTOM, Context()), 14.0);
    EXPECT_DOUBLE_EQ(page.GetDrawableWidth(Context()), 202.0);
    EXPECT_DOUBLE_EQ(page.GetDrawableHeight(Context()), 287.0);
    // The margin line stays 20 mm from the paper edge.
    EXPECT_EQ(page.GetMarginRect(Context()), (CRect{150, -160, 1850, -2730}));

    // An offset wider than the margin is used as it is.
    page.m_rcPrinterOffset = CRect{250, 0, 0, 0};
    // 20 - 25 = -5: the margin is not clamped at zero, so the rectangle starts at -50.
    EXPECT_DOUBLE_EQ(page.GetEffectiveMargin(MARGIN_LEFT, Context()), -5.0);
    EXPECT_EQ(page.GetMarginRect(Context()).left, -50);
}

TEST_F(GeometryTest, MarginRectFollowsTheScale) {
    CFormPage page;
    page.SetMargin(MARGIN_LEFT, 12.34);
    EXPECT_EQ(page.GetMarginRect(Context()), (CRect{123, -200, 1900, -2770}));
    EXPECT_EQ(page.GetMarginRect(Context(2.0)), (CRect{246, -400, 3800, -5540}));
    // The right edge is the drawable width minus the margin, so a huge negative margin pushes it
    // beyond the int range, where it must saturate.
    page.SetMargin(MARGIN_RIGHT, -1e308);
    EXPECT_EQ(page.GetMarginRect(Context(2.0)).right, kMax);
}

}  // namespace
