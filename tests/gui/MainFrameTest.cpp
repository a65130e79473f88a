// The main frame: its bars, panes and commands, and the title list beside
// the form view.

#include "GuiTestSupport.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStatusTipEvent>
#include <QTimer>
#include <QTreeView>

#include "print/CupsPrinter.h"

namespace {

// Without PRINT=ON a form comes in unchecked, unlike the first form that OpenThree writes.
const std::string A4 = "[PAGE SIZE=A4]";

// Adds a standard three-form file and click positions in the title list to the window of CGuiTest.
// A test usually calls OpenThree, sends keys or clicks to the list or the form view, and then
// reads the result from the document, the actions or the status bar panes.
class MainFrameTest : public CGuiTest {
protected:
    // Writes three forms: "One", checked through PRINT=ON, then one without a title, then "Three".
    // The last two are unchecked. Tests rely on this order and on these check marks, for instance
    // when "One" alone decides whether printing is available.
    void OpenThree() {
        ASSERT_TRUE(Open(WriteFile("three.ksf", FormText("[PAGE PRINT=ON]", "[TITLE STR=\"One\"]") +
                                                    FormText(A4, "") + FormText(A4, "[TITLE STR=\"Three\"]"))));
    }
    // visualRect answers in viewport coordinates, so clicks at this point have to be sent to
    // List().viewport() and not to the list itself.
    QPoint EntryCentre(int i) { return List().visualRect(List().model()->index(i, 0)).center(); }
    // Asks the list's style where it draws the check box instead of assuming an offset, so the
    // point stays right under another style or font.
    QPoint CheckBoxOf(int i) {
        const QRect rc = List().visualRect(List().model()->index(i, 0));
        QStyleOptionViewItem option;
        // initFrom fills in the whole widget's rectangle, so the entry's own rectangle has to be
        // set after it.
        option.initFrom(&List());
        option.rect = rc;
        // The style lays out a check box only for an option that says it has one; without this
        // flag the rectangle would be empty.
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        return List().style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &List()).center();
    }
};

