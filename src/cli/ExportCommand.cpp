#include "cli/ExportCommand.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <ostream>

#include <cairo-pdf.h>
#include <cairo-ps.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/CommandLine.h"
#include "cli/DocumentJoin.h"
#include "cli/LoadedFile.h"
#include "cli/OutputFile.h"
#include "cli/PartWorkers.h"
#include "cli/TerminalProgress.h"
#include "gfx/CairoDeviceContext.h"
#include "gfx/CairoHandles.h"
#include "gfx/CairoPageRenderer.h"
#include "model/ProcessScope.h"
#include "gfx/CairoPagePipeline.h"
#include "gfx/PangoFontFactory.h"
#include "model/CheckedForms.h"
#include "model/FontCache.h"
#include "model/Form.h"
#include "model/FormPage.h"
#include "res/Strings.h"

namespace {

constexpr double MIN_ZOOM = 0.25;
constexpr double MAX_ZOOM = 16.0;
constexpr double MIN_DPI = 1.0;
constexpr double MAX_DPI = 9600.0;
// cairo's image surfaces hold at most this many pixels a side.
constexpr double MAX_IMAGE_SIDE = 32767.0;
// A PNG is drawn in memory, 4 bytes a pixel: at most 800 MB.
constexpr double MAX_IMAGE_PIXELS = 200e6;

std::string Lower(std::string s) {
    for (char& ch : s) {
        if (ch >= 'A' && ch <= 'Z') {
            ch = static_cast<char>(ch - 'A' + 'a');
        }
    }
    return s;
}

bool EndsWith(const std::string& s, const std::string& suffix) {
    return s.size() > suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The format named by --format.
std::optional<int> FormatNamed(const std::string& strName) {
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
    while (nStart <= s.size()) {
        const std::size_t nComma = std::min(s.find(',', nStart), s.size());
        const std::string strItem = s.substr(nStart, nComma - nStart);
        const std::size_t nDash = strItem.find('-');
        const std::optional<int> first = ParsePositive(strItem.substr(0, nDash));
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

bool IsChosen(const std::vector<std::pair<int, int>>& ranges, int n) {
    return std::any_of(ranges.begin(), ranges.end(), [n](const auto& r) { return n >= r.first && n <= r.second; });
}

// A cairo status as a reason, empty when it is fine: a failed write says
// what the system said, whatever the format.
std::string StatusReason(cairo_status_t status, const COutputFile& file) {
    if (status == CAIRO_STATUS_SUCCESS) {
        return {};
    }
    if (!file.WriteError().empty()) {
        return file.WriteError();
    }
    return cairo_status_to_string(status);
}

// The status of a finished surface as a reason, empty when it is fine.
std::string SurfaceError(cairo_surface_t* pSurface, const COutputFile& file) {
    return StatusReason(cairo_surface_status(pSurface), file);
}

std::string WriteDocument(const CExportRequest& request, const std::vector<CFormPage*>& pages, COutputFile& file,
                          CTerminalProgress& progress) {
    // The parts depend only on the pages, never on the number of workers, so
    // the output is the same for any --jobs.
    const std::size_t PART_PAGES = CCairoPagePipeline::PART_PAGES;
    const std::size_t nParts = (pages.size() + PART_PAGES - 1) / PART_PAGES;
    const DocumentSink sink = [&file](const char* p, std::size_t n) {
        return COutputFile::Write(&file, reinterpret_cast<const unsigned char*>(p), static_cast<unsigned>(n)) ==
               CAIRO_STATUS_SUCCESS;
    };
    std::unique_ptr<CPdfJoin> pPdf;
    std::unique_ptr<CPsJoin> pPs;
    if (nParts > 1) {
        if (request.nFormat == EXPORT_PDF) {
            pPdf = std::make_unique<CPdfJoin>(sink);
        } else {
            pPs = std::make_unique<CPsJoin>(sink);
        }
    }
    std::size_t nPagesDone = 0;
    std::size_t nPartsDone = 0;
    // One part after the other, in order, into the output.
    const auto take = [&](std::string& strPart) -> std::string {
        std::string strError;
        if (pPdf) {
            pPdf->Add(strPart, strError);
        } else if (pPs) {
            pPs->Add(strPart, strError);
        } else if (!sink(strPart.data(), strPart.size())) {
            strError = StatusReason(CAIRO_STATUS_WRITE_ERROR, file);
        }
        if (!file.WriteError().empty()) return file.WriteError();
        ++nPartsDone;
        nPagesDone = std::min(pages.size(), nPartsDone * PART_PAGES);
        progress.PagesDone(static_cast<int>(nPagesDone), static_cast<int>(pages.size()));
        return strError;
    };

    const double k = CCairoDeviceContext::PRINT_UNITS_PER_LOGICAL;
    // The fonts and the first page's text are made before the workers start,
    // which all begin with them.
    // Every worker keeps its own laid-out text: together they take no more
    // than one drawing thread would.
    const int nCores = CCairoPagePipeline::AvailableCores();
    const int nJobs = static_cast<int>(
        std::min<std::size_t>(static_cast<std::size_t>(request.nJobs > 0 ? request.nJobs : nCores), nParts));
    CRenderResources resources(g_fontCache.GetFactory(),
                               std::max<std::size_t>(CTextLayoutCache::DEFAULT_BUDGET / static_cast<std::size_t>(nJobs),
                                                     4u * 1024u * 1024u));
    {
        const cairo_rectangle_t extents{0.0, 0.0, CCairoPageRenderer::PaperWidth(*pages.front(), k),
                                        CCairoPageRenderer::PaperHeight(*pages.front(), k)};
        CSurfacePtr pRecording(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents));
        CContextPtr cr(cairo_create(pRecording.get()));
        CCairoPageRenderer::DrawPrintPage(cr.get(), *pages.front(), &resources);
    }
    const auto draw = [&](std::size_t nPart, std::string& strOut) {
        const std::size_t nFirst = nPart * PART_PAGES;
        return CCairoPagePipeline::DrawPart(
            request.nFormat == EXPORT_PDF, nFirst, std::min(pages.size(), nFirst + PART_PAGES),
            [&pages, k](std::size_t i, double& w, double& h) {
                w = CCairoPageRenderer::PaperWidth(*pages[i], k);
                h = CCairoPageRenderer::PaperHeight(*pages[i], k);
            },
            [&pages](cairo_t* cr, std::size_t i, CRenderResources& res) {
                CCairoPageRenderer::DrawPrintPage(cr, *pages[i], &res);
            },
            resources, strOut);
    };

    std::string strError;
    std::optional<CPartWorkers> workers;
    if (nJobs > 1) workers.emplace(nJobs, nParts, draw);
    if (workers && workers->Started()) {
        strError = workers->Collect(take);
    } else {
        strError = CPartWorkers::MakeInOrder(nParts, draw, take);
    }
    workers.reset();
    if (strError.empty() && pPdf) pPdf->Finish(strError);
    if (strError.empty() && pPs) pPs->Finish(strError);
    if (!file.WriteError().empty()) return file.WriteError();
    return strError;
}

std::string WriteImage(const CExportRequest& request, CFormPage& page, int nWidth, int nHeight, COutputFile& file) {
    const double k = CCairoDeviceContext::ScreenUnitsPerLogical(request.dDpi);
    CSurfacePtr pSurface;
    if (request.nFormat == EXPORT_PNG) {
        pSurface.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, nWidth, nHeight));
    } else {
        pSurface.reset(cairo_svg_surface_create_for_stream(COutputFile::Write, &file, nWidth, nHeight));
        cairo_svg_surface_set_document_unit(pSurface.get(), CAIRO_SVG_UNIT_PX);
    }
    if (cairo_surface_status(pSurface.get()) != CAIRO_STATUS_SUCCESS) {
        return cairo_status_to_string(cairo_surface_status(pSurface.get()));
    }
    CContextPtr cr(cairo_create(pSurface.get()));
    // The image is whole pixels, the paper a fraction less: the last row and
    // column are paper too.
    cairo_set_source_rgb(cr.get(), 1.0, 1.0, 1.0);
    cairo_paint(cr.get());
    CCairoPageRenderer::DrawScreenPage(cr.get(), page, request.dZoom, k);
    const cairo_status_t status = cairo_status(cr.get());
    cr.reset();
    if (status != CAIRO_STATUS_SUCCESS) {
        return StatusReason(status, file);
    }
    if (request.nFormat == EXPORT_PNG) {
        const cairo_status_t written = cairo_surface_write_to_png_stream(pSurface.get(), COutputFile::Write, &file);
        if (written != CAIRO_STATUS_SUCCESS) {
            return StatusReason(written, file);
        }
        return {};
    }
    cairo_surface_finish(pSurface.get());
    return SurfaceError(pSurface.get(), file);
}

// The size in pixels of a page's image at a zoom and a resolution.
std::pair<double, double> ImageSize(const CFormPage& page, double dZoom, double dDpi) {
    const double k = CCairoDeviceContext::ScreenUnitsPerLogical(dDpi);
    return {std::ceil(CCairoPageRenderer::PaperWidth(page, k) * dZoom - 1e-6),
            std::ceil(CCairoPageRenderer::PaperHeight(page, k) * dZoom - 1e-6)};
}

// Whether an image of that size can be written: cairo's limit a side, and
// for a PNG, which is drawn in memory, a limit of pixels.
bool ImageFits(int nFormat, double dWidth, double dHeight) {
    if (dWidth > MAX_IMAGE_SIDE || dHeight > MAX_IMAGE_SIDE) return false;
    return nFormat != EXPORT_PNG || dWidth * dHeight <= MAX_IMAGE_PIXELS;
}

std::string Number(double d) {
    char sz[32];
    std::snprintf(sz, sizeof sz, "%g", d);
    return sz;
}

}  // namespace

