#include <cstdio>
#include <string>
#include <vector>

#include "filter/KsfFilter.h"

int main(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] != nullptr ? argv[i] : "");
    return RunKsfFilter(args, stdout, stderr);
}
