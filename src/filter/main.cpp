/*
 * Sets the message language from LANG, then runs the filter on the arguments; KESTRIN_FILTER_PDF
 * chooses PDF over PostScript at build time.
 */
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "filter/KsfFilter.h"

int main(int argc, char** argv) {
    SetFilterLanguage(std::getenv("LANG"));
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] != nullptr ? argv[i] : "");
#ifdef KESTRIN_FILTER_PDF
    return RunKsfFilter(args, stdout, stderr, true);
#else
    return RunKsfFilter(args, stdout, stderr, false);
#endif
}
