// The arguments of --export, read apart from the export itself, so that
// reading a command line needs nothing of the drawing.

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/ExportCommand.h"
#include "res/Strings.h"

namespace {

// Both ends of the zoom range are allowed, and so is MAX_DPI itself; SetExportOption compares with
// >= and <=.
constexpr double MIN_ZOOM = 0.25;
constexpr double MAX_ZOOM = 16.0;
constexpr double MAX_DPI = 9600.0;

// Changes ASCII letters only, so the result does not depend on the locale and the bytes of a UTF-8
// path stay as they are.
std::string Lower(std::string s) {
    for (char& ch : s) {
        if (ch >= 'A' && ch <= 'Z') {
            ch = static_cast<char>(ch - 'A' + 'a');
        }
    }
    return s;
}

bool EndsWith(const std::string& s, const std::string& suffix) {
    // The size must be strictly greater, so a path that is just ".pdf" names no format.
    return s.size() > suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The format named by --format.
std::optional<int> FormatNamed(const std::string& strName) {
    // Matched exactly: "PDF" is refused here, though FormatOf accepts an extension in capitals.
    if (strName == "pdf") return EXPORT_PDF;
    if (strName == "ps") return EXPORT_PS;
    if (strName == "png") return EXPORT_PNG;
    if (strName == "svg") return EXPORT_SVG;
    return std::nullopt;
}

// More worker processes than this help no machine and only cost memory.
constexpr int MAX_JOBS = 256;

std::optional<int> FormatOf(const std::string& strPath) {
    const std::string strLower = Lower(strPath);
    if (EndsWith(strLower, ".pdf")) return EXPORT_PDF;
    if (EndsWith(strLower, ".ps")) return EXPORT_PS;
    if (EndsWith(strLower, ".png")) return EXPORT_PNG;
    if (EndsWith(strLower, ".svg")) return EXPORT_SVG;
    return std::nullopt;
}

// A whole decimal number from 1 to INT_MAX, digits only.
std::optional<int> ParsePositive(const std::string& s) {
    // Ten digits are as many as INT_MAX has, so std::stoll cannot overflow or throw; 9999999999
    // gets through to the range check and is refused there.
    if (s.empty() || s.size() > 10 || s.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const long long n = std::stoll(s);
    if (n < 1 || n > 0x7FFFFFFF) {
        return std::nullopt;
    }
    return static_cast<int>(n);
}

// A plain decimal number ("2", "0.5", "1.25"), nothing else.
std::optional<double> ParseDecimal(const std::string& s) {
    // Signs, exponents, "inf" and "nan" all fail the character test, while ".5" and "2." pass.
    if (s.empty() || s.size() > 32 || s.find_first_not_of("0123456789.") != std::string::npos ||
        std::count(s.begin(), s.end(), '.') > 1 || s == ".") {
        return std::nullopt;
    }
    return std::strtod(s.c_str(), nullptr);
}

// "1,3-5": numbers and ranges of numbers, each first <= last.
std::optional<std::vector<std::pair<int, int>>> ParseFormList(const std::string& s) {
    std::vector<std::pair<int, int>> ranges;
    std::size_t nStart = 0;
    // With <= an empty last item is still read and refused: "1," has size 2, and after the "1"
    // nStart is 2. For the same reason an empty string fails, so a list that is returned has at
    // least one range.
    while (nStart <= s.size()) {
        const std::size_t nComma = std::min(s.find(',', nStart), s.size());
        const std::string strItem = s.substr(nStart, nComma - nStart);
        const std::size_t nDash = strItem.find('-');
        const std::optional<int> first = ParsePositive(strItem.substr(0, nDash));
        // Only the first dash splits an item, so "1-2-3" leaves "2-3" as the last number, which
        // ParsePositive refuses. A single number n becomes the range n to n.
        const std::optional<int> last =
            nDash == std::string::npos ? first : ParsePositive(strItem.substr(nDash + 1));
        if (!first || !last || *first > *last) {
            return std::nullopt;
        }
        ranges.emplace_back(*first, *last);
        nStart = nComma + 1;
    }
    return ranges;
}

}  // namespace

// Checks one option's value and stores it in the request. A bad value or an unknown option leaves
// the request unchanged, fills strError and returns false; an option given twice keeps the later
// value.
bool SetExportOption(CExportRequest& request, const std::string& strOption, const std::string& strValue,
                     std::string& strError) {
    bool bOk = false;
    if (strOption == "--checked") {
        request.bChecked = true;
        bOk = true;
    } else if (strOption == "--format") {
        if (auto format = FormatNamed(strValue)) {
            request.nFormat = *format;
            // Makes FinishExportRequest keep this format whatever the output's extension.
            request.bHaveFormat = true;
            bOk = true;
        }
    } else if (strOption == "--forms") {
        if (auto list = ParseFormList(strValue)) {
            request.forms = *list;
            bOk = true;
        }
    } else if (strOption == "--form" || strOption == "--page") {
        if (auto n = ParsePositive(strValue)) {
            (strOption == "--form" ? request.nForm : request.nPage) = *n;
            bOk = true;
        }
    } else if (strOption == "--jobs") {
        // ParsePositive has already refused 0, which RunExport would take as leave to use the
        // available cores.
        if (auto n = ParsePositive(strValue); n && *n <= MAX_JOBS) {
            request.nJobs = *n;
            bOk = true;
        }
    } else if (strOption == "--zoom") {
        if (auto d = ParseDecimal(strValue); d && *d >= MIN_ZOOM && *d <= MAX_ZOOM) {
            request.dZoom = *d;
            bOk = true;
        }
    } else if (strOption == "--dpi") {
        // This bounds the resolution alone; whether the image fits also depends on page and zoom,
        // and RunExport tests that once the form is read.
        if (auto d = ParseDecimal(strValue); d && *d >= EXPORT_MIN_DPI && *d <= MAX_DPI) {
            request.dDpi = *d;
            bOk = true;
        }
    }
    if (!bOk) strError = FormatMessageText(LoadString(IDS_EXPORT_BAD_VALUE), {strOption, strValue});
    return bOk;
}

// Call it after the last SetExportOption, since the format decides which of the given options are
// allowed.
bool FinishExportRequest(CExportRequest& request, const std::vector<std::pair<std::string, std::string>>& given,
                         std::string& strError) {
    if (!request.bHaveFormat) {
        const std::optional<int> format = FormatOf(request.strOutput);
        if (!format) {
            strError = FormatMessageText(LoadString(IDS_EXPORT_BAD_FORMAT), {request.strOutput});
            return false;
        }
        request.nFormat = *format;
    }
    const bool bDocument = request.nFormat == EXPORT_PDF || request.nFormat == EXPORT_PS;
    // The first option in the order given that does not suit the format is the one reported;
    // --jobs and --format pass for every format.
    for (const auto& [strOption, strValue] : given) {
        const bool bDocumentOption = strOption == "--forms" || strOption == "--checked";
        const bool bImageOption =
            strOption == "--form" || strOption == "--page" || strOption == "--zoom" || strOption == "--dpi";
        if (bDocumentOption && !bDocument) {
            strError = FormatMessageText(LoadString(IDS_EXPORT_DOCUMENT_OPTION), {strOption, request.strOutput});
            return false;
        }
        if (bImageOption && bDocument) {
            // The option one meant when one wrote --form for a document.
            strError = FormatMessageText(LoadString(IDS_EXPORT_IMAGE_OPTION), {strOption, request.strOutput});
            if (strOption == "--form") {
                strError += FormatMessageText(LoadString(IDS_EXPORT_USE_FORMS), {strValue});
            }
            return false;
        }
    }
    // Both choose the forms to draw, and RunExport looks at bChecked first, so the list would be
    // silently ignored.
    if (request.bChecked && !request.forms.empty()) {
        strError = LoadString(IDS_EXPORT_FORMS_AND_CHECKED);
        return false;
    }
    return true;
}
