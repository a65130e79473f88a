// The window as a desktop viewer's user expects it beside the design's own
// commands: the usual zoom, quit, find, full screen and form keys, panning
// by dragging, fit modes that hold, and the zoom pane's value on the
// accessibility bus. Driven through the real window's keys and mouse.

#include "GuiTestSupport.h"

#include <QAccessible>
#include <QClipboard>
#include <QMenuBar>
#include <QLineEdit>
#include <QStyle>

#include <functional>

#include "app/BulkCheck.h"
#include "views/FindPane.h"

namespace {

class DesktopViewerTest : public CGuiTest {
protected:
    // Three forms at 0.4 pixels per 0.1 mm: two of A4 portrait pages (840 x
    // 1188 pixels a page at 100 %) around one of an A3 landscape page.
    void ShowBatch() {
        View().SetPixelsPerLogical(0.4, 0.4);
        std::vector<std::unique_ptr<CForm>> forms;
        forms.push_back(MakeForm({{}, {}, {}}, "A4 first"));
        forms.push_back(MakeForm({{PAPER_A3, DIR_LANDSCAPE}}, "A3 second"));
        forms.push_back(MakeForm({{}}, "A4 third"));
        ShowForms(std::move(forms));
        SetClientSize(600, 400);
        View().setFocus();
    }
    void Key(QWidget* pTo, int nKey, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(pTo, static_cast<Qt::Key>(nKey), mods);
        Settle();
    }
    int CurrentIndex() { return m_pDoc->IndexOf(m_pDoc->GetCurrentForm()); }
    QString ZoomPane() { return m_pFrame->GetZoomPane()->text(); }
    int BarExtent() { return View().style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &View()); }
};

TEST_F(DesktopViewerTest, UsualZoomKeysWorkFromEitherPaneBesideTheDesignsOwn) {
    ShowBatch();
    struct CCase {
        const char* m_pszName;
        int m_nKey;
        Qt::KeyboardModifiers m_mods;
        double m_dScale;
    };
    // Each from the zoom the row before left.
    const CCase cases[] = {
        {"Ctrl+=", Qt::Key_Equal, Qt::ControlModifier, 1.25},
        {"Ctrl++", Qt::Key_Plus, Qt::ControlModifier, 1.5},
        {"Ctrl+-", Qt::Key_Minus, Qt::ControlModifier, 1.25},
        {"Ctrl+U, the design's", Qt::Key_U, Qt::ControlModifier, 1.5},
        {"Ctrl+D, the design's", Qt::Key_D, Qt::ControlModifier, 1.25},
        {"Ctrl+0", Qt::Key_0, Qt::ControlModifier, 1.0},
    };
    for (QWidget* pFocus : {static_cast<QWidget*>(&View()), static_cast<QWidget*>(&List())}) {
        pFocus->setFocus();
        for (const CCase& c : cases) {
            Key(pFocus, c.m_nKey, c.m_mods);
            EXPECT_EQ(View().GetScale(), c.m_dScale) << c.m_pszName << " on " << pFocus->objectName().toStdString();
        }
    }
}

