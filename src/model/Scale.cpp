#include "model/Scale.h"

int MmToLogicalX(double d, double dScale) {
    return TruncToLogical(d * 10.0 * dScale);
}

int MmToLogicalY(double d, double dScale) {
    // -trunc(v) == trunc(-v); negating the double first keeps -INT_MIN out.
    return TruncToLogical(-(d * 10.0 * dScale));
}

double LogicalToMm(double v, double dScale) {
    return v / (10.0 * dScale);
}
