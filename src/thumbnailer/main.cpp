// kestrin-thumbnailer -s SIZE INPUT OUTPUT: the first page of a form file as
// a PNG, as a desktop's thumbnail service calls it. A program of its own, so
// that a file manager's picture costs no window library's start.

#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "thumbnailer/FormThumbnail.h"

namespace {

// However the file is made, the picture is given up after this long: a file
// manager waits for no file.
constexpr unsigned TIME_LIMIT_SECONDS = 5;
constexpr int DEFAULT_SIZE = 128;

constexpr const char* USAGE =
    "usage: kestrin-thumbnailer [-s SIZE] INPUT OUTPUT\n"
    "Draws the first page of the first form of INPUT as a PNG of SIZE pixels\n"
    "on its longer side (default 128) into OUTPUT. Exit 0: done; 1: no picture;\n"
    "64: usage error.\n";

void OnTimeLimit(int) {
    // The output's temporary file is removed by its own handler first.
    static constexpr char MESSAGE[] = "kestrin-thumbnailer: gave up: the file takes too long to draw\n";
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, MESSAGE, sizeof MESSAGE - 1);
    ::_exit(THUMB_FAILED);
}

void StartTimeLimit() {
    struct sigaction action {};
    action.sa_handler = OnTimeLimit;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, nullptr);
    ::alarm(TIME_LIMIT_SECONDS);
}

bool ParseSize(std::string_view str, int& nSize) {
    const auto [pEnd, error] = std::from_chars(str.data(), str.data() + str.size(), nSize);
    return !str.empty() && error == std::errc() && pEnd == str.data() + str.size();
}

int Usage(const std::string& strReason) {
    std::cerr << "kestrin-thumbnailer: " << strReason << '\n' << USAGE;
    return THUMB_USAGE;
}

}  // namespace

int main(int argc, char** argv) {
    int nSize = DEFAULT_SIZE;
    std::vector<std::string> names;
    bool bOptionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (bOptionsEnded || arg.size() < 2 || arg[0] != '-') {
            names.emplace_back(arg);
        } else if (arg == "--") {
            bOptionsEnded = true;
        } else if (arg == "-h" || arg == "--help") {
            std::cout << USAGE;
            return THUMB_OK;
        } else if (arg == "-s" || arg == "--size") {
            if (i + 1 >= argc || !ParseSize(argv[i + 1], nSize)) return Usage("-s needs a SIZE in pixels");
            ++i;
        } else {
            return Usage("unknown option " + std::string(arg));
        }
    }
    if (names.size() != 2) return Usage("needs an INPUT and an OUTPUT");
    if (names[0].empty() || names[1].empty()) return Usage("a file name is empty");
    StartTimeLimit();
    return CFormThumbnail::Make(names[0], names[1], nSize, std::cerr);
}
