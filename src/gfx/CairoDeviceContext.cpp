#include "gfx/CairoDeviceContext.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <pango/pangocairo.h>

#include "gfx/PangoFontFactory.h"
#include "gfx/TextLayoutCache.h"
#include "gfx/Font.h"
#include "gfx/LogicalUnits.h"

namespace {

// cairo keeps coordinates in 24.8 fixed point; everything handed to it stays
// well inside that range, whatever a file asks for.
constexpr double DEVICE_LIMIT = 4.0e6;
// Text is laid out at no more than this size and scaled up when drawn, so
// Pango's integer units cannot overflow for large fonts.
constexpr double MAX_LAYOUT_SIZE = 256.0;
// Text larger than this (device units) cannot be seen on any page; it is
// measured but not drawn. The glyph rasteriser fails from about 48,000
// device units on, and its failure puts the whole cairo_t, and a PDF
// surface with it, into an error state: nothing after the text would be
// drawn and the export would be lost.
constexpr double MAX_DRAWN_SIZE = 3.2e4;
// What the layouts of a context without a shared cache may take.
constexpr std::size_t OWN_LAYOUT_BUDGET = 4u * 1024u * 1024u;
// The most glyphs a batch of text holds before it is shown: a call's counts
// stay far inside an int, whatever a page holds.
constexpr std::size_t MAX_QUEUED_GLYPHS = std::size_t{1} << 20;
// The cell height of the font used while no font is selected.
constexpr int DEFAULT_FONT_HEIGHT = 40;

// Screen dash patterns, in device pixels.
constexpr double DASH_PATTERN[] = {18.0, 6.0};
constexpr double DOT_PATTERN[] = {3.0, 3.0};

void SetSourceColor(cairo_t* cr, COLORREF color) {
    cairo_set_source_rgb(cr, (color & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0, ((color >> 16) & 0xFF) / 255.0);
}

// Device length to logical units: exact multiples stay exact despite the
// rounding noise of the division; anything beyond rounds up.
int ToLogicalLength(double dDevice, double k) { return std::max(0, CeilToLogical(dDevice / k - 0.01)); }

// Clips the segment to the square of DEVICE_LIMIT (Liang-Barsky); false when
// nothing of it is inside.
bool ClipSegment(double& x1, double& y1, double& x2, double& y2) {
    double t0 = 0.0;
    double t1 = 1.0;
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x1 + DEVICE_LIMIT, DEVICE_LIMIT - x1, y1 + DEVICE_LIMIT, DEVICE_LIMIT - y1};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0) {
                return false;
            }
        } else {
            const double t = q[i] / p[i];
            if (p[i] < 0.0) {
                t0 = std::max(t0, t);
            } else {
                t1 = std::min(t1, t);
            }
        }
    }
    if (t0 > t1) {
        return false;
    }
    const double nx1 = x1 + t0 * dx;
    const double ny1 = y1 + t0 * dy;
    x2 = x1 + t1 * dx;
    y2 = y1 + t1 * dy;
    x1 = nx1;
    y1 = ny1;
    return true;
}

// Narrows the clip to the box from (x1, y1) to (x2, y2). A box turned inside
// out (its right left of its left, or its bottom above its top) holds
// nothing, so it clips everything away.
void ClipToBox(cairo_t* cr, double x1, double y1, double x2, double y2) {
    if (x2 < x1 || y2 < y1) {
        cairo_rectangle(cr, x1, y1, 0.0, 0.0);
    } else {
        cairo_rectangle(cr, x1, y1, x2 - x1, y2 - y1);
    }
    cairo_clip(cr);
}

double ClampDevice(double d) {
    return std::clamp(d, -DEVICE_LIMIT, DEVICE_LIMIT);
}

// Without prefix processing an ampersand is an ordinary character; with it,
// "&&" is one ampersand and a single "&" only marks the next character.
std::string StripPrefixes(const std::string& strText) {
    std::string result;
    result.reserve(strText.size());
    for (std::size_t i = 0; i < strText.size(); ++i) {
        if (strText[i] == '&' && i + 1 < strText.size()) {
            ++i;
        }
        result += strText[i];
    }
    return result;
}

// No page shows more of one line or one box than this much text legibly; a
// longer text is laid out only this far, which keeps a string of hundreds of
// megabytes from taking gigabytes of glyphs at every paint.
constexpr std::size_t MAX_LAYOUT_BYTES = 1024 * 1024;

