// The form view on a sheet far taller than a scroll bar's int range: a form
// of 300,001 A4 pages at 1600 %. Every page is reached by the keys, the
// wheel, the bar, the zoom and find, and the form keeps its exact position.

#include "GuiTestSupport.h"

#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSlider>

#include <functional>
#include <limits>

#include "views/FindPane.h"

namespace {

constexpr int PAGES = 300001;
// A4 is 297 mm: at 1600 % and one pixel per 0.1 mm, 47,520 pixels a page.
constexpr long long PAGE_PX = 47520;

int CountRed(const QImage& image, const QRect& rc) {
    int n = 0;
    for (int y = rc.top(); y <= rc.bottom(); ++y)
        for (int x = rc.left(); x <= rc.right(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == 0xFF0000) ++n;
    return n;
}

class TallSheetTest : public CGuiTest {
protected:
    void SetUp() override {
        CGuiTest::SetUp();
        View().SetPixelsPerLogical(1.0, 1.0);
        // Empty pages, and a title on the last one for find.
        auto pTall = std::make_unique<CForm>();
        for (int i = 0; i < PAGES; ++i) pTall->NewPage();
        pTall->AddTitle(ALIGN_CENTER, 0.0, CFontSpec(FACE_MINCHO, 5.0), "the last page");
        std::vector<std::unique_ptr<CForm>> forms;
        forms.push_back(std::move(pTall));
        forms.push_back(MakeForm({{}}, "short"));
        ShowForms(std::move(forms));
        View().ChangeZoom(15.0);
        SetClientSize(600, 400);
        View().setFocus();
        Settle();
        ASSERT_EQ(View().GetScale(), 16.0);
    }
    void Key(int nKey, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(&View(), static_cast<Qt::Key>(nKey), mods);
        Settle();
    }
    QScrollBar& V() { return *View().verticalScrollBar(); }
    long long Pos() { return View().GetScrollPosition(Qt::Vertical); }
    QString PagePane() { return m_pFrame->GetPagePane()->text(); }
    static QString Page(int n) { return QStringLiteral("%1 / %2 ﾍﾟｰｼﾞ").arg(n).arg(PAGES); }

    // Drags the vertical bar's thumb with the mouse to the bar's end.
    void DragThumbToTheEnd() {
        QScrollBar& bar = V();
        QStyleOptionSlider opt;
        opt.initFrom(&bar);
        opt.subControls = QStyle::SC_All;
        opt.orientation = bar.orientation();
        opt.minimum = bar.minimum();
        opt.maximum = bar.maximum();
        opt.sliderPosition = bar.sliderPosition();
        opt.sliderValue = bar.value();
        opt.singleStep = bar.singleStep();
        opt.pageStep = bar.pageStep();
        const QRect rcThumb = bar.style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, &bar);
        ASSERT_FALSE(rcThumb.isEmpty());
        const QPoint ptFrom = rcThumb.center();
        const QPoint ptTo(ptFrom.x(), bar.height() + 50);
        QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, ptFrom);
        for (const QPoint& pt : {QPoint(ptFrom.x(), ptFrom.y() + 10), QPoint(ptFrom.x(), bar.height() / 2), ptTo}) {
            QMouseEvent move(QEvent::MouseMove, pt, bar.mapToGlobal(pt), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&bar, &move);
        }
        QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, ptTo);
        Settle();
    }
};