// Compares each command with one row of the table, then checks where the menus and the toolbar
// place the commands. A changed text, key or position has to be changed here too.
TEST_F(MainFrameTest, MenusCarryTheirTextsKeysPromptsAndTips) {
    struct CCommand {
        int m_nId;
        const char* m_pszText;
        const char* m_pszPrompt;
        const char* m_pszTip;
        // All shortcuts of the command in order; an empty list demands that it has none.
        QList<QKeySequence> m_keys;
    };
    const QKeySequence none;
    const CCommand commands[] = {
        {ID_FILE_OPEN, "開く(&O)...", "既存のﾌｧｲﾙを開く", "開く", {QKeySequence(Qt::CTRL | Qt::Key_O)}},
        {ID_PRINT_RANGE, "印刷範囲の設定(&A)", "帳票の印刷範囲を設定", "印刷範囲", {}},
        {ID_FILE_PRINT_SETUP, "ﾌﾟﾘﾝﾀの設定(&S)...", "ﾌﾟﾘﾝﾀ/印刷設定の変更", "ﾌﾟﾘﾝﾀの設定", {}},
        {ID_FILE_PRINT, "印刷(&P)...", "作業中のﾌｧｲﾙを印刷", "印刷", {QKeySequence(Qt::CTRL | Qt::Key_P)}},
        // The design's keys first, then those of other desktop viewers.
        {ID_APP_EXIT, "終了(&X)", "ｱﾌﾟﾘｹｰｼｮﾝを終了し、ﾌｧｲﾙの保存を指示", "終了", {QKeySequence(Qt::CTRL | Qt::Key_Q)}},
        {ID_ZOOM_IN, "拡大(&L)", "帳票を拡大して表示", "拡大",
         {QKeySequence(Qt::CTRL | Qt::Key_U), QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Plus)),
          QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)}},
        {ID_ZOOM_OUT, "縮小(&S)", "帳票を縮小して表示", "縮小",
         {QKeySequence(Qt::CTRL | Qt::Key_D), QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Minus)),
          QKeySequence(Qt::CTRL | Qt::Key_Minus)}},
        {ID_ZOOM_ACTUAL, "等倍(&N)", "帳票を等倍で表示", "等倍",
         {QKeySequence(Qt::CTRL | Qt::Key_0), QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_0))}},
        {ID_APP_ABOUT, "ﾊﾞｰｼﾞｮﾝ情報(&A)...", "ﾌﾟﾛｸﾞﾗﾑの情報、ﾊﾞｰｼﾞｮﾝそして著作権を表示", "ﾊﾞｰｼﾞｮﾝ情報", {}},
        {ID_FILE_NEW, "新規ﾌｧｲﾙ", "新規にﾌｧｲﾙを作成", "新規ﾌｧｲﾙ", {QKeySequence(Qt::CTRL | Qt::Key_N)}},
    };
    for (const CCommand& c : commands) {
        QAction* pAction = m_pFrame->GetAction(c.m_nId);
        ASSERT_NE(pAction, nullptr) << c.m_nId;
        EXPECT_EQ(pAction->text(), QString::fromUtf8(c.m_pszText)) << c.m_nId;
        EXPECT_EQ(pAction->statusTip(), QString::fromUtf8(c.m_pszPrompt)) << c.m_nId;
        EXPECT_EQ(pAction->toolTip(), QString::fromUtf8(c.m_pszTip)) << c.m_nId;
        // The lists compare in order. The first key is the one a menu shows beside the text, so
        // Ctrl+U has to stay ahead of Ctrl+Plus for zooming in.
        EXPECT_EQ(pAction->shortcuts(), c.m_keys) << c.m_nId;
    }

    // Menu bar: file, view with the zoom submenu, help.
    const QList<QAction*> menus = m_pFrame->menuBar()->actions();
    // The sizes are asserted before the lists are indexed, so a missing menu ends the test instead
    // of reading past the end.
    ASSERT_EQ(menus.size(), 3);
    EXPECT_EQ(menus[0]->text(), QStringLiteral("ﾌｧｲﾙ(&F)"));
    EXPECT_EQ(menus[1]->text(), QStringLiteral("表示(&V)"));
    EXPECT_EQ(menus[2]->text(), QStringLiteral("ﾍﾙﾌﾟ(&H)"));
    const QList<QAction*> file = menus[0]->menu()->actions();
    // (The export submenu follows print.)
    ASSERT_EQ(file.size(), 8);
    EXPECT_TRUE(file[1]->isSeparator());
    EXPECT_EQ(file[5]->text(), QStringLiteral("ｴｸｽﾎﾟｰﾄ(&E)"));
    EXPECT_TRUE(file[6]->isSeparator());
    EXPECT_EQ(file[7], m_pFrame->GetAction(ID_APP_EXIT));
    // The zoom entry is the first of the view menu; menu() gives null for an entry that opens no
    // submenu.
    QMenu* pZoom = menus[1]->menu()->actions().at(0)->menu();
    ASSERT_NE(pZoom, nullptr);
    EXPECT_EQ(menus[1]->menu()->actions().at(0)->text(), QStringLiteral("ｽﾞｰﾑ(&Z)"));
    EXPECT_EQ(pZoom->actions().size(), 4);

    // Toolbar: print, printer setup, gap, zoom in, zoom out, gap, About.
    const QList<QAction*> tools = m_pFrame->GetToolBar()->actions();
    // The two gaps count as actions: print 0, setup 1, gap 2, zoom in 3, zoom out 4, gap 5, About
    // 6.
    ASSERT_EQ(tools.size(), 7);
    EXPECT_EQ(tools[0], m_pFrame->GetAction(ID_FILE_PRINT));
    EXPECT_EQ(tools[3], m_pFrame->GetAction(ID_ZOOM_IN));
    EXPECT_EQ(tools[6], m_pFrame->GetAction(ID_APP_ABOUT));
    EXPECT_FALSE(m_pFrame->GetToolBar()->isMovable());
    EXPECT_FALSE(m_pFrame->GetToolBar()->isFloatable());
}

// The share of an image's pixels in a clear colour (saturated, not grey),
// as the commands' icons are drawn and a disabled one is not.
double ColouredShare(const QImage& image) {
    int nColoured = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            // Grey has saturation 0 and fails whatever its brightness. The limit on value leaves
            // out near-black pixels, and the one on alpha those that are half transparent or more.
            // Opaque pure red, with 255 for all three, counts.
            if (colour.alpha() > 128 && colour.hsvSaturation() > 100 && colour.value() > 60) ++nColoured;
        }
    // A null image has no pixels to divide by, so it counts as colourless. At 16 x 16 a share
    // above 0.05 takes at least 13 of the 256 pixels.
    return image.isNull() ? 0.0 : static_cast<double>(nColoured) / (image.width() * image.height());
}

