#pragma once
// Shared set-up of the model tests: a counting font factory and the font
// table of the drawings the tests make.

#include <gtest/gtest.h>

#include "gfx/FakeFontFactory.h"
#include "model/RenderContext.h"

class CModelTest : public testing::Test {
protected:
    // A drawing at the scale with the fixture's fonts and each page's own
    // printer offset.
    CRenderContext Context(double dScale = 1.0) {
        CRenderContext rc;
        rc.dScale = dScale;
        rc.pFonts = &m_fonts;
        return rc;
    }

    CFakeFontFactory m_factory;
    CFontTable m_fonts{&m_factory};
};
