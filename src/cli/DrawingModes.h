#pragma once
// The modes that draw or print without a window (CCommandLineInfo::DrawsOnly):
// --export, --print, -p, --pt and the window's printing child. The program
// runs them from the drawing library, which loads no window library.

#include <iosfwd>

class CCommandLineInfo;

// Runs one of those modes and returns its exit code; no failure escapes as
// an exception.
int RunDrawingMode(const CCommandLineInfo& info, std::ostream& out, std::ostream& err);