// The text as Pango gets it: at most MAX_LAYOUT_BYTES, cut before a
// character; a NUL, where Pango would end the text, as a replacement
// character, so the rest stays visible; a tab as a blank, since text is
// drawn without tab stops and a tab takes the room of one character.
std::string LayoutText(const std::string& strText) {
    std::string strOut;
    strOut.reserve(std::min(strText.size(), MAX_LAYOUT_BYTES) + 16);
    for (const char ch : strText) {
        const auto b = static_cast<unsigned char>(ch);
        if ((b & 0xC0) != 0x80 && strOut.size() >= MAX_LAYOUT_BYTES) {  // the first byte of a character
            break;
        }
        if (b == '\0') {
            strOut += "\xEF\xBF\xBD";
        } else if (b == '\t') {
            strOut += ' ';
        } else {
            strOut += ch;
        }
    }
    return strOut;
}

// Texts up to this long may be tried as one unbroken line first.
constexpr std::size_t MAX_ONE_LINE_BYTES = 1024;

// No text of a form has characters narrower on average than this part of
// the font size (half-width characters of the Japanese faces take 0.5): a
// text whose characters would not fit its box even at that width is broken
// into lines at once, without a try on one line.
constexpr double NARROWEST_AVERAGE = 0.3;

// Whether wrapped text might come out as one line just as it does unbroken:
// short, with room in nWidth (Pango units) for its characters at a font of
// dSize, and without anything that ends a line or changes a line's width
// where it is broken (line feeds and other controls, next-line and
// separator characters, soft hyphens). A wrong guess costs time, not
// output: the drawing is the same either way.
bool MayStayOnOneLine(const std::string& strText, double dSize, int nWidth) {
    if (strText.size() > MAX_ONE_LINE_BYTES) {
        return false;
    }
    std::size_t nChars = 0;
    for (std::size_t i = 0; i < strText.size(); ++i) {
        const auto b = static_cast<unsigned char>(strText[i]);
        if ((b & 0xC0) != 0x80) {
            ++nChars;
        }
        if ((b < 0x20 && b != '\t') || b == 0x7F) {
            return false;
        }
        if (b == 0xC2 && i + 1 < strText.size()) {
            const auto b1 = static_cast<unsigned char>(strText[i + 1]);
            if (b1 == 0x85 || b1 == 0xAD) {  // U+0085, U+00AD
                return false;
            }
        }
        if (b == 0xE2 && i + 2 < strText.size() && static_cast<unsigned char>(strText[i + 1]) == 0x80) {
            const auto b2 = static_cast<unsigned char>(strText[i + 2]);
            if (b2 == 0xA8 || b2 == 0xA9) {  // U+2028, U+2029
                return false;
            }
        }
    }
    return static_cast<double>(nChars) * NARROWEST_AVERAGE * dSize * PANGO_SCALE <= nWidth;
}

// The offset at which Pango places a left-to-right line of nLine units in a
// layout nWidth units wide (Pango units), as its alignment does: a centred
// line of whole pixels in a box of whole pixels starts on a whole pixel.
int AlignedOffset(PangoAlignment alignment, int nWidth, int nLine) {
    if (alignment == PANGO_ALIGN_RIGHT) {
        return nWidth - nLine;
    }
    if (alignment == PANGO_ALIGN_CENTER) {
        const int nOffset = (nWidth - nLine) / 2;
        if (((nWidth | nLine) & (PANGO_SCALE - 1)) == 0) {
            return PANGO_UNITS_ROUND(nOffset);
        }
        return nOffset;
    }
    return 0;
}

}  // namespace

double CCairoDeviceContext::ScreenUnitsPerLogical(double dDpi, double dDevicePixelRatio) {
    return dDpi / 254.0 * dDevicePixelRatio;
}

CCairoDeviceContext::CCairoDeviceContext(cairo_t* cr, double dUnitsPerLogical, bool bPrinting,
                                         CTextLayoutCache* pLayouts)
    : m_cr(cr),
      m_dUnitsPerLogical(std::isfinite(dUnitsPerLogical) && dUnitsPerLogical > 0.0 ? dUnitsPerLogical : 1.0),
      m_bPrinting(bPrinting),
      m_bPixelSurface(cairo_surface_get_type(cairo_get_target(cr)) == CAIRO_SURFACE_TYPE_IMAGE),
      m_bTextGlyphs(cairo_surface_has_show_text_glyphs(cairo_get_target(cr)) != 0) {
    cairo_save(m_cr);  // restored in the destructor
    cairo_save(m_cr);  // the clip level, restored by ResetClip

    if (pLayouts == nullptr) {
        m_pOwnLayouts = std::make_unique<CTextLayoutCache>(OWN_LAYOUT_BUDGET);
        pLayouts = m_pOwnLayouts.get();
    }
    m_pLayouts = pLayouts;
    m_pLayouts->Attach(m_cr);

    CPangoFontFactory factory;
    std::unique_ptr<CFont> pDefault = factory.CreateFont(FACE_GOTHIC, DEFAULT_FONT_HEIGHT);
    m_pDefaultFont.reset(static_cast<CPangoFont*>(pDefault.release()));
    // The default font starts out selected, so that SelectFont never hands
    // back null as the previous font: selecting null keeps the current font,
    // and a caller restoring "no font" would keep its own, soon deleted, one.
    m_pFont = m_pDefaultFont.get();
}

