#include "render/CairoPagePipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

// Every page in exactly one part, the parts of one length within the
// bounds but the last; a short document stays whole, a small one still
// gets a part for each of many cores, a large one only as many parts as
// the longest part allows.
TEST(CairoPagePipeline, PartsAreSizedToTheDocument) {
    struct CCase {
        std::size_t nPages;
        std::size_t nParts;
    };
    const CCase cases[] = {
        {1, 1}, {32, 1}, {33, 3}, {240, 15}, {1200, 38}, {3840, 40}, {12000, 94}, {120000, 938},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.nPages);
        const std::vector<std::size_t> sizes = CCairoPagePipeline::PartSizes(c.nPages);
        EXPECT_EQ(sizes.size(), c.nParts);
        EXPECT_EQ(std::accumulate(sizes.begin(), sizes.end(), std::size_t{0}), c.nPages);
        if (sizes.size() > 1) {
            EXPECT_EQ(sizes.front() % CCairoPagePipeline::MIN_PART_PAGES, 0u);
            EXPECT_LE(sizes.front(), CCairoPagePipeline::MAX_PART_PAGES);
            EXPECT_TRUE(std::all_of(sizes.begin(), sizes.end() - 1, [&](std::size_t n) { return n == sizes.front(); }));
            EXPECT_LE(sizes.back(), sizes.front());
        }
    }
}

}  // namespace
