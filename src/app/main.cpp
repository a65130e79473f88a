#include <iostream>

#include "app/Startup.h"
#include "print/PrintCommand.h"

// Start-up (command line, registration, window) lives in KestrinMain so
// that its parts can be tested without a process of their own.
int main(int argc, char** argv) {
    if (auto nExit = RunPrintCommand(argc, argv, std::cerr)) return *nExit;
    return KestrinMain(argc, argv);
}