TEST_F(DesktopViewerTest, FormKeysMoveThroughTheListAndTheMenusShowTheKeys) {
    ShowBatch();
    ASSERT_EQ(CurrentIndex(), 0);
    QAction* pNext = m_pFrame->GetAction(ID_NEXT_FORM);
    QAction* pPrev = m_pFrame->GetAction(ID_PREV_FORM);
    m_pFrame->UpdateCommandUI();
    EXPECT_FALSE(pPrev->isEnabled());

    Key(&View(), Qt::Key_PageDown, Qt::AltModifier);
    EXPECT_EQ(CurrentIndex(), 1);
    EXPECT_EQ(List().GetCurSel(), 1);
    EXPECT_EQ(m_pFrame->GetTitlePane()->text(), QStringLiteral("A3 second"));
    Key(&List(), Qt::Key_PageDown, Qt::AltModifier);
    EXPECT_EQ(CurrentIndex(), 2);
    EXPECT_FALSE(pNext->isEnabled());
    Key(&View(), Qt::Key_PageDown, Qt::AltModifier);  // nothing after the last
    EXPECT_EQ(CurrentIndex(), 2);
    Key(&View(), Qt::Key_PageUp, Qt::AltModifier);
    EXPECT_EQ(CurrentIndex(), 1);
    // Page Down without Alt stays the page key of the form view.
    Key(&View(), Qt::Key_PageDown);
    EXPECT_EQ(CurrentIndex(), 1);

    // Every new command is in a menu with its key.
    QStringList entries;
    for (QMenu* pMenu : m_pFrame->menuBar()->findChildren<QMenu*>())
        for (QAction* pAction : pMenu->actions())
            if (!pAction->shortcut().isEmpty())
                entries << pAction->text() + QLatin1Char('\t') + pAction->shortcut().toString(QKeySequence::PortableText);
    for (const char* psz : {"次の帳票(&X)\tAlt+PgDown", "前の帳票(&B)\tAlt+PgUp", "全画面表示(&U)\tF11", "終了(&X)\tCtrl+Q",
                            "拡大(&L)\tCtrl+U", "等倍(&N)\tCtrl+0"})
        EXPECT_TRUE(entries.contains(QString::fromUtf8(psz))) << psz << " in " << entries.join(u'|').toStdString();
}

