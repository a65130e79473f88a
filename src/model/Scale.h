#pragma once
// The drawing scale and the conversions between millimetres and logical
// units (0.1 mm, y up). Every conversion saturates at the int range, so no
// value a file can hold overflows; NaN converts to 0.

#include "gfx/LogicalUnits.h"

extern double g_dScale;

// Logical units per millimetre at the current scale: 10 * g_dScale.
double LogicalPerMm();

// Horizontal distance d mm: trunc(d * 10 * g_dScale).
int MmToLogicalX(double d);
// Vertical distance d mm below the origin: -trunc(d * 10 * g_dScale).
int MmToLogicalY(double d);
// A logical length in millimetres: v / (10 * g_dScale).
double LogicalToMm(double v);

// The same conversions at a scale given by the caller (a drawing's render
// context) instead of g_dScale.
int MmToLogicalX(double d, double dScale);
int MmToLogicalY(double d, double dScale);
double LogicalToMm(double v, double dScale);