// Takes away the process's icon theme, builds a window and measures the colour in its toolbar
// icons, first as plain pictures and then as drawn on a button.
TEST_F(MainFrameTest, ToolbarIconsAreTheProgramsOwnWithoutAnIconTheme) {
    // A session without any icon theme.
    const QString strTheme = QIcon::themeName();
    // The theme settings belong to the whole process, so all three are kept and put back at the
    // end for the tests that follow.
    const QString strFallback = QIcon::fallbackThemeName();
    const QStringList themePaths = QIcon::themeSearchPaths();
    QIcon::setThemeSearchPaths({});
    QIcon::setThemeName(QString());
    QIcon::setFallbackThemeName(QString());
    // A window of its own, because the fixture's was built in SetUp while the theme was still in
    // place.
    CKestrinDoc doc;
    CMainFrame frame(&doc);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    doc.OnNewDocument();
    Settle();

    for (QAction* pAction : frame.GetToolBar()->actions()) {
        if (pAction->isSeparator()) continue;
        const QIcon icon = pAction->icon();
        ASSERT_FALSE(icon.isNull()) << pAction->toolTip().toStdString();
        for (int nSize : {16, 24, 48}) {
            const QImage image = icon.pixmap(nSize, nSize).toImage();
            // QIcon may hand back a smaller picture than asked for but not a larger one, so an
            // equal width shows that the icon really fills this size.
            EXPECT_EQ(image.width(), nSize) << pAction->toolTip().toStdString();
            EXPECT_GT(ColouredShare(image), 0.05) << pAction->toolTip().toStdString() << " at " << nSize;
        }
    }

    // Printer setup, once it can run, is drawn as enabled: in colour on its
    // button, where the disabled one is grey.
    QAction* pSetup = frame.GetAction(ID_FILE_PRINT_SETUP);
    QWidget* pButton = frame.GetToolBar()->widgetForAction(pSetup);
    ASSERT_NE(pButton, nullptr);
    // Setup has to start out disabled, or the grey picture taken next would prove nothing.
    ASSERT_FALSE(pSetup->isEnabled());
    // grab() paints the button as it looks in its present state, whereas the pixmaps above were
    // taken in the icon's normal mode.
    EXPECT_LT(ColouredShare(pButton->grab().toImage()), 0.01);
    // Handlers that do nothing are enough: having one is what makes printer setup available.
    frame.SetDialogCommands({[](QWidget*) {}, [](QWidget*) {}});
    frame.UpdateCommandUI();
    Settle();
    ASSERT_TRUE(pSetup->isEnabled());
    EXPECT_GT(ColouredShare(pButton->grab().toImage()), 0.05);

    QIcon::setThemeSearchPaths(themePaths);
    QIcon::setThemeName(strTheme);
    QIcon::setFallbackThemeName(strFallback);
}

