// Gives fontconfig's and Pango's process-wide caches back when the tests
// end, so the leak checker of the sanitizer run sees only real leaks.

#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

namespace {

class CFontTeardown : public ::testing::Environment {
public:
    void TearDown() override {
        pango_cairo_font_map_set_default(nullptr);
        FcFini();
    }
};

const ::testing::Environment* const g_pFontTeardown = ::testing::AddGlobalTestEnvironment(new CFontTeardown);

}  // namespace
