#include "gfx/CairoPagePipeline.h"

#include <algorithm>
#include <memory>

#include <cairo-pdf.h>
#include <cairo-ps.h>
#include <sched.h>

int CCairoPagePipeline::AvailableCores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        return std::max(1, CPU_COUNT(&set));
    }
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

CCairoPagePipeline::CCairoPagePipeline(std::size_t nPages, int nJobs, CFontFactory* pFactory, PageSize size,
                                       DrawPage draw)
    : m_nPages(nPages),
      m_pFactory(pFactory),
      m_size(std::move(size)),
      m_draw(std::move(draw)),
      m_done(nPages),
      m_errors(nPages),
      m_bDone(nPages, 0) {
    if (nJobs <= 0) {
        std::lock_guard<std::mutex> cairo(CairoLock());
        m_pInline = std::make_unique<CRenderResources>(m_pFactory);
        m_nAhead = 0;
        return;
    }
    const std::size_t nWorkers = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(nJobs, 1)), 1,
                                                         std::max<std::size_t>(nPages, 1));
    // Enough pages in hand that no worker waits for the output, few enough
    // that a batch of any length takes little memory.
    m_nAhead = 4 * nWorkers;
    m_workers.reserve(nWorkers);
    for (std::size_t i = 0; i < nWorkers; ++i) {
        m_workers.emplace_back([this] { Work(); });
    }
}

CCairoPagePipeline::~CCairoPagePipeline() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = true;
    }
    m_cvWork.notify_all();
    for (std::thread& worker : m_workers) {
        worker.join();
    }
    if (m_pInline) {
        std::lock_guard<std::mutex> cairo(CairoLock());
        m_pInline.reset();
    }
}

CSurfacePtr CCairoPagePipeline::Draw(std::size_t nIndex, CRenderResources& resources) {
    std::lock_guard<std::mutex> cairo(CairoLock());
    double dWidth = 0.0;
    double dHeight = 0.0;
    m_size(nIndex, dWidth, dHeight);
    const cairo_rectangle_t extents{0.0, 0.0, dWidth, dHeight};
    CSurfacePtr pRecording(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents));
    CContextPtr cr(cairo_create(pRecording.get()));
    m_draw(cr.get(), nIndex, resources);
    return pRecording;
}

std::mutex& CCairoPagePipeline::CairoLock() {
    static std::mutex mutex;
    return mutex;
}

void CCairoPagePipeline::Work() {
    std::unique_ptr<CRenderResources> pResources;
    {
        std::lock_guard<std::mutex> cairo(CairoLock());
        pResources = std::make_unique<CRenderResources>(m_pFactory);
    }
    CRenderResources& resources = *pResources;
    struct CRelease {
        std::unique_ptr<CRenderResources>& p;
        ~CRelease() {
            std::lock_guard<std::mutex> cairo(CairoLock());
            p.reset();
        }
    } release{pResources};
    while (true) {
        std::size_t nIndex = 0;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_cvWork.wait(lock, [this] {
                return m_bStop || m_nNextToDraw >= m_nPages || m_nNextToDraw < m_nNextToTake + m_nAhead;
            });
            if (m_bStop || m_nNextToDraw >= m_nPages) {
                return;
            }
            nIndex = m_nNextToDraw++;
        }
        CSurfacePtr pRecording;
        std::exception_ptr pError;
        try {
            pRecording = Draw(nIndex, resources);
        } catch (...) {
            pError = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done[nIndex] = std::move(pRecording);
            m_errors[nIndex] = pError;
            m_bDone[nIndex] = 1;
        }
        m_cvDone.notify_all();
    }
}

CSurfacePtr CCairoPagePipeline::Next() {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_nNextToTake >= m_nPages) {
        return nullptr;
    }
    if (m_pInline) {
        const std::size_t nIndex = m_nNextToTake++;
        lock.unlock();
        return Draw(nIndex, *m_pInline);
    }
    const std::size_t nIndex = m_nNextToTake;
    m_cvDone.wait(lock, [this, nIndex] { return m_bDone[nIndex] != 0; });
    CSurfacePtr pRecording = std::move(m_done[nIndex]);
    const std::exception_ptr pError = m_errors[nIndex];
    ++m_nNextToTake;
    lock.unlock();
    m_cvWork.notify_all();
    if (pError) {
        std::rethrow_exception(pError);
    }
    return pRecording;
}

void CCairoPagePipeline::Replay(cairo_t* cr, cairo_surface_t* pRecording) {
    cairo_save(cr);
    cairo_set_source_surface(cr, pRecording, 0.0, 0.0);
    cairo_paint(cr);
    cairo_restore(cr);
}

namespace {

cairo_status_t AppendToString(void* pClosure, const unsigned char* pData, unsigned int nLength) {
    static_cast<std::string*>(pClosure)->append(reinterpret_cast<const char*>(pData), nLength);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::string CCairoPagePipeline::DrawPart(bool bPdf, std::size_t nFirst, std::size_t nLast, const PageSize& size,
                                         const DrawPage& draw, CRenderResources& resources, std::string& strOut) {
    double dWidth = 0.0;
    double dHeight = 0.0;
    size(nFirst, dWidth, dHeight);
    CSurfacePtr pSurface(bPdf ? cairo_pdf_surface_create_for_stream(AppendToString, &strOut, dWidth, dHeight)
                              : cairo_ps_surface_create_for_stream(AppendToString, &strOut, dWidth, dHeight));
    CContextPtr cr(cairo_create(pSurface.get()));
    for (std::size_t i = nFirst; i < nLast; ++i) {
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
