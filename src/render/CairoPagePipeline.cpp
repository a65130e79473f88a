#include "render/CairoPagePipeline.h"

#include <malloc.h>

#include <algorithm>
#include <memory>
#include <optional>

#include <cairo-pdf.h>
#include <cairo-ps.h>

#include "gfx/CairoHandles.h"
#include "render/PartWorkers.h"

namespace {

cairo_status_t WriteToSink(void* pClosure, const unsigned char* pData, unsigned int nLength) {
    const auto& sink = *static_cast<const DocumentSink*>(pClosure);
    return sink(reinterpret_cast<const char*>(pData), nLength) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

// Laid-out text kept by each drawing process: together the workers take
// half of what one process drawing alone would, and each at least this
// much. Most of a long job's texts (prices, amounts) are drawn once; what
// recurs (headings, item names, units) fits in far less, and a worker with
// more costs every worker's memory and saves no measurable time.
constexpr std::size_t WORKERS_LAYOUT_BYTES = CTextLayoutCache::DEFAULT_BUDGET / 2;
constexpr std::size_t MIN_LAYOUT_BYTES = 1u * 1024u * 1024u;
// See KeepHeapBetweenPages.
constexpr int KEPT_HEAP_BYTES = 16 << 20;

}  // namespace

void KeepHeapBetweenPages() {
    // Free memory at the top of the heap stays until there is this much;
    // a worker still gives back what a part took once it is sent.
    ::mallopt(M_TRIM_THRESHOLD, KEPT_HEAP_BYTES);
}

std::vector<std::size_t> CCairoPagePipeline::PartSizes(std::size_t nPages) {
    // A short document is one part. Others are cut into about PART_COUNT
    // parts of a whole number of MIN_PART_PAGES, at most MAX_PART_PAGES,
    // the last part what is left: a small job keeps every core busy, a
    // large one embeds each font a few times over rather than once every
    // 32 pages. Parts of the same length whose pages use the same glyphs
    // embed the same font subsets, which the joined document holds once.
    std::size_t nSize = nPages;
    if (nPages > PART_PAGES) {
        const std::size_t nUnits = (nPages + MIN_PART_PAGES * PART_COUNT - 1) / (MIN_PART_PAGES * PART_COUNT);
        nSize = MIN_PART_PAGES * std::clamp<std::size_t>(nUnits, 1, MAX_PART_PAGES / MIN_PART_PAGES);
    }
    std::vector<std::size_t> sizes;
    for (std::size_t nFirst = 0; nFirst < nPages; nFirst += nSize) sizes.push_back(std::min(nSize, nPages - nFirst));
    return sizes;
}

std::string CCairoPagePipeline::DrawPart(bool bPdf, std::size_t nFirst, std::size_t nLast, const PageSize& size,
                                         const DrawPage& draw, CRenderResources& resources, const DocumentSink& sink,
                                         const std::function<bool(std::size_t)>& before, bool* pbStopped) {
    double dWidth = 0.0;
    double dHeight = 0.0;
    size(nFirst, dWidth, dHeight);
    void* pClosure = const_cast<DocumentSink*>(&sink);
    CSurfacePtr pSurface(bPdf ? cairo_pdf_surface_create_for_stream(WriteToSink, pClosure, dWidth, dHeight)
                              : cairo_ps_surface_create_for_stream(WriteToSink, pClosure, dWidth, dHeight));
    CContextPtr cr(cairo_create(pSurface.get()));
    for (std::size_t i = nFirst; i < nLast; ++i) {
        if (before && !before(i)) {
            if (pbStopped != nullptr) *pbStopped = true;
            break;
        }
        size(i, dWidth, dHeight);
        if (bPdf) {
            cairo_pdf_surface_set_size(pSurface.get(), dWidth, dHeight);
        } else {
            cairo_ps_surface_set_size(pSurface.get(), dWidth, dHeight);
        }
        cairo_save(cr.get());
        draw(cr.get(), i, resources);
        cairo_restore(cr.get());
        cairo_show_page(cr.get());
        if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) break;
    }
    const cairo_status_t status = cairo_status(cr.get());
    cr.reset();
    cairo_surface_finish(pSurface.get());
    if (status != CAIRO_STATUS_SUCCESS) return cairo_status_to_string(status);
    if (cairo_surface_status(pSurface.get()) != CAIRO_STATUS_SUCCESS) {
        return cairo_status_to_string(cairo_surface_status(pSurface.get()));
    }
    return {};
}

