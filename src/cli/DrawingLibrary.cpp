// The entry of the drawing library that the program loads, with the command
// line it has parsed, for the modes that draw or print without a window (see
// main.cpp): it holds cairo, Pango and CUPS but none of the window's
// libraries, so that an export or a print job starts without them.

#include <iostream>

#include "cli/DrawingModes.h"

extern "C" __attribute__((visibility("default"))) int KestrinDrawingMain(const CCommandLineInfo& info) {
    return RunDrawingMode(info, std::cout, std::cerr);
}
