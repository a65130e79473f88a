/*
 * Checks the device context that records drawing calls instead of painting, along with its made-up
 * text metrics. Since widths follow from the font height alone, expected positions can be computed
 * by hand, independent of installed fonts. Calls change the state for later ones: origin, clip and
 * selected font persist until replaced or reset.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/FakeFontFactory.h"
#include "gfx/RecordingDeviceContext.h"

namespace {

TEST(RecordingDeviceContextTest, MapsLogicalToDeviceThroughTheWindowOrigin) {
    CRecordingDeviceContext dc;
    dc.SetDeviceScale(0.5);
    EXPECT_EQ(dc.SetWindowOrg(CPoint{100, -50}), CPoint{});
    dc.MoveTo(100, -50);
    // Device x is (300 - 100) * 0.5 = 100, and device y is (-250 + 50) * -0.5 = 100, since y is
    // flipped.
    dc.LineTo(300, -250);
    ASSERT_EQ(dc.GetLines().size(), 1u);
    EXPECT_EQ(dc.GetLines()[0].devFrom, (CDevicePoint{0.0, 0.0}));
    EXPECT_EQ(dc.GetLines()[0].devTo, (CDevicePoint{100.0, 100.0}));

    // Clips are kept in device terms, so a later origin change leaves them.
    dc.IntersectClipRect(CRect{200, -150, 500, -450});
    dc.SetWindowOrg(CPoint{0, 0});
    // This covers 0 to 75 in device terms. Cut with the earlier clip of 50 to 200, it leaves 50 to
    // 75 on both axes.
    dc.IntersectClipRect(CRect{0, 0, 150, -150});
    ASSERT_TRUE(dc.GetClip().has_value());
    EXPECT_EQ(*dc.GetClip(), (CDeviceRect{50.0, 50.0, 75.0, 75.0}));
    dc.ResetClip();
    EXPECT_FALSE(dc.GetClip().has_value());
}

TEST(RecordingDeviceContextTest, TextMetricsAreFixed) {
    struct Case {
        std::string strText;
        int nHeight;
        int nWidth;
    };
    // A half-width character takes half the height, and only the sum is cut: three at height 41
    // make 61.5, so 61 and not 3 * 20.
    const Case cases[] = {
        {"ｱA漢", 40, 80},
        {"AB", 41, 41},
        {"ABC", 41, 61},
        {"", 40, 0},
        {"\xFF\xFE", 10, 20},  // stray bytes count as full-width replacement characters
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CRecordingDeviceContext::TextWidth(c.strText, c.nHeight), c.nWidth) << c.strText;
    }
    using Lines = std::vector<std::string>;
    EXPECT_EQ(CRecordingDeviceContext::WrapText("ABCDE", 40, 20), (Lines{"ABCD", "E"}));
    // Each character is 20 wide and the limit is 10, yet a line still takes one, so wrapping
    // always moves on.
    EXPECT_EQ(CRecordingDeviceContext::WrapText("漢字", 10, 20), (Lines{"漢", "字"}));
    EXPECT_EQ(CRecordingDeviceContext::WrapText("A\n\nB", 100, 20), (Lines{"A", "", "B"}));
}

TEST(RecordingDeviceContextTest, MeasuresAndDrawsInTheSelectedFont) {
    CFakeFontFactory factory;
    auto pFont = factory.CreateFont(1, 30);
    CRecordingDeviceContext dc(false, 40);
    CRect rc{10, -10, 10, -10};
    EXPECT_EQ(dc.DrawText("AB", rc, DT_SINGLELINE | DT_CALCRECT), 40);
    EXPECT_EQ(rc, (CRect{10, -10, 50, -50}));
    EXPECT_TRUE(dc.GetTexts().empty());

    EXPECT_EQ(dc.SelectFont(pFont.get()), dc.GetStockFont());
    EXPECT_EQ(dc.SelectFont(nullptr), pFont.get());  // keeps the current one
    CRect box{0, 0, 45, -100};
    // At height 30 a letter is 15 wide, so three fit into 45 and D wraps to x = 45 - 15 = 30. The
    // result is the height of two lines.
    EXPECT_EQ(dc.DrawText("ABCD", box, DT_WORDBREAK | DT_RIGHT), 60);
    ASSERT_EQ(dc.GetTexts().size(), 1u);
    const CRecordedText& text = dc.GetTexts()[0];
    EXPECT_EQ(text.nFontFace, 1);
    ASSERT_EQ(text.lines.size(), 2u);
    EXPECT_EQ(text.lines[0].strText, "ABC");
    EXPECT_EQ(text.lines[0].pt, (CPoint{0, 0}));  // 45 wide, right-aligned
    EXPECT_EQ(text.lines[1].pt, (CPoint{30, -30}));
    EXPECT_TRUE(text.bClipped);
    EXPECT_EQ(dc.SelectFont(dc.GetStockFont()), pFont.get());
}

}  // namespace
