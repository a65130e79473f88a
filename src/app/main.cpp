#include <iostream>

#include "cli/CommandLine.h"

int main(int argc, char** argv) {
    if (auto rc = RunCommandLineMode(argc, argv, std::cout, std::cerr)) return *rc;
    return 0;
}