bool ParseExportArguments(const std::vector<std::string>& args, CExportRequest& request, std::string& strError) {
    request = CExportRequest{};
    std::vector<std::string> positional;
    std::vector<std::string> given;  // options in the order given, for the format check
    std::optional<int> format;       // from --format
    bool bOptionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (bOptionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            bOptionsEnded = true;
            continue;
        }
        if (arg == "--checked") {
            request.bChecked = true;
            given.push_back(arg);
            continue;
        }
        if (arg == "--quiet") {
            request.bQuiet = true;
            continue;
        }
        const bool bTakesValue = arg == "--forms" || arg == "--form" || arg == "--page" || arg == "--zoom" ||
                                 arg == "--dpi" || arg == "--format" || arg == "--jobs";
        if (!bTakesValue) {
            strError = FormatMessageText(LoadString(IDS_EXPORT_UNKNOWN_OPTION), {arg});
            return false;
        }
        if (i + 1 >= args.size()) {
            strError = FormatMessageText(LoadString(IDS_EXPORT_BAD_VALUE), {arg, ""});
            return false;
        }
        const std::string& value = args[++i];
        bool bOk = false;
        if (arg == "--format") {
            format = FormatNamed(value);
            bOk = format.has_value();
            if (bOk) continue;
        } else if (arg == "--forms") {
            if (auto list = ParseFormList(value)) {
                request.forms = *list;
                bOk = true;
            }
        } else if (arg == "--form" || arg == "--page") {
            if (auto n = ParsePositive(value)) {
                (arg == "--form" ? request.nForm : request.nPage) = *n;
                bOk = true;
            }
        } else if (arg == "--jobs") {
            if (auto n = ParsePositive(value); n && *n <= MAX_JOBS) {
                request.nJobs = *n;
                bOk = true;
            }
            if (bOk) continue;
        } else if (arg == "--zoom") {
            if (auto d = ParseDecimal(value); d && *d >= MIN_ZOOM && *d <= MAX_ZOOM) {
                request.dZoom = *d;
                bOk = true;
            }
        } else if (auto d = ParseDecimal(value); d && *d >= MIN_DPI && *d <= MAX_DPI) {
            request.dDpi = *d;
            bOk = true;
        }
        if (!bOk) {
            strError = FormatMessageText(LoadString(IDS_EXPORT_BAD_VALUE), {arg, value});
            return false;
        }
        given.push_back(arg);
    }
    if (positional.size() != 2) {
        strError = LoadString(IDS_EXPORT_NEEDS_NAMES);
        return false;
    }
    request.strOutput = positional[0];
    request.strInput = positional[1];
    if (!format) format = FormatOf(request.strOutput);
    if (!format) {
        strError = FormatMessageText(LoadString(IDS_EXPORT_BAD_FORMAT), {request.strOutput});
        return false;
    }
    request.nFormat = *format;
    const bool bDocument = request.nFormat == EXPORT_PDF || request.nFormat == EXPORT_PS;
    for (const std::string& option : given) {
        const bool bDocumentOption = option == "--forms" || option == "--checked";
        if (bDocumentOption != bDocument) {
            strError = FormatMessageText(LoadString(IDS_EXPORT_OPTION_NOT_FOR_FORMAT), {option, request.strOutput});
            return false;
        }
    }
    if (request.bChecked && !request.forms.empty()) {
        strError = LoadString(IDS_EXPORT_FORMS_AND_CHECKED);
        return false;
    }
    return true;
}

