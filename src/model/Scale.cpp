/*
 * Converts between millimetres and logical units; the forms without a scale pass g_dScale to those
 * with one.
 */
#include "model/Scale.h"

double g_dScale = 1.0;

double LogicalPerMm() {
    return 10.0 * g_dScale;
}

int MmToLogicalX(double d) {
    return MmToLogicalX(d, g_dScale);
}

int MmToLogicalY(double d) {
    return MmToLogicalY(d, g_dScale);
}

double LogicalToMm(double v) {
    return LogicalToMm(v, g_dScale);
}

int MmToLogicalX(double d, double dScale) {
    return TruncToLogical(d * 10.0 * dScale);
}

int MmToLogicalY(double d, double dScale) {
    // -trunc(v) == trunc(-v); negating the double first keeps -INT_MIN out.
    return TruncToLogical(-(d * 10.0 * dScale));
}

double LogicalToMm(double v, double dScale) {
    // Digits truncated earlier stay lost: at scale 1.5, 2.55 mm becomes 38, which returns as about
    // 2.53 mm.
    return v / (10.0 * dScale);
}

