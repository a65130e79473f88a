#pragma once
// Saturating arithmetic on logical units (0.1 mm, y up), shared by the model
// and every device: no value a file can hold overflows an int coordinate;
// NaN converts to 0.

// trunc(d): a real number of logical units cut toward zero, saturated.
int TruncToLogical(double d);
// ceil(d), saturated.
int CeilToLogical(double d);

// Saturating int arithmetic for logical coordinates.
int SatAdd(int a, int b);
int SatSub(int a, int b);
