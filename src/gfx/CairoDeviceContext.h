#pragma once
// CCairoDeviceContext: the device context over a cairo_t, for every device
// (screen image, PDF, PostScript, SVG, PNG).
//
// Device points are the cairo_t's user space as it was at construction:
//     device x =  (x - origin.x) * k
//     device y = -(y - origin.y) * k
// with k = GetUnitsPerLogical() device units per 0.1 mm (screen: dpi / 254
// times the device pixel ratio; PDF and PostScript: 72 / 254). Text is laid
// out by Pango at mapped device points, never through a flipped matrix.
//
// The context saves the cairo_t's state when it is made and restores it when
// it is destroyed, so whatever clip or source the caller had comes back.

#include <memory>
#include <string>
#include <vector>

#include <cairo.h>

#include "gfx/DeviceContext.h"
#include "gfx/TextLayoutCache.h"

class CPangoFont;
typedef struct _PangoLayout PangoLayout;

class CCairoDeviceContext : public CDeviceContext {
public:
    // k for a screen of nDpi dots per inch and a device pixel ratio, and for
    // the point-based print surfaces.
    static double ScreenUnitsPerLogical(double dDpi, double dDevicePixelRatio = 1.0);
    static constexpr double PRINT_UNITS_PER_LOGICAL = 72.0 / 254.0;

    // cr is not owned and must outlive the context. bPrinting is what
    // IsPrinting answers. Text is laid out through pLayouts (not owned,
    // shared by the contexts one thread makes one after another), or through
    // a cache of the context's own.
    CCairoDeviceContext(cairo_t* cr, double dUnitsPerLogical, bool bPrinting, CTextLayoutCache* pLayouts = nullptr);
    ~CCairoDeviceContext() override;
    CCairoDeviceContext(const CCairoDeviceContext&) = delete;
    CCairoDeviceContext& operator=(const CCairoDeviceContext&) = delete;

    // --- device info
    bool IsPrinting() const override { return m_bPrinting; }
    // Device units per logical unit (k).
    double GetUnitsPerLogical() const { return m_dUnitsPerLogical; }

    // --- state
    CPen SelectPen(const CPen& pen) override;
    CFont* SelectFont(CFont* pFont) override;
    int SetBkMode(int nMode) override;
    COLORREF GetTextColor() const override { return m_crText; }
    // Sets the text colour; returns the previous one.
    COLORREF SetTextColor(COLORREF color);
    CPoint GetWindowOrg() const override { return m_ptOrg; }
    CPoint SetWindowOrg(CPoint pt) override;
    void IntersectClipRect(const CRect& rc) override;
    void ResetClip() override;
    bool GetClipBox(CRect& rc) const override;

    // --- path painting
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;

    // --- text
    int DrawText(const std::string& strText, CRect& rc, unsigned nFormat) override;

    // The lines the last DrawText laid out, as they were broken; empty when
    // it laid nothing out. Valid until the next DrawText of any context that
    // shares the layout cache.
    std::vector<std::string> GetLastLines() const;
    // The layout of the last DrawText, or null; valid as long as the lines.
    // Made now if the text was drawn without one.
    PangoLayout* GetLastLayout() const;
    // Wrapped text that fits its box on one line is laid out unbroken, in a
    // layout that serves every box it fits (the default); without, every
    // wrapped text is broken into lines at its box's width. The glyphs come
    // out the same either way.
    void SetOneLineLayouts(bool bOn) {
        m_bOneLineLayouts = bOn;
        m_pLastLayout = nullptr;
    }
    // On a vector surface a line of text is shaped without a layout where
    // that gives what the layout would (the default); without, every text
    // gets a layout. The output is the same either way.
    void SetShapeAlone(bool bOn) {
        m_bShapeAlone = bOn;
        m_pLastLayout = nullptr;
    }

    // Lines wait to be stroked, a batch for each pen, and on a vector
    // surface text waits to be shown, a batch for each font; this strokes
    // and shows them. Call it before drawing on the cairo_t directly while
    // the context lives.
    void Flush();

