// Laid-out text: what the layout cache keeps and for how long, one cache per
// drawing thread, text that fits its box on one line laid out without line
// breaking, the screen's glyph outlines, text outside the clip that is never
// laid out at all, and a cell's text placed by what was laid out.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include "gfx/CairoDeviceContext.h"
#include "gfx/PangoFontFactory.h"
#include "gfx/TextLayoutCache.h"
#include "model/Constants.h"
#include "model/FontSpec.h"
#include "model/Form.h"
#include "model/FormPage.h"
#include "model/RenderContext.h"
#include "model/TableItem.h"
#include "TestImage.h"

namespace {

const std::string A = "\xE3\x81\x82";          // あ
const std::string ITEM = "\xE5\x93\x81\xE5\x90\x8D";  // 品名
const std::string YEN = "\xEF\xBF\xA5";        // ￥ (full width)

const unsigned CELL = DT_WORDBREAK | DT_NOPREFIX;

// What a layout puts where: every line's extents and baseline, every run's
// position and every glyph's advance and offsets, in Pango units.
std::vector<int> Geometry(PangoLayout* pLayout) {
    std::vector<int> values;
    PangoRectangle ink;
    PangoRectangle logical;
    pango_layout_get_extents(pLayout, &ink, &logical);
    values.insert(values.end(), {logical.x, logical.y, logical.width, logical.height});
    PangoLayoutIter* pIter = pango_layout_get_iter(pLayout);
    do {
        PangoRectangle line;
        pango_layout_iter_get_line_extents(pIter, nullptr, &line);
        values.insert(values.end(), {line.x, line.y, line.width, line.height, pango_layout_iter_get_baseline(pIter)});
        if (PangoLayoutRun* pRun = pango_layout_iter_get_run(pIter)) {
            PangoRectangle run;
            pango_layout_iter_get_run_extents(pIter, nullptr, &run);
            values.insert(values.end(), {run.x, run.width});
            for (int i = 0; i < pRun->glyphs->num_glyphs; ++i) {
                const PangoGlyphGeometry& g = pRun->glyphs->glyphs[i].geometry;
                values.insert(values.end(), {static_cast<int>(pRun->glyphs->glyphs[i].glyph), g.width, g.x_offset,
                                             g.y_offset});
            }
        }
    } while (pango_layout_iter_next_run(pIter));
    pango_layout_iter_free(pIter);
    return values;
}

cairo_status_t AppendBytes(void* pClosure, const unsigned char* pData, unsigned int nLength) {
    static_cast<std::string*>(pClosure)->append(reinterpret_cast<const char*>(pData), nLength);
    return CAIRO_STATUS_SUCCESS;
}


}  // namespace

// A wrapped text that fits its box on one line is laid out unbroken, and
// that one layout serves every box it fits. Pixels, PDF and measurements
// are the same as when it is broken at the box's width.
TEST(TextLayoutCache, TextThatFitsItsBoxIsLaidOutUnbrokenWithTheSameOutput) {
    CPangoFontFactory factory;
    std::unique_ptr<CFont> pGothic = factory.CreateFont(FACE_GOTHIC, 40);
    std::unique_ptr<CFont> pMincho = factory.CreateFont(FACE_MINCHO, 35);
    struct CCase {
        const char* pszName;
        std::string strText;
        CFont* pFont;
        int nBoxWidth;  // logical units
        int nFits;  // 1: fits on one line, 0: does not, -1: just about, depending on the scale
    };
    const CCase cases[] = {
        {"Japanese", ITEM + A, pMincho.get(), 190, 1},
        {"digits and a yen sign", YEN + "12,540", pMincho.get(), 290, 1},
        {"Latin with blanks", "Form No. 10", pMincho.get(), 290, 1},
        {"a tab", ITEM + "\t" + A, pMincho.get(), 290, 1},
        // whole pixels of text in whole pixels of box: the centred line
        // starts on a whole pixel
        {"whole pixels, centred in an odd box", A + A, pGothic.get(), 201, 1},
        {"exactly as wide as the box", A + A, pGothic.get(), 80, -1},
        {"a word too wide", "1234567890123", pMincho.get(), 190, 0},
        {"two words too wide", "Form Internationalization", pMincho.get(), 190, 0},
        {"a line feed", ITEM + "\n" + A, pMincho.get(), 290, 0},
    };
    for (const double k : {1.0, 0.75 * 96.0 / 254.0, 72.0 / 254.0}) {
        for (const CCase& c : cases) {
            for (const unsigned nAlign : {DT_LEFT, DT_CENTER, DT_RIGHT}) {
                SCOPED_TRACE(std::string(c.pszName) + ", align " + std::to_string(nAlign) + ", k " + std::to_string(k));
                CImage images[2] = {CImage(320, 80), CImage(320, 80)};
                std::string pdfs[2];
                CRect measured[2];
                std::vector<std::string> lines[2];
                std::vector<int> geometry[2];
                for (int i = 0; i < 2; ++i) {
                    const bool bOneLine = i == 0;
                    const CRect rcBox{12, -10, 12 + c.nBoxWidth, -70};
                    {
                        CCairoDeviceContext dc(images[i].Cr(), k, false);
                        dc.SetOneLineLayouts(bOneLine);
                        dc.SelectFont(c.pFont);
                        dc.SetBkMode(TRANSPARENT);
                        measured[i] = rcBox;
                        dc.DrawText(c.strText, measured[i], CELL | nAlign | DT_CALCRECT);
                        CRect rc = rcBox;
                        dc.DrawText(c.strText, rc, CELL | nAlign);
                        lines[i] = dc.GetLastLines();
                        geometry[i] = Geometry(dc.GetLastLayout());
                        const bool bUnbroken = pango_layout_get_width(dc.GetLastLayout()) == -1;
                        if (c.nFits >= 0 || k == 1.0) {
                            EXPECT_EQ(bUnbroken, bOneLine && c.nFits != 0);
                        }
                    }
                    cairo_surface_t* pPdf = cairo_pdf_surface_create_for_stream(AppendBytes, &pdfs[i], 320, 80);
                    // One creation date for both, so that two exports that
                    // fall in different seconds still compare equal.
                    cairo_pdf_surface_set_metadata(pPdf, CAIRO_PDF_METADATA_CREATE_DATE, "2026-01-01T00:00:00Z");
                    cairo_t* cr = cairo_create(pPdf);
                    {
                        CCairoDeviceContext dc(cr, k, true);
                        dc.SetOneLineLayouts(bOneLine);
                        dc.SelectFont(c.pFont);
                        dc.SetBkMode(TRANSPARENT);
                        CRect rc = rcBox;
                        dc.DrawText(c.strText, rc, CELL | nAlign);
                    }
                    cairo_destroy(cr);
                    cairo_surface_finish(pPdf);
                    cairo_surface_destroy(pPdf);
                }
                EXPECT_EQ(measured[0], measured[1]);
                EXPECT_EQ(lines[0], lines[1]);
                EXPECT_TRUE(images[0].Pixels() == images[1].Pixels());
                EXPECT_FALSE(pdfs[0].empty());
                EXPECT_TRUE(pdfs[0] == pdfs[1]);
                if (lines[0].size() == 1) {
                    // The unbroken layout stands unaligned at the box's left
                    // edge; apart from that shift it is the wrapped one.
                    ASSERT_EQ(geometry[0].size(), geometry[1].size());
                    EXPECT_EQ(geometry[0][2], geometry[1][2]);  // the width
                    EXPECT_EQ(geometry[0][3], geometry[1][3]);  // the height
                }
            }
        }
    }
}

