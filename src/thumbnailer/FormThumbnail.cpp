/*
 * Turns the first page of a form file into a PNG and reports the outcome as an exit code. Make
 * checks the size, has ReadFirstForm parse one form, then hands page 0 to DrawPng, which paints it
 * in memory and only then opens the output. Reasons for failure travel as strings, an empty one
 * meaning success, and Make prints whichever remains.
 */
#include "thumbnailer/FormThumbnail.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <ostream>

#include <cairo.h>

#include "cli/OutputFile.h"
#include "gfx/CairoHandles.h"
#include "render/CairoPageRenderer.h"
#include "gfx/PangoFontFactory.h"
#include "lang/InputStream.h"
#include "lang/KsfParser.h"
#include "model/Form.h"
#include "model/FormPage.h"

namespace {

// Reads the first form; null with a reason when there is none. A file
// manager asks for pictures of whatever it finds, so anything but a regular
// file (a pipe that never ends, a device) is refused before it is opened.
std::unique_ptr<CForm> ReadFirstForm(const std::string& strInput, std::string& strError) {
    struct stat st {};
    if (::stat(strInput.c_str(), &st) != 0) {
        strError = strInput + ": " + std::strerror(errno);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        strError = strInput + ": not a regular file";
        return nullptr;
    }
    CFileInputStream stream(strInput, 0);
    if (stream.GetSize() < 0) {
        strError = strInput + ": not a regular file";
        return nullptr;
    }
    CKsfParser parser(stream);
    auto pForm = std::make_unique<CForm>();
    try {
        // A form without pages counts as no form, so the caller may take page 0 of whatever comes
        // back.
        if (parser.ReadNextForm(pForm.get()) && pForm->GetPageCount() > 0) return pForm;
        strError = strInput + ": no form";
    } catch (const CKsfParserException& e) {
        strError = e.BuildMessage();
    }
    return nullptr;
}

std::string DrawPng(CFormPage& page, int nSize, const std::string& strOutput, CFontFactory* pFactory) {
    // One pixel for the longer side's nSize-th part of the paper.
    const double dLonger = std::max(CCairoPageRenderer::PaperWidth(page, 1.0), CCairoPageRenderer::PaperHeight(page, 1.0));
    // Negated so that a NaN is refused along with zero, since k divides by this length.
    if (!(dLonger > 0.0)) return "the page has no size";
    const double k = nSize / dLonger;
    // For a paper of 200 by 300 at scale 1 and nSize 128, k is 128/300, about 0.427, which gives
    // about 85 by 128 pixels. The lower bound keeps a very narrow strip from rounding to no pixels
    // at all.
    const int nWidth = std::clamp(static_cast<int>(std::lround(CCairoPageRenderer::PaperWidth(page, k))), 1, nSize);
    const int nHeight = std::clamp(static_cast<int>(std::lround(CCairoPageRenderer::PaperHeight(page, k))), 1, nSize);

    CSurfacePtr pSurface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, nWidth, nHeight));
    if (cairo_surface_status(pSurface.get()) != CAIRO_STATUS_SUCCESS)
        return cairo_status_to_string(cairo_surface_status(pSurface.get()));
    {
        CContextPtr cr(cairo_create(pSurface.get()));
        // A new RGB24 image is black, so the paper is painted white before the page is drawn.
        cairo_set_source_rgb(cr.get(), 1.0, 1.0, 1.0);
        cairo_paint(cr.get());
        CRenderResources resources(pFactory);
        CCairoPageRenderer::DrawScreenPage(cr.get(), page, 1.0, k, &resources);
        // A cairo context keeps its first error, so one check after drawing covers the calls made
        // on it before.
        if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return cairo_status_to_string(cairo_status(cr.get()));
    }
    COutputFile file(strOutput);
    std::string strError;
    if (!file.Open(strError)) return strError;
    const cairo_status_t status = cairo_surface_write_to_png_stream(pSurface.get(), COutputFile::Write, &file);
    if (status != CAIRO_STATUS_SUCCESS)
        return file.WriteError().empty() ? cairo_status_to_string(status) : file.WriteError();
    if (!file.Commit(strError)) return strError;
    return {};
}

}  // namespace

int CFormThumbnail::Make(const std::string& strInput, const std::string& strOutput, int nSize, std::ostream& err) {
    // The lower limit of 1 also keeps the bounds of the clamps in DrawPng in order.
    if (nSize < MIN_SIZE || nSize > MAX_SIZE) {
        err << "kestrin-thumbnailer: the size must be " << MIN_SIZE << " to " << MAX_SIZE << '\n';
        return THUMB_USAGE;
    }
    std::string strError;
    try {
        const std::unique_ptr<CForm> pForm = ReadFirstForm(strInput, strError);
        if (pForm) {
            CPangoFontFactory factory;
            strError = DrawPng(*pForm->GetPage(0), nSize, strOutput, &factory);
            if (!strError.empty()) strError = strOutput + ": " + strError;
        }
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so it has to be caught first to get this message.
        strError = strInput + ": not enough memory to read the file";
    } catch (const std::exception& e) {
        strError = e.what();
    } catch (...) {
        strError = strInput + ": the file could not be read";
    }
    if (strError.empty()) return THUMB_OK;
    err << "kestrin-thumbnailer: " << strError << '\n';
    return THUMB_FAILED;
}