    // The device point a logical point maps to (user space of the cairo_t).
    double ToDeviceX(int x) const;
    double ToDeviceY(int y) const;

private:
    const CPangoFont* CurrentPangoFont() const;
    // The cached layout of the key, laid out now when there is none, with a
    // PangoAlignment.
    CTextLayoutCache::CLaidOut* FindOrLayOut(const CTextLayoutCache::CKey& key, const CPangoFont* pFont, bool bSingleLine,
                              int nAlignment);
    bool InkInside(CTextLayoutCache::CLaidOut& laidOut, double x, double y, double dScale, double bx1, double by1,
                   double bx2, double by2) const;
    // A line in device units. bJoined: it was drawn right after the line
    // before it in its batch, with no move in between, and starts where that
    // one ends, so it carries on that one's subpath, its join and the
    // device's dash pattern. dOffset:
    // where in its pen's dash pattern it starts (device units), for a pen
    // with a pattern.
    struct CSegment {
        double x1, y1, x2, y2;
        bool bJoined;
        double dOffset;
    };
    // Lines waiting to be stroked with one pen.
    struct CBatch {
        CPen pen;
        std::vector<CSegment> lines;
    };
    // Adds a line of the selected pen (logical points) to its batch.
    void AddLine(CPoint from, CPoint to);
    // The pending batch of the selected pen, made when there is none; the
    // batches of another colour are stroked first.
    std::size_t PendingBatch();
    COLORREF ColorOf(const CPen& pen) const { return pen.bUseTextColor ? m_crText : pen.color; }
    void SetUpPen(const CPen& pen);
    // Strokes the batch with its pen, set up already.
    void Stroke(CBatch& batch);
    // Text waiting to be shown in one font, all of it in m_crQueuedText.
    struct CTextBatch {
        cairo_scaled_font_t* pFont;  // referenced
        std::vector<cairo_glyph_t> glyphs;
        std::string strText;
        std::vector<cairo_text_cluster_t> clusters;
    };
    // Adds the glyph runs, the layout's corner at (x, y) in device units, to
    // the text waiting to be shown.
    void QueueGlyphs(const std::vector<CTextLayoutCache::CGlyphRun>& runs, double x, double y);
    // Shows the glyph runs now, the layout's corner at (x, y).
    void ShowGlyphs(const std::vector<CTextLayoutCache::CGlyphRun>& runs, double x, double y);
    void ShowTextBatch(cairo_scaled_font_t* pFont, const cairo_glyph_t* pGlyphs, std::size_t nGlyphs,
                       const std::string& strText, const cairo_text_cluster_t* pClusters, std::size_t nClusters);
    // Shows the text waiting to be shown.
    void FlushText();
    void SnapToPixel(double& dx, double& dy, bool bCentreX, bool bCentreY) const;

    cairo_t* m_cr;
    double m_dUnitsPerLogical;
    bool m_bPrinting;
    bool m_bPixelSurface;
    // The target keeps the text glyphs show (PDF): they go with their text.
    bool m_bTextGlyphs;
    CPen m_pen;
    CFont* m_pFont = nullptr;
    std::unique_ptr<CPangoFont> m_pDefaultFont;
    int m_nBkMode = OPAQUE;
    COLORREF m_crText = RGB(0, 0, 0);
    COLORREF m_crBk = RGB(255, 255, 255);
    CPoint m_ptOrg;
    CPoint m_ptCurrent;

    // The lines not stroked yet, a batch for each pen, all of one colour:
    // lines of one colour look the same in whatever order they are stroked,
    // so the solid and dashed lines of a page wait together.
    std::vector<CBatch> m_batches;
    // The batch of the last line added, or none once the current position
    // has moved without a line since.
    std::size_t m_nLastBatch = NO_BATCH;
    static constexpr std::size_t NO_BATCH = static_cast<std::size_t>(-1);

    // Text of a vector surface not shown yet, a batch for each font, all in
    // one colour: a page's text in a font is shown with one call, which
    // costs a vector surface far less than a call for each cell. Text of one
    // colour looks the same in whatever order it is shown.
    std::vector<CTextBatch> m_texts;
    COLORREF m_crQueuedText = RGB(0, 0, 0);

    // Laid-out text: measuring a cell and then drawing it, or drawing the
    // same text again on a later page, lays it out only once.
    std::unique_ptr<CTextLayoutCache> m_pOwnLayouts;
    CTextLayoutCache* m_pLayouts;
    CTextLayoutCache::CLaidOut* m_pLastDrawn = nullptr;  // what the last DrawText laid out
    // The key the last DrawText looked up, the layout it took for it, where
    // that layout's one line is aligned, and how many layouts the cache had
    // made then.
    CTextLayoutCache::CKey m_lastKey;
    CTextLayoutCache::CLaidOut* m_pLastLayout = nullptr;
    int m_nLastAlignedAt = 0;
    std::size_t m_nLastMade = 0;
    bool m_bOneLineLayouts = true;
    bool m_bShapeAlone = true;
};