CCairoDeviceContext::~CCairoDeviceContext() {
    Flush();
    cairo_restore(m_cr);
    cairo_restore(m_cr);
}

CPen CCairoDeviceContext::SelectPen(const CPen& pen) {
    const CPen previous = m_pen;
    m_pen = pen;
    return previous;
}

CFont* CCairoDeviceContext::SelectFont(CFont* pFont) {
    CFont* pPrevious = m_pFont;
    if (pFont != nullptr) {
        m_pFont = pFont;
    }
    return pPrevious;
}

int CCairoDeviceContext::SetBkMode(int nMode) {
    const int nPrevious = m_nBkMode;
    if (nMode == TRANSPARENT || nMode == OPAQUE) {
        m_nBkMode = nMode;
    }
    return nPrevious;
}

COLORREF CCairoDeviceContext::SetTextColor(COLORREF color) {
    const COLORREF previous = m_crText;
    if (color != m_crText &&
        std::any_of(m_batches.begin(), m_batches.end(), [](const CBatch& batch) { return batch.pen.bUseTextColor; })) {
        Flush();
    }
    m_crText = color;
    return previous;
}

CPoint CCairoDeviceContext::SetWindowOrg(CPoint pt) {
    const CPoint previous = m_ptOrg;
    m_ptOrg = pt;
    return previous;
}

double CCairoDeviceContext::ToDeviceX(int x) const {
    return (static_cast<double>(x) - m_ptOrg.x) * m_dUnitsPerLogical;
}

double CCairoDeviceContext::ToDeviceY(int y) const {
    return -(static_cast<double>(y) - m_ptOrg.y) * m_dUnitsPerLogical;
}

void CCairoDeviceContext::IntersectClipRect(const CRect& rc) {
    Flush();
    double x1 = ClampDevice(ToDeviceX(rc.left));
    double y1 = ClampDevice(ToDeviceY(rc.top));
    double x2 = ClampDevice(ToDeviceX(rc.right));
    double y2 = ClampDevice(ToDeviceY(rc.bottom));
    if (m_bPixelSurface) {
        SnapToPixel(x1, y1, false, false);
        SnapToPixel(x2, y2, false, false);
    }
    ClipToBox(m_cr, x1, y1, x2, y2);
}

bool CCairoDeviceContext::GetClipBox(CRect& rc) const {
    double x1 = 0.0;
    double y1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;
    cairo_clip_extents(m_cr, &x1, &y1, &x2, &y2);
    const double k = m_dUnitsPerLogical;
    // A pen along the edge reaches a pixel and a printer line's half width
    // beyond it.
    double dPixelX = 1.0;
    double dPixelY = 1.0;
    cairo_device_to_user_distance(m_cr, &dPixelX, &dPixelY);
    const double dSlack = (std::fabs(dPixelX) + std::fabs(dPixelY)) / k + 4.0;
    rc.left = TruncToLogical(std::floor(x1 / k + m_ptOrg.x - dSlack));
    rc.right = TruncToLogical(std::ceil(x2 / k + m_ptOrg.x + dSlack));
    rc.top = TruncToLogical(std::ceil(-y1 / k + m_ptOrg.y + dSlack));
    rc.bottom = TruncToLogical(std::floor(-y2 / k + m_ptOrg.y - dSlack));
    return true;
}

void CCairoDeviceContext::ResetClip() {
    Flush();
    cairo_restore(m_cr);
    cairo_save(m_cr);
}

void CCairoDeviceContext::MoveTo(int x, int y) {
    m_ptCurrent = CPoint{x, y};
    m_nLastBatch = NO_BATCH;
}

void CCairoDeviceContext::LineTo(int x, int y) {
    const CPoint from = m_ptCurrent;
    m_ptCurrent = CPoint{x, y};
    if (m_pen.nStyle == PS_NULL) {
        m_nLastBatch = NO_BATCH;
        return;
    }
    AddLine(from, m_ptCurrent);
}

