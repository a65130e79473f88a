#pragma once
// CPangoFontFactory: fonts for the cairo device context, made from installed
// Japanese faces through Pango and fontconfig.
//
// A font is device-independent: it knows its face and its character cell
// height in logical units, and how large a Pango size gives that cell. The
// device context multiplies by its own device units per logical unit when it
// draws, so one font serves the screen at any zoom and every print surface.

#include <memory>
#include <string>

#include <pango/pango.h>

#include "gfx/Font.h"

class CPangoFont : public CFont {
public:
    // pDescription names the family only; dSizePerHeight is the Pango
    // absolute size (in any unit) that gives a character cell of one unit.
    CPangoFont(int nFace, int nHeight, const PangoFontDescription* pDescription, double dSizePerHeight);
    ~CPangoFont() override;
    CPangoFont(const CPangoFont&) = delete;
    CPangoFont& operator=(const CPangoFont&) = delete;

    int GetFace() const override { return m_nFace; }
    int GetHeight() const override { return m_nHeight; }

    // The family (no size set); owned by the factory's face record.
    const PangoFontDescription* GetDescription() const { return m_pDescription; }
    // The Pango absolute size, in device units, for a device with dUnitsPerLogical
    // device units per logical unit.
    double GetDeviceSize(double dUnitsPerLogical) const { return m_dSizePerHeight * m_nHeight * dUnitsPerLogical; }

private:
    int m_nFace;
    int m_nHeight;
    const PangoFontDescription* m_pDescription;
    double m_dSizePerHeight;
};

class CPangoFontFactory : public CFontFactory {
public:
    CPangoFontFactory();
    ~CPangoFontFactory() override;

    // A font of the face kind with a character cell of nHeight logical units;
    // null for a height of zero or less.
    std::unique_ptr<CFont> CreateFont(int nFace, int nHeight) override;

    // The family a face kind resolves to: the first installed of the face's
    // candidates, or a generic serif / sans-serif family when none is.
    static const std::string& GetFamily(int nFace);
    // Character cell height (ascent + descent) of the face per unit of Pango
    // absolute size, measured once per process.
    static double GetCellPerSize(int nFace);
};