TEST_F(TallSheetTest, EveryPageIsReachedByKeysAndTheBar) {
    const long long nMax = PAGES * PAGE_PX + 1 - 400;
    ASSERT_EQ(View().GetScrollMaximum(Qt::Vertical), nMax);
    ASSERT_GT(nMax, std::numeric_limits<int>::max());
    EXPECT_EQ(V().maximum(), std::numeric_limits<int>::max());

    // End: the last page's top, its first row below the line between pages.
    Key(Qt::Key_End);
    EXPECT_EQ(PagePane(), Page(PAGES));
    EXPECT_EQ(m_pDoc->GetCurrentForm()->m_nViewPage, PAGES - 1);
    EXPECT_EQ(Pos(), (PAGES - 1) * PAGE_PX + 1);
    EXPECT_EQ(View().GetPageTop(PAGES - 1), Pos());

    // Home and End again from the top.
    Key(Qt::Key_Home);
    EXPECT_EQ(Pos(), 0);
    EXPECT_EQ(PagePane(), Page(1));

    // The thumb dragged to the bar's end: the sheet's end, whose last row
    // is the last page's bottom paper edge.
    DragThumbToTheEnd();
    EXPECT_EQ(V().value(), V().maximum());
    EXPECT_EQ(Pos(), nMax);
    EXPECT_EQ(PagePane(), Page(PAGES));
    const QImage image = View().viewport()->grab().toImage();
    ASSERT_EQ(image.size(), QSize(600, 400));
    EXPECT_GT(CountRed(image, QRect(0, 399, 600, 1)), 100);
    EXPECT_EQ(CountRed(image, QRect(0, 0, 600, 399)), 0);

    // Ctrl+Page Up from there: the page before the last, at its top.
    Key(Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(PagePane(), Page(PAGES - 1));
    EXPECT_EQ(Pos(), (PAGES - 2) * PAGE_PX + 1);

    // The middle of the bar is the middle of the sheet: the middle page.
    V().setValue(V().maximum() / 2);
    Settle();
    EXPECT_NEAR(static_cast<double>(Pos()), nMax / 2.0, 8.0);
    EXPECT_EQ(PagePane(), Page(PAGES / 2 + 1));
}

TEST_F(TallSheetTest, StepsMoveByExactPixelsDeepInTheSheet) {
    V().setValue(V().maximum() / 2);
    Settle();
    const long long nMiddle = Pos();
    ASSERT_EQ(PagePane(), Page(PAGES / 2 + 1));

    // Each step is far less than one unit of the bar; the position still
    // moves by exactly the step.
    struct CStep {
        const char* m_pszName;
        std::function<void()> m_do;
        long long m_nDelta;
    };
    const std::vector<CStep> steps = {
        {"Page Down", [&] { Key(Qt::Key_PageDown); }, 400},
        {"Page Up", [&] { Key(Qt::Key_PageUp); }, -400},
        {"Down", [&] { Key(Qt::Key_Down); }, 800},  // 5 mm at 1600 %
        {"Up", [&] { Key(Qt::Key_Up); }, -800},
        {"bar's line", [&] { V().triggerAction(QAbstractSlider::SliderSingleStepAdd); Settle(); }, 200},
        {"bar's page", [&] { V().triggerAction(QAbstractSlider::SliderPageStepSub); Settle(); }, -400},
    };
    long long nExpected = nMiddle;
    for (const CStep& step : steps) {
        step.m_do();
        nExpected += step.m_nDelta;
        EXPECT_EQ(Pos(), nExpected) << step.m_pszName;
        EXPECT_EQ(m_pDoc->GetCurrentForm()->m_nScrollY, nExpected) << step.m_pszName;
    }

    // The wheel: a quarter of the client height a notch.
    QWheelEvent wheel(QPointF(300, 200), View().viewport()->mapToGlobal(QPointF(300, 200)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(View().viewport(), &wheel);
    Settle();
    EXPECT_EQ(Pos(), nExpected + 100);

    // The zoom keeps the centre of the view where it was on the sheet.
    const long long nCentre = Pos() + 200;
    View().ChangeZoom(-0.25);
    Settle();
    const double r = 15.75 / 16.0;
    EXPECT_NEAR(static_cast<double>(Pos() + 200), r * static_cast<double>(nCentre), 4.0);
    EXPECT_EQ(PagePane(), Page(PAGES / 2 + 1));
}

TEST_F(TallSheetTest, FormKeepsItsDeepPositionAndFindScrollsToTheLastPage) {
    Key(Qt::Key_End);
    Key(Qt::Key_Down);
    const long long nDeep = Pos();
    ASSERT_EQ(nDeep, (PAGES - 1) * PAGE_PX + 1 + 800);

    m_pDoc->SetCurrentForm(m_pDoc->GetForm(1));
    Settle();
    EXPECT_EQ(Pos(), 0);
    m_pDoc->SetCurrentForm(m_pDoc->GetForm(0));
    Settle();
    EXPECT_EQ(Pos(), nDeep);
    EXPECT_EQ(PagePane(), Page(PAGES));

    // Find from the top: the title on the last page is scrolled into view
    // and marked there.
    Key(Qt::Key_Home);
    QTest::keyClick(&View(), Qt::Key_F, Qt::ControlModifier);
    Settle();
    CFindPane& pane = *m_pFrame->GetFindPane();
    pane.GetEdit()->setText(QStringLiteral("the last page"));
    QTest::keyClick(pane.GetEdit(), Qt::Key_Return);
    Settle();
    ASSERT_EQ(pane.GetHits().size(), 1u);
    EXPECT_EQ(m_pDoc->GetCurrentForm(), m_pDoc->GetForm(0));
    EXPECT_EQ(PagePane(), Page(PAGES));
    const QRect rcMark = View().GetSearchMarkRect();
    EXPECT_FALSE(rcMark.isEmpty());
    // The 5 mm line is taller than the view (which the pane has made
    // lower): its top is put a third of the way down, its left edge a tenth
    // of the way in.
    const QSize client = View().viewport()->size();
    EXPECT_EQ(rcMark.topLeft(), QPoint(client.width() / 10, client.height() / 3));
    EXPECT_GT(Pos(), (PAGES - 1) * PAGE_PX);
}

}  // namespace