// Moves a user-space point to a pixel boundary of the target, or to a pixel
// centre on the axes asked for, so that one-pixel lines cover whole pixels.
void CCairoDeviceContext::SnapToPixel(double& dx, double& dy, bool bCentreX, bool bCentreY) const {
    cairo_user_to_device(m_cr, &dx, &dy);
    dx = std::floor(dx + 0.5) + (bCentreX ? 0.5 : 0.0);
    dy = std::floor(dy + 0.5) + (bCentreY ? 0.5 : 0.0);
    cairo_device_to_user(m_cr, &dx, &dy);
}

void CCairoDeviceContext::AddLine(CPoint from, CPoint to) {
    const bool bHorizontal = from.y == to.y && from.x != to.x;
    const bool bVertical = from.x == to.x && from.y != to.y;
    const std::int64_t nPeriod = m_pen.DashPeriod();
    // A line of a dash pattern runs right or down, so that it starts where
    // its pattern is counted from; drawn the other way it covers the same.
    if (nPeriod > 0 && ((bHorizontal && from.x > to.x) || (bVertical && from.y < to.y))) {
        std::swap(from, to);
    }
    double dx1 = ToDeviceX(from.x);
    double dy1 = ToDeviceY(from.y);
    double dx2 = ToDeviceX(to.x);
    double dy2 = ToDeviceY(to.y);
    const double dStartX = dx1;
    const double dStartY = dy1;
    if (!ClipSegment(dx1, dy1, dx2, dy2)) {
        m_nLastBatch = NO_BATCH;
        return;
    }
    if (m_pen.nWidth <= 0 && m_bPixelSurface) {
        // A horizontal line runs along a pixel row, a vertical one along a
        // column; each covers its start pixel and stops before its end pixel.
        const bool bRow = dy1 == dy2;
        const bool bColumn = dx1 == dx2;
        const bool bCentreX = !bRow || bColumn;
        const bool bCentreY = !bColumn || bRow;
        SnapToPixel(dx1, dy1, bCentreX, bCentreY);
        SnapToPixel(dx2, dy2, bCentreX, bCentreY);
    }
    const std::size_t nBatch = PendingBatch();
    CBatch& batch = m_batches[nBatch];
    const bool bJoined = nBatch == m_nLastBatch && !batch.lines.empty() && batch.lines.back().x2 == dx1 &&
                         batch.lines.back().y2 == dy1;
    m_nLastBatch = nBatch;
    double dOffset = 0.0;
    if (nPeriod > 0 && (bHorizontal || bVertical)) {
        // Counted on the logical axis, exactly; then moved by what clipping
        // and pixel snapping took off the start.
        const std::int64_t nAlong = bHorizontal ? std::int64_t{from.x} : -std::int64_t{from.y};
        const std::int64_t nInPeriod = ((nAlong - m_pen.nDashPhase) % nPeriod + nPeriod) % nPeriod;
        dOffset = static_cast<double>(nInPeriod) * m_dUnitsPerLogical;
        const double dMoved = bHorizontal ? dx1 - dStartX : dy1 - dStartY;
        if (dMoved != 0.0) {
            const double dPeriod = static_cast<double>(nPeriod) * m_dUnitsPerLogical;
            dOffset = std::fmod(dOffset + dMoved, dPeriod);
            if (dOffset < 0.0) {
                dOffset += dPeriod;
            }
        }
    }
    batch.lines.push_back(CSegment{dx1, dy1, dx2, dy2, bJoined, dOffset});
}

std::size_t CCairoDeviceContext::PendingBatch() {
    for (std::size_t i = 0; i < m_batches.size(); ++i) {
        if (m_batches[i].pen == m_pen) {
            return i;
        }
    }
    if (!m_batches.empty() && ColorOf(m_batches.front().pen) != ColorOf(m_pen)) {
        Flush();
    }
    m_batches.push_back(CBatch{m_pen, {}});
    return m_batches.size() - 1;
}

void CCairoDeviceContext::SetUpPen(const CPen& pen) {
    const bool bHairline = pen.nWidth <= 0;
    double dWidth = 0.0;
    if (bHairline) {
        double dUnit = 1.0;
        double dZero = 0.0;
        cairo_device_to_user_distance(m_cr, &dUnit, &dZero);
        dWidth = std::hypot(dUnit, dZero);
    } else {
        dWidth = pen.nWidth * m_dUnitsPerLogical;
    }
    cairo_set_line_width(m_cr, dWidth);
    cairo_set_line_cap(m_cr, CAIRO_LINE_CAP_BUTT);
    if (pen.DashPeriod() == 0 && (pen.nStyle == PS_DASH || pen.nStyle == PS_DOT)) {
        const double* pPattern = pen.nStyle == PS_DASH ? DASH_PATTERN : DOT_PATTERN;
        const double dFactor = std::max(1.0, bHairline ? 1.0 : dWidth);
        const double dashes[2] = {pPattern[0] * dFactor, pPattern[1] * dFactor};
        cairo_set_dash(m_cr, dashes, 2, 0.0);
    }
    SetSourceColor(m_cr, ColorOf(pen));
}

