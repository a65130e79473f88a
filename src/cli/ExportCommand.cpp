#include "cli/ExportCommand.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <ostream>
#include <thread>

#include <cairo-pdf.h>
#include <cairo-ps.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/CommandLine.h"
#include "core/AvailableCores.h"
#include "cli/LoadedFile.h"
#include "cli/OutputFile.h"
#include "cli/TerminalProgress.h"
#include "cli/ThreadFailureCatch.h"
#include "gfx/CairoDeviceContext.h"
#include "gfx/CairoHandles.h"
#include "render/CairoPageRenderer.h"
#include "render/CairoPagePipeline.h"
#include "render/ChosenPages.h"
#include "lang/ParallelReader.h"
#include "gfx/PangoFontFactory.h"
#include "model/CheckedForms.h"
#include "model/Form.h"
#include "model/FormPage.h"
#include "res/Strings.h"

namespace {

// cairo's image surfaces hold at most this many pixels a side.
constexpr double MAX_IMAGE_SIDE = 32767.0;
// A PNG is drawn in memory, 4 bytes a pixel: at most 800 MB.
constexpr double MAX_IMAGE_PIXELS = 200e6;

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

std::string WriteDocument(const CExportRequest& request, CChosenPages& pages, COutputFile& file,
                          CTerminalProgress& progress, CFontFactory* pFactory) {
    CCairoPagePipeline::CJob job;
    job.bPdf = request.nFormat == EXPORT_PDF;
    job.nPages = pages.GetPageCount();
    job.size = [&pages](std::size_t i, double& w, double& h) { pages.GetSize(i, w, h); };
    // Each drawing process reads the forms of its own pages.
    job.draw = [&pages](cairo_t* cr, std::size_t i, CRenderResources& res) {
        CCairoPageRenderer::DrawPrintPage(cr, pages.GetPage(i), &res);
    };
    job.pFactory = pFactory;
    job.nJobs = request.nJobs > 0 ? request.nJobs : AvailableCores();
    const DocumentSink sink = [&file](const char* p, std::size_t n) {
        return COutputFile::Write(&file, reinterpret_cast<const unsigned char*>(p), static_cast<unsigned>(n)) ==
               CAIRO_STATUS_SUCCESS;
    };
    const CCairoPagePipeline::Progress told = [&](std::size_t nFirst, std::size_t nCount) {
        progress.PagesDone(static_cast<int>(nFirst + nCount), static_cast<int>(pages.GetPageCount()));
        return file.WriteError().empty();
    };
    std::string strError;
    int nResult = CCairoPagePipeline::PIPELINE_FAILED;
    try {
        nResult = CCairoPagePipeline::Run(job, sink, told, strError);
    } catch (const CFileChangedError& e) {
        // A page drawn here whose form no longer reads as it did; one drawn
        // by a worker comes back as the reason.
        return e.what();
    }
    if (!file.WriteError().empty()) return file.WriteError();
    if (nResult != CCairoPagePipeline::PIPELINE_DONE && strError.empty()) {
        return StatusReason(CAIRO_STATUS_WRITE_ERROR, file);
    }
    return strError;
}

std::string WriteImage(const CExportRequest& request, CFormPage& page, int nWidth, int nHeight, COutputFile& file,
                       CFontFactory* pFactory) {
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
    CRenderResources resources(pFactory);
    CCairoPageRenderer::DrawScreenPage(cr.get(), page, request.dZoom, k, &resources);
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

// What one drawing process keeps of a file's forms as they are read: those
// that begin in its first 8 MB, a few thousand invoices.
constexpr std::int64_t HELD_SOURCE_BYTES = std::int64_t{8} << 20;

std::string Number(double d) {
    char sz[32];
    std::snprintf(sz, sizeof sz, "%g", d);
    return sz;
}

}  // namespace

int RunExport(const CExportRequest& request, const std::string& strInput, std::ostream& /*out*/, std::ostream& err) {
    // The file is read, and its errors reported, exactly as --check does;
    // only the forms to be drawn are kept.
    const bool bDocument = request.nFormat == EXPORT_PDF || request.nFormat == EXPORT_PS;
    if (bDocument) KeepHeapBetweenPages();
    CTerminalProgress progress(err, CTerminalProgress::IsWanted(request.bQuiet));
    // A document's forms are read again by the processes that draw them,
    // when the file can be; only standard input's are kept.
    CChosenPages pages(bDocument ? CChosenPages::OpenAgain(strInput) : nullptr);
    // Drawn by this process alone, the forms that begin in the file's first
    // HELD_SOURCE_BYTES are kept as they are read and drawn from there: a
    // short file is not read twice, and what is held does not grow with a
    // long one.
    const bool bOneProcess = (request.nJobs > 0 ? request.nJobs : AvailableCores()) <= 1;
    CLoadedFile loaded = CLoadedFile::Choose(strInput, [&](const CForm& form, int nFormsRead) {
        progress.FormsRead(nFormsRead);
        if (!bDocument) return nFormsRead == request.nForm;
        const bool bChosen =
            request.bChecked ? IsChecked(form) : request.forms.empty() || IsChosen(request.forms, nFormsRead);
        if (!bChosen || pages.KeepsForms()) return bChosen;
        pages.Add(form);
        return bOneProcess && form.m_nSourceOffset >= 0 && form.m_nSourceOffset < HELD_SOURCE_BYTES;
    });
    progress.Clear();
    if (loaded.m_nExit != EXIT_CLI_OK) {
        loaded.Report(err);
        return loaded.m_nExit;
    }
    const CLoadResult& result = loaded.m_result;
    const int nForms = result.nForms;

    // A process limit that leaves drawing no thread is a message, not a trap.
    const std::string strThread = ThreadStartError();
    if (!strThread.empty()) {
        err << "kestrin: " << ThreadFailureText(strThread) << '\n';
        return EXIT_CLI_IO;
    }
    const CThreadFailureCatch threadCatch(
        [&err](const std::string& strReason) {
            err << "kestrin: " << ThreadFailureText(strReason) << '\n';
            err.flush();
            COutputFile::RemoveTempBeforeExit();
        },
        EXIT_CLI_IO);

    CPangoFontFactory factory;
    COutputFile file(request.strOutput);
    std::string strError;

    if (bDocument) {
        for (const auto& range : request.forms) {
            if (range.second > nForms) {
                const int n = std::max(range.first, nForms + 1);
                err << "kestrin: " << FormatMessageText(LoadString(IDS_EXPORT_NO_SUCH_FORM), {std::to_string(n), std::to_string(nForms)})
                    << '\n';
                return EXIT_CLI_USAGE;
            }
        }
        for (auto& pForm : loaded.m_result.forms) {
            if (pages.KeepsForms()) {
                pages.Keep(std::move(pForm));
            } else {
                pages.Hold(std::move(pForm));
            }
        }
        if (pages.GetPageCount() == 0) {
            err << "kestrin: " << LoadString(IDS_EXPORT_NOTHING_CHOSEN) << '\n';
            return EXIT_CLI_NO_FORM;
        }
        if (!file.Open(strError)) {
            err << "kestrin: " << FormatMessageText(LoadString(IDS_EXPORT_WRITE_FAILED), {request.strOutput, strError}) << '\n';
            return EXIT_CLI_IO;
        }
        strError = WriteDocument(request, pages, file, progress, &factory);
        progress.Clear();
        if (!pages.KeepsForms() && strError == pages.ChangedMessage()) {
            // Nothing is written: the forms drawn are not those read.
            err << strError << '\n';
            return EXIT_CLI_IO;
        }
    } else {
        if (request.nForm > nForms) {
            err << "kestrin: " << FormatMessageText(LoadString(IDS_EXPORT_NO_SUCH_FORM),
                                     {std::to_string(request.nForm), std::to_string(nForms)})
                << '\n';
            return EXIT_CLI_USAGE;
        }
        const CForm& form = *result.forms.front();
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
            while (dFits >= EXPORT_MIN_DPI) {
                const auto [w, h] = ImageSize(page, request.dZoom, dFits);
                if (ImageFits(request.nFormat, w, h)) break;
                dFits -= 1.0;
            }
            const std::string strFits = dFits >= EXPORT_MIN_DPI ? Number(dFits) : std::string("none");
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
        strError = WriteImage(request, page, static_cast<int>(dWidth), static_cast<int>(dHeight), file, &factory);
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