TEST_F(DesktopViewerTest, EscClosesTheFindPaneF11TogglesFullScreenAndCtrlQQuits) {
    ShowBatch();
    Key(&View(), Qt::Key_F, Qt::ControlModifier);
    CFindPane* pFind = m_pFrame->GetFindPane();
    ASSERT_TRUE(pFind->isVisible());
    QTest::keyClicks(pFind->GetEdit(), QStringLiteral("A4"));
    // Esc from the pane's own edit, where the typing is.
    Key(pFind->GetEdit(), Qt::Key_Escape);
    EXPECT_FALSE(pFind->isVisible());
    EXPECT_TRUE(View().hasFocus());

    Key(&View(), Qt::Key_F11);
    EXPECT_TRUE(m_pFrame->isFullScreen());
    EXPECT_TRUE(m_pFrame->GetAction(ID_VIEW_FULL_SCREEN)->isChecked());
    Key(&View(), Qt::Key_F11);
    EXPECT_FALSE(m_pFrame->isFullScreen());
    EXPECT_FALSE(m_pFrame->GetAction(ID_VIEW_FULL_SCREEN)->isChecked());
    // Esc leaves full screen too, once the find pane is shut.
    Key(&View(), Qt::Key_F11);
    Key(&View(), Qt::Key_Escape);
    EXPECT_FALSE(m_pFrame->isFullScreen());

    Key(&View(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(m_pFrame->isVisible());
}

TEST_F(DesktopViewerTest, FindPaneLeavesTheMostOfASmallWindowToThePages) {
    ShowBatch();
    m_pFrame->resize(800, 600);
    Settle();
    Key(&View(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(m_pFrame->GetFindPane()->isVisible());
    EXPECT_LE(m_pFrame->GetFindPane()->height(), 600 / 3);
    EXPECT_GE(View().height(), 600 / 3);
}

TEST_F(DesktopViewerTest, DraggingTheSheetPansAndAClickStillOnlySetsTheProbe) {
    ShowBatch();
    QScrollBar& h = *View().horizontalScrollBar();
    QScrollBar& v = *View().verticalScrollBar();
    v.setValue(500);
    h.setValue(100);
    Settle();
    QWidget* pPort = View().viewport();
    const CPoint probe = View().GetPageProbe();

    // Dragging up and left moves the sheet with the pointer.
    QTest::mousePress(pPort, Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
    QTest::mouseMove(pPort, QPoint(280, 250));
    QTest::mouseMove(pPort, QPoint(250, 200));
    QTest::mouseRelease(pPort, Qt::LeftButton, Qt::NoModifier, QPoint(250, 200));
    Settle();
    EXPECT_EQ(h.value(), 150);
    EXPECT_EQ(v.value(), 600);
    EXPECT_EQ(m_pDoc->GetCurrentForm()->m_nScrollY, 600);
    EXPECT_EQ(View().GetPageProbe(), probe);  // a drag is no click

    // Past the ends the sheet stops.
    QTest::mousePress(pPort, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QTest::mouseMove(pPort, QPoint(390, 390));
    QTest::mouseRelease(pPort, Qt::LeftButton, Qt::NoModifier, QPoint(390, 390));
    Settle();
    EXPECT_EQ(h.value(), 0);
    EXPECT_EQ(v.value(), 310);

    // A click without moving makes the page under it current, as before.
    QTest::mouseClick(pPort, Qt::LeftButton, Qt::NoModifier, QPoint(40, 390));
    EXPECT_EQ(View().GetPageProbe(), (CPoint{40, 390}));
    EXPECT_EQ(m_pFrame->GetPagePane()->text(), QStringLiteral("1 / 3 ﾍﾟｰｼﾞ"));
    QTest::mouseClick(pPort, Qt::LeftButton, Qt::NoModifier, QPoint(40, 390));
    v.setValue(1000);
    Settle();
    EXPECT_EQ(m_pFrame->GetPagePane()->text(), QStringLiteral("2 / 3 ﾍﾟｰｼﾞ"));
}

TEST_F(DesktopViewerTest, FitWidthHoldsAcrossFormsAndSizesUntilTheZoomIsChangedByHand) {
    ShowBatch();
    QAction* pFitWidth = m_pFrame->GetAction(ID_ZOOM_FIT_WIDTH);
    Key(&View(), Qt::Key_2, Qt::ControlModifier);
    // The A4 form of three pages: its vertical bar takes its part.
    const double dA4 = (View().contentsRect().width() - BarExtent() - 1) / 840.0;
    EXPECT_DOUBLE_EQ(View().GetScale(), dA4);
    EXPECT_TRUE(pFitWidth->isChecked());
    EXPECT_EQ(ZoomPane(), QStringLiteral("%1 % 幅に合わせる").arg(std::lround(dA4 * 100.0)));

    // The A3 landscape form, 420 mm wide, fits its width too and does not
    // overflow.
    Key(&View(), Qt::Key_PageDown, Qt::AltModifier);
    EXPECT_LT(View().GetScale(), dA4);
    EXPECT_EQ(View().horizontalScrollBar()->maximum(), 0);
    EXPECT_GE(View().GetContentExtent().cx, View().viewport()->width() - 1);
    EXPECT_EQ(ZoomPane(), QStringLiteral("%1 % 幅に合わせる").arg(std::lround(View().GetScale() * 100.0)));

    // A wider view widens the page with it.
    const double dNarrow = View().GetScale();
    SetClientSize(700, 400);
    EXPECT_GT(View().GetScale(), dNarrow);
    EXPECT_EQ(View().horizontalScrollBar()->maximum(), 0);
    EXPECT_GE(View().GetContentExtent().cx, View().viewport()->width() - 1);

    // A zoom by hand ends the mode: the next form keeps the zoom.
    Key(&View(), Qt::Key_U, Qt::ControlModifier);
    const double dHand = View().GetScale();
    EXPECT_FALSE(pFitWidth->isChecked());
    EXPECT_EQ(ZoomPane(), QStringLiteral("%1 %").arg(std::lround(dHand * 100.0)));
    Key(&View(), Qt::Key_PageUp, Qt::AltModifier);
    EXPECT_EQ(View().GetScale(), dHand);
}

TEST_F(DesktopViewerTest, FitPageHoldsForTheNextFormsPage) {
    ShowBatch();
    Key(&View(), Qt::Key_3, Qt::ControlModifier);
    EXPECT_TRUE(m_pFrame->GetAction(ID_ZOOM_FIT_PAGE)->isChecked());
    EXPECT_EQ(ZoomPane(), QStringLiteral("%1 % ﾍﾟｰｼﾞに合わせる").arg(std::lround(View().GetScale() * 100.0)));
    // The A3 landscape page whole in the view.
    Key(&View(), Qt::Key_PageDown, Qt::AltModifier);
    EXPECT_DOUBLE_EQ(View().GetScale(), std::min((View().contentsRect().width() - 1) / 1680.0, (View().contentsRect().height() - 1) / 1188.0));
    EXPECT_LE(static_cast<int>(View().GetScale() * 1680.0), View().viewport()->width());
    EXPECT_LE(static_cast<int>(View().GetScale() * 1188.0), View().viewport()->height());
    // Actual size ends it.
    Key(&View(), Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(View().GetScale(), 1.0);
    EXPECT_EQ(View().GetFitMode(), CKestrinView::FIT_NONE);
}

TEST_F(DesktopViewerTest, CtrlCOnTheTitleListCopiesTheCheckedTitlesAsLines) {
    ShowBatch();
    List().SetCheck(0, 1);
    List().SetCheck(2, 1);
    List().SetCurSel(1);  // the selected entry is not what is copied
    List().setFocus();
    Key(&List(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("A4 first\nA4 third\n"));
    CheckAllForms(*m_pDoc, false);
    Key(&List(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
}

TEST_F(DesktopViewerTest, ShiftDragSelectsTextCellByCellAndCtrlCCopiesIt) {
    View().SetPixelsPerLogical(0.4, 0.4);
    ASSERT_TRUE(Open(WriteFile(QStringLiteral("table.ksf"),
                               FormText("[PAGE SIZE=A4]", "[TITLE STR=\"Invoice\"]"
                                                          "[TABLE ROWS=2 COLS=3 TL=10,40 BORDER]"
                                                          "[TR][TD]Item[/TD][TD]Qty[/TD][TD]Amount[/TD][/TR]"
                                                          "[TR][TD]Bolt[/TD][TD]12[/TD][TD]1,200[/TD][/TR][/TABLE]"))));
    ASSERT_TRUE(m_messages.m_messages.empty()) << m_messages.m_messages[0].m_strText;
    SetClientSize(600, 400);
    View().setFocus();
    QWidget* pPort = View().viewport();
    m_pFrame->UpdateCommandUI();
    EXPECT_FALSE(m_pFrame->GetAction(ID_EDIT_COPY)->isEnabled());

    // The whole visible part of the page: the title, then the table's rows
    // with a tab between cells.
    QTest::mousePress(pPort, Qt::LeftButton, Qt::ShiftModifier, QPoint(1, 1));
    QTest::mouseMove(pPort, QPoint(300, 200));
    QTest::mouseMove(pPort, QPoint(598, 398));
    QTest::mouseRelease(pPort, Qt::LeftButton, Qt::ShiftModifier, QPoint(598, 398));
    Settle();
    EXPECT_EQ(View().GetSelectedText(), QStringLiteral("Invoice\nItem\tQty\tAmount\nBolt\t12\t1,200"));
    EXPECT_EQ(View().GetScrollPosition(Qt::Vertical), 0);  // a selection does not pan
    EXPECT_TRUE(m_pFrame->GetAction(ID_EDIT_COPY)->isEnabled());
    Key(&View(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), View().GetSelectedText());

    // Only the title's line: above the table (which starts 40 mm down,
    // 160 pixels at 100 %).
    QTest::mousePress(pPort, Qt::LeftButton, Qt::ShiftModifier, QPoint(1, 1));
    QTest::mouseRelease(pPort, Qt::LeftButton, Qt::ShiftModifier, QPoint(598, 120));
    EXPECT_EQ(View().GetSelectedText(), QStringLiteral("Invoice"));

    // A plain click ends the selection.
    QTest::mouseClick(pPort, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    EXPECT_FALSE(View().HasSelection());
}

TEST_F(DesktopViewerTest, ZoomPaneCarriesItsValueOnTheAccessibilityBus) {
    QAccessibleInterface* pPane = QAccessible::queryAccessibleInterface(m_pFrame->GetZoomPane());
    ASSERT_NE(pPane, nullptr);
    ShowBatch();
    EXPECT_EQ(pPane->text(QAccessible::Name), QStringLiteral("ｽﾞｰﾑ 100 %"));
    Key(&View(), Qt::Key_U, Qt::ControlModifier);
    EXPECT_EQ(pPane->text(QAccessible::Name), QStringLiteral("ｽﾞｰﾑ 125 %"));
    Key(&View(), Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(pPane->text(QAccessible::Name), QStringLiteral("ｽﾞｰﾑ ") + ZoomPane());
    EXPECT_TRUE(ZoomPane().endsWith(QStringLiteral("幅に合わせる")));
}

}  // namespace