// Goes through the idle panes, a passing prompt, the first split of the window, and the texts
// after opening a file and after New.
TEST_F(MainFrameTest, StatusBarPanesSplitterAndWindowTitle) {
    EXPECT_EQ(m_pFrame->GetMessagePane()->text(), QStringLiteral("ﾚﾃﾞｨ"));
    EXPECT_EQ(m_pFrame->GetTitlePane()->width(), 256);
    EXPECT_EQ(m_pFrame->GetPagePane()->width(), 72);
    EXPECT_EQ(m_pFrame->GetTitlePane()->text(), QString());
    EXPECT_EQ(m_pFrame->GetPagePane()->text(), QString());
    EXPECT_EQ(m_pFrame->windowTitle(), QStringLiteral("無題 - Kestrin"));

    // A prompt replaces the idle text while it shows.
    QStatusTipEvent tip(QStringLiteral("既存のﾌｧｲﾙを開く"));
    QApplication::sendEvent(m_pFrame.get(), &tip);
    EXPECT_EQ(m_pFrame->statusBar()->currentMessage(), QStringLiteral("既存のﾌｧｲﾙを開く"));
    // QStatusBar hides its ordinary widgets while a temporary message is up and shows them again
    // once it is cleared, which the empty tip below does.
    EXPECT_FALSE(m_pFrame->GetMessagePane()->isVisible());
    // The braces matter: with round brackets this line would declare a function.
    QStatusTipEvent none{QString()};
    QApplication::sendEvent(m_pFrame.get(), &none);
    EXPECT_TRUE(m_pFrame->GetMessagePane()->isVisible());

    // The title list takes 4 * (w / 10) of the client width the window
    // first shows with; the form view is the active pane.
    for (int w : {1000, 1009}) {
        // A new window for each width, since the split under test is the one made at first show.
        CKestrinDoc doc;
        CMainFrame frame(&doc);
        frame.resize(w, 600);
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
        const int nClient = frame.GetSplitter()->width();
        // The figures below hold only if the splitter takes the window's full width.
        ASSERT_EQ(nClient, w);
        // The division drops the remainder: 1009 / 10 is 100, and 4 * 100 is 400, the same as for
        // 1000. Four tenths taken without rounding down first would give 403.
        EXPECT_EQ(frame.GetCtrlView()->width(), 400) << w;
        EXPECT_EQ(frame.GetFormView()->width(), w - 400 - frame.GetSplitter()->handleWidth()) << w;
        EXPECT_TRUE(frame.GetFormView()->hasFocus() || QApplication::focusWidget() == frame.GetFormView());
    }

    OpenThree();
    EXPECT_EQ(m_pFrame->windowTitle(), QStringLiteral("three.ksf - Kestrin"));
    // The panes are written by the form view's repaint, which has run by now because Open ends
    // with Settle.
    EXPECT_EQ(m_pFrame->GetTitlePane()->text(), QStringLiteral("One"));
    EXPECT_EQ(m_pFrame->GetPagePane()->text(), QStringLiteral("1 / 1 ﾍﾟｰｼﾞ"));
    m_pFrame->GetAction(ID_FILE_NEW)->trigger();
    EXPECT_EQ(m_pFrame->windowTitle(), QStringLiteral("無題 - Kestrin"));
    EXPECT_EQ(List().GetCount(), 0);

    // A title that looks like markup is shown as written.
    ASSERT_TRUE(Open(WriteFile("markup.ksf", FormText(A4, "[TITLE STR=\"<b>Sales</b> &amp; more\"]"))));
    EXPECT_EQ(m_pFrame->GetTitlePane()->text(), QStringLiteral("<b>Sales</b> &amp; more"));
    // text() returns the source string even when a label renders it as rich text, so only the
    // format shows that the tags appear as characters.
    EXPECT_EQ(m_pFrame->GetTitlePane()->textFormat(), Qt::PlainText);
}

// The page pane fits its longest text in the font in use, never narrower
// than its standard 72 pixels.
TEST_F(MainFrameTest, PagePaneFitsItsLongestText) {
    // Compares with the contents rectangle, which leaves out the label's frame and margins,
    // because that is the room the text really has.
    auto Fits = [](const QLabel& pane) {
        return pane.contentsRect().width() >= pane.fontMetrics().horizontalAdvance(pane.text());
    };
    std::string strBody = "[TITLE STR=\"Forty\"]";
    // The body starts on page 1 and each of the 39 tags adds one, which makes 40 pages.
    for (int i = 1; i < 40; ++i) strBody += "[NEWPAGE]";
    ASSERT_TRUE(Open(WriteFile("forty.ksf", FormText(A4, strBody))));
    // Scrolls to the end and clicks just above the viewport's lower edge, so that the pane reports
    // the last page before its width is measured.
    View().verticalScrollBar()->setValue(View().verticalScrollBar()->maximum());
    QTest::mouseClick(View().viewport(), Qt::LeftButton, {}, QPoint(10, View().viewport()->height() - 2));
    Settle();
    const QLabel& pane = *m_pFrame->GetPagePane();
    // Asserted first, because a shorter text such as "1 / 40" could fit a pane that is too narrow
    // for the longest one.
    ASSERT_EQ(pane.text(), QStringLiteral("40 / 40 ﾍﾟｰｼﾞ"));
    EXPECT_TRUE(Fits(pane)) << pane.contentsRect().width();
    EXPECT_GE(pane.width(), 72);

    // A larger font widens the panes of a window made with it.
    const QFont fontSaved = QApplication::font();
    QFont font = fontSaved;
    font.setPointSize(fontSaved.pointSize() * 3);
    // The application font holds for the whole process; the window below has to be created after
    // this call and is gone again before the old font returns.
    QApplication::setFont(font);
    {
        CKestrinDoc doc;
        CMainFrame frame(&doc);
        // Fills the panes directly, so neither a form nor a shown window is needed to measure
        // them.
        frame.SetStatusText(QStringLiteral("通行経路表"), 40, 40);
        EXPECT_TRUE(Fits(*frame.GetPagePane())) << frame.GetPagePane()->contentsRect().width();
        EXPECT_TRUE(Fits(*frame.GetTitlePane())) << frame.GetTitlePane()->contentsRect().width();
        EXPECT_GE(frame.GetTitlePane()->width(), 256);
    }
    QApplication::setFont(fontSaved);
}

