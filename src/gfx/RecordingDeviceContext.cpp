/*
 * Keeps the drawing state in members and appends an entry to m_calls for state changes, moves,
 * lines and text. LineTo and DrawText also store a fuller record in m_lines or m_texts, with
 * device coordinates worked out by ToDevice from the origin and scale of that moment, so both have
 * to be set before drawing. Text goes through WrapText and TextWidth, which share NextChar and
 * HalfUnits, so measuring and drawing agree. A selected font is borrowed and must stay alive while
 * it is selected.
 */
#include "gfx/RecordingDeviceContext.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

#include "gfx/LogicalUnits.h"

class CRecordingDeviceContext::CStockFont : public CFont {
public:
    explicit CStockFont(int nHeight) : m_nHeight(nHeight) {}
    int GetFace() const override { return -1; }
    int GetHeight() const override { return m_nHeight; }

private:
    int m_nHeight;
};

namespace {

// Decodes the UTF-8 character at i and advances i; a stray byte counts as
// one character on its own.
char32_t NextChar(const std::string& s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    int nLen = 1;
    char32_t cp = b0;
    if (b0 >= 0xF0 && b0 < 0xF8) {
        nLen = 4;
        cp = b0 & 0x07;
    } else if (b0 >= 0xE0) {
        nLen = 3;
        cp = b0 & 0x0F;
    } else if (b0 >= 0xC0) {
        nLen = 2;
        cp = b0 & 0x1F;
    }
    // A sequence cut off by the end of the string, or a lead byte of 0xF8 and above, skips this
    // block and is consumed as one byte. For E3 81 82, cp goes from 3 to 0xC1 to 0x3042.
    if (nLen > 1 && b0 < 0xF8 && i + static_cast<std::size_t>(nLen) <= s.size()) {
        for (int k = 1; k < nLen; ++k) {
            const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((b & 0xC0) != 0x80) {
                // Only the lead byte is consumed, so the next call starts at the following byte
                // and a valid character there is not lost.
                ++i;
                return 0xFFFD;
            }
            cp = (cp << 6) | (b & 0x3F);
        }
        i += static_cast<std::size_t>(nLen);
        return cp;
    }
    ++i;
    return b0 < 0x80 ? cp : 0xFFFD;
}

// Width of one character in half units of the font height: 0, 1 or 2.
int HalfUnits(char32_t cp) {
    // Control characters take no room, and that includes a line feed left inside DT_SINGLELINE
    // text.
    if (cp < 0x20 || cp == 0x7F) {
        return 0;
    }
    if (cp < 0x7F || (cp >= 0xFF61 && cp <= 0xFF9F)) {
        return 1;
    }
    return 2;
}

// Wide intermediate results back into the int range. Within that range a
// double holds them exactly; beyond it they saturate.
int Saturate(std::int64_t v) { return TruncToLogical(static_cast<double>(v)); }

// Width of a line of the given half units.
std::int64_t WidthOfHalfUnits(std::int64_t nHalfUnits, int nFontHeight) {
    // Halving comes last, so a line is rounded once and not per character: three half units at
    // height 25 give 75 / 2 = 37, where 3 * 12 would give 36.
    return (nHalfUnits * nFontHeight) / 2;
}

}  // namespace

// m_pFont is initialised from m_pStockFont, which relies on the stock font being declared first in
// the class.
CRecordingDeviceContext::CRecordingDeviceContext(bool bPrinting, int nStockFontHeight)
    : m_bPrinting(bPrinting), m_pStockFont(std::make_unique<CStockFont>(nStockFontHeight)), m_pFont(m_pStockFont.get()) {}

CRecordingDeviceContext::~CRecordingDeviceContext() = default;

CFont* CRecordingDeviceContext::GetStockFont() const {
    return m_pStockFont.get();
}

int CRecordingDeviceContext::FontHeight() const {
    return m_pFont->GetHeight();
}

int CRecordingDeviceContext::FontFace() const {
    return m_pFont == m_pStockFont.get() ? -1 : m_pFont->GetFace();
}

CPen CRecordingDeviceContext::SelectPen(const CPen& pen) {
    const CPen previous = m_pen;
    m_pen = pen;
    CRecordedCall call(CRecordedCall::SELECT_PEN);
    call.pen = pen;
    m_calls.push_back(call);
    return previous;
}

