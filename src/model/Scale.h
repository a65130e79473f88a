#pragma once
// The conversions between millimetres and logical units (0.1 mm, y up) at
// a drawing scale: one millimetre is 10 * dScale logical units. Every
// conversion saturates at the int range, so no value a file can hold
// overflows; NaN converts to 0.

#include "gfx/LogicalUnits.h"

// Horizontal distance d mm: trunc(d * 10 * dScale).
int MmToLogicalX(double d, double dScale);
// Vertical distance d mm below the origin: -trunc(d * 10 * dScale).
int MmToLogicalY(double d, double dScale);
// A logical length in millimetres: v / (10 * dScale).
double LogicalToMm(double v, double dScale);
