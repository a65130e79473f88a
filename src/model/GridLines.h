#pragma once
// CGridLines: the edges of a table's slots, gathered while the slots are
// drawn and drawn once they all are, each line once: an edge two slots
// share is one stroke, and a row of edges of one style along a grid line is
// one line.
//
// What shows is what drawing every slot's four edges on its own shows:
// where edges of two styles lie on one another, the solid one covers the
// dashed one. On the screen a dashed edge keeps its own line, since the
// screen's dashes start afresh at each line; a printer's dashes are
// anchored at the origin, so its dashed edges join like solid ones.

#include <cstdint>
#include <vector>

class CDeviceContext;
class CFormPage;
struct CRenderContext;

class CGridLines {
public:
    // An edge of style nStyle (LINE_*; those that draw nothing are left
    // out) from (x1, y) right to (x2, y), or from (x, y1) down to (x, y2),
    // in logical units.
    void AddHorizontal(int nStyle, int y, int x1, int x2);
    void AddVertical(int nStyle, int x, int y1, int y2);

    // Draws the lines in the device context's text colour, with the pens of
    // its device, and puts the pen selected before back. A printer's dashed
    // lines are cut a little beyond the drawable area of pPage (when there
    // is one) at the scale of rc.
    void Draw(CDeviceContext* pDC, const CFormPage* pPage, const CRenderContext& rc);

private:
    // An edge along one axis: nAt across it (-y of a horizontal edge, x of
    // a vertical one), from nFrom to nTo along it (x, or -y), nFrom < nTo.
    struct CEdge {
        std::int64_t nAt;
        std::int64_t nFrom;
        std::int64_t nTo;
        int nStyle;
    };
    // A line to draw, on the same axes.
    struct CLine {
        std::int64_t nAt;
        std::int64_t nFrom;
        std::int64_t nTo;
    };
    static void Add(std::vector<CEdge>& edges, int nStyle, std::int64_t nAt, std::int64_t nFrom, std::int64_t nTo);
    // The solid and dashed lines the edges make, edge by edge along each
    // grid line; bJoinDashes: dashed edges that meet or overlap make one
    // line.
    static void Resolve(std::vector<CEdge>& edges, bool bJoinDashes, std::vector<CLine>& solid,
                        std::vector<CLine>& dashed);

    std::vector<CEdge> m_horizontal;
    std::vector<CEdge> m_vertical;
};
