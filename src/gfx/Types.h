#pragma once
// Small geometric value types shared by the model and every device.
// Coordinates are logical units of 0.1 mm with y pointing up, unless a
// comment says device pixels.

#include <cstdint>

struct CPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const CPoint&, const CPoint&) = default;
};

struct CSize {
    int cx = 0;
    int cy = 0;
    friend bool operator==(const CSize&, const CSize&) = default;
};

// left, top, right, bottom; in the y-up
// mapping top is greater than bottom.
struct CRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    friend bool operator==(const CRect&, const CRect&) = default;
};

// 0x00BBGGRR, as RGB() builds it.
using COLORREF = std::uint32_t;
constexpr COLORREF RGB(int r, int g, int b) {
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
