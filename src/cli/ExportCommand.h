#pragma once
// kestrin --export OUT FILE [options]: writes the forms of a file as PDF or
// PostScript (every page of the chosen forms, as the printer draws them) or
// one page as PNG or SVG (as the screen draws it). The format comes from
// --format or OUT's extension. On any error nothing is written.

#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

enum : int { EXPORT_PDF = 0, EXPORT_PS = 1, EXPORT_PNG = 2, EXPORT_SVG = 3 };

// The lowest resolution --dpi takes.
constexpr double EXPORT_MIN_DPI = 1.0;

struct CExportRequest {
    // "-": standard output.
    std::string strOutput;
    // From --format, or else from OUT's extension.
    int nFormat = EXPORT_PDF;
    bool bHaveFormat = false;
    // No progress on standard error, also when it is a terminal.
    bool bQuiet = false;
    // PDF and PostScript: the 1-based form numbers chosen as ranges of
    // first and last (empty: every form), or only the forms whose header
    // says PRINT=ON.
    std::vector<std::pair<int, int>> forms;
    bool bChecked = false;
    // PNG and SVG: the 1-based form and page, the zoom and the resolution.
    int nForm = 1;
    int nPage = 1;
    double dZoom = 1.0;
    double dDpi = 96.0;
    // Worker processes that draw the pages (0: one for each core available).
    // The output is the same for any number from 2 up; 1 draws the document
    // whole, which looks the same.
    int nJobs = 0;
};

// The command line's parts of an export (ExportArguments.cpp). One option
// and its value ("" for --checked); false with a one-line reason for a
// value the option does not take.
bool SetExportOption(CExportRequest& request, const std::string& strOption, const std::string& strValue,
                     std::string& strError);
// Once OUT and every option are in: the format (from --format or OUT's
// extension) and whether the options given, as (option, value) in the order
// given, apply to it.
bool FinishExportRequest(CExportRequest& request, const std::vector<std::pair<std::string, std::string>>& given,
                         std::string& strError);

// Loads strInput ("-": standard input) and writes the output. Returns an
// exit code of CommandLine.h; messages go to err.
int RunExport(const CExportRequest& request, const std::string& strInput, std::ostream& out, std::ostream& err);
