#pragma once
// CKestrinView: the form view. Shows the current form of the document as
// one sheet of stacked pages at its own zoom, with scroll bars, wheel zoom
// and scrolling, and the current page under the page probe. It draws with
// a render context and fonts of its own, so nothing another drawing does
// (a print job, an export) changes what it shows.
//
// The scroll position is a 64-bit pixel offset into the sheet, kept in the
// form. Where the sheet's range fits a scroll bar's int range the bar's
// value is the position; beyond it the bar stands for the range in
// proportion (its end is the sheet's end), and the keys, the wheel and the
// bar's own steps move the position itself by exact pixels.

#include <QAbstractScrollArea>
#include <QRect>
#include <QString>
#include <memory>

#include "gfx/TextLayoutCache.h"
#include "gfx/Types.h"
#include "model/FormSearch.h"

class CDeviceContext;
class CFontFactory;
class CFontTable;
class CForm;
class CKestrinDoc;
class QMenu;
class QPainter;
typedef struct _cairo cairo_t;

// Enabled and checked state of a command, as its update handler derives it.
struct CCommandState {
    bool m_bEnabled = false;
    bool m_bCheckable = false;
    bool m_bChecked = false;
};

class CKestrinView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit CKestrinView(CKestrinDoc* pDoc, QWidget* pParent = nullptr);
    ~CKestrinView() override;

    CKestrinDoc* GetDocument() const { return m_pDoc; }

    // Adds delta to the zoom (limited to 0.25 .. 16.0), keeping the centre
    // of the client area in place. Nothing without a current form.
    void ChangeZoom(double dDelta);
    // The zoom: one millimetre of a page is 10 * GetScale() logical units.
    double GetScale() const { return m_dScale; }
    // Sets the zoom as it is (limited to 0.25 .. 16.0), without keeping a
    // centre or laying out: for the layout that follows, as a reload does.
    void SetScale(double dScale);
    // Lays the current form out again: scroll ranges, stored positions,
    // repaint.
    void RefreshLayout();
    // Follows every open and New.
    void OnInitialUpdate();

    // With a device context: draws the visible pages and takes the page at
    // the probe's height on the left edge as current. Without one: only
    // takes the page under the probe as current.
    virtual void DrawPages(CDeviceContext* pDC);

    void OnZoomIn();
    void OnZoomOut();
    void OnZoomActual();
    // The zoom at which the widest page fills the client width, or the
    // current page fits the client area whole (limited to 0.25 .. 16.0);
    // fit page also brings that page's top to the top of the view.
    void OnZoomFitWidth();
    void OnZoomFitPage();
    double GetFitWidthScale() const;
    // Fit width and fit page hold (the zoom follows every form, size and
    // paper) until the zoom is changed by hand.
    enum FitMode { FIT_NONE, FIT_WIDTH, FIT_PAGE };
    FitMode GetFitMode() const { return m_nFitMode; }
    // Pixels between the view's left edge and the sheet's: a sheet
    // narrower than the view lies in its middle.
    int GetDeskOffset() const { return m_nDeskX; }
    double GetFitPageScale() const;
    CCommandState OnUpdateZoom() const;
    CCommandState OnUpdateZoomActual() const;

    // Device pixels per logical unit (0.1 mm). Taken from the screen's dots
    // per inch; tests set their own.
    void SetPixelsPerLogical(double dKx, double dKy);
    double GetPixelsPerLogicalX() const { return m_dKx; }
    double GetPixelsPerLogicalY() const { return m_dKy; }

    // Content extent of the current form in pixels (Cx, Cy); 0 x 0 without
    // one. Saturated at the int range; GetContentExtent64 is not.
    CSize GetContentExtent() const;
    struct CExtent64 {
        long long cx = 0;
        long long cy = 0;
    };
    CExtent64 GetContentExtent64() const;
    // The scroll position shown on the axis: the form's, within the range.
    long long GetScrollPosition(Qt::Orientation orientation) const;
    // The largest scroll position on the axis.
    long long GetScrollMaximum(Qt::Orientation orientation) const;
    const CPoint& GetPageProbe() const { return m_ptPageProbe; }

    // The context menu with the zoom commands, in the state they have now.
    std::unique_ptr<QMenu> CreateContextMenu();

    // Vertical scroll position at which the current form's page (0-based)
    // begins at the top of the view; past the last page, the sheet's end.
    long long GetPageTop(int nPage) const;
    // Scrolls so that the page's top is at the top of the view and makes it
    // the current page.
    void GoToPage(int nPage);

    // Marks the place a search found on the current form, scrolled into
    // view; the mark stays until another place is shown or the forms go.
    void ShowSearchHit(const CSearchHit& hit);
    void ClearSearchMark();

    // Text selection: a drag with Shift held marks a rectangle of the
    // sheet; the texts it takes in are the selection (cells of a table row
    // joined by tabs, in reading order). A click, another form or a zoom
    // ends it.
    bool HasSelection() const { return !m_strSelection.isEmpty(); }
    QString GetSelectedText() const { return m_strSelection; }
    // Puts the selection on the clipboard.
    void CopySelection() const;
    void ClearSelection();
    // The texts a rectangle of the client area takes in.
    QString TextInClientRect(const QRect& rc) const;
    bool HasSearchMark() const { return m_pMarkForm != nullptr; }
    // The mark in client pixels; empty when the current form has none.
    QRect GetSearchMarkRect() const;