void CCairoDeviceContext::Flush() {
    // Text first: the lines were stroked over the text they meet when text
    // was shown at once.
    FlushText();
    for (CBatch& batch : m_batches) {
        cairo_save(m_cr);
        SetUpPen(batch.pen);
        Stroke(batch);
        cairo_restore(m_cr);
    }
    m_batches.clear();
    m_nLastBatch = NO_BATCH;
}

void CCairoDeviceContext::Stroke(CBatch& batch) {
    std::vector<CSegment>& lines = batch.lines;
    if (batch.pen.DashPeriod() == 0) {
        cairo_new_path(m_cr);
        for (const CSegment& seg : lines) {
            if (!seg.bJoined) {
                cairo_move_to(m_cr, seg.x1, seg.y1);
            }
            cairo_line_to(m_cr, seg.x2, seg.y2);
        }
        cairo_stroke(m_cr);
        return;
    }
    // A pattern starts afresh at every subpath, so each line is a subpath of
    // its own, and the lines that start at the same place in the pattern
    // share a stroke.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const CSegment& a, const CSegment& b) { return a.dOffset < b.dOffset; });
    const double dashes[2] = {batch.pen.nDash * m_dUnitsPerLogical, batch.pen.nGap * m_dUnitsPerLogical};
    cairo_new_path(m_cr);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const CSegment& seg = lines[i];
        cairo_move_to(m_cr, seg.x1, seg.y1);
        cairo_line_to(m_cr, seg.x2, seg.y2);
        if (i + 1 == lines.size() || lines[i + 1].dOffset != seg.dOffset) {
            cairo_set_dash(m_cr, dashes, 2, seg.dOffset);
            cairo_stroke(m_cr);
        }
    }
}

// Whether the layout's ink, drawn at (x, y) scaled by dScale, lies inside
// the box: clipping to the box would then change nothing, and a print
// surface is spared a clip for every cell. The background of opaque text
// covers the logical extents, so it is tested too.
bool CCairoDeviceContext::InkInside(CTextLayoutCache::CLaidOut& laidOut, double x, double y, double dScale,
                                    double bx1, double by1, double bx2, double by2) const {
    const PangoRectangle& ink = laidOut.GetInk();
    const PangoRectangle& logical = laidOut.GetLogical();
    const PangoRectangle& r = m_nBkMode == OPAQUE ? logical : ink;
    // Pango keeps extents in int; for text far larger than any page they may
    // have wrapped around. Such text is clipped rather than trusted.
    if (r.width < 0 || r.height < 0 || ink.width < 0 || ink.height < 0) {
        return false;
    }
    auto toDevice = [dScale](std::int64_t n) { return static_cast<double>(n) / PANGO_SCALE * dScale; };
    const std::int64_t nLeft = std::min<std::int64_t>(r.x, ink.x);
    const std::int64_t nTop = std::min<std::int64_t>(r.y, ink.y);
    const std::int64_t nRight = std::max(std::int64_t{r.x} + r.width, std::int64_t{ink.x} + ink.width);
    const std::int64_t nBottom = std::max(std::int64_t{r.y} + r.height, std::int64_t{ink.y} + ink.height);
    return x + toDevice(nLeft) >= bx1 && x + toDevice(nRight) <= bx2 && y + toDevice(nTop) >= by1 &&
           y + toDevice(nBottom) <= by2;
}

const CPangoFont* CCairoDeviceContext::CurrentPangoFont() const {
    // Fonts of another factory carry nothing to lay text out with.
    if (const auto* pFont = dynamic_cast<const CPangoFont*>(m_pFont)) {
        return pFont;
    }
    return m_pDefaultFont.get();
}

CTextLayoutCache::CLaidOut* CCairoDeviceContext::FindOrLayOut(const CTextLayoutCache::CKey& key,
                                                              const CPangoFont* pFont, bool bSingleLine,
                                                              int nAlignment) {
    if (CTextLayoutCache::CLaidOut* pLaidOut = m_pLayouts->Find(key)) {
        return pLaidOut;
    }
    std::string strShown = LayoutText((key.nFormat & DT_NOPREFIX) != 0 ? key.strText : StripPrefixes(key.strText));
    if (!g_utf8_validate(strShown.data(), static_cast<gssize>(strShown.size()), nullptr)) {
        gchar* pszValid = g_utf8_make_valid(strShown.data(), static_cast<gssize>(strShown.size()));
        strShown = pszValid;
        g_free(pszValid);
    }
    // A vector surface draws a line of text from its glyphs, which shaping
    // gives without a layout; pixels are drawn from the layout.
    if (key.nWidth == -1 && !m_bPixelSurface && m_bShapeAlone) {
        return m_pLayouts->AddLine(key, std::move(strShown), pFont->GetDescription(), bSingleLine);
    }
    CTextLayoutCache::CLaidOut* pLaidOut = m_pLayouts->Add(key, strShown.size());
    CTextLayoutCache::SetUpLayout(pLaidOut->GetLayout(), strShown, pFont->GetDescription(), key.dSize, bSingleLine,
                                  key.nWidth, nAlignment);
    return pLaidOut;
}

