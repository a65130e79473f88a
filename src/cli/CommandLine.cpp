#include "cli/CommandLine.h"

#include <memory>
#include <exception>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "cli/ExportCommand.h"
#include "cli/FormDump.h"
#include "lang/FormLoader.h"
#include "lang/InputStream.h"
#include "res/Strings.h"

namespace {

const char kUsage[] =
    "Usage: kestrin [FILE]\n"
    "       kestrin -p FILE | --pt FILE PRINTER [DRIVER PORT]\n"
    "       kestrin --check FILE\n"
    "       kestrin --dump FILE\n"
    "       kestrin --export OUT FILE [--form N] [--page N] [--zoom Z] [--dpi D] [--forms LIST] [--checked]\n"
    "       kestrin --print FILE [--printer NAME] [--yes]\n"
    "       kestrin --register | --unregister\n"
    "       kestrin --help | --version\n";

const char kHelp[] =
    "Kestrin shows and prints business forms (.ksf files).\n"
    "\n"
    "  kestrin [FILE]          open the window, on FILE if given\n"
    "  --check FILE            read FILE and report its first error\n"
    "  --dump FILE             print the forms of FILE as JSON (UTF-8)\n"
    "  -p FILE                 print the checked forms of FILE on the current printer\n"
    "  --pt FILE PRINTER       print the checked forms of FILE on PRINTER\n"
    "  --export OUT FILE       write the forms of FILE as PDF, PostScript, PNG or SVG\n"
    "  --print FILE            print the checked forms without a window (--printer NAME,\n"
    "                          --yes to answer the margin question with OK)\n"
    "  --register              register the .ksf file type for the current user\n"
    "  --unregister            remove that registration\n"
    "  --help                  show this text\n"
    "  --version               show the version\n"
    "\n"
    "Exit codes: 0 the file reads cleanly, 1 a syntax or value error, 2 no form\n"
    "in the file, 3 the file cannot be opened or read, 4 printing stopped,\n"
    "64 a usage error.\n";

bool IsOption(const std::string& str) { return str.size() >= 2 && str[0] == '-' && str[1] == '-'; }

int UsageError(const std::string& strReason, std::ostream& err) {
    err << "kestrin: " << strReason << "\n" << kUsage;
    return EXIT_CLI_USAGE;
}

// Counts the bytes the loader reads, to tell a zero-length file from one
// that holds no form.
class CCountingInputStream : public CInputStream {
public:
    explicit CCountingInputStream(CInputStream& input) : m_input(input) {}
    std::size_t Read(void* pBuffer, std::size_t nCount) override {
        const std::size_t n = m_input.Read(pBuffer, nCount);
        m_nTotal += n;
        return n;
    }
    unsigned long long GetTotal() const { return m_nTotal; }

private:
    CInputStream& m_input;
    unsigned long long m_nTotal = 0;
};

// --check and --dump: read the file as the document's loading loop does.
int RunLoadMode(const std::string& strPath, bool bDump, std::ostream& out, std::ostream& err) {
    CLoadResult result;
    bool bEmpty = false;
    try {
        CFileInputStream file(strPath);
        CCountingInputStream input(file);
        result = CFormLoader::Load(input);
        bEmpty = input.GetTotal() == 0;
    } catch (const CInputError& e) {
        err << "kestrin: " << e.what() << "\n";
        return EXIT_CLI_IO;
    } catch (const std::bad_alloc&) {
        err << "kestrin: " << strPath << ": not enough memory to read the file\n";
        return EXIT_CLI_IO;
    } catch (const std::exception& e) {
        // Anything else that stops reading (the text converter missing, for
        // instance) is reported like a read error instead of ending the program.
        err << "kestrin: " << strPath << ": " << e.what() << "\n";
        return EXIT_CLI_IO;
    }

    if (bDump) {
        out << DumpLoadResult(result, !bEmpty).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
            << "\n";
    }
    if (result.error) {
        err << result.error->BuildMessage() << "\n";
        return EXIT_CLI_SYNTAX;
    }
    if (result.bNoForms) {
        // A zero-length file is opened without reading and without a message.
        if (!bEmpty) err << LoadString(IDS_NO_FORM_DATA) << "\n";
        return EXIT_CLI_NO_FORM;
    }
    return EXIT_CLI_OK;
}

}  // namespace

std::optional<int> RunCommandLineMode(int argc, char** argv, std::ostream& out, std::ostream& err) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] != nullptr ? argv[i] : "");

    // Without a "--" option the window opens; its own switches ("/p",
    // "-Embedding", a file name) are the window's business.
    if (args.empty() || !IsOption(args[0])) {
        for (const std::string& arg : args) {
            if (IsOption(arg)) return UsageError("the option " + arg + " must come first", err);
        }
        return std::nullopt;
    }

    const std::string strMode = args[0];
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (strMode == "--help" || strMode == "--version") {
        if (!rest.empty()) return UsageError(strMode + " takes no argument", err);
        if (strMode == "--help") {
            out << kHelp << "\n" << kUsage;
        } else {
            out << "kestrin " << KESTRIN_VERSION << "\n";
        }
        return EXIT_CLI_OK;
    }
    if (strMode == "--check" || strMode == "--dump") {
        if (rest.empty() || IsOption(rest[0])) return UsageError(strMode + " needs a FILE", err);
        if (rest.size() > 1) return UsageError("unexpected argument " + rest[1], err);
        return RunLoadMode(rest[0], strMode == "--dump", out, err);
    }
    if (strMode == "--export") return RunExportCommand(rest, out, err);
    return UsageError("unknown option " + strMode, err);
}
