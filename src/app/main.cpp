// The program. The modes that only read a file run here, in a process that
// loads nothing but the C++ library: starting the drawing, printing and
// window libraries (some eighty shared objects) would cost more than
// checking a file of a thousand forms. Everything else is in the program
// library, loaded from beside the program (or from its library folder once
// installed) and handed the command line parsed here.

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include "cli/CommandLine.h"
#include "cli/CommandLineInfo.h"

namespace fs = std::filesystem;

namespace {

int RunProgramLibrary(const CCommandLineInfo& info) {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    const fs::path folder = ec ? fs::path(".") : exe.parent_path();
    std::string strError = "the program library is missing";
    for (const fs::path& library : {folder / KESTRIN_PROGRAM_LIBRARY, folder / KESTRIN_PROGRAM_LIBRARY_NAME}) {
        if (!fs::exists(library, ec)) continue;
        void* hLibrary = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (hLibrary == nullptr) {
            const char* pszError = ::dlerror();
            strError = pszError != nullptr ? pszError : library.string();
            break;
        }
        using Main = int (*)(const CCommandLineInfo&);
        const auto pMain = reinterpret_cast<Main>(::dlsym(hLibrary, "KestrinProgramMain"));
        if (pMain == nullptr) {
            strError = library.string() + ": no KestrinProgramMain";
            break;
        }
        return pMain(info);
    }
    std::cerr << "kestrin: " << strError << '\n';
    return EXIT_CLI_IO;
}

}  // namespace

int main(int argc, char** argv) {
    const CCommandLineInfo info = CCommandLineInfo::Parse(argc, argv);
    if (info.OnlyReads()) return RunReadingMode(info, std::cout, std::cerr);
    return RunProgramLibrary(info);
}