// Text met again, on the same page or a later one, is not laid out again:
// measuring a cell and drawing it, every page of a batch and every box the
// text fits share one layout.
TEST(TextLayoutCache, RepeatedTextIsLaidOutOnce) {
    CPangoFontFactory factory;
    std::unique_ptr<CFont> pFont = factory.CreateFont(FACE_MINCHO, 35);
    CTextLayoutCache layouts;
    CImage image(400, 100);
    const std::string texts[] = {ITEM, "12,540", "K-0001"};
    PangoLayout* pFirst = nullptr;
    guint nFirstSerial = 0;
    for (int nPage = 0; nPage < 20; ++nPage) {
        // Each page, or each part of a window, places its drawing by a
        // translation of its own: that is no reason to lay anything out anew.
        cairo_save(image.Cr());
        cairo_translate(image.Cr(), 3.5 * nPage, 7.25 * nPage);
        {
            CCairoDeviceContext dc(image.Cr(), 1.0, nPage % 2 == 0, &layouts);
            dc.SelectFont(pFont.get());
            for (const std::string& strText : texts) {
                for (const int nBoxWidth : {150, 200, 380}) {
                    for (const unsigned nAlign : {DT_LEFT, DT_RIGHT}) {
                        CRect rcMeasure{10, -10, 10 + nBoxWidth, -60};
                        dc.DrawText(strText, rcMeasure, CELL | nAlign | DT_CALCRECT);
                        CRect rc{10, -10, 10 + nBoxWidth, -60};
                        dc.DrawText(strText, rc, CELL | nAlign);
                    }
                }
                if (pFirst == nullptr) {
                    pFirst = dc.GetLastLayout();
                    nFirstSerial = pango_layout_get_serial(pFirst);
                }
            }
        }
        cairo_restore(image.Cr());
    }
    EXPECT_EQ(layouts.GetLayoutsMade(), 3u);
    EXPECT_EQ(layouts.GetCount(), 3u);
    // Not shaped and broken again either.
    EXPECT_EQ(pango_layout_get_serial(pFirst), nFirstSerial);

    // Drawn at another scale, the layouts follow it.
    cairo_save(image.Cr());
    cairo_scale(image.Cr(), 2.0, 2.0);
    {
        CCairoDeviceContext dc(image.Cr(), 1.0, false, &layouts);
    }
    cairo_restore(image.Cr());
    EXPECT_NE(pango_layout_get_serial(pFirst), nFirstSerial);

    // Wrapped in a box it does not fit, a text gets a layout for that width.
    CCairoDeviceContext dc(image.Cr(), 1.0, false, &layouts);
    dc.SelectFont(pFont.get());
    for (int i = 0; i < 5; ++i) {
        CRect rc{10, -10, 60, -90};
        EXPECT_EQ(dc.DrawText("12,540", rc, CELL | DT_CALCRECT), 35);  // one word: one line
        CRect rcJapanese{10, -10, 60, -90};
        EXPECT_EQ(dc.DrawText(ITEM, rcJapanese, CELL | DT_CALCRECT), 70);
    }
    EXPECT_EQ(layouts.GetLayoutsMade(), 5u);
}

