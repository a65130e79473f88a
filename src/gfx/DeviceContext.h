#pragma once
// CDeviceContext: the one drawing interface the model knows.
//
// Logical units are 0.1 mm, x grows to the right and y grows upwards, so
// points below the origin have negative y. Every backend maps a logical point
// to its device itself:
//     device x =  (x - origin.x) * k
//     device y = -(y - origin.y) * k
// with k device units per logical unit. The model applies g_dScale itself;
// the device never scales.

#include <cstdint>
#include <string>

#include "gfx/Font.h"
#include "gfx/Types.h"

// Pen styles.
enum : int { PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_NULL = 5 };

// Background modes.
enum : int { TRANSPARENT = 1, OPAQUE = 2 };

// Text drawing flags (a subset of the classic DrawText flags).
enum : unsigned {
    DT_LEFT = 0x0000,
    DT_CENTER = 0x0001,
    DT_RIGHT = 0x0002,
    DT_TOP = 0x0000,
    DT_WORDBREAK = 0x0010,
    DT_SINGLELINE = 0x0020,
    DT_NOCLIP = 0x0100,
    DT_CALCRECT = 0x0400,
    DT_NOPREFIX = 0x0800,
};

// A pen is a plain value: style, width in logical units (0 = one device
// pixel, whatever the scale) and colour. bUseTextColor draws in the device
// context's text colour instead of color.
//
// A dashed pen (PS_DASH) with a dash pattern draws nDash logical units and
// leaves out nGap, again and again, anchored at the logical origin: along a
// horizontal line a dash starts wherever (x - nDashPhase) is a multiple of
// the period nDash + nGap, along a vertical one wherever (-y - nDashPhase)
// is, whichever way the line runs. Lines that meet or continue one another
// thus show their dashes in one row, and a line drawn in pieces shows what
// it shows drawn whole. A slanted line starts with a dash. Without a pattern
// (nDash 0) PS_DASH and PS_DOT draw the device's own pattern from the start
// of each line.
struct CPen {
    int nStyle = PS_SOLID;
    int nWidth = 0;
    COLORREF color = RGB(0, 0, 0);
    bool bUseTextColor = false;
    int nDash = 0;
    int nGap = 0;
    int nDashPhase = 0;
    // nDash + nGap for a pen with a dash pattern, else 0.
    std::int64_t DashPeriod() const {
        return nStyle == PS_DASH && nDash > 0 && nGap >= 0 ? std::int64_t{nDash} + nGap : 0;
    }
    friend bool operator==(const CPen&, const CPen&) = default;
};

class CDeviceContext {
public:
    virtual ~CDeviceContext() = default;

    // --- device info
    // True when this context belongs to a print job (printer, PDF, PostScript).
    virtual bool IsPrinting() const = 0;

    // --- state
    // Selects a pen; returns the one selected before.
    virtual CPen SelectPen(const CPen& pen) = 0;
    // Selects a font (null keeps the current one); returns the previous font.
    virtual CFont* SelectFont(CFont* pFont) = 0;
    // Sets TRANSPARENT or OPAQUE; returns the previous mode.
    virtual int SetBkMode(int nMode) = 0;
    // The colour text and text-coloured pens are drawn in.
    virtual COLORREF GetTextColor() const = 0;
    // Window origin: the logical point that maps to the device origin.
    virtual CPoint GetWindowOrg() const = 0;
    // Sets the window origin; returns the previous one.
    virtual CPoint SetWindowOrg(CPoint pt) = 0;
    // Narrows the clip region to the rectangle (logical units).
    virtual void IntersectClipRect(const CRect& rc) = 0;
    // Removes every clip set with IntersectClipRect.
    virtual void ResetClip() = 0;
    // The logical rectangle (top > bottom) outside which nothing drawn can
    // show, a little larger than the clip so that pens along its edge count
    // as inside; false when the device cannot tell. Drawing leaves out what
    // lies wholly outside it.
    virtual bool GetClipBox(CRect& rc) const {
        (void)rc;
        return false;
    }

    // --- path painting
    // Moves the current position.
    virtual void MoveTo(int x, int y) = 0;
    // Draws a line with the selected pen from the current position to (x, y),
    // which becomes the current position. Lines drawn one after another
    // without a move between them are joined.
    virtual void LineTo(int x, int y) = 0;

    // --- text
    // Draws or measures text in the selected font. rc is in logical units
    // (top > bottom). With DT_CALCRECT nothing is drawn: rc.right becomes
    // rc.left + the text width and rc.bottom becomes rc.top - the text
    // height. Returns the text height in logical units (positive).
    // DT_SINGLELINE draws one line at (rc.left, rc.top); DT_WORDBREAK wraps at
    // the width of rc and at line feeds; without DT_NOCLIP the text is clipped
    // to rc.
    virtual int DrawText(const std::string& strText, CRect& rc, unsigned nFormat) = 0;
};