int CCairoPagePipeline::Run(const CJob& job, const DocumentSink& sink, const Progress& progress,
                            std::string& strError) {
    strError.clear();
    if (job.nPages == 0) return PIPELINE_DONE;
    const auto Told = [&progress](std::size_t nFirst, std::size_t nCount) {
        return !progress || progress(nFirst, nCount);
    };

    // Drawn here, told page by page: as one document unless a PostScript
    // document of several parts is taken as it comes (cairo writes a
    // PostScript document only once it is finished; a PDF one as it goes).
    // One process alone draws the document whole too: parts are only there
    // to share the pages among workers, and each costs a join and its own
    // copy of every font.
    const bool bHere = job.nJobs <= 1;
    if (bHere && (job.bPdf || !job.bAsItComes || job.nPages <= PART_PAGES)) {
        CRenderResources resources(job.pFactory);
        bool bStopped = false;
        strError = DrawPart(job.bPdf, 0, job.nPages, job.size, job.draw, resources, sink,
                            [&Told](std::size_t i) { return Told(i, 1); }, &bStopped);
        if (bStopped) {
            strError.clear();
            return PIPELINE_STOPPED;
        }
        return strError.empty() ? PIPELINE_DONE : PIPELINE_FAILED;
    }

    const std::vector<std::size_t> sizes = PartSizes(job.nPages);
    std::vector<std::size_t> firsts;
    for (std::size_t nFirst = 0; const std::size_t n : sizes) {
        firsts.push_back(nFirst);
        nFirst += n;
    }
    const std::size_t nParts = sizes.size();
    const int nJobs = bHere ? 1 : static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(job.nJobs), nParts));
    CRenderResources resources(job.pFactory, nJobs > 1 ? std::max(WORKERS_LAYOUT_BYTES / static_cast<std::size_t>(nJobs),
                                                                  MIN_LAYOUT_BYTES)
                                                       : CTextLayoutCache::DEFAULT_BUDGET);
    if (nJobs > 1) {
        // The fonts and the first page's text are made before the workers
        // start, which all begin with them.
        double dWidth = 0.0;
        double dHeight = 0.0;
        job.size(0, dWidth, dHeight);
        const cairo_rectangle_t extents{0.0, 0.0, dWidth, dHeight};
        CSurfacePtr pScratch(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents));
        CContextPtr cr(cairo_create(pScratch.get()));
        job.draw(cr.get(), 0, resources);
    }

    std::unique_ptr<CPdfJoin> pPdf;
    std::unique_ptr<CPsJoin> pPs;
    if (nParts > 1) {
        if (job.bPdf) {
            pPdf = std::make_unique<CPdfJoin>(sink);
        } else {
            pPs = std::make_unique<CPsJoin>(sink, job.bAsItComes);
        }
    }
    bool bStopped = false;
    // Drawn here, each page is told before it is drawn.
    const std::function<bool(std::size_t)> before = [&Told](std::size_t i) { return Told(i, 1); };
    const CPartWorkers::MakePart make = [&](std::size_t nPart, std::string& strPart) {
        const DocumentSink append = [&strPart](const char* p, std::size_t n) {
            strPart.append(p, n);
            return true;
        };
        std::string strMade = DrawPart(job.bPdf, firsts[nPart], firsts[nPart] + sizes[nPart], job.size, job.draw,
                                       resources, append, bHere ? before : std::function<bool(std::size_t)>(),
                                       &bStopped);
        if (bStopped) return std::string("stopped");
        // What can be done to a part before it is joined is done here, in
        // the process that drew it.
        if (strMade.empty() && nParts > 1) {
            if (job.bPdf) CPdfJoin::Prepare(strPart, nPart, strMade);
            else CPsJoin::NameFontsOfPart(strPart, nPart);
        }
        return strMade;
    };
    std::size_t nTaken = 0;
    // One part after the other, in order, into the document.
    const CPartWorkers::TakePart take = [&](std::string& strPart) -> std::string {
        if (!bHere && !Told(firsts[nTaken], sizes[nTaken])) {
            bStopped = true;
            return "stopped";
        }
        ++nTaken;
        std::string strAdded;
        if (pPdf) {
            pPdf->AddPrepared(strPart, strAdded);
        } else if (pPs) {
            pPs->Add(strPart, strAdded, true);
        } else if (!sink(strPart.data(), strPart.size())) {
            strAdded = "the output cannot be written";
        }
        return strAdded;
    };

    {
        std::optional<CPartWorkers> workers;
        if (nJobs > 1) workers.emplace(nJobs, nParts, make);
        strError = workers && workers->Started() ? workers->Collect(take) : CPartWorkers::MakeInOrder(nParts, make, take);
    }
    if (bStopped) {
        strError.clear();
        return PIPELINE_STOPPED;
    }
    if (strError.empty() && pPdf) pPdf->Finish(strError);
    if (strError.empty() && pPs) pPs->Finish(strError);
    return strError.empty() ? PIPELINE_DONE : PIPELINE_FAILED;
}
