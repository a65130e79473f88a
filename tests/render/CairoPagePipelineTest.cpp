#include "render/CairoPagePipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

// Every page in exactly one part, in parts of about even length within the
// bounds; a short document stays whole, a small one still gets a part for
// each of many cores, a large one only as many parts as the longest part
// allows.
TEST(CairoPagePipeline, PartsAreSizedToTheDocument) {
    struct CCase {
        std::size_t nPages;
        std::size_t nParts;
    };
    const CCase cases[] = {
        {1, 1}, {32, 1}, {33, 2}, {240, 15}, {1200, 40}, {3840, 40}, {12000, 47}, {120000, 469},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.nPages);
        const std::vector<std::size_t> sizes = CCairoPagePipeline::PartSizes(c.nPages);
        EXPECT_EQ(sizes.size(), c.nParts);
        EXPECT_EQ(std::accumulate(sizes.begin(), sizes.end(), std::size_t{0}), c.nPages);
        const auto [nMin, nMax] = std::minmax_element(sizes.begin(), sizes.end());
        EXPECT_LE(*nMax - *nMin, 1u);
        if (sizes.size() > 1) {
            EXPECT_GE(*nMin, CCairoPagePipeline::MIN_PART_PAGES);
            EXPECT_LE(*nMax, CCairoPagePipeline::MAX_PART_PAGES);
        }
    }
}

}  // namespace