CFont* CRecordingDeviceContext::SelectFont(CFont* pFont) {
    CFont* pPrevious = m_pFont;
    // Null leaves the current font in place, so m_pFont is never null here; the call is still
    // recorded, with the font that remains selected.
    if (pFont != nullptr) {
        m_pFont = pFont;
    }
    CRecordedCall call(CRecordedCall::SELECT_FONT);
    call.nFontFace = FontFace();
    call.nFontHeight = FontHeight();
    m_calls.push_back(call);
    return pPrevious;
}

int CRecordingDeviceContext::SetBkMode(int nMode) {
    const int nPrevious = m_nBkMode;
    m_nBkMode = nMode;
    CRecordedCall call(CRecordedCall::SET_BK_MODE);
    call.nMode = nMode;
    m_calls.push_back(call);
    return nPrevious;
}

CPoint CRecordingDeviceContext::SetWindowOrg(CPoint pt) {
    const CPoint previous = m_windowOrg;
    m_windowOrg = pt;
    CRecordedCall call(CRecordedCall::SET_WINDOW_ORG);
    call.pt = pt;
    m_calls.push_back(call);
    return previous;
}

CDevicePoint CRecordingDeviceContext::ToDevice(CPoint pt) const {
    // Widening to double before subtracting keeps extreme coordinates from overflowing int. With
    // origin (100, 200) and scale 2, the point (110, 190) maps to (20, 20).
    return CDevicePoint{(static_cast<double>(pt.x) - m_windowOrg.x) * m_dDeviceScale,
                        -(static_cast<double>(pt.y) - m_windowOrg.y) * m_dDeviceScale};
}

