// The cairo device context on image surfaces: where lines land, how text is
// measured, wrapped, aligned and clipped, and what extreme values do.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gfx/CairoDeviceContext.h"
#include "gfx/PangoFontFactory.h"
#include "model/Constants.h"
#include "TestImage.h"

namespace {

const CPen SOLID_HAIRLINE{PS_SOLID, 0, RGB(0, 0, 0), false};

std::string Repeat(const std::string& s, int n) {
    std::string result;
    for (int i = 0; i < n; ++i) {
        result += s;
    }
    return result;
}

const std::string A = "\xE3\x81\x82";  // あ, one full-width character

}  // namespace

TEST(CairoDeviceContext, HairlinesCoverTheirPixelsAndStopBeforeTheEnd) {
    struct CCase {
        const char* pszName;
        CPoint org;
        CPoint from;
        CPoint to;
        int nFirstX, nLastX, nFirstY, nLastY;  // the pixels that must be black
    };
    const CCase cases[] = {
        {"horizontal", {0, 0}, {10, -20}, {50, -20}, 10, 49, 20, 20},
        {"vertical", {0, 0}, {30, -5}, {30, -45}, 30, 30, 5, 44},
        {"window origin shifts both axes", {5, -5}, {10, -20}, {50, -20}, 5, 44, 15, 15},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CImage image(80, 60);
        {
            CCairoDeviceContext dc(image.Cr(), 1.0, false);
            dc.SetWindowOrg(c.org);
            dc.SelectPen(SOLID_HAIRLINE);
            dc.MoveTo(c.from.x, c.from.y);
            dc.LineTo(c.to.x, c.to.y);
        }
        for (int y = 0; y < image.Height(); ++y) {
            for (int x = 0; x < image.Width(); ++x) {
                const bool bExpected = x >= c.nFirstX && x <= c.nLastX && y >= c.nFirstY && y <= c.nLastY;
                ASSERT_EQ(image.Pixel(x, y) == 0, bExpected) << "pixel " << x << "," << y;
                ASSERT_TRUE(image.Pixel(x, y) == 0 || image.Pixel(x, y) == 0xFFFFFF) << "blurred at " << x << "," << y;
            }
        }
    }
}

TEST(CairoDeviceContext, ScreenScaleMapsTenthsOfMillimetresToPixels) {
    // At 96 dpi one inch (254 units) is 96 pixels; at a device pixel ratio of
    // 2 it is 192.
    const double k = CCairoDeviceContext::ScreenUnitsPerLogical(96.0, 2.0);
    EXPECT_DOUBLE_EQ(k, 192.0 / 254.0);
    CImage image(400, 400);
    {
        CCairoDeviceContext dc(image.Cr(), k, false);
        EXPECT_DOUBLE_EQ(dc.ToDeviceX(254), 192.0);
        EXPECT_DOUBLE_EQ(dc.ToDeviceY(-254), 192.0);
        dc.SelectPen(SOLID_HAIRLINE);
        dc.MoveTo(0, -254);
        dc.LineTo(254, -254);
    }
    EXPECT_EQ(image.Pixel(0, 192), 0u);
    EXPECT_EQ(image.Pixel(191, 192), 0u);
    EXPECT_EQ(image.Pixel(192, 192), 0xFFFFFFu);
    EXPECT_EQ(image.Pixel(100, 191), 0xFFFFFFu);
    EXPECT_EQ(image.Pixel(100, 193), 0xFFFFFFu);
}

TEST(CairoDeviceContext, PensHaveTheirWidthStyleAndColour) {
    CImage image(120, 80);
    {
        CCairoDeviceContext dc(image.Cr(), 1.0, false);
        dc.SetTextColor(RGB(255, 0, 0));
        dc.SelectPen(CPen{PS_SOLID, 10, RGB(0, 0, 0), false});
        dc.MoveTo(0, -15);
        dc.LineTo(100, -15);  // rows 10..19
        dc.SelectPen(CPen{PS_DASH, 0, RGB(0, 0, 0), true});
        dc.MoveTo(0, -40);
        dc.LineTo(100, -40);
        dc.SelectPen(CPen{PS_NULL, 0, RGB(0, 0, 0), false});
        dc.MoveTo(0, -60);
        dc.LineTo(100, -60);
    }
    for (int y = 0; y < 30; ++y) {
        EXPECT_EQ(image.Pixel(50, y) == 0, y >= 10 && y < 20) << "row " << y;
    }
    // Screen dashes: 18 pixels drawn, 6 left out, in the text colour.
    for (int x = 0; x < 48; ++x) {
        const bool bDash = x % 24 < 18;
        EXPECT_EQ(image.Pixel(x, 40), bDash ? 0xFF0000u : 0xFFFFFFu) << "x " << x;
    }
    for (int x = 0; x < 100; ++x) {
        EXPECT_FALSE(image.IsInk(x, 60));
    }
}