PangoLayout* CCairoDeviceContext::GetLastLayout() const {
    return m_pLastDrawn != nullptr ? m_pLastDrawn->GetLayout() : nullptr;
}

std::vector<std::string> CCairoDeviceContext::GetLastLines() const {
    std::vector<std::string> lines;
    PangoLayout* pLayout = GetLastLayout();
    if (pLayout == nullptr) {
        return lines;
    }
    const char* pszText = pango_layout_get_text(pLayout);
    for (GSList* p = pango_layout_get_lines_readonly(pLayout); p != nullptr; p = p->next) {
        const auto* pLine = static_cast<const PangoLayoutLine*>(p->data);
        lines.emplace_back(pszText + pLine->start_index, static_cast<std::size_t>(pLine->length));
    }
    return lines;
}

int CCairoDeviceContext::DrawText(const std::string& strText, CRect& rc, unsigned nFormat) {
    const bool bCalcRect = (nFormat & DT_CALCRECT) != 0;
    m_pLastDrawn = nullptr;
    if (strText.empty()) {
        if (bCalcRect) {
            rc.right = rc.left;
            rc.bottom = rc.top;
        }
        return 0;
    }
    const CPangoFont* pFont = CurrentPangoFont();
    const double k = m_dUnitsPerLogical;
    const double dSize = pFont->GetDeviceSize(k);
    if (!std::isfinite(dSize) || dSize <= 0.0) {
        return 0;
    }
    const double dScale = std::max(1.0, dSize / MAX_LAYOUT_SIZE);  // layout units to device units
    const double dLayoutSize = dSize / dScale;

    const bool bSingleLine = (nFormat & DT_SINGLELINE) != 0;
    const bool bWrap = !bSingleLine && (nFormat & DT_WORDBREAK) != 0;
    const double x0 = ToDeviceX(rc.left);
    const double y0 = ToDeviceY(rc.top);
    const double x1 = ToDeviceX(rc.right);
    const double y1 = ToDeviceY(rc.bottom);
    const double dBoxWidth = x1 - x0;

    int nWidth = -1;
    if (bWrap) {
        const double dPango = dBoxWidth / dScale * PANGO_SCALE;
        // Pango needs a positive width; a box of no width gets one character a line.
        nWidth = static_cast<int>(std::clamp(dPango, 1.0, static_cast<double>(std::numeric_limits<int>::max() / 2)));
    }
    PangoAlignment alignment = PANGO_ALIGN_LEFT;
    if (bWrap && (nFormat & DT_CENTER) != 0) {
        alignment = PANGO_ALIGN_CENTER;
    } else if (bWrap && (nFormat & DT_RIGHT) != 0) {
        alignment = PANGO_ALIGN_RIGHT;
    }
    const CTextLayoutCache::CKey key{strText, pFont->GetDescription(), dLayoutSize, nWidth,
                                     bWrap ? nFormat & (DT_WORDBREAK | DT_CENTER | DT_RIGHT | DT_NOPREFIX)
                                           : nFormat & (DT_SINGLELINE | DT_NOPREFIX)};
    // Where Pango would align the one line of wrapped text within the box,
    // in Pango units right of the box's left edge, when it is drawn from the
    // unbroken layout.
    int nAlignedAt = 0;
    // A cell is measured and then drawn in the same box: the second call
    // takes the layout the first one found, unless a layout has been made
    // since, which may have pushed it out of the cache.
    CTextLayoutCache::CLaidOut* pLaidOut = nullptr;
    if (m_pLastLayout != nullptr && m_nLastMade == m_pLayouts->GetLayoutsMade() && m_lastKey == key) {
        pLaidOut = m_pLastLayout;
        nAlignedAt = m_nLastAlignedAt;
    } else {
        // Most cell texts fit their box on one line. Such a text is laid out
        // as one line, without line breaking, and that layout serves every
        // box it fits: the same glyphs at the same places as the wrapped
        // layout, which is looked for only when it does not fit.
        if (bWrap && m_bOneLineLayouts && MayStayOnOneLine(strText, dLayoutSize, nWidth)) {
            CTextLayoutCache::CLaidOut* pLine = FindOrLayOut(
                CTextLayoutCache::CKey{strText, key.pDescription, dLayoutSize, -1, nFormat & DT_NOPREFIX}, pFont,
                false, PANGO_ALIGN_LEFT);
            const PangoRectangle& line = pLine->GetLogical();
            if (pLine->IsOneLeftToRightLine() && line.x == 0 && line.width <= nWidth) {
                pLaidOut = pLine;
                nAlignedAt = AlignedOffset(alignment, nWidth, line.width);
            }
        }
        if (pLaidOut == nullptr) {
            pLaidOut = FindOrLayOut(key, pFont, bSingleLine, alignment);
        }
        m_lastKey = key;
        m_pLastLayout = pLaidOut;
        m_nLastAlignedAt = nAlignedAt;
        m_nLastMade = m_pLayouts->GetLayoutsMade();
    }
    m_pLastDrawn = pLaidOut;

    const PangoRectangle& logical = pLaidOut->GetLogical();
    const double dTextWidth = static_cast<double>(logical.width) / PANGO_SCALE * dScale;
    const double dTextHeight = static_cast<double>(logical.height) / PANGO_SCALE * dScale;
    const int nHeight = ToLogicalLength(dTextHeight, k);
    if (bCalcRect) {
        rc.right = SatAdd(rc.left, ToLogicalLength(dTextWidth, k));
        rc.bottom = SatSub(rc.top, nHeight);
        return nHeight;
    }

    // Wrapped text is aligned by Pango within the box; a single line is
    // placed here, so that it may overflow the box on either side.
    double x = x0 + static_cast<double>(nAlignedAt) / PANGO_SCALE * dScale;
    if (!bWrap) {
        if ((nFormat & DT_CENTER) != 0) {
            x += (dBoxWidth - dTextWidth) / 2.0;
        } else if ((nFormat & DT_RIGHT) != 0) {
            x += dBoxWidth - dTextWidth;
        }
        x -= static_cast<double>(logical.x) / PANGO_SCALE * dScale;
    }
    if (dSize > MAX_DRAWN_SIZE || std::fabs(x) > DEVICE_LIMIT || std::fabs(y0) > DEVICE_LIMIT) {
        return nHeight;
    }

    // Pending lines stay pending: the text neither covers nor is covered by
    // them in any way that their order would change, and the lines of a whole
    // page are stroked together. A vector surface takes the glyphs of
    // transparent text at their places, without a layout to draw; pixels
    // come from the layout, placed as they always were.
    const bool bClip = (nFormat & DT_NOCLIP) == 0 && !InkInside(*pLaidOut, x, y0, dScale, x0, y0, x1, y1);
    const std::vector<CTextLayoutCache::CGlyphRun>* pRuns =
        !m_bPixelSurface && m_nBkMode == TRANSPARENT && dScale == 1.0 ? m_pLayouts->GetGlyphRuns(*pLaidOut) : nullptr;
    if (pRuns != nullptr && !bClip) {
        QueueGlyphs(*pRuns, x, y0);
        return nHeight;
    }
    if (m_nBkMode == OPAQUE || (!m_texts.empty() && m_crQueuedText != m_crText)) {
        // Its background covers whatever text came before; text of another
        // colour lies under it.
        FlushText();
    }
    if (!bClip && dScale == 1.0) {
        // Placed by a translation alone, without a state of its own to save and
        // restore.
        cairo_matrix_t matrix;
        cairo_get_matrix(m_cr, &matrix);
        cairo_translate(m_cr, x, y0);
        if (m_nBkMode == OPAQUE) {
            SetSourceColor(m_cr, m_crBk);
            cairo_rectangle(m_cr, static_cast<double>(logical.x) / PANGO_SCALE,
                            static_cast<double>(logical.y) / PANGO_SCALE,
                            static_cast<double>(logical.width) / PANGO_SCALE,
                            static_cast<double>(logical.height) / PANGO_SCALE);
            cairo_fill(m_cr);
        }
        SetSourceColor(m_cr, m_crText);
        pango_cairo_show_layout(m_cr, pLaidOut->GetLayout());
        cairo_set_matrix(m_cr, &matrix);
        return nHeight;
    }
    cairo_save(m_cr);
    if (bClip) {
        double cx1 = ClampDevice(x0);
        double cy1 = ClampDevice(y0);
        double cx2 = ClampDevice(x1);
        double cy2 = ClampDevice(y1);
        if (m_bPixelSurface) {
            SnapToPixel(cx1, cy1, false, false);
            SnapToPixel(cx2, cy2, false, false);
        }
        ClipToBox(m_cr, cx1, cy1, cx2, cy2);
    }
    if (pRuns != nullptr) {
        SetSourceColor(m_cr, m_crText);
        ShowGlyphs(*pRuns, x, y0);
        cairo_restore(m_cr);
        return nHeight;
    }
    cairo_translate(m_cr, x, y0);
    cairo_scale(m_cr, dScale, dScale);
    if (m_nBkMode == OPAQUE) {
        SetSourceColor(m_cr, m_crBk);
        cairo_rectangle(m_cr, static_cast<double>(logical.x) / PANGO_SCALE, static_cast<double>(logical.y) / PANGO_SCALE,
                        static_cast<double>(logical.width) / PANGO_SCALE,
                        static_cast<double>(logical.height) / PANGO_SCALE);
        cairo_fill(m_cr);
    }
    SetSourceColor(m_cr, m_crText);
    pango_cairo_show_layout(m_cr, pLaidOut->GetLayout());
    cairo_restore(m_cr);
    return nHeight;
}

