#pragma once
// CTableCell: one slot of a table grid: empty, defined (a TD's top-left
// slot) or covered (inside another TD's span).
//
// A large table holds a million slots, so a slot keeps only what is its
// own, in small types: spans, edge styles, alignments and flags. Its text
// lies in the table's text store (each text after its length), its font in
// the table's list of cell fonts, and its place follows from the column
// and row offsets that Layout computes: the table's GetCellText,
// GetCellFont and GetCellBox give them as a slot of its own held them.

#include <cstdint>

// Where a slot lies, in mm from the table's top-left corner: its own column
// and row (m_dLeft to m_dRight, m_dTop to m_dBottom) and, for a defined
// slot, the right and bottom edges of its whole span (0.0 for the others).
// An empty slot has no extent: it sits where the last slot before it in
// its row ended. All 0.0 before Layout.
struct CCellBox {
    double m_dTop = 0.0;
    double m_dLeft = 0.0;
    double m_dRight = 0.0;
    double m_dBottom = 0.0;
    double m_dSpanRight = 0.0;
    double m_dSpanBottom = 0.0;
};

class CTableCell {
public:
    // The widest span a slot holds (the parser allows far less).
    static constexpr int MAX_SPAN = 0xFFFF;
    // Values outside an edge style's or alignment's set are kept as one
    // value that is none of them, so that they resolve, draw and dump as
    // any such value does.
    static constexpr int OTHER_VALUE = -1;
    static int Narrow(int nValue, int nLast) { return nValue >= 0 && nValue <= nLast ? nValue : OTHER_VALUE; }

    // Defined slot: where its text, led by its length, starts in the table's
    // text store. The other slots have no text; Layout keeps there, for an
    // empty slot, the column whose left edge the slot sits on.
    std::uint32_t m_nTextStart = 0;
    std::uint16_t m_nColSpan = 1;
    std::uint16_t m_nRowSpan = 1;
    int m_nTopLine : 3 = 3;  // LINE_UNSET
    int m_nBottomLine : 3 = 3;
    int m_nLeftLine : 3 = 3;
    int m_nRightLine : 3 = 3;
    int m_nAlign : 3 = 0;   // ALIGN_LEFT
    int m_nVAlign : 3 = 1;  // VALIGN_CENTER
    bool m_bDefined : 1 = false;
    bool m_bCovered : 1 = false;
    // Index into the table's cell fonts; 0 is the default spec. A table of
    // more fonts than this holds keeps the index of a defined slot from
    // WIDE_FONT on in its list of wide fonts, under the slot's text start.
    static constexpr unsigned WIDE_FONT = 0xFFF;
    unsigned m_nFont : 12 = 0;
};

static_assert(sizeof(CTableCell) <= 12, "a grid slot stays small: tables hold a million of them");