TEST(CairoDeviceContext, ClipRectanglesNarrowAndResetRestoresTheCallersClip) {
    CImage image(100, 100);
    cairo_rectangle(image.Cr(), 0, 0, 90, 100);  // the caller's own clip
    cairo_clip(image.Cr());
    {
        CCairoDeviceContext dc(image.Cr(), 1.0, false);
        dc.SelectPen(SOLID_HAIRLINE);
        dc.IntersectClipRect(CRect{20, -10, 60, -50});
        dc.IntersectClipRect(CRect{30, -10, 80, -50});
        dc.MoveTo(0, -30);
        dc.LineTo(100, -30);
        dc.ResetClip();
        dc.MoveTo(0, -70);
        dc.LineTo(100, -70);
    }
    for (int x = 0; x < 100; ++x) {
        EXPECT_EQ(image.Pixel(x, 30) == 0, x >= 30 && x < 60) << "x " << x;
        EXPECT_EQ(image.Pixel(x, 70) == 0, x < 90) << "x " << x;
    }
    // The context gave the cairo_t back as it found it.
    double x1, y1, x2, y2;
    cairo_clip_extents(image.Cr(), &x1, &y1, &x2, &y2);
    EXPECT_EQ(x2, 90.0);
}

TEST(CairoDeviceContext, ABoxTurnedInsideOutClipsEverything) {
    // Margins that overlap, or a cell box narrower than its insets, hold no
    // area: nothing is drawn in them.
    CPangoFontFactory factory;
    std::unique_ptr<CFont> pFont = factory.CreateFont(FACE_GOTHIC, 40);
    CImage image(200, 100);
    {
        CCairoDeviceContext dc(image.Cr(), 1.0, false);
        dc.SelectFont(pFont.get());
        dc.SetBkMode(TRANSPARENT);
        CRect rcCell{60, -10, 20, -90};  // right of the box left of its left
        dc.DrawText(A + A, rcCell, DT_WORDBREAK | DT_NOPREFIX);
        dc.IntersectClipRect(CRect{150, -10, 100, -90});
        dc.SelectPen(SOLID_HAIRLINE);
        dc.MoveTo(0, -50);
        dc.LineTo(200, -50);
    }
    int left, top, right, bottom;
    EXPECT_FALSE(image.InkBox(left, top, right, bottom)) << left << "," << top << " " << right << "," << bottom;
}

TEST(CairoDeviceContext, TextCellHeightIsTheFontHeightAtEveryScale) {
    CPangoFontFactory factory;
    for (int nFace : {FACE_MINCHO, FACE_GOTHIC}) {
        for (double k : {1.0, 96.0 / 254.0, 72.0 / 254.0, 16 * 96.0 / 254.0, 0.25 * 96.0 / 254.0}) {
            SCOPED_TRACE("face " + std::to_string(nFace) + " k " + std::to_string(k));
            CImage image(10, 10);
            CCairoDeviceContext dc(image.Cr(), k, false);
            std::unique_ptr<CFont> pFont = factory.CreateFont(nFace, 50);
            dc.SelectFont(pFont.get());
            CRect rc{100, -100, 100, -100};
            const int nHeight = dc.DrawText(Repeat(A, 3), rc, DT_SINGLELINE | DT_NOCLIP | DT_NOPREFIX | DT_CALCRECT);
            EXPECT_EQ(nHeight, 50);
            EXPECT_EQ(rc.bottom, -150);
            // The faces are fixed pitch: a full-width character is one cell wide.
            EXPECT_NEAR(rc.right - rc.left, 150, 1);

            CRect rcTwo{0, 0, 1000, -1000};
            EXPECT_EQ(dc.DrawText(A + "\n" + A, rcTwo, DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT), 100);
        }
    }
}

