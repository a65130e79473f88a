#pragma once
// The text of a page that a rectangle takes in, for copying: titles,
// captions and table cells whose area meets the rectangle, in reading
// order (top to bottom, then left to right). Cells of one table row are
// joined by tabs, rows and other texts by line feeds.

#include <string>

#include "gfx/Types.h"

class CForm;

// rcPage: in the page's logical units at the zoom dScale (origin at the
// page's top-left corner, y up), either corner first.
std::string SelectedPageText(const CForm& form, int nPage, const CRect& rcPage, double dScale);
