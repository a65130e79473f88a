// The private CUPS scheduler of the print tests, built into this program too.
#include "tests/print/CupsSandbox.cpp"  // NOLINT(bugprone-suspicious-include)