// Once no form is current, the panes show nothing of the file before.
TEST_F(MainFrameTest, StatusPanesForgetAFileThatIsNoLongerOpen) {
    // "New" and "empty file" both carry empty data, so the loop tells them apart by name. The
    // image is built with an explicit length of 16, since its zero bytes would otherwise end the
    // string early.
    const struct {
        const char* m_pszWhat;
        std::string m_strData;  // empty: New
    } cases[] = {
        {"New", ""},
        {"empty file", std::string()},
        {"error in the first form", FormText("[PAGE SIZE=B9]", "")},
        {"an image", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_pszWhat);
        // Each round starts from an open file with its title in the pane, so that there is
        // something to forget.
        OpenThree();
        ASSERT_EQ(m_pFrame->GetTitlePane()->text(), QStringLiteral("One"));
        if (std::string(c.m_pszWhat) == "New") {
            m_pFrame->GetAction(ID_FILE_NEW)->trigger();
        } else {
            // The result of opening is not looked at; what counts is that no form is current
            // afterwards.
            Open(WriteFile("other.ksf", c.m_strData));
        }
        Settle();
        EXPECT_EQ(m_pDoc->GetCurrentForm(), nullptr);
        EXPECT_EQ(m_pFrame->GetTitlePane()->text(), QString());
        EXPECT_EQ(m_pFrame->GetPagePane()->text(), QString());
    }
}

// Tries the commands on an empty document by action state, by key and by direct call, then opens a
// file and expects the zoom commands to become available.
TEST_F(MainFrameTest, CommandsWithoutAFormAreDisabledAlsoFromTheKeys) {
    for (int nId : {ID_ZOOM_IN, ID_ZOOM_OUT, ID_ZOOM_ACTUAL, ID_FILE_PRINT, ID_PRINT_RANGE})
        EXPECT_FALSE(m_pFrame->GetAction(nId)->isEnabled()) << nId;
    EXPECT_TRUE(m_pFrame->GetAction(ID_FILE_OPEN)->isEnabled());

    View().setFocus();
    QTest::keyClick(&View(), Qt::Key_U, Qt::ControlModifier);
    QTest::keyClick(&View(), Qt::Key_D, Qt::ControlModifier);
    // Ctrl+U and Ctrl+D would cancel each other out if both ran, so the disabled states checked
    // above belong to this test as well.
    EXPECT_EQ(View().GetScale(), 1.0);
    // The frame's own handler refuses too when called directly.
    View().SetScale(2.0);
    // The scale was set to 2.0 first so that a refusal can be seen; at 1.0 zooming to actual size
    // would change nothing.
    m_pFrame->OnZoomActual();
    EXPECT_EQ(View().GetScale(), 2.0);
    View().SetScale(1.0);

    std::unique_ptr<QMenu> pMenu = m_pFrame->GetCtrlView()->CreateContextMenu();
    ASSERT_EQ(pMenu->actions().size(), 1);
    EXPECT_EQ(pMenu->actions()[0]->text(), QStringLiteral("印刷範囲の設定(&A)"));
    EXPECT_FALSE(pMenu->actions()[0]->isEnabled());

    OpenThree();
    for (int nId : {ID_ZOOM_IN, ID_ZOOM_OUT, ID_ZOOM_ACTUAL})
        EXPECT_TRUE(m_pFrame->GetAction(nId)->isEnabled()) << nId;
    // Actual size carries a check mark while the scale is 1.0, as it is again here.
    EXPECT_TRUE(m_pFrame->GetAction(ID_ZOOM_ACTUAL)->isChecked());
}

