// The entry of the program library that the program loads, with the command
// line it has parsed, for every mode but the reading ones (see main.cpp).

#include <iostream>

#include "app/Program.h"

extern "C" __attribute__((visibility("default"))) int KestrinProgramMain(const CCommandLineInfo& info) {
    return RunProgram(info, std::cout, std::cerr);
}