void CRecordingDeviceContext::IntersectClipRect(const CRect& rc) {
    const CDevicePoint a = ToDevice(CPoint{rc.left, rc.top});
    const CDevicePoint b = ToDevice(CPoint{rc.right, rc.bottom});
    // The y axis flips on the way to the device, so min and max put the corners back in order,
    // also for a rectangle passed with its sides swapped.
    CDeviceRect clip{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    if (m_clip) {
        clip.left = std::max(clip.left, m_clip->left);
        clip.top = std::max(clip.top, m_clip->top);
        clip.right = std::min(clip.right, m_clip->right);
        clip.bottom = std::min(clip.bottom, m_clip->bottom);
        // Regions that do not meet would leave right below left. Clipping 0..10 with 20..30 gives
        // left 20 and right 10, which becomes the empty span 20..20.
        clip.right = std::max(clip.right, clip.left);
        clip.bottom = std::max(clip.bottom, clip.top);
    }
    m_clip = clip;
    CRecordedCall call(CRecordedCall::INTERSECT_CLIP);
    call.rc = rc;
    m_calls.push_back(call);
}

void CRecordingDeviceContext::ResetClip() {
    m_clip.reset();
    m_calls.push_back(CRecordedCall(CRecordedCall::RESET_CLIP));
}

void CRecordingDeviceContext::MoveTo(int x, int y) {
    m_current = CPoint{x, y};
    CRecordedCall call(CRecordedCall::MOVE_TO);
    call.pt = m_current;
    m_calls.push_back(call);
}

void CRecordingDeviceContext::LineTo(int x, int y) {
    const CPoint to{x, y};
    // Pen and device points are stored by value, so later changes of pen, origin or scale do not
    // touch the record. This has to run before m_current moves to the end point.
    m_lines.push_back(CRecordedLine{m_pen, m_current, to, ToDevice(m_current), ToDevice(to)});
    m_current = to;
    CRecordedCall call(CRecordedCall::LINE_TO);
    call.pt = to;
    m_calls.push_back(call);
}

int CRecordingDeviceContext::TextWidth(const std::string& strLine, int nFontHeight) {
    std::int64_t nHalfUnits = 0;
    for (std::size_t i = 0; i < strLine.size();) {
        nHalfUnits += HalfUnits(NextChar(strLine, i));
    }
    return Saturate(WidthOfHalfUnits(nHalfUnits, nFontHeight));
}

std::vector<std::string> CRecordingDeviceContext::WrapText(const std::string& strText, int nWidth, int nFontHeight) {
    // Starting with one empty line means empty text still counts as one line high, and a trailing
    // line feed adds an empty last line.
    std::vector<std::string> lines(1);
    std::int64_t nHalfUnits = 0;
    for (std::size_t i = 0; i < strText.size();) {
        const std::size_t nStart = i;
        const char32_t cp = NextChar(strText, i);
        if (cp == U'\n') {
            lines.emplace_back();
            nHalfUnits = 0;
            continue;
        }
        const int nUnits = HalfUnits(cp);
        // The test for an empty line lets a character wider than the box still be placed, instead
        // of opening new lines in vain. At height 20 and width 50, two full-width characters take
        // 40; a third would make 60 and moves to the next line.
        if (!lines.back().empty() && WidthOfHalfUnits(nHalfUnits + nUnits, nFontHeight) > nWidth) {
            lines.emplace_back();
            nHalfUnits = 0;
        }
        lines.back().append(strText, nStart, i - nStart);
        nHalfUnits += nUnits;
    }
    return lines;
}

int CRecordingDeviceContext::DrawText(const std::string& strText, CRect& rc, unsigned nFormat) {
    const int h = FontHeight();
    std::vector<std::string> lines;
    if ((nFormat & DT_SINGLELINE) != 0) {
        lines.push_back(strText);
    } else if ((nFormat & DT_WORDBREAK) != 0) {
        lines = WrapText(strText, SatSub(rc.right, rc.left), h);
    } else {
        // Without word breaks only line feeds start new lines.
        lines = WrapText(strText, std::numeric_limits<int>::max(), h);
    }
    int nMaxWidth = 0;
    for (const std::string& line : lines) {
        nMaxWidth = std::max(nMaxWidth, TextWidth(line, h));
    }
    const int nHeight = Saturate(static_cast<std::int64_t>(h) * static_cast<std::int64_t>(lines.size()));

    CRecordedCall call((nFormat & DT_CALCRECT) != 0 ? CRecordedCall::MEASURE_TEXT : CRecordedCall::DRAW_TEXT);
    call.rc = rc;
    call.strText = strText;
    call.nFormat = nFormat;
    // Recorded before the measuring branch below changes rc, so the entry holds the rectangle as
    // passed.
    m_calls.push_back(call);

    if ((nFormat & DT_CALCRECT) != 0) {
        rc.right = SatAdd(rc.left, nMaxWidth);
        // Logical y grows upward, so the bottom lies below the top by subtraction: top 0 and
        // height 40 give bottom -40. The measured call returns here and leaves no entry in
        // m_texts.
        rc.bottom = SatSub(rc.top, nHeight);
        return nHeight;
    }

    CRecordedText text;
    text.strText = strText;
    text.rc = rc;
    text.nFormat = nFormat;
    text.nFontFace = FontFace();
    text.nFontHeight = h;
    text.nHeight = nHeight;
    text.nBkMode = m_nBkMode;
    text.devTopLeft = ToDevice(CPoint{rc.left, rc.top});
    text.bClipped = (nFormat & DT_NOCLIP) == 0;
    const std::int64_t nBoxWidth = static_cast<std::int64_t>(rc.right) - rc.left;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int w = TextWidth(lines[i], h);
        std::int64_t x = rc.left;
        if ((nFormat & DT_CENTER) != 0) {
            // Text of width 40 in a box of 100 starts 30 in; text of width 120 starts 10 left of
            // the box and hangs over both sides equally.
            x += (nBoxWidth - w) / 2;
        } else if ((nFormat & DT_RIGHT) != 0) {
            x = static_cast<std::int64_t>(rc.right) - w;
        }
        // Later lines lie at smaller y: with top 100 and height 40 the second line starts at 60.
        // The 64-bit arithmetic is saturated only when the point is stored.
        const std::int64_t y = static_cast<std::int64_t>(rc.top) - static_cast<std::int64_t>(i) * h;
        text.lines.push_back(CRecordedTextLine{lines[i], CPoint{Saturate(x), Saturate(y)}, w});
    }
    m_texts.push_back(std::move(text));
    return nHeight;
}

void CRecordingDeviceContext::ClearRecords() {
    m_calls.clear();
    m_lines.clear();
    m_texts.clear();
}
