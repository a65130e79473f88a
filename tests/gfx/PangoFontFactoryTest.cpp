// The Pango font factory: which installed families the face kinds resolve
// to, and that a font's height is its character cell.

#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "gfx/PangoFontFactory.h"
#include "model/Constants.h"

TEST(PangoFontFactory, FaceKindsResolveToInstalledJapaneseFamilies) {
    // The build machines carry the IPA faces (scripts/install-deps).
    EXPECT_EQ(CPangoFontFactory::GetFamily(FACE_MINCHO), "IPAMincho");
    EXPECT_EQ(CPangoFontFactory::GetFamily(FACE_GOTHIC), "IPAGothic");
    // Any face value other than Mincho is Gothic.
    EXPECT_EQ(CPangoFontFactory::GetFamily(7), "IPAGothic");
    EXPECT_EQ(CPangoFontFactory::GetFamily(-1), "IPAGothic");
}

TEST(PangoFontFactory, FontsCarryFaceAndCellHeightAndAreSizedFromTheMetrics) {
    CPangoFontFactory factory;
    struct CCase {
        int nFace;
        int nHeight;
    };
    for (const CCase& c : {CCase{FACE_MINCHO, 50}, CCase{FACE_GOTHIC, 57}, CCase{5, 10}, CCase{FACE_MINCHO, INT_MAX}}) {
        std::unique_ptr<CFont> pFont = factory.CreateFont(c.nFace, c.nHeight);
        ASSERT_NE(pFont, nullptr);
        EXPECT_EQ(pFont->GetFace(), c.nFace);
        EXPECT_EQ(pFont->GetHeight(), c.nHeight);
        const auto* pPango = dynamic_cast<const CPangoFont*>(pFont.get());
        ASSERT_NE(pPango, nullptr);
        // Size times the face's cell per size gives back the cell height.
        const double dCell = pPango->GetDeviceSize(2.0) * CPangoFontFactory::GetCellPerSize(c.nFace);
        EXPECT_NEAR(dCell, 2.0 * c.nHeight, 1e-6 * c.nHeight);
    }
    // The IPA faces' cell is their em size.
    EXPECT_NEAR(CPangoFontFactory::GetCellPerSize(FACE_MINCHO), 1.0, 0.01);
    EXPECT_NEAR(CPangoFontFactory::GetCellPerSize(FACE_GOTHIC), 1.0, 0.01);
}

TEST(PangoFontFactory, NoFontForAHeightOfZeroOrLess) {
    CPangoFontFactory factory;
    EXPECT_EQ(factory.CreateFont(FACE_MINCHO, 0), nullptr);
    EXPECT_EQ(factory.CreateFont(FACE_GOTHIC, -50), nullptr);
}
