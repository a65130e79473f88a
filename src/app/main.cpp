// The program. The modes that only read a file run here, in a process that
// loads nothing but the C++ library: starting the drawing, printing and
// window libraries (some eighty shared objects) would cost more than
// checking a file of a thousand forms. The modes that draw or print without
// a window run in the drawing library, which leaves out the window's
// libraries; everything else is in the program library. Each is loaded from
// beside the program (or from its library folder once installed) and handed
// the command line parsed here.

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

// Runs the command line in the library (pszPath from the program's folder,
// or pszName beside it) through its entry pszEntry.
int RunLibrary(const CCommandLineInfo& info, const char* pszPath, const char* pszName, const char* pszEntry) {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    const fs::path folder = ec ? fs::path(".") : exe.parent_path();
    std::string strError = std::string("the program library ") + pszName + " is missing";
    for (const fs::path& library : {folder / pszPath, folder / pszName}) {
        if (!fs::exists(library, ec)) continue;
        void* hLibrary = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (hLibrary == nullptr) {
            const char* pszError = ::dlerror();
            strError = pszError != nullptr ? pszError : library.string();
            break;
        }
        using Main = int (*)(const CCommandLineInfo&);
        const auto pMain = reinterpret_cast<Main>(::dlsym(hLibrary, pszEntry));
        if (pMain == nullptr) {
            strError = library.string() + ": no " + pszEntry;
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
    if (info.DrawsOnly()) {
        return RunLibrary(info, KESTRIN_DRAWING_LIBRARY, KESTRIN_DRAWING_LIBRARY_NAME, "KestrinDrawingMain");
    }
    return RunLibrary(info, KESTRIN_PROGRAM_LIBRARY, KESTRIN_PROGRAM_LIBRARY_NAME, "KestrinProgramMain");
}