// Printing needs both a handler and at least one checked form. The test adds the handler first,
// then takes the check mark away.
TEST_F(MainFrameTest, PrintCommandsRunOnlyWhenProvidedAndAllowed) {
    OpenThree();
    // Without a print engine the commands are there but unavailable.
    EXPECT_FALSE(m_pFrame->GetAction(ID_FILE_PRINT)->isEnabled());
    EXPECT_FALSE(m_pFrame->GetAction(ID_PRINT_RANGE)->isEnabled());
    EXPECT_FALSE(m_pFrame->GetAction(ID_FILE_PRINT_SETUP)->isEnabled());
    EXPECT_FALSE(m_pFrame->GetAction(ID_APP_ABOUT)->isEnabled());

    int nPrints = 0;
    std::vector<std::string> ranges;
    // The first function prints the document; the second asks for the print range of the form it
    // is given. Here they only count calls and note titles.
    m_pDoc->SetPrintCommands({[&nPrints](CKestrinDoc&) { ++nPrints; },
                              [&ranges](CKestrinDoc&, CForm& form) { ranges.push_back(form.GetTitleText()); }});
    m_pFrame->UpdateCommandUI();
    ASSERT_TRUE(m_pFrame->GetAction(ID_FILE_PRINT)->isEnabled());  // "One" is checked
    QTest::keyClick(&View(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(nPrints, 1);

    // Unchecking the only checked title disables printing, from the key too.
    List().SetCheck(0, 0);
    // No UpdateCommandUI call comes before this, so changing the check mark must itself bring the
    // action up to date.
    EXPECT_FALSE(m_pFrame->GetAction(ID_FILE_PRINT)->isEnabled());
    QTest::keyClick(&View(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(nPrints, 1);

    // A double click on the third title's text asks for its print range.
    QTest::mouseClick(List().viewport(), Qt::LeftButton, Qt::NoModifier, EntryCentre(2));
    // The click before it selects the entry; the title noted by the handler then shows which form
    // the command received.
    QTest::mouseDClick(List().viewport(), Qt::LeftButton, Qt::NoModifier, EntryCentre(2));
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0], "Three");
    // The menu is a temporary that lives until the end of this statement, long enough to read its
    // action.
    EXPECT_TRUE(m_pFrame->GetCtrlView()->CreateContextMenu()->actions()[0]->isEnabled());
}

// The status bar names the printer the print command sends to, and follows
// printer setup's choice.
TEST_F(MainFrameTest, StatusBarNamesTheCurrentPrinter) {
    const QLabel* pPane = m_pFrame->GetPrinterPane();
    ASSERT_NE(pPane, nullptr);
    EXPECT_TRUE(pPane->isVisible());
    EXPECT_EQ(pPane->text(), QStringLiteral("ﾌﾟﾘﾝﾀ: 既定のﾌﾟﾘﾝﾀ"));
    // Stands in for the setup dialog: it picks a printer as a user would, and the pane has to show
    // that name as soon as the command returns.
    m_pFrame->SetDialogCommands({[](QWidget*) { SetCurrentPrinterName("経理-A3"); }, [](QWidget*) {}});
    m_pFrame->GetAction(ID_FILE_PRINT_SETUP)->trigger();
    EXPECT_EQ(pPane->text(), QStringLiteral("ﾌﾟﾘﾝﾀ: 経理-A3"));
    EXPECT_EQ(pPane->accessibleName(), pPane->text());
    // The name is held outside the window and would outlast it, so it is cleared for the tests
    // that follow.
    SetCurrentPrinterName("");
}

TEST_F(MainFrameTest, CheckBoxesToggleByMouseAndSpaceWithoutChangingTheForm) {
    OpenThree();
    CForm* pCurrent = m_pDoc->GetCurrentForm();
    ASSERT_EQ(List().GetCheck(1), 0);

    QTest::mouseClick(List().viewport(), Qt::LeftButton, Qt::NoModifier, CheckBoxOf(1));
    EXPECT_EQ(List().GetCheck(1), 1);
    // A double click on a check box toggles it twice and opens nothing.
    int nRanges = 0;
    // Only the range handler is given; it counts calls so that a double click on the box can be
    // told from one on the title's text.
    m_pDoc->SetPrintCommands({{}, [&nRanges](CKestrinDoc&, CForm&) { ++nRanges; }});
    QTest::mouseClick(List().viewport(), Qt::LeftButton, Qt::NoModifier, CheckBoxOf(1));
    QTest::mouseDClick(List().viewport(), Qt::LeftButton, Qt::NoModifier, CheckBoxOf(1));
    EXPECT_EQ(List().GetCheck(1), 0);
    EXPECT_EQ(nRanges, 0);

    // Space toggles the entry with the keyboard focus.
    QTest::mouseClick(List().viewport(), Qt::LeftButton, Qt::NoModifier, EntryCentre(2));
    // Taken again after the click on the text, which made the third form current; the space key
    // must leave that form in place.
    pCurrent = m_pDoc->GetCurrentForm();
    ASSERT_EQ(pCurrent, m_pDoc->GetForm(2));
    QTest::keyClick(List().viewport(), Qt::Key_Space);
    EXPECT_EQ(List().GetCheck(2), 1);
    QTest::keyClick(List().viewport(), Qt::Key_Space);
    EXPECT_EQ(List().GetCheck(2), 0);
    EXPECT_EQ(m_pDoc->GetCurrentForm(), pCurrent);

    // Arrow keys move the selection and the form follows.
    QTest::keyClick(List().viewport(), Qt::Key_Up);
    // The document follows the selection at once, while the status bar waits for the next paint.
    EXPECT_EQ(m_pDoc->GetCurrentForm(), m_pDoc->GetForm(1));
    Settle();  // the repaint writes the status bar
    // The second form has no title, and the pane shows these dashes in its place.
    EXPECT_EQ(m_pFrame->GetTitlePane()->text(), QStringLiteral("----"));
}

// Sends the zoom keys to the list and reads the scale from the form view, so the keys must work
// for the whole window and leave the focus alone.
TEST_F(MainFrameTest, ZoomKeysWorkWhileTheTitleListHasTheFocus) {
    OpenThree();
    List().setFocus();
    ASSERT_TRUE(List().hasFocus());
    const struct {
        QKeyCombination m_key;
        // The scale expected after this key. Each row starts from the row before, so their order
        // counts: 1.0 goes to 1.25, 1.5, 1.25, 1.0 and so on. Both reset keys come after 1.25,
        // where their effect shows.
        double m_dExpected;
    } keys[] = {
        {QKeyCombination(Qt::ControlModifier, Qt::Key_U), 1.25},
        {QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Plus), 1.5},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_D), 1.25},
        {QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Minus), 1.0},
        {QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Plus), 1.25},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_0), 1.0},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_U), 1.25},
        {QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_0), 1.0},
    };
    for (const auto& k : keys) {
        QTest::keyClick(List().viewport(), k.m_key.key(), k.m_key.keyboardModifiers());
        // An exact comparison is fine here, as steps of a quarter have exact binary values.
        EXPECT_EQ(View().GetScale(), k.m_dExpected) << k.m_key.toCombined();
    }
    EXPECT_TRUE(List().hasFocus());

    // F6 and Shift+F6 switch the active pane.
    QTest::keyClick(List().viewport(), Qt::Key_F6);
    EXPECT_TRUE(View().hasFocus());
    QTest::keyClick(&View(), Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_TRUE(List().hasFocus());
}