TEST(CairoDeviceContext, WrappingBreaksJapaneseAtTheBoxWidthAndAtLineFeeds) {
    CPangoFontFactory factory;
    CImage image(10, 10);
    CCairoDeviceContext dc(image.Cr(), 96.0 / 254.0, false);
    std::unique_ptr<CFont> pFont = factory.CreateFont(FACE_MINCHO, 40);
    dc.SelectFont(pFont.get());
    const unsigned nCell = DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT;
    struct CCase {
        std::string strText;
        int nBoxWidth;
        int nLines;
    };
    const CCase cases[] = {
        {Repeat(A, 10), 205, 2},              // five characters fit a line
        {Repeat(A, 10), 1000, 1},
        {Repeat(A, 3) + "\n" + Repeat(A, 3), 1000, 2},
        {Repeat(A, 2) + "\r\n" + A, 1000, 2},
        {Repeat(A, 5), 0, 5},                 // a box of no width: one character a line
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.strText);
        CRect rc{0, 0, c.nBoxWidth, -1000};
        EXPECT_EQ(dc.DrawText(c.strText, rc, nCell), 40 * c.nLines);
    }
    // A single line ignores the width and keeps line feeds on one line.
    CRect rc{0, 0, 10, -1000};
    EXPECT_EQ(dc.DrawText(Repeat(A, 3) + "\n" + A, rc, DT_SINGLELINE | DT_NOCLIP | DT_CALCRECT), 40);
}