// The cache keeps no more than its budget: the least recently used layouts
// go first, the one just made stays whatever it costs.
TEST(TextLayoutCache, ItsLimitEvictsTheLeastRecentlyUsed) {
    CPangoFontFactory factory;
    std::unique_ptr<CFont> pFont = factory.CreateFont(FACE_GOTHIC, 30);
    // Room for about four short texts.
    const std::size_t nBudget = 4 * 2300;
    CTextLayoutCache layouts(nBudget);
    CImage image(50, 50);
    CCairoDeviceContext dc(image.Cr(), 1.0, false, &layouts);
    dc.SelectFont(pFont.get());
    auto draw = [&dc](const std::string& strText) {
        CRect rc{0, 0, 1000, -100};
        dc.DrawText(strText, rc, DT_SINGLELINE | DT_NOCLIP | DT_NOPREFIX);
    };
    for (int i = 0; i < 10; ++i) {
        draw("text " + std::to_string(i));
    }
    EXPECT_EQ(layouts.GetLayoutsMade(), 10u);
    EXPECT_LE(layouts.GetCost(), nBudget);
    const std::size_t nKept = layouts.GetCount();
    EXPECT_GE(nKept, 2u);
    EXPECT_LT(nKept, 10u);

    // The newest are still there; the oldest was dropped and is laid out anew.
    for (std::size_t i = 10 - nKept; i < 10; ++i) {
        draw("text " + std::to_string(i));
    }
    EXPECT_EQ(layouts.GetLayoutsMade(), 10u);
    draw("text 0");
    EXPECT_EQ(layouts.GetLayoutsMade(), 11u);
    EXPECT_EQ(layouts.GetCount(), nKept);

    // A text larger than the whole budget is kept alone, for its drawing.
    draw(std::string(4000, 'x'));
    EXPECT_EQ(layouts.GetCount(), 1u);
    EXPECT_GT(layouts.GetCost(), nBudget);
}

// Thousands of texts coming and going in an order that mixes hits, misses,
// evictions and texts met again after their eviction: the cache finds
// exactly the texts that a plain list of the most recently used would
// still hold.
TEST(TextLayoutCache, FindsWhatTheMostRecentlyUsedListHolds) {
    const std::size_t nKeep = 300;
    const std::size_t nTextBytes = 8;
    // What an entry of an 8-byte text costs the cache.
    const std::size_t nEntryCost = 2048 + 24 * nTextBytes + nTextBytes;
    CTextLayoutCache layouts(nKeep * nEntryCost);
    CImage image(10, 10);
    layouts.Attach(image.Cr());
    std::list<std::string> recent;  // most recently used first
    std::uint32_t nState = 12345;
    for (int nStep = 0; nStep < 20000; ++nStep) {
        nState = nState * 1664525u + 1013904223u;
        // Mostly a few hundred texts, now and then one of thousands.
        const std::uint32_t nPick = (nState >> 8) % 16 == 0 ? (nState >> 12) % 4000 : (nState >> 12) % 400;
        char szText[16];
        std::snprintf(szText, sizeof szText, "t%07u", static_cast<unsigned>(nPick));
        const CTextLayoutCache::CKey key{szText, nullptr, 10.0, -1, 0};
        const auto it = std::find(recent.begin(), recent.end(), key.strText);
        const bool bHeld = it != recent.end();
        ASSERT_EQ(layouts.Find(key) != nullptr, bHeld) << "step " << nStep << ", " << szText;
        if (bHeld) {
            recent.splice(recent.begin(), recent, it);
        } else {
            ASSERT_NE(layouts.Add(key, nTextBytes), nullptr);
            recent.push_front(key.strText);
            if (recent.size() > nKeep) recent.pop_back();
        }
    }
    EXPECT_EQ(layouts.GetCount(), recent.size());
}

