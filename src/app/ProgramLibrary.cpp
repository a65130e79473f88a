// The entry of the program library that the program loads for every mode
// but the reading ones (see main.cpp).

#include "app/Startup.h"

extern "C" __attribute__((visibility("default"))) int KestrinProgramMain(int argc, char** argv) {
    return KestrinMain(argc, argv);
}
