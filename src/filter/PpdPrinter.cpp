/*
 * Answers the print engine's questions about papers and margins from an opened PPD file, and
 * copies the finished document to the filter's output stream. The constructor opens the file and
 * marks the options, which GetDefaultMargins later reads back, while the other paper queries look
 * sizes up through FindPaper. A null m_pPpd stands for a queue without a PPD file, but a failed
 * open leaves it null too, so IsOpen must be checked before any query.
 */
#include "filter/PpdPrinter.h"

// The PPD interface is what CUPS hands a filter for its queue; libcups marks
// it deprecated in favour of IPP queries, which a filter cannot make.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <cups/ppd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "model/Constants.h"

namespace {

// Paper sizes in points, upright.
struct CPaperPoints {
    double dWidth;
    double dLength;
    const char* pszName;
};

CPaperPoints PaperPoints(int nPaperSize) {
    constexpr double POINTS_PER_MM = 72.0 / 25.4;
    if (nPaperSize == PAPER_A3) return {297 * POINTS_PER_MM, 420 * POINTS_PER_MM, "A3"};
    // A4 comes out as about 595.28 by 841.89 points; any value but PAPER_A3 ends here.
    return {210 * POINTS_PER_MM, 297 * POINTS_PER_MM, "A4"};
}

// PPD files round paper sizes to whole points.
bool SameLength(double a, double b) { return std::fabs(a - b) <= 1.5; }

// Points to hundredths of a millimetre, never negative.
int PointsToHundredths(double dPoints) {
    // The negated test also sends NaN to 0.
    if (!(dPoints > 0)) return 0;
    const double d = std::round(dPoints * 2540.0 / 72.0);
    // The cap comes before the cast, since converting a double outside the range of int is
    // undefined.
    return d > 1e6 ? 1000000 : static_cast<int>(d);
}

// The PPD gives the printable area as coordinates from the lower left corner, so right and top are
// subtracted from the sheet's size: a width of 595 with right at 577 leaves 18 points, which
// become 635.
CPrinterMargins MarginsOf(const ppd_size_t& size) {
    CPrinterMargins margins;
    margins.left = PointsToHundredths(size.left);
    margins.bottom = PointsToHundredths(size.bottom);
    margins.right = PointsToHundredths(size.width - size.right);
    margins.top = PointsToHundredths(size.length - size.top);
    return margins;
}

}  // namespace

CPpdPrinter::CPpdPrinter(const std::string& strPpd, int nOptions, cups_option_s* pOptions, std::FILE* pOut)
    : m_pOut(pOut) {
    if (strPpd.empty()) {
        m_bOpen = true;
        return;
    }
    m_pPpd = ppdOpenFile(strPpd.c_str());
    if (m_pPpd == nullptr) {
        int nLine = 0;
        const ppd_status_t status = ppdLastError(&nLine);
        m_strError = strPpd + ": " +
                     (status == PPD_FILE_OPEN_ERROR ? std::strerror(errno) : ppdErrorString(status)) +
                     (status == PPD_FILE_OPEN_ERROR ? "" : " on line " + std::to_string(nLine));
        return;
    }
    // Defaults are marked first so that the job's options override them; in the reverse order the
    // job's choices would be lost.
    ppdMarkDefaults(m_pPpd);
    cupsMarkOptions(m_pPpd, nOptions, pOptions);
    m_bOpen = true;
}

CPpdPrinter::~CPpdPrinter() {
    if (m_pPpd != nullptr) ppdClose(m_pPpd);
}

std::string CPpdPrinter::GetName() const {
    const char* pszName = std::getenv("PRINTER");
    return pszName != nullptr ? pszName : "";
}

// Callers rule out a null m_pPpd first. The result points into the PPD data and is valid until
// ppdClose.
const ppd_size_t* CPpdPrinter::FindPaper(int nPaperSize) const {
    const CPaperPoints paper = PaperPoints(nPaperSize);
    const ppd_size_t* pFound = nullptr;
    for (int i = 0; i < m_pPpd->num_sizes; ++i) {
        const ppd_size_t& size = m_pPpd->sizes[i];
        if (!SameLength(size.width, paper.dWidth) || !SameLength(size.length, paper.dLength)) continue;
        // The plain size before its variants (borderless, with other trays).
        if (std::string_view(size.name) == paper.pszName) return &size;
        if (pFound == nullptr) pFound = &size;
    }
    return pFound;
}

int CPpdPrinter::GetMediaCount() {
    if (m_pPpd == nullptr) return 2;  // A3 and A4
    return m_pPpd->num_sizes;
}

bool CPpdPrinter::HasPaper(int nPaperSize) {
    return m_pPpd == nullptr || FindPaper(nPaperSize) != nullptr;
}

int CPpdPrinter::GetPaperMargins(int nPaperSize, CPrinterMargins& margins) {
    margins = CPrinterMargins();
    if (m_pPpd == nullptr) return PRINTER_OK;
    const ppd_size_t* pSize = FindPaper(nPaperSize);
    if (pSize == nullptr) return PRINTER_NO_MEDIA;
    margins = MarginsOf(*pSize);
    return PRINTER_OK;
}

int CPpdPrinter::GetDefaultMargins(CPrinterMargins& margins) {
    margins = CPrinterMargins();
    if (m_pPpd == nullptr) return PRINTER_OK;
    // The size the job's options chose, or else the queue's default.
    const ppd_size_t* pSize = ppdPageSize(m_pPpd, nullptr);
    if (pSize == nullptr) return PRINTER_NO_MEDIA;
    margins = MarginsOf(*pSize);
    return PRINTER_OK;
}

bool CPpdPrinter::SubmitPostScript(const std::string&, std::FILE* pData, std::string& strError) {
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pData)) > 0;) {
        if (std::fwrite(buffer, 1, n, m_pOut) != n) {
            strError = std::strerror(errno);
            return false;
        }
    }
    // fread returns 0 at the end and on failure alike, so ferror tells them apart; the flush
    // brings out write errors still waiting in the buffer.
    if (std::ferror(pData) || std::fflush(m_pOut) != 0) {
        strError = std::strerror(errno);
        return false;
    }
    return true;
}

#pragma GCC diagnostic pop
