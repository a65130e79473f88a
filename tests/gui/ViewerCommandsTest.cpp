// The commands a batch of forms calls for: fit width and fit page with the
// zoom pane, the page keys of the form view, and checking many forms at
// once with its count pane. Driven through the window's keys and menus.

#include "GuiTestSupport.h"

#include <QStyle>

namespace {

class ViewerCommandsTest : public CGuiTest {
protected:
    // Forms of three A4 portrait pages at 0.4 pixels per 0.1 mm: 840 x 1188
    // pixels a page at 100 %. The second and third forms are checked.
    void ShowBatch(int nForms = 3) {
        View().SetPixelsPerLogical(0.4, 0.4);
        std::vector<std::unique_ptr<CForm>> forms;
        for (int i = 0; i < nForms; ++i) {
            forms.push_back(MakeForm({{}, {}, {}}, "Form " + std::to_string(i)));
            forms.back()->m_bPrint = i > 0;
        }
        ShowForms(std::move(forms));
        SetClientSize(600, 400);
        View().setFocus();
    }
    void Key(int nKey, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(&View(), static_cast<Qt::Key>(nKey), mods);
        Settle();
    }
    int ScrollBarExtent() { return View().style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &View()); }
    QScrollBar& V() { return *View().verticalScrollBar(); }
    QString PagePane() { return m_pFrame->GetPagePane()->text(); }
};