// On some platforms Qt never matches a shortcut with the keypad modifier;
// the window takes Ctrl with the pad's plus and minus itself, one step per
// press, from either pane.
TEST_F(MainFrameTest, KeypadPlusAndMinusZoomWithoutRelyingOnShortcuts) {
    OpenThree();
    // setShortcut replaces the whole list of keys, which removes the keypad sequence. Any zoom by
    // the pad below then comes from the window's own key handling.
    m_pFrame->GetAction(ID_ZOOM_IN)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
    m_pFrame->GetAction(ID_ZOOM_OUT)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    const Qt::KeyboardModifiers pad = Qt::ControlModifier | Qt::KeypadModifier;
    // The casts give both entries one type, which a braced list in a range loop needs.
    for (QWidget* pTarget : {static_cast<QWidget*>(List().viewport()), static_cast<QWidget*>(&View())}) {
        pTarget->setFocus();
        View().SetScale(1.0);
        QTest::keyClick(pTarget, Qt::Key_Plus, pad);
        // One press is one step; a key handled twice would give 1.5 here.
        EXPECT_EQ(View().GetScale(), 1.25);
        QTest::keyClick(pTarget, Qt::Key_Plus, pad);
        EXPECT_EQ(View().GetScale(), 1.5);
        QTest::keyClick(pTarget, Qt::Key_Minus, pad);
        EXPECT_EQ(View().GetScale(), 1.25);
        // Other modifiers with them are not the zoom keys.
        QTest::keyClick(pTarget, Qt::Key_Plus, pad | Qt::AltModifier);
        QTest::keyClick(pTarget, Qt::Key_Minus, Qt::KeypadModifier);
        EXPECT_EQ(View().GetScale(), 1.25);
    }
}

