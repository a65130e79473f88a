#include "render/CairoPagePipeline.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <cairo-pdf.h>
#include <cairo-ps.h>

#include "gfx/CairoHandles.h"
#include "render/PartWorkers.h"

namespace {

// Adds the parts of a PDF to a join on a thread of its own, in the order
// they are given, so that the workers' parts keep being read while one is
// being added: a worker whose pipe is full waits.
class CJoinThread {
public:
    explicit CJoinThread(CPdfJoin* pJoin) : m_pJoin(pJoin), m_thread([this] { Run(); }) {}
    ~CJoinThread() { Wait(); }
    CJoinThread(const CJoinThread&) = delete;
    CJoinThread& operator=(const CJoinThread&) = delete;

    // Queues the next part; the reason an earlier one was refused, if one was.
    std::string Add(std::string part) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_strError.empty()) return m_strError;
        m_parts.push_back(std::move(part));
        m_ready.notify_one();
        return {};
    }

    // Waits until every queued part is added; empty, or why one was refused.
    std::string Wait() {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_bDone = true;
            m_ready.notify_one();
        }
        if (m_thread.joinable()) m_thread.join();
        return m_strError;
    }

private:
    void Run() {
        for (;;) {
            std::string part;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_ready.wait(lock, [this] { return !m_parts.empty() || m_bDone; });
                if (m_parts.empty()) return;
                part = std::move(m_parts.front());
                m_parts.pop_front();
                if (!m_strError.empty()) continue;
            }
            std::string strError;
            if (!m_pJoin->Add(std::move(part), strError)) {
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_strError = strError;
            }
        }
    }

    CPdfJoin* m_pJoin;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::string> m_parts;
    bool m_bDone = false;
    std::string m_strError;
    std::thread m_thread;
};

cairo_status_t WriteToSink(void* pClosure, const unsigned char* pData, unsigned int nLength) {
    const auto& sink = *static_cast<const DocumentSink*>(pClosure);
    return sink(reinterpret_cast<const char*>(pData), nLength) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

// Laid-out text kept by each drawing process: together the workers take no
// more than one process drawing alone would, and each at least this much.
constexpr std::size_t MIN_LAYOUT_BYTES = 4u * 1024u * 1024u;

}  // namespace

std::vector<std::size_t> CCairoPagePipeline::PartSizes(std::size_t nPages) {
    // A short document is one part. Others are cut into about PART_COUNT
    // parts of even length, never shorter than MIN_PART_PAGES nor longer
    // than MAX_PART_PAGES: a small job keeps every core busy, a large one
    // embeds each font a few times over rather than once every 32 pages.
    std::size_t nParts = 1;
    if (nPages > PART_PAGES) {
        nParts = std::clamp<std::size_t>(PART_COUNT, (nPages + MAX_PART_PAGES - 1) / MAX_PART_PAGES,
                                         nPages / MIN_PART_PAGES);
    }
    std::vector<std::size_t> sizes(nParts, nPages / nParts);
    for (std::size_t i = 0; i < nPages % nParts; ++i) ++sizes[i];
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

    if (job.nJobs <= 0) {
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
    const int nJobs = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(job.nJobs), nParts));
    CRenderResources resources(job.pFactory, std::max(CTextLayoutCache::DEFAULT_BUDGET /
                                                          static_cast<std::size_t>(nJobs), MIN_LAYOUT_BYTES));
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
            pPs = std::make_unique<CPsJoin>(sink);
        }
    }
    const CPartWorkers::MakePart make = [&](std::size_t nPart, std::string& strPart) {
        const DocumentSink append = [&strPart](const char* p, std::size_t n) {
            strPart.append(p, n);
            return true;
        };
        std::string strMade = DrawPart(job.bPdf, firsts[nPart], firsts[nPart] + sizes[nPart], job.size, job.draw,
                                       resources, append);
        if (strMade.empty() && !job.bPdf && nParts > 1) CPsJoin::NameFontsOfPart(strPart, nPart);
        return strMade;
    };
    std::optional<CJoinThread> joiner;
    bool bStopped = false;
    std::size_t nTaken = 0;
    // One part after the other, in order, into the document.
    const CPartWorkers::TakePart take = [&](std::string& strPart) -> std::string {
        if (!Told(firsts[nTaken], sizes[nTaken])) {
            bStopped = true;
            return "stopped";
        }
        ++nTaken;
        std::string strAdded;
        if (pPdf) {
            strAdded = joiner->Add(std::move(strPart));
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
        // The joining thread starts once the workers are forked.
        if (pPdf) joiner.emplace(pPdf.get());
        strError = workers && workers->Started() ? workers->Collect(take) : CPartWorkers::MakeInOrder(nParts, make, take);
    }
    const std::string strJoinError = joiner ? joiner->Wait() : std::string();
    if (bStopped) {
        strError.clear();
        return PIPELINE_STOPPED;
    }
    if (strError.empty()) strError = strJoinError;
    if (strError.empty() && pPdf) pPdf->Finish(strError);
    if (strError.empty() && pPs) pPs->Finish(strError);
    return strError.empty() ? PIPELINE_DONE : PIPELINE_FAILED;
}
