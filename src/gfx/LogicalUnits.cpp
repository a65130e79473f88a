#include "gfx/LogicalUnits.h"

#include <cmath>
#include <limits>

namespace {

constexpr int kMax = std::numeric_limits<int>::max();
constexpr int kMin = std::numeric_limits<int>::min();

// d is already a whole number (or NaN / infinite).
int SaturateWhole(double d) {
    if (std::isnan(d)) {
        return 0;
    }
    if (d >= static_cast<double>(kMax)) {
        return kMax;
    }
    if (d <= static_cast<double>(kMin)) {
        return kMin;
    }
    return static_cast<int>(d);
}

}  // namespace

int TruncToLogical(double d) {
    return SaturateWhole(std::trunc(d));
}

int CeilToLogical(double d) {
    return SaturateWhole(std::ceil(d));
}

// The sum and difference of two ints are exact as doubles.
int SatAdd(int a, int b) {
    return SaturateWhole(static_cast<double>(a) + b);
}

int SatSub(int a, int b) {
    return SaturateWhole(static_cast<double>(a) - b);
}
