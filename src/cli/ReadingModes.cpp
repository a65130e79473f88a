// The modes that only read the file (or nothing): usage errors, --help,
// --version, --check and --dump. They need no drawing, no printing and no
// window, so the program runs them before it loads any of those.

#include <unistd.h>

#include <cerrno>
#include <exception>
#include <iostream>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "cli/CommandLine.h"
#include "cli/CommandLineInfo.h"
#include "cli/FormDump.h"
#include "cli/LoadedFile.h"
#include "cli/StandardOutput.h"
#include "model/Form.h"
#include "res/Strings.h"

namespace {

// A dump is for the person at a terminal, indented, and for a program
// anywhere else, on one line: a program gains nothing from the blanks,
// which make the dump of a large batch nearly three times as long.
int DumpStyle(const CCommandLineInfo& info, const std::ostream& out) {
    if (info.m_nDumpStyle != DUMP_STYLE_AUTO) return info.m_nDumpStyle;
    return &out == &std::cout && ::isatty(STDOUT_FILENO) ? DUMP_STYLE_PRETTY : DUMP_STYLE_COMPACT;
}

// --check and --dump: read the file as the document's loading loop does,
// each form dropped (or written) as soon as it is read.
int RunLoadMode(const std::string& strPath, bool bDump, int nStyle, std::ostream& out, std::ostream& err) {
    CDumpWriter writer(out, nStyle);
    // The forms of the dump are made into text where they are read.
    const auto write = [&](std::string_view texts, int nForms) { writer.WriteFormTexts(texts, nForms); };
    const auto format = [nStyle](const CForm& form, CTextBuffer& text) {
        return CDumpWriter::AppendFormText(form, text, nStyle);
    };
    const auto writeWhole = [&](std::unique_ptr<CForm> pForm, int) { writer.WriteForm(*pForm); };
    const CLoadedFile file = !bDump ? CLoadedFile::Check(strPath) : CLoadedFile::StreamTexts(strPath, format, write, writeWhole);
    if (file.m_nExit == EXIT_CLI_IO) {
        file.Report(err);
        return file.m_nExit;
    }
    if (bDump) writer.Finish(file.m_result.error, !file.m_bEmpty);
    file.Report(err);
    return file.m_nExit;
}

int RunMode(const CCommandLineInfo& info, std::ostream& out, std::ostream& err) {
    // A write to out that fails leaves its reason here (see FlushOutput).
    errno = 0;
    switch (info.m_nCommand) {
        case CMD_HELP:
            out << LoadString(IDS_CMDLINE_HELP_INTRO) << "\n\n"
                << CCommandLineInfo::UsageText() << '\n'
                << LoadString(IDS_CMDLINE_HELP);
            FlushOutput(out);
            return EXIT_CLI_OK;
        case CMD_VERSION:
            out << FormatMessageText(LoadString(IDS_CMDLINE_VERSION), {KESTRIN_VERSION});
            FlushOutput(out);
            return EXIT_CLI_OK;
        case CMD_CHECK:
        case CMD_DUMP:
            return RunLoadMode(info.m_strFileName, info.m_nCommand == CMD_DUMP, DumpStyle(info, out), out, err);
        default:
            return ReportUsageError(info.m_strError, err);
    }
}

}  // namespace

int ReportUsageError(const std::string& strReason, std::ostream& err) {
    err << "kestrin: " << strReason << ". " << LoadString(IDS_CMDLINE_TRY_HELP) << '\n';
    return EXIT_CLI_USAGE;
}

int RunReadingMode(const CCommandLineInfo& info, std::ostream& out, std::ostream& err) {
    return RunGuarded(err, [&] { return RunMode(info, out, err); });
}

int RunGuarded(std::ostream& err, const std::function<int()>& run) {
    try {
        return run();
    } catch (const std::exception& e) {
        // Whatever fails after the file was read (the output, the fonts)
        // ends the mode with its reason, never the program.
        err << "kestrin: " << e.what() << '\n';
    } catch (...) {
        err << "kestrin: an unexpected error stopped the command\n";
    }
    return EXIT_CLI_IO;
}
