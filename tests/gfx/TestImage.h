/*
 * Wraps an in-memory cairo surface and its context: tests draw through the borrowed context, then
 * compare what came out. All reading goes through Pixel, on which the ink test, the full dump and
 * the bounding box are built. The object owns both handles, so a borrowed context must not be used
 * after it is gone.
 */
#pragma once
// A white image surface with a cairo_t for the drawing tests; pixels are
// read back as 0xRRGGBB.

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <cairo.h>

class CImage {
public:
    CImage(int nWidth, int nHeight)
        : m_pSurface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, nWidth, nHeight)), m_cr(cairo_create(m_pSurface)) {
        // White stays the current source afterwards, so drawing code must set its own colour to
        // leave ink.
        cairo_set_source_rgb(m_cr, 1, 1, 1);
        cairo_paint(m_cr);
    }
    ~CImage() {
        cairo_destroy(m_cr);
        cairo_surface_destroy(m_pSurface);
    }
    // A copy would destroy the same two handles again.
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;
    cairo_t* Cr() const { return m_cr; }
    int Width() const { return cairo_image_surface_get_width(m_pSurface); }
    int Height() const { return cairo_image_surface_get_height(m_pSurface); }

    std::uint32_t Pixel(int x, int y) const {
        // Pending drawing must reach the memory before it is read directly.
        cairo_surface_flush(m_pSurface);
        const unsigned char* pData = cairo_image_surface_get_data(m_pSurface);
        const int nStride = cairo_image_surface_get_stride(m_pSurface);
        // Rows lie nStride bytes apart, and RGB24 leaves the top byte undefined, so 0xFF123456 is
        // masked to 0x123456.
        return *reinterpret_cast<const std::uint32_t*>(pData + y * nStride + x * 4) & 0xFFFFFF;
    }
    bool IsInk(int x, int y) const { return Pixel(x, y) != 0xFFFFFF; }

    // Every pixel, row by row.
    std::vector<std::uint32_t> Pixels() const {
        std::vector<std::uint32_t> pixels;
        pixels.reserve(static_cast<std::size_t>(Width()) * Height());
        for (int y = 0; y < Height(); ++y) {
            for (int x = 0; x < Width(); ++x) {
                pixels.push_back(Pixel(x, y));
            }
        }
        return pixels;
    }

    // The bounding box of every non-white pixel; false when there is none.
    bool InkBox(int& left, int& top, int& right, int& bottom) const {
        // The edges are inclusive: a single ink pixel at (3, 5) gives left = right = 3 and top =
        // bottom = 5.
        left = INT_MAX;
        top = INT_MAX;
        right = INT_MIN;
        bottom = INT_MIN;
        for (int y = 0; y < Height(); ++y) {
            for (int x = 0; x < Width(); ++x) {
                if (IsInk(x, y)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        return left != INT_MAX;
    }

private:
    // Declared before m_cr because members initialise in this order and the context needs the
    // surface.
    cairo_surface_t* m_pSurface;
    cairo_t* m_cr;
};