TEST_F(ViewerCommandsTest, FitWidthFillsTheWidthAndTheStepsGoOnFromThere) {
    EXPECT_EQ(m_pFrame->GetZoomPane()->text(), QString());
    EXPECT_FALSE(m_pFrame->GetAction(ID_ZOOM_FIT_WIDTH)->isEnabled());
    ShowBatch();
    EXPECT_EQ(m_pFrame->GetZoomPane()->text(), QStringLiteral("100 %"));

    Key(Qt::Key_2, Qt::ControlModifier);
    // Three pages overflow the height, so the vertical bar takes its part.
    EXPECT_DOUBLE_EQ(View().GetScale(), (View().contentsRect().width() - ScrollBarExtent() - 1) / 840.0);
    EXPECT_EQ(View().horizontalScrollBar()->maximum(), 0);
    EXPECT_GE(View().GetContentExtent().cx, View().viewport()->width() - 1);
    EXPECT_EQ(m_pFrame->GetZoomPane()->text(), QStringLiteral("%1 % 幅に合わせる").arg(std::lround(View().GetScale() * 100.0)));
    EXPECT_FALSE(m_pFrame->GetAction(ID_ZOOM_ACTUAL)->isChecked());

    const double dFit = View().GetScale();
    Key(Qt::Key_U, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(View().GetScale(), dFit + 0.25);
    Key(Qt::Key_D, Qt::ControlModifier);
    Key(Qt::Key_D, Qt::ControlModifier);
    Key(Qt::Key_D, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(View().GetScale(), 0.25);  // limited, as every step is
}

TEST_F(ViewerCommandsTest, FitPageShowsTheCurrentPageWholeFromItsTop) {
    ShowBatch();
    Key(Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(PagePane(), QStringLiteral("2 / 3 ﾍﾟｰｼﾞ"));

    m_pFrame->GetAction(ID_ZOOM_FIT_PAGE)->trigger();
    Settle();
    // The whole height, now that no horizontal bar is needed, less the
    // pixel of the paper's bottom edge.
    EXPECT_DOUBLE_EQ(View().GetScale(), (View().contentsRect().height() - 1) / 1188.0);
    // The page is whole in the view and its top at the top.
    const int nPageHeight = static_cast<int>(View().GetScale() * 1188.0);
    EXPECT_LE(nPageHeight, View().viewport()->height());
    EXPECT_EQ(V().value(), View().GetPageTop(1));
    EXPECT_EQ(PagePane(), QStringLiteral("2 / 3 ﾍﾟｰｼﾞ"));
    EXPECT_EQ(m_pFrame->GetZoomPane()->text(), QStringLiteral("%1 % ﾍﾟｰｼﾞに合わせる").arg(std::lround(View().GetScale() * 100.0)));

    // A view too small for any zoom above the least stops at 25 %.
    SetClientSize(100, 60);
    m_pFrame->GetAction(ID_ZOOM_FIT_PAGE)->trigger();
    EXPECT_DOUBLE_EQ(View().GetScale(), 0.25);
}

TEST_F(ViewerCommandsTest, PageKeysMoveByAScreenAPageALineAndToTheEnds) {
    ShowBatch();
    ASSERT_EQ(V().maximum(), 3 * 1188 + 1 - 400);

    Key(Qt::Key_PageDown);
    EXPECT_EQ(V().value(), 400);
    Key(Qt::Key_PageUp);
    EXPECT_EQ(V().value(), 0);

    Key(Qt::Key_Down);
    EXPECT_EQ(V().value(), 20);  // a line is 5 mm of the page
    Key(Qt::Key_Up);
    EXPECT_EQ(V().value(), 0);
    Key(Qt::Key_Right);
    EXPECT_EQ(View().horizontalScrollBar()->value(), 20);
    Key(Qt::Key_Left);
    EXPECT_EQ(View().horizontalScrollBar()->value(), 0);

    Key(Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(V().value(), 1189);  // the row of the line between belongs above
    EXPECT_EQ(PagePane(), QStringLiteral("2 / 3 ﾍﾟｰｼﾞ"));
    Key(Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(V().value(), 0);
    EXPECT_EQ(PagePane(), QStringLiteral("1 / 3 ﾍﾟｰｼﾞ"));
    Key(Qt::Key_PageUp, Qt::ControlModifier);  // nothing before the first
    EXPECT_EQ(V().value(), 0);

    Key(Qt::Key_End);
    EXPECT_EQ(V().value(), 2 * 1188 + 1);
    EXPECT_EQ(PagePane(), QStringLiteral("3 / 3 ﾍﾟｰｼﾞ"));
    EXPECT_EQ(m_pDoc->GetCurrentForm()->m_nScrollY, V().value());
    Key(Qt::Key_Home);
    EXPECT_EQ(V().value(), 0);
    EXPECT_EQ(PagePane(), QStringLiteral("1 / 3 ﾍﾟｰｼﾞ"));

    // The frame's keys still come first: Ctrl+U zooms.
    Key(Qt::Key_U, Qt::ControlModifier);
    EXPECT_EQ(View().GetScale(), 1.25);
}

TEST_F(ViewerCommandsTest, BulkChecksChangeEveryFormAndTheCountPane) {
    EXPECT_EQ(m_pFrame->GetCheckedPane()->text(), QStringLiteral("ﾁｪｯｸ 0 / 0"));
    m_pFrame->UpdateCommandUI();
    EXPECT_FALSE(m_pFrame->GetAction(ID_CHECK_ALL)->isEnabled());
    ShowBatch(4);
    EXPECT_EQ(m_pFrame->GetCheckedPane()->text(), QStringLiteral("ﾁｪｯｸ 3 / 4"));

    Key(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(m_pDoc->CheckedForms().size(), 4u);
    EXPECT_EQ(m_pFrame->GetCheckedPane()->text(), QStringLiteral("ﾁｪｯｸ 4 / 4"));

    Key(Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(m_pDoc->IsAnyFormChecked());
    EXPECT_EQ(List().GetCheck(0), 0);
    EXPECT_EQ(m_pFrame->GetCheckedPane()->text(), QStringLiteral("ﾁｪｯｸ 0 / 4"));

    // A check box of the list, then invert.
    List().SetCheck(2, 1);
    EXPECT_EQ(m_pFrame->GetCheckedPane()->text(), QStringLiteral("ﾁｪｯｸ 1 / 4"));
    Key(Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(List().GetCheck(2), 0);
    EXPECT_EQ(List().GetCheck(3), 1);
    EXPECT_EQ(m_pFrame->GetCheckedPane()->text(), QStringLiteral("ﾁｪｯｸ 3 / 4"));

    // The title list's context menu offers the same commands.
    std::unique_ptr<QMenu> pMenu = m_pFrame->GetCtrlView()->CreateContextMenu();
    QStringList texts;
    for (QAction* pAction : pMenu->actions()) texts << pAction->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("すべてﾁｪｯｸ(&A)"))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("ﾁｪｯｸを反転(&I)")));
    for (QAction* pAction : pMenu->actions())
        if (pAction->text() == QStringLiteral("すべてﾁｪｯｸ(&A)")) pAction->trigger();
    EXPECT_EQ(m_pFrame->GetCheckedPane()->text(), QStringLiteral("ﾁｪｯｸ 4 / 4"));
}

}  // namespace
