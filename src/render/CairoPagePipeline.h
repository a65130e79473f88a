#pragma once
// CCairoPagePipeline: the one way a run of form pages becomes a PDF or
// PostScript document, for export and for print alike. A long document is
// split into parts, the parts are drawn by worker processes (each part a
// document of its own), and the parts are joined in order into the sink, each
// as soon as it and those before it are drawn; a short one, or one drawn in a
// process that keeps other threads (the window), is drawn here page by page. Every page is
// drawn once, onto the document it ends up in. The parts depend only on the
// number of pages, so the output is the same for any number of workers; one
// process alone draws the document as one part, which looks the same.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <cairo.h>

#include "render/CairoPageRenderer.h"
#include "render/DocumentJoin.h"

class CFontFactory;

// Sets up the heap of a process that draws a long run of pages: what a page
// frees is kept for the next one instead of going back to the system, to be
// asked for again and faulted in anew twice a page. A process that draws
// only a job (export, print, the filter) calls it once; the heap it keeps
// is no larger than the most a page took.
void KeepHeapBetweenPages();

class CCairoPagePipeline {
public:
    // Draws page nIndex on cr, whose user space is the page's in points,
    // with the drawing process's resources.
    using DrawPage = std::function<void(cairo_t* cr, std::size_t nIndex, CRenderResources& resources)>;
    // The page's size in points.
    using PageSize = std::function<void(std::size_t nIndex, double& dWidth, double& dHeight)>;
    // Pages [nFirst, nFirst + nCount) are about to go into the document, in
    // order; false stops the job there.
    using Progress = std::function<bool(std::size_t nFirst, std::size_t nCount)>;

    struct CJob {
        bool bPdf = true;
        std::size_t nPages = 0;
        PageSize size;
        DrawPage draw;
        // Makes the fonts (not owned).
        CFontFactory* pFactory = nullptr;
        // The sink takes the document while it is made (a print job): a
        // PostScript document then goes out part by part as the parts are
        // drawn, each later part's fonts with its first page (see CPsJoin),
        // rather than once the last part is in.
        bool bAsItComes = false;
        // 0: the document is drawn here, page by page, told to the
        // progress page by page: for a process that runs other threads,
        // which cannot fork workers. It is drawn as one document, or, when
        // a longer PostScript one is taken as it comes, in parts, in order,
        // each joined into the sink as soon as it is drawn. 1: the same,
        // in a process that may fork. 2 or more: drawn in parts by up to
        // that many worker processes.
        int nJobs = 0;
    };

    // Outcomes of Run.
    enum : int {
        PIPELINE_DONE = 0,
        PIPELINE_STOPPED = 1,  // the progress said stop
        PIPELINE_FAILED = 2,   // strError says why
    };

    // Draws the job into sink. What reached the sink of a job that did not
    // end PIPELINE_DONE is to be thrown away.
    static int Run(const CJob& job, const DocumentSink& sink, const Progress& progress, std::string& strError);

    // The pages of each part of a document of nPages pages, in order. They
    // depend on nothing else, so that any number of workers gives the
    // same document.
    static std::vector<std::size_t> PartSizes(std::size_t nPages);
    // The number of pages up to which a document is drawn as one part.
    static constexpr std::size_t PART_PAGES = 32;
    // A longer document is cut into about this many parts, of a whole
    // number of the shortest length, and at most the longest.
    static constexpr std::size_t PART_COUNT = 40;
    static constexpr std::size_t MIN_PART_PAGES = 16;
    static constexpr std::size_t MAX_PART_PAGES = 128;

    // Draws pages [nFirst, nLast) straight onto a new PDF (or PostScript)
    // document written to sink, each page on its own paper, inside a save
    // and restore; draw gets the document's context, whose user space is
    // the page's in points. before(i), when given, is asked before page i is
    // drawn and stops the document when it says false (pbStopped then set).
    // Empty, or the reason the document failed.
    static std::string DrawPart(bool bPdf, std::size_t nFirst, std::size_t nLast, const PageSize& size,
                                const DrawPage& draw, CRenderResources& resources, const DocumentSink& sink,
                                const std::function<bool(std::size_t)>& before = {}, bool* pbStopped = nullptr);
};
