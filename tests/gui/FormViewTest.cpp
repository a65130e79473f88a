// The form view: zoom, scrolling, wheel, page probe and status texts, and
// what it draws.

#include "GuiTestSupport.h"

#include <QWheelEvent>

#include "gfx/RecordingDeviceContext.h"

namespace {

std::vector<std::unique_ptr<CForm>> Forms(std::unique_ptr<CForm> a, std::unique_ptr<CForm> b = {}) {
    std::vector<std::unique_ptr<CForm>> forms;
    forms.push_back(std::move(a));
    if (b) forms.push_back(std::move(b));
    return forms;
}

class FormViewTest : public CGuiTest {
protected:
    void ShowThreeA4(int nPagesSecondForm = 0) {
        View().SetPixelsPerLogical(0.4, 0.4);
        std::unique_ptr<CForm> pSecond;
        if (nPagesSecondForm == 2) pSecond = MakeForm({{}, {}}, "Second");
        ShowForms(Forms(MakeForm({{}, {}, {}}, "Three pages"), std::move(pSecond)));
    }

    // A wheel turned over the pages, or over another part of the view.
    void Wheel(int nDelta, Qt::KeyboardModifiers mods, QWidget* pOver = nullptr) {
        QWidget* pTarget = pOver ? pOver : View().viewport();
        const QPoint pt = pTarget->rect().center();
        QWheelEvent event(pt, pTarget->mapToGlobal(pt), QPoint(), QPoint(0, nDelta), Qt::NoButton, mods,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(pTarget, &event);
        Settle();
    }

    int HPos() { return View().horizontalScrollBar()->value(); }
    int VPos() { return View().verticalScrollBar()->value(); }
    QString PagePane() { return m_pFrame->GetPagePane()->text(); }
};

TEST_F(FormViewTest, ScrollRangesOfThreeA4PagesFollowTheZoom) {
    ShowThreeA4();
    SetClientSize(600, 500);
    EXPECT_EQ(View().GetContentExtent(), (CSize{840, 3564}));
    // The range takes in the pixel of the last paper edges.
    EXPECT_EQ(View().horizontalScrollBar()->maximum(), 841 - 600);
    EXPECT_EQ(View().verticalScrollBar()->maximum(), 3565 - 500);
    EXPECT_EQ(View().verticalScrollBar()->pageStep(), 500);
    EXPECT_EQ(View().verticalScrollBar()->singleStep(), 250);

    View().ChangeZoom(1.0);
    Settle();
    EXPECT_EQ(View().GetContentExtent(), (CSize{1680, 7128}));

    // A client larger than the sheet has no bar on that axis.
    View().ChangeZoom(-1.75);
    Settle();
    EXPECT_EQ(View().GetScale(), 0.25);
    EXPECT_FALSE(View().horizontalScrollBar()->isVisible());
    EXPECT_EQ(View().horizontalScrollBar()->maximum(), 0);
}

TEST_F(FormViewTest, ZoomStepsAndLimits) {
    ShowThreeA4();
    struct CStep {
        int m_nId;
        int m_nTimes;
        double m_dExpected;
    };
    const CStep steps[] = {
        {ID_ZOOM_IN, 4, 2.0}, {ID_ZOOM_IN, 60, 16.0}, {ID_ZOOM_IN, 1, 16.0}, {ID_ZOOM_OUT, 70, 0.25},
        {ID_ZOOM_OUT, 1, 0.25}, {ID_ZOOM_IN, 14, 3.75}, {ID_ZOOM_ACTUAL, 1, 1.0},
    };
    for (const CStep& step : steps) {
        for (int i = 0; i < step.m_nTimes; ++i) m_pFrame->GetAction(step.m_nId)->trigger();
        EXPECT_EQ(View().GetScale(), step.m_dExpected) << step.m_nId << " x" << step.m_nTimes;
        EXPECT_EQ(m_pFrame->GetAction(ID_ZOOM_ACTUAL)->isChecked(), View().GetScale() == 1.0);
    }
}

TEST_F(FormViewTest, ZoomKeepsTheCentreAndStoresUnclampedPositions) {
    ShowThreeA4();
    SetClientSize(800, 600);
    CForm* pForm = m_pDoc->GetCurrentForm();

    View().ChangeZoom(0.25);
    EXPECT_EQ(pForm->m_nScrollX, 100);
    EXPECT_EQ(pForm->m_nScrollY, 75);

    View().OnZoomActual();
    pForm->m_nScrollX = 0;
    pForm->m_nScrollY = 0;
    View().RefreshLayout();
    View().ChangeZoom(-0.25);
    Settle();
    EXPECT_EQ(pForm->m_nScrollX, -100);
    EXPECT_EQ(pForm->m_nScrollY, -75);
    EXPECT_EQ(HPos(), 0);
    EXPECT_EQ(VPos(), 0);
    // Showing the clamped position does not overwrite what the form keeps.
    EXPECT_EQ(pForm->m_nScrollY, -75);
}

TEST_F(FormViewTest, WheelZoomsWithControlAndScrollsAQuarterPageOtherwise) {
    ShowThreeA4();
    SetClientSize(400, 400);

    // Away from the user zooms in, as in every other viewer.
    Wheel(120, Qt::ControlModifier);
    EXPECT_EQ(View().GetScale(), 1.25);
    Wheel(-240, Qt::ControlModifier);
    EXPECT_EQ(View().GetScale(), 0.75);
    Wheel(60, Qt::ControlModifier);
    EXPECT_EQ(View().GetScale(), 0.75);
    View().OnZoomActual();
    Settle();
    ASSERT_EQ(VPos(), 0);

    Wheel(60, Qt::NoModifier);
    EXPECT_EQ(VPos(), 0);
    Wheel(-120, Qt::NoModifier);
    EXPECT_EQ(VPos(), 100);
    Wheel(-240, Qt::NoModifier);
    EXPECT_EQ(VPos(), 300);
    Wheel(120, Qt::NoModifier);
    EXPECT_EQ(VPos(), 200);
    EXPECT_EQ(m_pDoc->GetCurrentForm()->m_nScrollY, 200);

    // Shift, with or without Control, scrolls sideways and never zooms.
    Wheel(-120, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(View().GetScale(), 1.0);
    EXPECT_EQ(HPos(), 100);
    Wheel(-120, Qt::ShiftModifier);
    EXPECT_EQ(HPos(), 200);
    EXPECT_EQ(VPos(), 200);
    EXPECT_EQ(m_pDoc->GetCurrentForm()->m_nScrollX, 200);

}

TEST_F(FormViewTest, WheelOverTheScrollBarsActsAsOverThePages) {
    ShowThreeA4();
    SetClientSize(400, 400);
    Wheel(-120, Qt::NoModifier, View().verticalScrollBar());
    EXPECT_EQ(VPos(), 100);
    Wheel(-120, Qt::ShiftModifier, View().horizontalScrollBar());
    EXPECT_EQ(HPos(), 100);
    Wheel(120, Qt::ControlModifier, View().verticalScrollBar());
    EXPECT_EQ(View().GetScale(), 1.25);
    EXPECT_EQ(VPos(), 100 + (500 - 400) / 2 + 25);  // the zoom keeps the centre
}

TEST_F(FormViewTest, StatusBarShowsTitleAndPageAfterScrollingAndClicking) {
    ShowThreeA4();
    SetClientSize(600, 500);
    EXPECT_EQ(m_pFrame->GetTitlePane()->text(), QStringLiteral("Three pages"));
    EXPECT_EQ(PagePane(), QStringLiteral("1 / 3 ﾍﾟｰｼﾞ"));

    // A4 is 297 mm: 1188 pixels per page at 0.4. The top of the visible area
    // inside the second page makes it current.
    View().verticalScrollBar()->setValue(1200);
    Settle();
    EXPECT_EQ(PagePane(), QStringLiteral("2 / 3 ﾍﾟｰｼﾞ"));
    EXPECT_EQ(m_pDoc->GetCurrentForm()->m_nViewPage, 1);

    // A click 400 pixels down lies in the third page (1200 + 400 > 2376).
    View().verticalScrollBar()->setValue(2000);
    Settle();
    QTest::mouseClick(View().viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 400));
    EXPECT_EQ(PagePane(), QStringLiteral("3 / 3 ﾍﾟｰｼﾞ"));
    EXPECT_EQ(View().GetPageProbe(), (CPoint{50, 400}));

    // Later repaints take the page at the clicked height.
    View().verticalScrollBar()->setValue(1000);
    Settle();
    EXPECT_EQ(PagePane(), QStringLiteral("2 / 3 ﾍﾟｰｼﾞ"));
}

TEST_F(FormViewTest, ClickBesideANarrowerPageKeepsTheCurrentPage) {
    View().SetPixelsPerLogical(0.4, 0.4);
    ShowForms(Forms(MakeForm({{PAPER_A3, DIR_LANDSCAPE}, {PAPER_A4, DIR_PORTRAIT}}, "Mixed")));
    SetClientSize(1000, 500);
    EXPECT_EQ(View().GetContentExtent().cx, 1680);  // 420 mm wide sheet

    // The second page starts 297 mm (1188 px) down and is 210 mm (840 px)
    // wide. With the top of the visible area in the first page, click right
    // of the A4 page at the second page's height: no page lies there.
    View().verticalScrollBar()->setValue(1000);
    Settle();
    ASSERT_EQ(m_pDoc->GetCurrentForm()->m_nViewPage, 0);
    QTest::mouseClick(View().viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(900, 300));
    EXPECT_EQ(m_pDoc->GetCurrentForm()->m_nViewPage, 0);
    EXPECT_EQ(PagePane(), QStringLiteral("1 / 2 ﾍﾟｰｼﾞ"));

    // The next repaint tests the clicked height on the left edge: the A4 page.
    View().viewport()->repaint();
    EXPECT_EQ(m_pDoc->GetCurrentForm()->m_nViewPage, 1);
    EXPECT_EQ(PagePane(), QStringLiteral("2 / 2 ﾍﾟｰｼﾞ"));
}

TEST_F(FormViewTest, ReleaseOutsideTheClientAreaIsIgnoredAndResizeClampsTheProbe) {
    ShowThreeA4();
    SetClientSize(600, 500);
    QTest::mouseClick(View().viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(590, 480));
    ASSERT_EQ(View().GetPageProbe(), (CPoint{590, 480}));
    QTest::mouseRelease(View().viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(700, 10));
    EXPECT_EQ(View().GetPageProbe(), (CPoint{590, 480}));

    SetClientSize(300, 200);
    EXPECT_EQ(View().GetPageProbe(), (CPoint{299, 199}));
}

TEST_F(FormViewTest, EachFormKeepsItsScrollPositionAndCurrentPage) {
    ShowThreeA4(2);
    SetClientSize(600, 500);
    View().verticalScrollBar()->setValue(1300);
    Settle();
    ASSERT_EQ(PagePane(), QStringLiteral("2 / 3 ﾍﾟｰｼﾞ"));

    // Select the second title with the mouse.
    QTest::mouseClick(List().viewport(), Qt::LeftButton, Qt::NoModifier, List().visualRect(List().model()->index(1, 0)).center());
    Settle();
    ASSERT_EQ(m_pDoc->GetCurrentForm(), m_pDoc->GetForm(1));
    EXPECT_EQ(VPos(), 0);
    EXPECT_EQ(m_pFrame->GetTitlePane()->text(), QStringLiteral("Second"));
    EXPECT_EQ(PagePane(), QStringLiteral("1 / 2 ﾍﾟｰｼﾞ"));
    View().verticalScrollBar()->setValue(250);
    Settle();

    QTest::mouseClick(List().viewport(), Qt::LeftButton, Qt::NoModifier, List().visualRect(List().model()->index(0, 0)).center());
    Settle();
    EXPECT_EQ(m_pDoc->GetCurrentForm(), m_pDoc->GetForm(0));
    EXPECT_EQ(VPos(), 1300);
    EXPECT_EQ(PagePane(), QStringLiteral("2 / 3 ﾍﾟｰｼﾞ"));
    EXPECT_EQ(m_pDoc->GetForm(1)->m_nScrollY, 250);
}

TEST_F(FormViewTest, DrawsOnlyVisiblePagesWithMarginBoxAndPaperEdges) {
    ShowThreeA4();
    SetClientSize(600, 500);
    CRecordingDeviceContext dc;
    View().DrawPages(&dc);

    // Only page 0 is visible: its title is the only text, and its outlines
    // are the only lines: four blue margin edges, two red paper edges.
    ASSERT_EQ(dc.GetTexts().size(), 1u);
    EXPECT_EQ(dc.GetTexts()[0].strText, "Three pages");
    std::vector<CRecordedLine> blue, red;
    for (const CRecordedLine& line : dc.GetLines()) {
        EXPECT_EQ(line.pen.nStyle, PS_DOT);
        EXPECT_EQ(line.pen.nWidth, 0);
        if (line.pen.color == RGB(0, 0, 255)) blue.push_back(line);
        if (line.pen.color == RGB(255, 0, 0)) red.push_back(line);
    }
    ASSERT_EQ(blue.size(), 4u);
    ASSERT_EQ(red.size(), 2u);
    // Margins 20 mm on A4 portrait: (200, -200) to (1900, -2770).
    EXPECT_EQ(blue[0].from, (CPoint{200, -200}));
    EXPECT_EQ(blue[0].to, (CPoint{1900, -200}));
    EXPECT_EQ(blue[1].to, (CPoint{1900, -2770}));
    EXPECT_EQ(red[0].from, (CPoint{2100, 0}));
    EXPECT_EQ(red[0].to, (CPoint{2100, -2970}));
    EXPECT_EQ(red[1].to, (CPoint{0, -2970}));
    EXPECT_EQ(dc.GetWindowOrg(), (CPoint{0, 0}));

    // Scrolled to 1000 px (2500 logical) both the first and second pages
    // show; the second is drawn with its origin moved up by its top.
    View().verticalScrollBar()->setValue(1000);
    dc.ClearRecords();
    View().DrawPages(&dc);
    int nOrigins = 0;
    for (const CRecordedCall& call : dc.GetCalls())
        if (call.kind == CRecordedCall::SET_WINDOW_ORG && call.pt == CPoint{0, -2500 + 2970}) ++nOrigins;
    EXPECT_EQ(nOrigins, 1);
    EXPECT_EQ(dc.GetLines().size(), 12u);
}

TEST_F(FormViewTest, ContextMenuOffersTheZoomCommandsInTheirState) {
    std::unique_ptr<QMenu> pEmpty = View().CreateContextMenu();
    QList<QAction*> actions = pEmpty->actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("拡大(&L)\tCtrl+U"));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("縮小(&S)\tCtrl+D"));
    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_EQ(actions[3]->text(), QStringLiteral("等倍表示(&N)\tCtrl+0"));
    for (QAction* pAction : actions)
        if (!pAction->isSeparator()) {
            EXPECT_FALSE(pAction->isEnabled());
        }