// Cell text breaks only where a line may end: after a blank, and between
// Japanese characters where the line-breaking rules allow. A word wider than
// the box stays whole on its own line and is clipped at the box; a tab takes
// the room of one blank. A 35-unit font on a 190-unit box is a 3.5 mm font
// in a 20 mm cell.
TEST(CairoDeviceContext, CellTextBreaksAtWordsAndClipsAWordWiderThanItsBox) {
    CPangoFontFactory factory;
    std::unique_ptr<CFont> pFont = factory.CreateFont(FACE_MINCHO, 35);
    struct CCase {
        const char* pszName;
        std::string strText;
        int nBoxWidth;
        std::vector<std::string> lines;
    };
    const CCase cases[] = {
        {"a number wider than the box", "1234567890123", 190, {"1234567890123"}},
        {"a long Latin word", "Form Internationalization", 190, {"Form ", "Internationalization"}},
        {"a number, then Japanese", "1234567890123\xE5\x86\x86\xE3\x81\xA7\xE3\x81\x99", 190,
         {"1234567890123", "\xE5\x86\x86\xE3\x81\xA7\xE3\x81\x99"}},  // 円です
        // 請求書の金額は税込みで表示しています。, five characters a line
        {"a Japanese sentence",
         "\xE8\xAB\x8B\xE6\xB1\x82\xE6\x9B\xB8\xE3\x81\xAE\xE9\x87\x91\xE9\xA1\x8D\xE3\x81\xAF"
         "\xE7\xA8\x8E\xE8\xBE\xBC\xE3\x81\xBF\xE3\x81\xA7\xE8\xA1\xA8\xE7\xA4\xBA\xE3\x81\x97"
         "\xE3\x81\xA6\xE3\x81\x84\xE3\x81\xBE\xE3\x81\x99\xE3\x80\x82",
         190,
         {"\xE8\xAB\x8B\xE6\xB1\x82\xE6\x9B\xB8\xE3\x81\xAE\xE9\x87\x91",
          "\xE9\xA1\x8D\xE3\x81\xAF\xE7\xA8\x8E\xE8\xBE\xBC\xE3\x81\xBF",
          "\xE3\x81\xA7\xE8\xA1\xA8\xE7\xA4\xBA\xE3\x81\x97\xE3\x81\xA6",
          "\xE3\x81\x84\xE3\x81\xBE\xE3\x81\x99\xE3\x80\x82"}},
        // あいう。えお, three characters a line: no line starts with the full stop
        {"a full stop stays with its character", Repeat(A, 1) + "\xE3\x81\x84\xE3\x81\x86\xE3\x80\x82\xE3\x81\x88\xE3\x81\x8A", 107,
         {A + "\xE3\x81\x84", "\xE3\x81\x86\xE3\x80\x82\xE3\x81\x88", "\xE3\x81\x8A"}},
        {"a tab is one blank", "\xE7\xA8\x8E\t\xE8\xBE\xBC", 190, {"\xE7\xA8\x8E \xE8\xBE\xBC"}},  // 税, tab, 込
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CImage image(400, 200);
        const CRect rcBox{10, -10, 10 + c.nBoxWidth, -190};
        CRect rcMeasured = rcBox;
        {
            CCairoDeviceContext dc(image.Cr(), 1.0, false);
            dc.SelectFont(pFont.get());
            dc.SetBkMode(TRANSPARENT);
            const int nHeight = dc.DrawText(c.strText, rcMeasured, DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
            EXPECT_EQ(dc.GetLastLines(), c.lines);
            EXPECT_EQ(nHeight, 35 * static_cast<int>(c.lines.size()));
            CRect rc = rcBox;
            dc.DrawText(c.strText, rc, DT_WORDBREAK | DT_NOPREFIX);
            EXPECT_EQ(dc.GetLastLines(), c.lines);
        }
        int left, top, right, bottom;
        ASSERT_TRUE(image.InkBox(left, top, right, bottom));
        EXPECT_GE(left, rcBox.left);
        EXPECT_LT(right, rcBox.right);
        EXPECT_GE(top, 10);
        EXPECT_LT(bottom, 10 + 35 * static_cast<int>(c.lines.size()));
        if (rcMeasured.right > rcBox.right) {
            // The word runs on to the box's edge and is cut there.
            EXPECT_GE(right, rcBox.right - 3);
        }
    }
    // The tab takes exactly the room of a blank.
    CImage image(10, 10);
    CCairoDeviceContext dc(image.Cr(), 1.0, false);
    dc.SelectFont(pFont.get());
    CRect rcTab{0, 0, 0, 0};
    CRect rcBlank{0, 0, 0, 0};
    dc.DrawText("A\tB", rcTab, DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT);
    dc.DrawText("A B", rcBlank, DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT);
    EXPECT_EQ(rcTab.right, rcBlank.right);
}

TEST(CairoDeviceContext, TextIsPlacedAtTheMappedPointAndAlignedInTheBox) {
    // k = 1 and a 40-pixel cell make positions easy to read off the image.
    CPangoFontFactory factory;
    std::unique_ptr<CFont> pFont = factory.CreateFont(FACE_GOTHIC, 40);
    struct CCase {
        const char* pszName;
        unsigned nFormat;
        int nInkLeftMin, nInkLeftMax, nInkRightMin, nInkRightMax;
    };
    const CCase cases[] = {
        {"left", DT_SINGLELINE | DT_NOCLIP, 20, 28, 92, 100},
        {"centre", DT_SINGLELINE | DT_NOCLIP | DT_CENTER, 100, 108, 172, 180},
        {"right", DT_SINGLELINE | DT_NOCLIP | DT_RIGHT, 180, 188, 252, 260},
        {"wrapped right", DT_WORDBREAK | DT_RIGHT, 180, 188, 252, 260},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CImage image(300, 120);
        {
            CCairoDeviceContext dc(image.Cr(), 1.0, false);
            dc.SelectFont(pFont.get());
            dc.SetBkMode(TRANSPARENT);
            CRect rc{20, -30, 260, -90};
            EXPECT_EQ(dc.DrawText(A + A, rc, c.nFormat | DT_NOPREFIX), 40);
        }
        int left, top, right, bottom;
        ASSERT_TRUE(image.InkBox(left, top, right, bottom));
        EXPECT_GE(left, c.nInkLeftMin);
        EXPECT_LE(left, c.nInkLeftMax);
        EXPECT_GE(right, c.nInkRightMin);
        EXPECT_LE(right, c.nInkRightMax);
        // The glyphs sit inside the cell that starts at the rectangle's top.
        EXPECT_GE(top, 30);
        EXPECT_LE(bottom, 70);
    }
}

TEST(CairoDeviceContext, TextIsClippedToItsRectangleUnlessToldNotTo) {
    CPangoFontFactory factory;
    std::unique_ptr<CFont> pFont = factory.CreateFont(FACE_GOTHIC, 40);
    for (bool bNoClip : {false, true}) {
        SCOPED_TRACE(bNoClip ? "unclipped" : "clipped");
        CImage image(300, 120);
        {
            CCairoDeviceContext dc(image.Cr(), 1.0, false);
            dc.SelectFont(pFont.get());
            dc.SetBkMode(TRANSPARENT);
            // Room for two of five characters and half a line.
            CRect rc{10, -10, 90, -30};
            dc.DrawText(Repeat(A, 5), rc, DT_SINGLELINE | DT_NOPREFIX | (bNoClip ? DT_NOCLIP : 0u));
        }
        int left, top, right, bottom;
        ASSERT_TRUE(image.InkBox(left, top, right, bottom));
        if (bNoClip) {
            EXPECT_GT(right, 180);
            EXPECT_GT(bottom, 30);
        } else {
            EXPECT_GE(left, 10);
            EXPECT_LT(right, 90);
            EXPECT_GE(top, 10);
            EXPECT_LT(bottom, 30);
        }
    }
}

TEST(CairoDeviceContext, PrefixesAreProcessedOnlyWithoutNoPrefix) {
    CPangoFontFactory factory;
    CImage image(10, 10);
    CCairoDeviceContext dc(image.Cr(), 1.0, false);
    std::unique_ptr<CFont> pFont = factory.CreateFont(FACE_GOTHIC, 40);
    dc.SelectFont(pFont.get());
    CRect rcPlain{0, 0, 0, 0};
    CRect rcAmp{0, 0, 0, 0};
    CRect rcPrefix{0, 0, 0, 0};
    dc.DrawText("AB", rcPlain, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
    dc.DrawText("A&B", rcAmp, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
    dc.DrawText("A&B", rcPrefix, DT_SINGLELINE | DT_CALCRECT);
    EXPECT_GT(rcAmp.right, rcPlain.right);
    EXPECT_EQ(rcPrefix.right, rcPlain.right);
}

TEST(CairoDeviceContext, StateCallsReturnWhatWasSetBefore) {
    CImage image(10, 10);
    CCairoDeviceContext printer(image.Cr(), CCairoDeviceContext::PRINT_UNITS_PER_LOGICAL, true);
    EXPECT_TRUE(printer.IsPrinting());
    CCairoDeviceContext dc(image.Cr(), 1.0, false);
    EXPECT_FALSE(dc.IsPrinting());

    const CPen pen{PS_DASH, 3, RGB(1, 2, 3), true};
    EXPECT_EQ(dc.SelectPen(pen), CPen{});
    EXPECT_EQ(dc.SelectPen(CPen{}), pen);
    EXPECT_EQ(dc.SetWindowOrg(CPoint{7, -9}), CPoint{});
    EXPECT_EQ(dc.GetWindowOrg(), (CPoint{7, -9}));
    EXPECT_EQ(dc.SetBkMode(TRANSPARENT), OPAQUE);
    EXPECT_EQ(dc.SetBkMode(OPAQUE), TRANSPARENT);

    CPangoFontFactory factory;
    std::unique_ptr<CFont> pFont = factory.CreateFont(FACE_MINCHO, 30);
    // A default font is selected from the start, so restoring the previous
    // font never leaves a deleted one selected.
    CFont* pDefault = dc.SelectFont(pFont.get());
    ASSERT_NE(pDefault, nullptr);
    EXPECT_EQ(dc.SelectFont(nullptr), pFont.get());  // null keeps the font
    EXPECT_EQ(dc.SelectFont(pDefault), pFont.get());
    pFont.reset();
    CRect rc{0, 0, 0, 0};
    EXPECT_EQ(dc.DrawText("x", rc, DT_SINGLELINE | DT_CALCRECT), pDefault->GetHeight());
}

TEST(CairoDeviceContext, ExtremeCoordinatesAndSizesDrawSafely) {
    CPangoFontFactory factory;
    CImage image(50, 50);
    CCairoDeviceContext dc(image.Cr(), 16 * 96.0 / 254.0, false);
    dc.SelectPen(SOLID_HAIRLINE);
    // A line from far outside across the surface still shows its visible part.
    dc.MoveTo(INT_MIN, -2);
    dc.LineTo(INT_MAX, -2);
    dc.Flush();
    EXPECT_TRUE(image.IsInk(25, 12));
    dc.SetWindowOrg(CPoint{INT_MAX, INT_MIN});
    dc.MoveTo(INT_MIN, INT_MAX);
    dc.LineTo(INT_MAX, INT_MIN);
    dc.IntersectClipRect(CRect{INT_MIN, INT_MAX, INT_MAX, INT_MIN});
    dc.SetWindowOrg(CPoint{});

    std::unique_ptr<CFont> pHuge = factory.CreateFont(FACE_MINCHO, INT_MAX);
    dc.SelectFont(pHuge.get());
    CRect rc{0, 0, 100, -100};
    EXPECT_EQ(dc.DrawText(A, rc, DT_SINGLELINE | DT_NOCLIP | DT_CALCRECT), INT_MAX);
    EXPECT_EQ(rc.bottom, -INT_MAX);
    rc = CRect{INT_MAX - 10, INT_MIN + 10, INT_MAX, INT_MIN};
    dc.DrawText(A, rc, DT_WORDBREAK);
    dc.DrawText(Repeat(A, 2000), rc, DT_WORDBREAK | DT_CALCRECT);

    // Invalid UTF-8 is shown with replacement characters rather than dropped.
    std::unique_ptr<CFont> pFont = factory.CreateFont(FACE_MINCHO, 40);
    dc.SelectFont(pFont.get());
    CRect rcBad{0, 0, 0, 0};
    // (the replacement character comes from a fallback face, whose cell may be taller)
    EXPECT_GE(dc.DrawText("\xFF\xFE" "abc", rcBad, DT_SINGLELINE | DT_CALCRECT), 40);
    EXPECT_GT(rcBad.right, 0);
    // Nor does a NUL end the text.
    CRect rcShort{0, 0, 0, 0};
    CRect rcNul{0, 0, 0, 0};
    dc.DrawText("ab", rcShort, DT_SINGLELINE | DT_CALCRECT);
    dc.DrawText(std::string("ab\0cd", 5), rcNul, DT_SINGLELINE | DT_CALCRECT);
    EXPECT_GT(rcNul.right, rcShort.right + 40);
}

// Text whose extents pass the range of Pango's units (ten thousand
// characters in a 50 mm column at 1600 %, two million characters at 100 %)
// is still clipped to its box, and the decision is made without overflow.
TEST(CairoDeviceContext, TextOfHugeExtentsStaysInsideItsBox) {
    CPangoFontFactory factory;
    std::unique_ptr<CFont> pFont = factory.CreateFont(FACE_MINCHO, 40);
    const std::string LONG = "\xE9\x95\xB7";  // 長
    struct CCase {
        const char* pszName;
        double dZoom;
        int nChars;
    };
    const CCase cases[] = {{"10,000 characters at 1600 %", 16.0, 10000}, {"2,000,000 characters at 100 %", 1.0, 2000000}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CImage image(120, 120);
        {
            CCairoDeviceContext dc(image.Cr(), c.dZoom * 96.0 / 254.0, false);
            dc.SelectFont(pFont.get());
            dc.SetBkMode(TRANSPARENT);
            // A box of 40 x 40 pixels at (20, 20), the text starting far above it.
            const double k = c.dZoom * 96.0 / 254.0;
            const int nLeft = static_cast<int>(20 / k);
            const int nRight = static_cast<int>(60 / k);
            CRect rc{nLeft, static_cast<int>(-20 / k), nRight, static_cast<int>(-60 / k)};
            const std::string strText = Repeat(LONG, c.nChars);
            CRect rcFrom{nLeft, 400000000, nRight, static_cast<int>(-60 / k)};
            dc.DrawText(strText, rc, DT_WORDBREAK | DT_NOPREFIX);
            dc.DrawText(strText, rcFrom, DT_WORDBREAK | DT_NOPREFIX);
            dc.DrawText(strText, rcFrom, DT_SINGLELINE | DT_NOPREFIX);
        }
        int left = 0;
        int top = 0;
        int right = 0;
        int bottom = 0;
        if (image.InkBox(left, top, right, bottom)) {
            EXPECT_GE(left, 20);
            EXPECT_GE(top, 20);
            EXPECT_LE(right, 60);
            EXPECT_LE(bottom, 60);
        }
    }
}

TEST(CairoDeviceContext, DashPatternsAreAnchoredAtTheLogicalOrigin) {
    // A dash of 20 and a gap of 10: along x the dashes lie from 30k to
    // 30k + 20, along -y the same, wherever a line starts or ends, whichever
    // way it runs and in however many pieces it is drawn.
    struct CCase {
        const char* pszName;
        std::vector<std::pair<int, int>> lines;  // along x at y = -10, or along -y at x = 10
        bool bVertical;
        CPoint org;
        int nPhase;
        std::vector<std::pair<int, int>> dashes;  // device pixels [from, to)
    };
    const CCase cases[] = {
        {"right", {{35, 120}}, false, {}, 0, {{35, 50}, {60, 80}, {90, 110}}},
        {"left", {{120, 35}}, false, {}, 0, {{35, 50}, {60, 80}, {90, 110}}},
        {"down", {{5, 95}}, true, {}, 0, {{5, 20}, {30, 50}, {60, 80}, {90, 95}}},
        {"up", {{95, 5}}, true, {}, 0, {{5, 20}, {30, 50}, {60, 80}, {90, 95}}},
        {"in pieces", {{35, 42}, {42, 70}, {70, 85}, {85, 120}}, false, {}, 0, {{35, 50}, {60, 80}, {90, 110}}},
        {"starting in a gap", {{25, 68}}, false, {}, 0, {{30, 50}, {60, 68}}},
        {"a window origin moves the device, not the pattern", {{35, 120}}, false, {7, -4}, 0,
         {{28, 43}, {53, 73}, {83, 103}}},
        {"down from a window origin", {{5, 95}}, true, {7, -4}, 0, {{1, 16}, {26, 46}, {56, 76}, {86, 91}}},
        {"a phase moves the pattern", {{35, 120}}, false, {}, 5, {{35, 55}, {65, 85}, {95, 115}}},
        {"from far outside", {{-2000000000, 120}}, false, {}, 0, {{0, 20}, {30, 50}, {60, 80}, {90, 110}}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CImage image(170, 170);
        {
            CCairoDeviceContext dc(image.Cr(), 1.0, true);
            dc.SetWindowOrg(c.org);
            dc.SelectPen(CPen{PS_DASH, 0, RGB(0, 0, 0), false, 20, 10, c.nPhase});
            for (const auto& [a, b] : c.lines) {
                if (c.bVertical) {
                    dc.MoveTo(10 + c.org.x, -a);
                    dc.LineTo(10 + c.org.x, -b);
                } else {
                    dc.MoveTo(a, -10 + c.org.y);
                    dc.LineTo(b, -10 + c.org.y);
                }
            }
        }
        for (int t = 0; t < 170; ++t) {
            bool bExpected = false;
            for (const auto& [a, b] : c.dashes) {
                bExpected = bExpected || (t >= a && t < b);
            }
            const std::uint32_t pixel = c.bVertical ? image.Pixel(10, t) : image.Pixel(t, 10);
            EXPECT_EQ(pixel, bExpected ? 0u : 0xFFFFFFu) << "at " << t;
        }
    }
}

TEST(CairoDeviceContext, LinesOfSeveralPensKeepTheirLookInOneBatch) {
    // Solid and dashed lines of one colour wait for one another, but a line
    // carries on the subpath of the line before it only when it was drawn
    // right after it with the same pen: the screen's own dashes restart at
    // every edge of a cell, as they did when each pen was stroked at once.
    const CPen dash{PS_DASH, 0, RGB(0, 0, 0), false};
    CImage batched(100, 40);
    {
        CCairoDeviceContext dc(batched.Cr(), 1.0, false);
        dc.SelectPen(dash);
        dc.MoveTo(0, -10);
        dc.LineTo(30, -10);
        dc.SelectPen(SOLID_HAIRLINE);
        dc.MoveTo(0, -20);
        dc.LineTo(90, -20);
        dc.SelectPen(dash);
        dc.MoveTo(30, -10);  // where the first dashed line ended
        dc.LineTo(90, -10);
    }
    for (int x = 0; x < 90; ++x) {
        // 18 on, 6 off from 0, and again from 30.
        const bool bDash = x < 30 ? x % 24 < 18 : (x - 30) % 24 < 18;
        EXPECT_EQ(batched.Pixel(x, 10), bDash ? 0u : 0xFFFFFFu) << "x " << x;
        EXPECT_EQ(batched.Pixel(x, 20), 0u) << "x " << x;
    }
}

// On a vector surface text is kept as the layout's glyphs and shown a font
// at a time when the page is done. Replayed onto pixels it must look as text
// drawn at once through the layout does: the same glyphs at the same places
// in every line, a clipped cell still clipped, a glyph the font lacks still
// drawn as Pango draws it, a later colour still over an earlier one and an
// opaque background still covering the text drawn before it.
TEST(CairoDeviceContext, TextKeptForAVectorSurfaceLooksAsTextDrawnAtOnce) {
    CPangoFontFactory factory;
    std::unique_ptr<CFont> pMincho = factory.CreateFont(FACE_MINCHO, 24);
    std::unique_ptr<CFont> pGothic = factory.CreateFont(FACE_GOTHIC, 36);
    const auto Draw = [&](CCairoDeviceContext& dc) {
        dc.SetBkMode(TRANSPARENT);
        dc.SelectFont(pMincho.get());
        const unsigned nCell = DT_WORDBREAK | DT_NOPREFIX;
        CRect rc{10, -10, 300, -60};
        dc.DrawText("Form No. 10 " + Repeat(A, 3), rc, nCell | DT_RIGHT);
        rc = CRect{10, -70, 120, -200};
        dc.DrawText(Repeat(A, 9) + "\n" + "1,234,560", rc, nCell | DT_CENTER);
        rc = CRect{130, -70, 170, -110};
        dc.DrawText("clipped to its box", rc, nCell);
        rc = CRect{200, -70, 0, 0};
        dc.DrawText("\xF0\x9F\x80\x84 U+1F004", rc, DT_SINGLELINE | DT_NOCLIP | DT_NOPREFIX);
        dc.SelectFont(pGothic.get());
        rc = CRect{200, -120, 0, 0};
        dc.DrawText(Repeat(A, 4), rc, DT_SINGLELINE | DT_NOCLIP | DT_NOPREFIX);
        dc.SetTextColor(RGB(200, 0, 0));
        rc = CRect{215, -125, 0, 0};
        dc.DrawText(Repeat(A, 4), rc, DT_SINGLELINE | DT_NOCLIP | DT_NOPREFIX);
        dc.SetTextColor(RGB(0, 0, 0));
        rc = CRect{225, -125, 265, -150};
        dc.DrawText("clipped over red", rc, nCell);
        rc = CRect{210, -150, 0, 0};
        dc.DrawText("under", rc, DT_SINGLELINE | DT_NOCLIP | DT_NOPREFIX);
        dc.SetBkMode(OPAQUE);
        rc = CRect{220, -155, 0, 0};
        dc.DrawText("over", rc, DT_SINGLELINE | DT_NOCLIP | DT_NOPREFIX);
    };
    // Whole pixels for logical units: a pixel surface moves clip edges onto
    // pixel edges, a vector surface does not.
    const double k = 1.0;
    CImage atOnce(400, 260);
    {
        CCairoDeviceContext dc(atOnce.Cr(), k, true);
        Draw(dc);
    }
    cairo_surface_t* pRecording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
    cairo_t* cr = cairo_create(pRecording);
    {
        CCairoDeviceContext dc(cr, k, true);
        Draw(dc);
    }
    cairo_destroy(cr);
    CImage kept(400, 260);
    cairo_set_source_surface(kept.Cr(), pRecording, 0.0, 0.0);
    cairo_paint(kept.Cr());
    cairo_surface_destroy(pRecording);

    int nLeft = 0, nTop = 0, nRight = 0, nBottom = 0;
    ASSERT_TRUE(atOnce.InkBox(nLeft, nTop, nRight, nBottom));
    EXPECT_GT(nBottom - nTop, 150);
    const std::vector<std::uint32_t> expected = atOnce.Pixels();
    const std::vector<std::uint32_t> actual = kept.Pixels();
    ASSERT_EQ(expected.size(), actual.size());
    // Painting the recording composes text over text in a group of its own,
    // which may round a channel by one.
    const auto Near = [](std::uint32_t a, std::uint32_t b) {
        for (int nShift = 0; nShift < 24; nShift += 8) {
            const int nA = static_cast<int>((a >> nShift) & 0xFF);
            const int nB = static_cast<int>((b >> nShift) & 0xFF);
            if (nA - nB > 2 || nB - nA > 2) {
                return false;
            }
        }
        return true;
    };
    std::size_t nDiffering = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (!Near(expected[i], actual[i])) {
            ++nDiffering;
        }
    }
    EXPECT_EQ(nDiffering, 0u);
    // The red text lies over the black one, and the opaque one's white
    // background over the text before it.
    EXPECT_TRUE(std::find(actual.begin(), actual.end(), 0xC80000u) != actual.end());

}