void CCairoDeviceContext::QueueGlyphs(const std::vector<CTextLayoutCache::CGlyphRun>& runs, double x, double y) {
    std::size_t nGlyphs = 0;
    for (const CTextLayoutCache::CGlyphRun& run : runs) {
        nGlyphs += run.glyphs.size();
    }
    const bool bFull = std::any_of(m_texts.begin(), m_texts.end(), [nGlyphs](const CTextBatch& batch) {
        return batch.glyphs.size() + nGlyphs > MAX_QUEUED_GLYPHS;
    });
    if (bFull || (!m_texts.empty() && m_crQueuedText != m_crText)) {
        FlushText();
    }
    m_crQueuedText = m_crText;
    for (const CTextLayoutCache::CGlyphRun& run : runs) {
        auto it = std::find_if(m_texts.begin(), m_texts.end(),
                               [&run](const CTextBatch& batch) { return batch.pFont == run.pFont; });
        if (it == m_texts.end()) {
            m_texts.push_back(CTextBatch{cairo_scaled_font_reference(run.pFont), {}, {}, {}});
            it = m_texts.end() - 1;
        }
        const std::size_t nAt = it->glyphs.size();
        it->glyphs.resize(nAt + run.glyphs.size());
        cairo_glyph_t* pOut = it->glyphs.data() + nAt;
        for (const cairo_glyph_t& glyph : run.glyphs) {
            *pOut++ = cairo_glyph_t{glyph.index, x + glyph.x, y + glyph.y};
        }
        it->strText += run.strText;
        it->clusters.insert(it->clusters.end(), run.clusters.begin(), run.clusters.end());
    }
}

