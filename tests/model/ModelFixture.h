#pragma once
// Shared set-up of the model tests: a counting font factory behind
// g_fontCache and the drawing scale back at 1.0 around every test.

#include <gtest/gtest.h>

#include "gfx/FakeFontFactory.h"
#include "model/FontCache.h"
#include "model/Scale.h"

class CModelTest : public testing::Test {
protected:
    void SetUp() override {
        g_dScale = 1.0;
        m_pPreviousFactory = g_fontCache.SetFactory(&m_factory);
    }
    void TearDown() override {
        g_fontCache.SetFactory(m_pPreviousFactory);
        g_dScale = 1.0;
    }

    CFakeFontFactory m_factory;

private:
    CFontFactory* m_pPreviousFactory = nullptr;
};
