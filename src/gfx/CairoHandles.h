#pragma once
// Owners of cairo objects: a surface or a context goes when its holder does,
// on every path out of the code that made it.

#include <cairo.h>
#include <memory>

struct CCairoSurfaceDeleter {
    void operator()(cairo_surface_t* p) const { cairo_surface_destroy(p); }
};
struct CCairoContextDeleter {
    void operator()(cairo_t* p) const { cairo_destroy(p); }
};
using CSurfacePtr = std::unique_ptr<cairo_surface_t, CCairoSurfaceDeleter>;
using CContextPtr = std::unique_ptr<cairo_t, CCairoContextDeleter>;