void CCairoDeviceContext::ShowGlyphs(const std::vector<CTextLayoutCache::CGlyphRun>& runs, double x, double y) {
    std::vector<cairo_glyph_t> glyphs;
    for (const CTextLayoutCache::CGlyphRun& run : runs) {
        glyphs.clear();
        for (const cairo_glyph_t& glyph : run.glyphs) {
            glyphs.push_back(cairo_glyph_t{glyph.index, x + glyph.x, y + glyph.y});
        }
        ShowTextBatch(run.pFont, glyphs.data(), glyphs.size(), run.strText, run.clusters.data(), run.clusters.size());
    }
}

void CCairoDeviceContext::ShowTextBatch(cairo_scaled_font_t* pFont, const cairo_glyph_t* pGlyphs, std::size_t nGlyphs,
                                        const std::string& strText, const cairo_text_cluster_t* pClusters,
                                        std::size_t nClusters) {
    cairo_set_scaled_font(m_cr, pFont);
    if (m_bTextGlyphs) {
        cairo_show_text_glyphs(m_cr, strText.data(), static_cast<int>(strText.size()), pGlyphs,
                               static_cast<int>(nGlyphs), pClusters, static_cast<int>(nClusters),
                               static_cast<cairo_text_cluster_flags_t>(0));
    } else {
        cairo_show_glyphs(m_cr, pGlyphs, static_cast<int>(nGlyphs));
    }
}

void CCairoDeviceContext::FlushText() {
    if (m_texts.empty()) {
        return;
    }
    SetSourceColor(m_cr, m_crQueuedText);
    for (CTextBatch& batch : m_texts) {
        ShowTextBatch(batch.pFont, batch.glyphs.data(), batch.glyphs.size(), batch.strText, batch.clusters.data(),
                      batch.clusters.size());
        cairo_scaled_font_destroy(batch.pFont);
    }
    m_texts.clear();
}
