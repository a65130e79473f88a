#pragma once
// CRecordingDeviceContext: a device context for tests. It draws nothing; it
// records every call with the state in force, and measures text with fixed
// metrics so that positions can be checked to the logical unit:
//   - a half-width character (printable ASCII, half-width katakana) is h/2
//     wide, every other character h wide, where h is the selected font's
//     height; a line of n half-width and m full-width characters is
//     m * h + (n * h) / 2 wide;
//   - a line is h high; wrapped text breaks at line feeds and, greedily, where
//     the next character would pass the rectangle's width (a line holds at
//     least one character);
//   - DT_SINGLELINE text is one line, a line feed counting as nothing.
// The device maps logical to device units as a real backend does:
// device x = (x - origin.x) * k, device y = -(y - origin.y) * k.

#include <optional>
#include <string>
#include <vector>

#include "gfx/DeviceContext.h"

// A rectangle in device units, y down (top < bottom).
struct CDeviceRect {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
    friend bool operator==(const CDeviceRect&, const CDeviceRect&) = default;
};

struct CDevicePoint {
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const CDevicePoint&, const CDevicePoint&) = default;
};

// One segment drawn by LineTo.
struct CRecordedLine {
    CPen pen;
    CPoint from;  // logical
    CPoint to;
    CDevicePoint devFrom;
    CDevicePoint devTo;
};

// One line of a drawn text as the metrics placed it.
struct CRecordedTextLine {
    std::string strText;
    CPoint pt;  // logical top-left corner
    int nWidth = 0;
};

// One DrawText call that drew (not measured).
struct CRecordedText {
    std::string strText;
    CRect rc;  // as passed
    unsigned nFormat = 0;
    int nFontFace = -1;  // -1: the device's own font
    int nFontHeight = 0;
    int nHeight = 0;  // the returned height
    int nBkMode = 0;
    std::vector<CRecordedTextLine> lines;
    CDevicePoint devTopLeft;  // rc's top-left corner in device units
    bool bClipped = false;  // clipped to rc (no DT_NOCLIP)
};

struct CRecordedCall {
    enum Kind {
        SELECT_PEN,
        SELECT_FONT,
        SET_BK_MODE,
        SET_WINDOW_ORG,
        INTERSECT_CLIP,
        RESET_CLIP,
        MOVE_TO,
        LINE_TO,
        MEASURE_TEXT,
        DRAW_TEXT,
    };
    explicit CRecordedCall(Kind k) : kind(k) {}
    Kind kind;
    CPen pen;              // SELECT_PEN: the new pen
    int nFontFace = -1;    // SELECT_FONT: the font now selected
    int nFontHeight = 0;
    int nMode = 0;         // SET_BK_MODE
    CPoint pt;             // SET_WINDOW_ORG, MOVE_TO, LINE_TO
    CRect rc;              // INTERSECT_CLIP, MEASURE_TEXT, DRAW_TEXT (as passed)
    std::string strText;   // MEASURE_TEXT, DRAW_TEXT
    unsigned nFormat = 0;  // MEASURE_TEXT, DRAW_TEXT
};

class CRecordingDeviceContext : public CDeviceContext {
public:
    // nStockFontHeight: the height of the font the device starts with.
    explicit CRecordingDeviceContext(bool bPrinting = false, int nStockFontHeight = 40);
    ~CRecordingDeviceContext() override;

    // --- device info
    bool IsPrinting() const override { return m_bPrinting; }

    // --- state
    CPen SelectPen(const CPen& pen) override;
    CFont* SelectFont(CFont* pFont) override;
    int SetBkMode(int nMode) override;
    COLORREF GetTextColor() const override { return m_textColor; }
    CPoint GetWindowOrg() const override { return m_windowOrg; }
    CPoint SetWindowOrg(CPoint pt) override;
    void IntersectClipRect(const CRect& rc) override;
    void ResetClip() override;

    // --- path painting
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;

    // --- text
    int DrawText(const std::string& strText, CRect& rc, unsigned nFormat) override;

    // --- test controls and what was recorded
    void SetPrinting(bool bPrinting) { m_bPrinting = bPrinting; }
    void SetTextColor(COLORREF color) { m_textColor = color; }
    // Device units per logical unit (k above).
    void SetDeviceScale(double k) { m_dDeviceScale = k; }
    CDevicePoint ToDevice(CPoint pt) const;

    CPen GetPen() const { return m_pen; }
    CFont* GetFont() const { return m_pFont; }
    CFont* GetStockFont() const;
    int GetBkMode() const { return m_nBkMode; }
    // The clip region in device units, or none when nothing clips.
    const std::optional<CDeviceRect>& GetClip() const { return m_clip; }

    const std::vector<CRecordedCall>& GetCalls() const { return m_calls; }
    const std::vector<CRecordedLine>& GetLines() const { return m_lines; }
    const std::vector<CRecordedText>& GetTexts() const { return m_texts; }
    // Forgets what was recorded; the state (pen, font, origin, clip) stays.
    void ClearRecords();

    // The metrics, usable without drawing.
    static int TextWidth(const std::string& strLine, int nFontHeight);
    static std::vector<std::string> WrapText(const std::string& strText, int nWidth, int nFontHeight);

private:
    int FontHeight() const;
    int FontFace() const;

    class CStockFont;
    bool m_bPrinting;
    std::unique_ptr<CStockFont> m_pStockFont;
    CFont* m_pFont;
    CPen m_pen;
    int m_nBkMode = OPAQUE;
    COLORREF m_textColor = RGB(0, 0, 0);
    CPoint m_windowOrg;
    CPoint m_current;
    double m_dDeviceScale = 1.0;
    std::optional<CDeviceRect> m_clip;
    std::vector<CRecordedCall> m_calls;
    std::vector<CRecordedLine> m_lines;
    std::vector<CRecordedText> m_texts;
};
