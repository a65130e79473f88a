#pragma once
// CTableCaption: one line of text above its table. The table owns it and
// draws it, handing it where the table lies.

#include <string>

#include "gfx/Types.h"
#include "model/FontSpec.h"

class CDeviceContext;
struct CRenderContext;

class CTableCaption {
public:
    CTableCaption(int nAlign, const CFontSpec& font, const std::string& strText);

    // Draws the caption above a table whose top-left corner lies at corner
    // (logical units) and which is dTableWidth mm wide.
    void Draw(CDeviceContext* pDC, const CRenderContext& rc, CPoint corner, double dTableWidth);

    int m_nAlign;
    CFontSpec m_font;
    std::string m_strText;  // UTF-8
};
