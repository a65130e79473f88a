#pragma once
// CCairoPagePipeline: draws the pages of a document ahead on worker threads,
// each page into a cairo recording surface of its own, and hands the
// recordings back in page order for the one output surface to replay.
// Each worker keeps its own fonts and laid-out text; nothing is shared
// between them but the read-only model. What a page records does not depend
// on the worker that drew it nor on how many there are, so the output is
// the same for any number of threads.

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <cairo.h>

#include "gfx/CairoHandles.h"
#include "gfx/CairoPageRenderer.h"

class CFontFactory;

class CCairoPagePipeline {
public:
    // Draws page nIndex on cr, a recording surface's context whose user
    // space is the page's in points, with the worker's resources.
    using DrawPage = std::function<void(cairo_t* cr, std::size_t nIndex, CRenderResources& resources)>;
    // The page's size in points.
    using PageSize = std::function<void(std::size_t nIndex, double& dWidth, double& dHeight)>;

    // The cores available to this process (at least 1).
    static int AvailableCores();

    // Starts nJobs workers over nPages pages; pFactory (not owned, used from
    // every worker) makes the fonts. nJobs 0 starts none: each page is drawn
    // on the thread that takes it, when it takes it (a window, whose own
    // painting must not meet a worker's drawing in cairo).
    CCairoPagePipeline(std::size_t nPages, int nJobs, CFontFactory* pFactory, PageSize size, DrawPage draw);
    // Stops the workers, also before every page was taken.
    ~CCairoPagePipeline();
    CCairoPagePipeline(const CCairoPagePipeline&) = delete;
    CCairoPagePipeline& operator=(const CCairoPagePipeline&) = delete;

    // The recording of the next page in order, waiting until it is drawn.
    // Rethrows what the drawing of that page threw.
    CSurfacePtr Next();

    // Replays a recording onto cr (the output surface's page).
    static void Replay(cairo_t* cr, cairo_surface_t* pRecording);

    // Pages in one part of a long document that worker processes draw, each
    // part a document of its own (see cli/PartWorkers.h).
    static constexpr std::size_t PART_PAGES = 32;
    // Draws pages [nFirst, nLast) straight onto a new PDF (or PostScript)
    // document written into strOut, each page on its own paper, inside a save
    // and restore; draw gets the document's context, whose user space is the
    // page's in points. Empty, or the reason the document failed.
    static std::string DrawPart(bool bPdf, std::size_t nFirst, std::size_t nLast, const PageSize& size,
                                const DrawPage& draw, CRenderResources& resources, std::string& strOut);

    // Held by every thread while it draws text with cairo, makes or drops
    // cairo objects that hold fonts, or writes a page: the cairo in use
    // (1.16) does not keep a scaled font's glyph cache safe across threads
    // and aborts when two use one at once.
    static std::mutex& CairoLock();

private:
    void Work();
    CSurfacePtr Draw(std::size_t nIndex, CRenderResources& resources);

    std::size_t m_nPages;
    std::size_t m_nAhead;  // pages drawn but not yet taken, at most
    CFontFactory* m_pFactory;
    PageSize m_size;
    DrawPage m_draw;

    std::mutex m_mutex;
    std::condition_variable m_cvWork;  // a worker may take a page
    std::condition_variable m_cvDone;  // a page was drawn
    std::size_t m_nNextToDraw = 0;
    std::size_t m_nNextToTake = 0;
    bool m_bStop = false;
    std::vector<CSurfacePtr> m_done;             // by page, until taken
    std::vector<std::exception_ptr> m_errors;    // by page
    std::vector<char> m_bDone;                   // by page
    std::vector<std::thread> m_workers;
    std::unique_ptr<CRenderResources> m_pInline;  // without workers
};