// Each drawing thread lays its text out in a cache of its own, as the export
// workers do; threads drawing the same pages side by side make the same
// pixels as one thread alone, each laying every text out once.
TEST(TextLayoutCache, EachDrawingThreadKeepsItsOwnCache) {
    CPangoFontFactory factory;
    std::unique_ptr<CFont> pFont = factory.CreateFont(FACE_MINCHO, 30);
    std::vector<std::string> texts;
    for (int i = 0; i < 24; ++i) {
        texts.push_back(ITEM + std::to_string(i * 37) + (i % 3 == 0 ? " " + A + A + A + A + A + A + A : ""));
    }
    constexpr int PAGES = 8;
    // cairo 1.16 keeps a scaled font's glyph cache unsafe across threads.
    static std::mutex cairoLock;
    auto drawPages = [&texts, &pFont](CImage& image, CTextLayoutCache& layouts) {
        for (int nPage = 0; nPage < PAGES; ++nPage) {
            // cairo's scaled fonts are used by one thread at a time.
            std::lock_guard<std::mutex> lock(cairoLock);
            cairo_set_source_rgb(image.Cr(), 1, 1, 1);
            cairo_paint(image.Cr());
            CCairoDeviceContext dc(image.Cr(), 1.0, false, &layouts);
            dc.SelectFont(pFont.get());
            dc.SetBkMode(TRANSPARENT);
            for (std::size_t i = 0; i < texts.size(); ++i) {
                const int y = -static_cast<int>(i % 12) * 40;
                const int x = static_cast<int>(i / 12) * 200;
                CRect rc{x, y, x + 190, y - 40};
                dc.DrawText(texts[i], rc, CELL);
            }
        }
    };
    CImage reference(400, 480);
    std::size_t nReferenceMade = 0;
    {
        CTextLayoutCache layouts;
        drawPages(reference, layouts);
        nReferenceMade = layouts.GetLayoutsMade();
    }
    // Every text once; the eight that wrap were tried on one line first.
    EXPECT_EQ(nReferenceMade, texts.size() + 8);
    constexpr int THREADS = 4;
    std::vector<std::unique_ptr<CImage>> images;
    std::vector<std::unique_ptr<CTextLayoutCache>> caches;
    for (int i = 0; i < THREADS; ++i) {
        images.push_back(std::make_unique<CImage>(400, 480));
        caches.push_back(std::make_unique<CTextLayoutCache>());
    }
    std::vector<std::thread> threads;
    for (int i = 0; i < THREADS; ++i) {
        threads.emplace_back([&, i] { drawPages(*images[i], *caches[i]); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    const std::vector<std::uint32_t> expected = reference.Pixels();
    for (int i = 0; i < THREADS; ++i) {
        SCOPED_TRACE("thread " + std::to_string(i));
        EXPECT_EQ(caches[i]->GetLayoutsMade(), nReferenceMade);
        EXPECT_TRUE(images[i]->Pixels() == expected);
    }
    // Layouts hold fonts: they go, like the fonts, one thread at a time.
    std::lock_guard<std::mutex> lock(cairoLock);
    caches.clear();
}

// The screen's glyph outlines are unhinted and grey, whatever the system's
// font configuration says; every glyph stays exactly where the layout for
// print puts it, at every zoom, while the pixels of small text change.
TEST(TextLayoutCache, ScreenGlyphsMoveNothing) {
    CPangoFontFactory factory;
    const std::string texts[] = {"45,878 1,582 83,998", ITEM + " " + YEN + "1,234 " + A + A + A + A + A + A + A + A,
                                 "Form Internationalization 8"};
    bool bPixelsDiffer = false;
    for (const double dZoom : {0.75, 1.0, 16.0}) {
        const double k = dZoom * 96.0 / 254.0;
        for (const int nFace : {FACE_MINCHO, FACE_GOTHIC}) {
            for (const int nHeight : {25, 35}) {
                std::unique_ptr<CFont> pFont = factory.CreateFont(nFace, nHeight);
                for (const std::string& strText : texts) {
                    SCOPED_TRACE(strText + ", zoom " + std::to_string(dZoom) + ", face " + std::to_string(nFace) +
                                 ", height " + std::to_string(nHeight));
                    std::vector<int> geometry[2];
                    std::vector<std::string> lines[2];
                    CRect measured[2];
                    CImage images[2] = {CImage(300, 60), CImage(300, 60)};
                    for (int i = 0; i < 2; ++i) {
                        CTextLayoutCache layouts(CTextLayoutCache::DEFAULT_BUDGET,
                                                 i == 0 ? CTextLayoutCache::Glyphs::EXACT
                                                        : CTextLayoutCache::Glyphs::SCREEN);
                        CCairoDeviceContext dc(images[i].Cr(), k, false, &layouts);
                        dc.SelectFont(pFont.get());
                        dc.SetBkMode(TRANSPARENT);
                        measured[i] = CRect{3, -3, 3 + static_cast<int>(280 / k), static_cast<int>(-55 / k)};
                        dc.DrawText(strText, measured[i], CELL | DT_CALCRECT);
                        CRect rc{3, -3, 3 + static_cast<int>(280 / k), static_cast<int>(-55 / k)};
                        dc.DrawText(strText, rc, CELL | DT_RIGHT);
                        geometry[i] = Geometry(dc.GetLastLayout());
                        lines[i] = dc.GetLastLines();
                    }
                    EXPECT_EQ(measured[0], measured[1]);
                    EXPECT_EQ(lines[0], lines[1]);
                    EXPECT_EQ(geometry[0], geometry[1]);
                    if (dZoom < 16.0 && images[0].Pixels() != images[1].Pixels()) {
                        bPixelsDiffer = true;
                    }
                }
            }
        }
    }
    EXPECT_TRUE(bPixelsDiffer) << "the screen's outlines are those of print";
}

namespace {

// A cairo context that counts what the model draws through it.
class CCountingContext : public CCairoDeviceContext {
public:
    using CCairoDeviceContext::CCairoDeviceContext;
    void LineTo(int x, int y) override {
        ++m_nLines;
        m_nTopmostLine = std::max(m_nTopmostLine, y);
        CCairoDeviceContext::LineTo(x, y);
    }
    int DrawText(const std::string& strText, CRect& rc, unsigned nFormat) override {
        if ((nFormat & DT_CALCRECT) == 0) {
            ++m_drawn[strText];
            m_rects[strText] = rc;
        }
        return CCairoDeviceContext::DrawText(strText, rc, nFormat);
    }
    int m_nLines = 0;
    int m_nTopmostLine = INT_MIN;  // the y of the highest line drawn
    std::map<std::string, int> m_drawn;
    std::map<std::string, CRect> m_rects;  // where each text was drawn last
};

}  // namespace

// A cell, title or caption wholly outside the clip is neither laid out nor
// drawn: a window at a high zoom lays out only what it shows.
TEST(TextLayoutCache, TextOutsideTheClipIsNeitherLaidOutNorDrawn) {
    CPangoFontFactory factory;
    CForm form;
    CFormPage* pPage = form.NewPage();
    pPage->SetMargin(MARGIN_TOP, 10.0);
    pPage->SetMargin(MARGIN_LEFT, 10.0);
    form.AddTitle(ALIGN_CENTER, 0.0, CFontSpec(FACE_MINCHO, 6.0), "Title");
    auto pTable = std::make_unique<CTableItem>(pPage);
    pTable->m_bBorder = true;
    pTable->m_dTop = 30.0;  // rows from 40 mm below the paper's top, 10 mm each
    constexpr int ROWS = 20;
    pTable->SetGridSize(2, ROWS);
    pTable->SetColumnWidths({40, 60});
    pTable->SetRowHeights({10});
    pTable->SetCaption(ALIGN_LEFT, CFontSpec(FACE_GOTHIC, 3.5), "Caption");
    const CFontSpec font(FACE_MINCHO, 3.5);
    for (int r = 0; r < ROWS; ++r) {
        pTable->NextRow(LINE_UNSET, LINE_UNSET);
        for (int c = 0; c < 2; ++c) {
            pTable->AddCell(1, 1, ALIGN_LEFT, VALIGN_CENTER, font, LINE_UNSET, LINE_UNSET, LINE_UNSET, LINE_UNSET,
                            "r" + std::to_string(r) + "c" + std::to_string(c));
        }
    }
    pTable->Layout();
    pPage->AddItem(std::move(pTable));

    struct CCase {
        const char* pszName;
        CRect rcClip;  // logical, at 100 %; empty: no clip
        int nFirstRow, nLastRow;
        bool bTitle, bCaption;
    };
    const CCase cases[] = {
        {"a band across rows 10 to 12", {0, -1420, 2100, -1680}, 10, 12, false, 0},
        {"the top of the page", {0, 0, 2100, -420}, 0, 0, true, 1},
        {"below the table", {0, -2500, 2100, -2900}, 1, 0, false, 0},
        {"no clip", {}, 0, ROWS - 1, true, 1},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CFontTable fonts(&factory);
        CRenderContext rc;
        rc.dScale = 1.0;
        rc.rcPrinterOffset = CRect{};
        rc.pFonts = &fonts;
        CTextLayoutCache layouts;
        CImage image(525, 743);
        CCountingContext dc(image.Cr(), 0.25, false, &layouts);
        if (c.rcClip.left != c.rcClip.right) {
            dc.IntersectClipRect(c.rcClip);
        }
        pPage->Draw(&dc, rc);
        std::map<std::string, int> expected;
        for (int r = c.nFirstRow; r <= c.nLastRow; ++r) {
            expected["r" + std::to_string(r) + "c0"] = 1;
            expected["r" + std::to_string(r) + "c1"] = 1;
        }
        if (c.bTitle) expected["Title"] = 1;
        if (c.bCaption) expected["Caption"] = 1;
        EXPECT_EQ(dc.m_drawn, expected);
        EXPECT_EQ(layouts.GetLayoutsMade(), expected.size());
        // The slots drawn make a line above and below each row and three
        // lines down the rows.
        const int nRows = c.nLastRow >= c.nFirstRow ? c.nLastRow - c.nFirstRow + 1 : 0;
        EXPECT_EQ(dc.m_nLines, nRows > 0 ? nRows + 1 + 3 : 0);
    }
}

// A number wider than its 20 mm cell is one line: centred vertically as one
// line, drawn on one line and cut at the box, on the screen and on paper.
TEST(TextLayoutCache, ANumberWiderThanItsCellIsCentredAsOneLine) {
    CPangoFontFactory factory;
    CForm form;
    CFormPage* pPage = form.NewPage();
    auto pTable = std::make_unique<CTableItem>(pPage);
    pTable->m_bBorder = true;
    pTable->SetGridSize(1, 1);
    pTable->SetColumnWidths({20});
    pTable->SetRowHeights({10});
    pTable->NextRow(LINE_UNSET, LINE_UNSET);
    pTable->AddCell(1, 1, ALIGN_LEFT, VALIGN_CENTER, CFontSpec(FACE_MINCHO, 3.5), LINE_UNSET, LINE_UNSET, LINE_UNSET,
                    LINE_UNSET, "1234567890123");
    pTable->Layout();
    pPage->AddItem(std::move(pTable));
    for (const bool bPrinting : {false, true}) {
        SCOPED_TRACE(bPrinting ? "paper" : "screen");
        CFontTable fonts(&factory);
        CRenderContext rc;
        rc.rcPrinterOffset = CRect{};
        rc.pFonts = &fonts;
        CImage image(300, 200);
        const double k = bPrinting ? CCairoDeviceContext::PRINT_UNITS_PER_LOGICAL : 96.0 / 254.0;
        CTextLayoutCache layouts;
        {
            CCountingContext dc(image.Cr(), k, bPrinting, &layouts);
            pPage->Draw(&dc, rc);
            ASSERT_EQ(dc.m_rects.count("1234567890123"), 1u);
            const CRect rcText = dc.m_rects["1234567890123"];
            EXPECT_EQ(dc.GetLastLines(), std::vector<std::string>{"1234567890123"});
            // The box is the cell less its insets of 5: 190 x 90 below the
            // cell's top edge; one line of 35 centred in 90 starts
            // floor((35 - 90) / 2) = -28 below the box's top (two lines
            // would start 10 below it).
            EXPECT_EQ(rcText.right - rcText.left, 190);
            EXPECT_EQ(rcText.top, dc.m_nTopmostLine - 5 - 28);
            EXPECT_EQ(rcText.bottom, rcText.top - 36);
        }
    }
}

namespace {

// Everything a glyph run tells cairo, to the bit.
void ExpectSameRuns(const std::vector<CTextLayoutCache::CGlyphRun>& shaped,
                    const std::vector<CTextLayoutCache::CGlyphRun>& laidOut) {
    ASSERT_EQ(shaped.size(), laidOut.size());
    for (std::size_t r = 0; r < shaped.size(); ++r) {
        SCOPED_TRACE("run " + std::to_string(r));
        EXPECT_EQ(shaped[r].pFont, laidOut[r].pFont);
        EXPECT_EQ(shaped[r].strText, laidOut[r].strText);
        ASSERT_EQ(shaped[r].glyphs.size(), laidOut[r].glyphs.size());
        for (std::size_t i = 0; i < shaped[r].glyphs.size(); ++i) {
            const cairo_glyph_t& a = shaped[r].glyphs[i];
            const cairo_glyph_t& b = laidOut[r].glyphs[i];
            EXPECT_EQ(a.index, b.index) << "glyph " << i;
            EXPECT_EQ(std::memcmp(&a.x, &b.x, sizeof a.x), 0) << "glyph " << i << ": " << a.x << " " << b.x;
            EXPECT_EQ(std::memcmp(&a.y, &b.y, sizeof a.y), 0) << "glyph " << i << ": " << a.y << " " << b.y;
        }
        ASSERT_EQ(shaped[r].clusters.size(), laidOut[r].clusters.size());
        for (std::size_t i = 0; i < shaped[r].clusters.size(); ++i) {
            EXPECT_EQ(shaped[r].clusters[i].num_bytes, laidOut[r].clusters[i].num_bytes) << "cluster " << i;
            EXPECT_EQ(shaped[r].clusters[i].num_glyphs, laidOut[r].clusters[i].num_glyphs) << "cluster " << i;
        }
    }
}

void ExpectSameRect(const PangoRectangle& a, const PangoRectangle& b) {
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
}

}  // namespace

// A line of text kept without a layout gives the extents and glyph runs its
// layout gives, in both faces, at small, odd and large sizes, on paper and
// through a scaling transformation; whatever the layout might lay out
// otherwise (characters the font lacks, marks, right-to-left text, emoji,
// controls) gets the layout.
TEST(TextLayoutCache, ALineShapedWithoutALayoutIsItsLayoutToTheBit) {
    struct CCase {
        const char* pszName;
        std::string strText;
        bool bShapedAlone;  // in both faces
    };
    const CCase cases[] = {
        {"ASCII words", "Form No. 10", true},
        {"digits and an amount", "1,234,567", true},
        {"yen signs", YEN + "12,540 \xC2\xA5" "980", true},
        {"full-width digits", "\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x93", true},  // １２３
        {"full-width katakana", "\xE3\x82\xAB\xE3\x82\xBF\xE3\x82\xAB\xE3\x83\x8A\xE3\x83\xBC", true},  // カタカナー
        {"half-width katakana", "\xEF\xBD\xB6\xEF\xBE\x80\xEF\xBD\xB6\xEF\xBE\x85\xEF\xBE\x9E", true},  // ｶﾀｶﾅﾞ
        {"hiragana", "\xE3\x81\xB2\xE3\x82\x89\xE3\x81\x8C\xE3\x81\xAA", true},  // ひらがな
        {"kanji", ITEM + "\xE5\x90\x88\xE8\xA8\x88\xE9\x87\x91\xE9\xA1\x8D", true},  // 品名合計金額
        {"Japanese and Latin", "\xE6\xA0\xAA\xE5\xBC\x8F\xE4\xBC\x9A\xE7\xA4\xBE ABC Trading (K-0001)", true},
        {"kana after Latin after kanji", "No.\xE4\xB8\x80\xE3\x81\x82" "A\xE3\x82\xA2", true},
        {"full-width digits after Latin", "ABC\xEF\xBC\x91\xEF\xBC\x92 12\xEF\xBC\x93", true},
        {"numbers among kanji", "\xE7\xAC\xAC" "1\xE5\x8F\xB7 \xE4\xBB\xA4\xE5\x92\x8C" "8\xE5\xB9\xB4", true},
        {"a long vowel mark after Latin", "A\xE3\x83\xBC" "b\xE3\x80\x9C" "c", true},  // Aーb〜c
        {"spaces at the ends and inside", "  12 \xC2\xA0 34  ", true},
        {"ideographic spaces", "\xE3\x80\x80" + A + "\xE3\x80\x80", true},
        {"only spaces", "   ", true},
        {"Japanese punctuation", "\xE3\x80\x8C" + A + "\xE3\x80\x8D\xE3\x80\x81\xE3\x80\x82\xE3\x83\xBB", true},
        {"ASCII punctuation", "(a), [b]; {c}! \"d\" 'e' 10% #1 @2 &3 *4 +5 -6 =7 _8 ~9 /|\\<>?", true},
        {"symbols", "\xE2\x80\xBB\xE2\x97\x8B\xE2\x97\x8F\xE2\x96\xA1\xE2\x96\xA0\xE2\x98\x85\xE2\x86\x92\xE3\x80\x92",
         true},  // ※○●□■★→〒
        {"circled numbers", "\xE2\x91\xA0\xE2\x91\xA1\xE2\x91\xA2", true},  // ①②③
        {"a Latin letter with a mark of its own", "Caf\xC3\xA9", true},
        {"a combining mark", "Cafe\xCC\x81", false},
        {"a combining sound mark", "\xE3\x81\x8B\xE3\x82\x99", false},
        {"Arabic", "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85", false},
        {"Hebrew", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", false},
        {"a right-to-left mark", "12\xE2\x80\x8F" "34", false},
        {"an emoji", "OK \xE2\x8C\x9A", false},
        {"a character the fonts lack", "\xE0\xB8\x81" "12", false},  // Thai
        {"a line feed", ITEM + "\n" + A, false},
        {"a soft hyphen", "ab\xC2\xAD" "cd", false},
    };
    CPangoFontFactory factory;
    const std::unique_ptr<CFont> fonts[] = {factory.CreateFont(FACE_MINCHO, 35), factory.CreateFont(FACE_GOTHIC, 35)};
    std::string strPdf;
    cairo_surface_t* pPdf = cairo_pdf_surface_create_for_stream(AppendBytes, &strPdf, 600, 800);
    for (const double dScale : {1.0, 1.5}) {
        cairo_t* cr = cairo_create(pPdf);
        cairo_scale(cr, dScale, dScale);
        CTextLayoutCache layouts;
        layouts.Attach(cr);
        for (const auto& pFont : fonts) {
            const auto* pPango = static_cast<const CPangoFont*>(pFont.get());
            for (const double dSize : {2.75, 9.0, 10.05, 37.3, 256.0}) {
                for (const CCase& c : cases) {
                    SCOPED_TRACE(std::string(c.pszName) + ", size " + std::to_string(dSize) + ", face " +
                                 std::to_string(pFont->GetFace()) + ", scale " + std::to_string(dScale));
                    const CTextLayoutCache::CKey shapedKey{c.strText, pPango->GetDescription(), dSize, -1, 0};
                    const CTextLayoutCache::CKey laidOutKey{c.strText, pPango->GetDescription(), dSize, -1, 1};
                    CTextLayoutCache::CLaidOut* pShaped =
                        layouts.AddLine(shapedKey, c.strText, pPango->GetDescription(), false);
                    CTextLayoutCache::CLaidOut* pLaidOut = layouts.Add(laidOutKey, c.strText.size());
                    CTextLayoutCache::SetUpLayout(pLaidOut->GetLayout(), c.strText, pPango->GetDescription(), dSize,
                                                  false, -1, PANGO_ALIGN_LEFT);
                    ASSERT_EQ(pShaped->IsShapedAlone(), c.bShapedAlone);
                    ExpectSameRect(pShaped->GetLogical(), pLaidOut->GetLogical());
                    ExpectSameRect(pShaped->GetInk(), pLaidOut->GetInk());
                    EXPECT_EQ(pShaped->IsOneLeftToRightLine(), pLaidOut->IsOneLeftToRightLine());
                    const auto* pShapedRuns = layouts.GetGlyphRuns(*pShaped);
                    const auto* pLaidOutRuns = layouts.GetGlyphRuns(*pLaidOut);
                    ASSERT_EQ(pShapedRuns != nullptr, pLaidOutRuns != nullptr);
                    if (pShapedRuns != nullptr) {
                        ExpectSameRuns(*pShapedRuns, *pLaidOutRuns);
                    }
                    // Its layout, when asked for, is the same.
                    if (c.bShapedAlone) {
                        PangoRectangle logical;
                        pango_layout_get_extents(pShaped->GetLayout(), nullptr, &logical);
                        ExpectSameRect(logical, pLaidOut->GetLogical());
                        EXPECT_FALSE(pShaped->IsShapedAlone());
                        ExpectSameRuns(*layouts.GetGlyphRuns(*pShaped), *pLaidOutRuns);
                    }
                }
            }
        }
        cairo_destroy(cr);
    }

    // Kept across a change of the context, a line is shaped again as its
    // layout is laid out again.
    CTextLayoutCache layouts;
    cairo_t* cr = cairo_create(pPdf);
    layouts.Attach(cr);
    const auto* pPango = static_cast<const CPangoFont*>(fonts[0].get());
    const std::string strText = "No. 10 " + ITEM;
    CTextLayoutCache::CLaidOut* pShaped = layouts.AddLine(CTextLayoutCache::CKey{strText, nullptr, 10.0, -1, 0},
                                                          strText, pPango->GetDescription(), true);
    ASSERT_TRUE(pShaped->IsShapedAlone());
    cairo_scaled_font_t* pBefore = cairo_scaled_font_reference(layouts.GetGlyphRuns(*pShaped)->front().pFont);
    cairo_scale(cr, 3.0, 3.0);
    layouts.Attach(cr);
    CTextLayoutCache::CLaidOut* pLaidOut = layouts.Add(CTextLayoutCache::CKey{strText, nullptr, 10.0, -1, 1}, 20);
    CTextLayoutCache::SetUpLayout(pLaidOut->GetLayout(), strText, pPango->GetDescription(), 10.0, true, -1,
                                  PANGO_ALIGN_LEFT);
    ASSERT_TRUE(pShaped->IsShapedAlone());
    ExpectSameRect(pShaped->GetLogical(), pLaidOut->GetLogical());
    ExpectSameRect(pShaped->GetInk(), pLaidOut->GetInk());
    const auto& shapedRuns = *layouts.GetGlyphRuns(*pShaped);
    ExpectSameRuns(shapedRuns, *layouts.GetGlyphRuns(*pLaidOut));
    EXPECT_NE(shapedRuns.front().pFont, pBefore);
    cairo_scaled_font_destroy(pBefore);
    cairo_destroy(cr);
    cairo_surface_destroy(pPdf);
}

// Drawn on paper, text shaped without a layout comes out byte for byte as
// text drawn from its layout: single lines placed at either side or the
// centre, cells that fit their box and cells that do not, clipped or not,
// transparent or opaque, and measured the same.
TEST(TextLayoutCache, PaperShowsTextShapedWithoutALayoutAsItsLayout) {
    const std::string texts[] = {
        "Form No. 10", YEN + "1,234,567", ITEM + "\xE5\x90\x88\xE8\xA8\x88", "  12  34  ",
        "\xE6\xA0\xAA\xE5\xBC\x8F\xE4\xBC\x9A\xE7\xA4\xBE ABC (K-0001)", "Cafe\xCC\x81",
        "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D 12", ITEM + "\t" + A, "&Print",
    };
    const unsigned formats[] = {
        DT_SINGLELINE | DT_NOPREFIX, DT_SINGLELINE | DT_CENTER | DT_NOCLIP, DT_SINGLELINE | DT_RIGHT,
        CELL, CELL | DT_RIGHT, CELL | DT_CENTER | DT_NOCLIP, DT_SINGLELINE,
    };
    CPangoFontFactory factory;
    const std::unique_ptr<CFont> fonts[] = {factory.CreateFont(FACE_MINCHO, 35), factory.CreateFont(FACE_GOTHIC, 42)};
    for (const bool bSvg : {false, true}) {
        SCOPED_TRACE(bSvg ? "SVG" : "PDF");
        std::string outputs[2];
        std::vector<CRect> measured[2];
        for (int i = 0; i < 2; ++i) {
            cairo_surface_t* pSurface = bSvg ? cairo_svg_surface_create_for_stream(AppendBytes, &outputs[i], 595, 842)
                                             : cairo_pdf_surface_create_for_stream(AppendBytes, &outputs[i], 595, 842);
            if (!bSvg) {
                cairo_pdf_surface_set_metadata(pSurface, CAIRO_PDF_METADATA_CREATE_DATE, "2026-01-01T00:00:00Z");
            }
            cairo_t* cr = cairo_create(pSurface);
            {
                CCairoDeviceContext dc(cr, CCairoDeviceContext::PRINT_UNITS_PER_LOGICAL, true);
                dc.SetShapeAlone(i == 0);
                int y = -20;
                for (const auto& pFont : fonts) {
                    dc.SelectFont(pFont.get());
                    for (const unsigned nFormat : formats) {
                        for (const std::string& strText : texts) {
                            for (const int nBkMode : {TRANSPARENT, OPAQUE}) {
                                dc.SetBkMode(nBkMode);
                                // Boxes wide enough for most texts and one
                                // too narrow for any.
                                for (const int nBoxWidth : {900, 120}) {
                                    CRect rc{100, y, 100 + nBoxWidth, y - 60};
                                    dc.DrawText(strText, rc, nFormat | DT_CALCRECT);
                                    measured[i].push_back(rc);
                                    rc = CRect{100, y, 100 + nBoxWidth, y - 60};
                                    dc.DrawText(strText, rc, nFormat);
                                    y -= 4;
                                }
                            }
                        }
                    }
                }
            }
            cairo_destroy(cr);
            cairo_surface_finish(pSurface);
            cairo_surface_destroy(pSurface);
        }
        EXPECT_EQ(measured[0], measured[1]);
        EXPECT_GT(outputs[0].size(), 1000u);
        if (bSvg) {
            // An SVG surface is numbered among every surface of the process.
            for (std::string& strOutput : outputs) {
                strOutput = std::regex_replace(strOutput, std::regex("id=\"surface[0-9]+\""), "id=\"surface\"");
            }
        }
        EXPECT_TRUE(outputs[0] == outputs[1]);
    }
}