    ShowThreeA4();
    std::unique_ptr<QMenu> pMenu = View().CreateContextMenu();
    EXPECT_TRUE(pMenu->actions()[0]->isEnabled());
    EXPECT_TRUE(pMenu->actions()[3]->isChecked());
    pMenu->actions()[0]->trigger();
    EXPECT_EQ(View().GetScale(), 1.25);
    EXPECT_FALSE(View().CreateContextMenu()->actions()[3]->isChecked());
}

}  // namespace

namespace {

int CountPixels(const QImage& image, const QRect& rc, QRgb color) {
    int n = 0;
    for (int y = rc.top(); y <= rc.bottom(); ++y)
        for (int x = rc.left(); x <= rc.right(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (color & 0xFFFFFF)) ++n;
    return n;
}

TEST_F(FormViewTest, PaintsTheOutlinesOnPaperOnTheDesk) {
    View().SetPixelsPerLogical(0.4, 0.4);
    ShowForms(Forms(MakeForm({{}, {}})));
    SetClientSize(900, 600);
    const QImage image = View().viewport()->grab().toImage();
    ASSERT_EQ(image.size(), QSize(900, 600));

    // The sheet (841 pixels with its right edge) lies in the middle of the
    // 900 pixels: 29 of desk on its left.
    const int x0 = View().GetDeskOffset();
    ASSERT_EQ(x0, 29);
    // Margin box 20 mm in: 80 px. Paper's right edge at 210 mm: 840 px.
    const QRgb blue = qRgb(0, 0, 255);
    const QRgb red = qRgb(255, 0, 0);
    const QRgb white = qRgb(255, 255, 255);
    EXPECT_GT(CountPixels(image, QRect(x0 + 100, 80, 600, 1), blue), 200);  // top of the margin box, dotted
    EXPECT_GT(CountPixels(image, QRect(x0 + 80, 100, 1, 400), blue), 150);  // its left side
    EXPECT_GT(CountPixels(image, QRect(x0 + 840, 0, 1, 600), red), 200);    // right paper edge
    EXPECT_EQ(CountPixels(image, QRect(0, 0, 900, 60), blue), 0);          // nothing above the margin
    EXPECT_EQ(CountPixels(image, QRect(x0 + 850, 0, 50 - x0, 600), red) + CountPixels(image, QRect(x0 + 850, 0, 50 - x0, 600), blue), 0);
    // White paper, a grey desk beside it, and the paper's shadow on the
    // desk just right of its edge (darker than the desk).
    EXPECT_EQ(image.pixel(x0 + 400, 300) & 0xFFFFFF, white & 0xFFFFFF);
    const QRgb desk = image.pixel(5, 300);
    EXPECT_EQ(qRed(desk), qGreen(desk));
    EXPECT_LT(qRed(desk), 200);
    EXPECT_GT(qRed(desk), 60);
    EXPECT_EQ(image.pixel(x0 - 1, 300), desk);
    EXPECT_LT(qRed(image.pixel(x0 + 842, 300)), qRed(desk));
    EXPECT_EQ(image.pixel(x0 + 846, 300), desk);

    // At the end of both scroll ranges the last page's right and bottom
    // paper edges are the last column and row.
    SetClientSize(600, 500);
    View().horizontalScrollBar()->setValue(View().horizontalScrollBar()->maximum());
    View().verticalScrollBar()->setValue(View().verticalScrollBar()->maximum());
    Settle();
    const QImage end = View().viewport()->grab().toImage();
    ASSERT_EQ(end.size(), QSize(600, 500));
    EXPECT_GT(CountPixels(end, QRect(599, 0, 1, 500), red), 100);
    EXPECT_GT(CountPixels(end, QRect(0, 499, 600, 1), red), 100);
}

}  // namespace

namespace {

TEST_F(FormViewTest, ExtremeSizesInAFileLayOutAndPaintAtEveryZoom) {
    const std::string strFile =
        "[HEAD]\n[PAGE SIZE=A3 DIR=LAND]\n"
        "[MARGIN TOP=-99999999999 LEFT=99999999999999999999999 BOTTOM=99999999999999999999 RIGHT=-5]\n[/HEAD]\n"
        "[BODY]\n[TITLE STR=\"X\" FONTSIZE=99999 VALIGN=-999999999999]\n"
        "[TABLE ROWS=1 COLS=1 TL=99999999,-99999999 BORDER][TR][TD]a[/TD][/TR][/TABLE]\n"
        "[NEWPAGE]\n[/BODY]\n";
    ASSERT_TRUE(Open(WriteFile("extreme.ksf", strFile)));
    ASSERT_TRUE(m_messages.m_messages.empty());
    for (double dDelta : {0.0, 15.0, -15.75}) {
        View().ChangeZoom(dDelta);
        View().verticalScrollBar()->setValue(View().verticalScrollBar()->maximum());
        View().viewport()->repaint();
        Settle();
        EXPECT_EQ(PagePane(), QStringLiteral("2 / 2 ﾍﾟｰｼﾞ")) << View().GetScale();
    }
    EXPECT_EQ(View().GetScale(), 0.25);
}

}  // namespace