int RunExport(const CExportRequest& request, std::ostream& /*out*/, std::ostream& err) {
    // The file is read, and its errors reported, exactly as --check does.
    CTerminalProgress progress(err, CTerminalProgress::IsWanted(request.bQuiet));
    const CLoadedFile loaded =
        CLoadedFile::Load(request.strInput, [&progress](CForm&, int nFormsRead) { progress.FormsRead(nFormsRead); });
    progress.Clear();
    if (loaded.m_nExit != EXIT_CLI_OK) {
        loaded.Report(err);
        return loaded.m_nExit;
    }
    const CLoadResult& result = loaded.m_result;
    const int nForms = static_cast<int>(result.forms.size());

    CPangoFontFactory factory;
    CProcessScope scope;
    scope.SetFontFactory(&factory);
    COutputFile file(request.strOutput);
    std::string strError;

    if (request.nFormat == EXPORT_PDF || request.nFormat == EXPORT_PS) {
        std::vector<CFormPage*> pages;
        for (const auto& range : request.forms) {
            if (range.second > nForms) {
                const int n = std::max(range.first, nForms + 1);
                err << "kestrin: " << FormatMessageText(LoadString(IDS_EXPORT_NO_SUCH_FORM), {std::to_string(n), std::to_string(nForms)})
                    << '\n';
                return EXIT_CLI_USAGE;
            }
        }
        std::vector<CForm*> chosen;
        if (request.bChecked) {
            chosen = CheckedForms(result.forms);
        } else {
            for (int i = 0; i < nForms; ++i) {
                if (request.forms.empty() || IsChosen(request.forms, i + 1))
                    chosen.push_back(result.forms[static_cast<std::size_t>(i)].get());
            }
        }
        for (const CForm* pForm : chosen) {
            for (int p = 0; p < pForm->GetPageCount(); ++p) {
                pages.push_back(pForm->GetPage(p));
            }
        }
        if (pages.empty()) {
            err << "kestrin: " << LoadString(IDS_EXPORT_NOTHING_CHOSEN) << '\n';
            return EXIT_CLI_NO_FORM;
        }
        if (!file.Open(strError)) {
            err << "kestrin: " << FormatMessageText(LoadString(IDS_EXPORT_WRITE_FAILED), {request.strOutput, strError}) << '\n';
            return EXIT_CLI_IO;
        }
        strError = WriteDocument(request, pages, file, progress);
        progress.Clear();
    } else {
        if (request.nForm > nForms) {
            err << "kestrin: " << FormatMessageText(LoadString(IDS_EXPORT_NO_SUCH_FORM),
                                     {std::to_string(request.nForm), std::to_string(nForms)})
                << '\n';
            return EXIT_CLI_USAGE;
        }
        const CForm& form = *result.forms[static_cast<std::size_t>(request.nForm - 1)];
        if (request.nPage > form.GetPageCount()) {
            err << "kestrin: " << FormatMessageText(LoadString(IDS_EXPORT_NO_SUCH_PAGE),
                                     {std::to_string(request.nForm), std::to_string(request.nPage),
                                      std::to_string(form.GetPageCount())})
                << '\n';
            return EXIT_CLI_USAGE;
        }
        CFormPage& page = *form.GetPage(request.nPage - 1);
        const auto [dWidth, dHeight] = ImageSize(page, request.dZoom, request.dDpi);
        if (!ImageFits(request.nFormat, dWidth, dHeight)) {
            // The largest whole resolution that fits at this zoom, if any.
            double dFits = std::floor(request.dDpi * std::min({std::sqrt(MAX_IMAGE_PIXELS / (dWidth * dHeight)),
                                                                MAX_IMAGE_SIDE / dWidth, MAX_IMAGE_SIDE / dHeight}));
            while (dFits >= MIN_DPI) {
                const auto [w, h] = ImageSize(page, request.dZoom, dFits);
                if (ImageFits(request.nFormat, w, h)) break;
                dFits -= 1.0;
            }
            const std::string strFits = dFits >= MIN_DPI ? Number(dFits) : std::string("none");
            err << "kestrin: "
                << FormatMessageText(LoadString(IDS_EXPORT_IMAGE_TOO_LARGE),
                                     {Number(dWidth), Number(dHeight), Number(request.dZoom), strFits})
                << '\n';
            return EXIT_CLI_USAGE;
        }
        if (!file.Open(strError)) {
            err << "kestrin: " << FormatMessageText(LoadString(IDS_EXPORT_WRITE_FAILED), {request.strOutput, strError}) << '\n';
            return EXIT_CLI_IO;
        }
        strError = WriteImage(request, page, static_cast<int>(dWidth), static_cast<int>(dHeight), file);
    }

    if (strError.empty()) {
        file.Commit(strError);
    }
    if (!strError.empty()) {
        err << "kestrin: " << FormatMessageText(LoadString(IDS_EXPORT_WRITE_FAILED), {request.strOutput, strError}) << '\n';
        return EXIT_CLI_IO;
    }
    return EXIT_CLI_OK;
}