signals:
    // Title text, 1-based page number and page count for the status bar.
    void StatusText(const QString& strTitle, int nPage, int nPageCount);
    // Zoom or layout changed: command states must be derived again.
    void StateChanged();

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* pEvent) override;
    // A drag with the left button pans the sheet; a click without moving
    // sets the page probe as before.
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void contextMenuEvent(QContextMenuEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    // The wheel over the view's own scroll bars is the view's wheel.
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    CForm* CurrentForm() const;
    // Runs DrawPages' walk; bPainting puts the probe on the left edge.
    void WalkPages(CDeviceContext* pDC, bool bPainting);
    void SetStatusText(const CForm& form, int nPage);
    // Scrolls one axis by d pixels within its range; true when it moved.
    bool ScrollAxisBy(Qt::Orientation orientation, long long d);
    // Scrolls one axis to the position (limited to its range); both axes'
    // positions go to the form as they show. True when it moved.
    bool ScrollAxisTo(Qt::Orientation orientation, long long nPos);
    // Moves the viewport's pixels to the positions now shown and takes the
    // page under the probe as current.
    void FollowPosition();
    // The bar's own steps (arrows, trough, ends), done as exact pixels.
    void OnBarAction(Qt::Orientation orientation, int nAction);
    void ApplyScrollBar(Qt::Orientation orientation, long long nContent, int nClient, long long nStored);
    // A position to its bar value and back; linear where the range is
    // wider than the bar's.
    int ToBar(Qt::Orientation orientation, long long nPos) const;
    long long FromBar(Qt::Orientation orientation, int nValue) const;
    // The search mark in sheet pixels: x0, y0 (inclusive), x1, y1; false
    // when the current form has none.
    bool GetSheetMarkRect(long long& x0, long long& y0, long long& x1, long long& y1) const;
    void PaintSearchMark(QPainter& painter) const;
    void PaintSelection(QPainter& painter) const;
    // The selection rectangle in client pixels.
    QRect SelectionClientRect() const;
    // The desk's paper: white pages with a thin shadow, under the pages'
    // drawing (cr translated to the sheet's left edge).
    void PaintPaper(cairo_t* cr, double dRatio) const;
    // Pixels an arrow key scrolls on the axis.
    int ArrowStep(Qt::Orientation orientation) const;
    // Pixels a screen (Page Up/Down) and a bar's line step scroll.
    int PageStep(Qt::Orientation orientation) const;
    // Zooms to dScale (limited) keeping the centre, as the zoom steps do.
    void ZoomTo(double dScale);
    // The client area as it is with the scroll bars that a sheet of the
    // given content extent would show.
    QSize ClientSizeFor(double dContentWidth, double dContentHeight) const;

    CKestrinDoc* m_pDoc;
    double m_dScale = 1.0;
    // The fonts of the view's drawing, made once per face and height.
    std::unique_ptr<CFontFactory> m_pFontFactory;
    std::unique_ptr<CFontTable> m_pFonts;
    const CForm* m_pMarkForm = nullptr;
    CSearchHit m_markHit;
    CPoint m_ptPageProbe;
    double m_dKx;
    double m_dKy;
    bool m_bLayingOut = false;
    // Set while the view itself moves a bar to a position it already holds.
    bool m_bSyncingBar = false;
    // Per axis (0 horizontal, 1 vertical): the range's maximum, and the
    // position the viewport's pixels show.
    long long m_nScrollMax[2] = {0, 0};
    long long m_nShown[2] = {0, 0};
    bool m_bPaintingProbe = false;
    FitMode m_nFitMode = FIT_NONE;
    bool m_bFitting = false;
    int m_nDeskX = 0;
    // A left-button press that may become a pan: where it began and the
    // positions shown then.
    bool m_bSelecting = false;
    // The selection's corners in sheet pixels: x0, y0, x1, y1.
    long long m_nSel[4] = {0, 0, 0, 0};
    QString m_strSelection;
    bool m_bPanArmed = false;
    bool m_bPanning = false;
    QPoint m_ptPanStart;
    long long m_nPanStart[2] = {0, 0};
    // The text laid out for the pages shown, kept from one paint to the
    // next, with outlines made for reading on the screen.
    CTextLayoutCache m_layouts{8u * 1024u * 1024u, CTextLayoutCache::Glyphs::SCREEN};
};