TEST_F(MainFrameTest, FileOpenAsksForAFileAndCancelKeepsTheDocument) {
    OpenThree();
    QString strAnswer;
    QString strStartDir;
    // Takes the place of the Open dialog. It captures by reference, so the test can change the
    // answer between two calls and read the folder it was offered.
    m_pFrame->SetOpenFileChooser([&](QWidget*, const QString& strDir) {
        strStartDir = strDir;
        return strAnswer;
    });
    // strAnswer is still empty, which is how the chooser reports Cancel, so the three forms have
    // to remain.
    QTest::keyClick(&View(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(m_pDoc->GetFormCount(), 3);
    // The dialog starts in the open file's folder.
    EXPECT_EQ(strStartDir, QFileInfo(m_dir.path()).absoluteFilePath());

    strAnswer = WriteFile("other.ksf", FormText(A4, "[TITLE STR=\"Other\"]"));
    m_pFrame->GetAction(ID_FILE_OPEN)->trigger();
    Settle();
    EXPECT_EQ(m_pDoc->GetFormCount(), 1);
    EXPECT_EQ(m_pFrame->windowTitle(), QStringLiteral("other.ksf - Kestrin"));
    // Covers both ways: neither the cancelled choice nor the successful load shows a message.
    EXPECT_TRUE(m_messages.m_messages.empty());
}

// The real Open dialog at its own size: the size and type columns are as
// wide as their longest entry, so "236.50 MiB" and the file type read whole.
TEST_F(MainFrameTest, OpenDialogShowsSizeAndTypeWhole) {
    // Makes the temporary folder the one the dialog starts in and puts the first of the two listed
    // files there.
    OpenThree();
    QFile big(m_dir.filePath(QStringLiteral("big.ksf")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // 236 MiB and 512 KiB make 236.5 MiB, which gives a long entry for the size column.
    ASSERT_TRUE(big.resize(qint64{236} * 1024 * 1024 + 512 * 1024));  // sparse: takes no room on disk
    big.close();

    bool bChecked = false;
    // Queued before the command is triggered, because the modal dialog blocks that call; the timer
    // then fires inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        auto* pDialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(pDialog, nullptr);
        // Finds the detail view by the object name it has in Qt's own file dialog, so the test
        // needs that dialog and not a native one.
        auto* pTree = pDialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        auto* pModel = pDialog->findChild<QFileSystemModel*>();
        // Closes the dialog however this function is left, a failed assertion included; otherwise
        // the trigger call that opened it would not return.
        const auto reject = qScopeGuard([pDialog] { pDialog->reject(); });
        ASSERT_NE(pTree, nullptr);
        ASSERT_NE(pModel, nullptr);
        const QModelIndex root = pTree->rootIndex();
        // Both files listed, with their sizes known, before the widths are read.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // The model lists the folder in the background, so rows and sizes may arrive late.
                // Two rows are expected: three.ksf and big.ksf.
                if (pTree->model()->rowCount(root) < 2) return false;
                for (int i = 0; i < pTree->model()->rowCount(root); ++i) {
                    if (pTree->model()->index(i, 1, root).data().toString().isEmpty()) return false;
                }
                return true;
            },
            5000));
        // Lets column widths that were queued by the last entries take effect before they are
        // measured.
        QApplication::processEvents();
        const QFontMetrics metrics(pTree->font());
        QStringList texts;
        // Column 1 holds the size and column 2 the file type.
        for (int nColumn : {1, 2}) {
            for (int i = 0; i < pTree->model()->rowCount(root); ++i) {
                const QString strText = pTree->model()->index(i, nColumn, root).data().toString();
                texts << strText;
                EXPECT_GE(pTree->header()->sectionSize(nColumn), metrics.horizontalAdvance(strText))
                    << strText.toStdString() << " in column " << nColumn;
            }
        }
        // Shows that the long size was among the texts measured, so the width checks did not pass
        // on short entries alone.
        EXPECT_TRUE(texts.contains(QStringLiteral("236.50 MiB"))) << texts.join(u'|').toStdString();
        bChecked = true;
    });
    m_pFrame->GetAction(ID_FILE_OPEN)->trigger();
    // A failed assertion inside the timer's function leaves only that function, so this flag tells
    // whether it ran to its end.
    EXPECT_TRUE(bChecked);
    // Rejecting the dialog counts as Cancel, and the open document stays.
    EXPECT_EQ(m_pDoc->GetFormCount(), 3);
}

}  // namespace
