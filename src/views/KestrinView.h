#pragma once
// CKestrinView: the form view. Shows the current form of the document as
// one sheet of stacked pages at the zoom g_dScale, with scroll bars, wheel
// zoom and scrolling, and the current page under the page probe.

#include <QAbstractScrollArea>
#include <QRect>
#include <QString>
#include <memory>

#include "gfx/Types.h"
#include "model/FormSearch.h"

class CDeviceContext;
class CForm;
class CKestrinDoc;
class QMenu;
class QPainter;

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
    double GetFitPageScale() const;
    CCommandState OnUpdateZoom() const;
    CCommandState OnUpdateZoomActual() const;

    // Device pixels per logical unit (0.1 mm). Taken from the screen's dots
    // per inch; tests set their own.
    void SetPixelsPerLogical(double dKx, double dKy);
    double GetPixelsPerLogicalX() const { return m_dKx; }
    double GetPixelsPerLogicalY() const { return m_dKy; }

    // Content extent of the current form in pixels (Cx, Cy); 0 x 0 without one.
    CSize GetContentExtent() const;
    const CPoint& GetPageProbe() const { return m_ptPageProbe; }

    // The context menu with the zoom commands, in the state they have now.
    std::unique_ptr<QMenu> CreateContextMenu();

    // Vertical scroll position at which the current form's page (0-based)
    // begins at the top of the view; past the last page, the sheet's end.
    int GetPageTop(int nPage) const;
    // Scrolls so that the page's top is at the top of the view and makes it
    // the current page.
    void GoToPage(int nPage);

    // Marks the place a search found on the current form, scrolled into
    // view; the mark stays until another place is shown or the forms go.
    void ShowSearchHit(const CSearchHit& hit);
    void ClearSearchMark();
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
    bool ScrollAxisBy(Qt::Orientation orientation, int d);
    void ApplyScrollBar(Qt::Orientation orientation, int nContent, int nClient, int nStored);
    void PaintSearchMark(QPainter& painter) const;
    // Pixels an arrow key scrolls on the axis.
    int ArrowStep(Qt::Orientation orientation) const;
    // Zooms to dScale (limited) keeping the centre, as the zoom steps do.
    void ZoomTo(double dScale);
    // The client area as it is with the scroll bars that a sheet of the
    // given content extent would show.
    QSize ClientSizeFor(double dContentWidth, double dContentHeight) const;

    CKestrinDoc* m_pDoc;
    const CForm* m_pMarkForm = nullptr;
    CSearchHit m_markHit;
    CPoint m_ptPageProbe;
    double m_dKx;
    double m_dKy;
    bool m_bLayingOut = false;
    bool m_bPaintingProbe = false;
};
