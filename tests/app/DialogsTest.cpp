// The About box and the printer setup dialog, driven through their widgets.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <algorithm>

#include "core/RecordingMessageService.h"
#include "res/Strings.h"
#include "views/AboutDlg.h"
#include "views/PrinterSetupDlg.h"

namespace {

// Checks what the two dialogs show and what they hand back, with made-up printers and capabilities
// in place of a print system. Some tests build CPrinterSetupDlg themselves and read its widgets
// after each change of printer. Others go through CPrinterSetupDlg::RunSetup, whose callbacks
// store the accepted printer and job options in local variables. There the dialog runs modally, so
// the code that works the widgets is queued before exec() and has to close the dialog itself.
QString Text(int nId) { return QString::fromStdString(LoadString(nId)); }

// The rows differ in state, and they include an empty comment, an empty location and a comment
// that looks like markup. The last value marks the default printer. It is Plotter, the second
// entry, so a fall back to the default cannot be mistaken for a fall back to the first entry.
std::vector<CPrinterDest> FakeDests() {
    return {
        {"Office", "idle", "Generic PostScript", "2F east", "A4 and A3", false},
        {"Plotter", "stopped", "Large format", "Basement", "", true},
        {"Label-Writer", "processing", "Labels 62mm", "", "<b>Shipping</b> desk", false},
    };
}

TEST(AboutDlg, ShowsIconNameVersionAndPeriodAndClosesWithOk) {
    CAboutDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("ﾊﾞｰｼﾞｮﾝ情報"));
    auto* pIcon = dlg.findChild<QLabel*>("icon");
    // findChild gives null when no child has that object name, so the names set in the dialog are
    // part of what the test relies on.
    ASSERT_NE(pIcon, nullptr);
    EXPECT_FALSE(pIcon->pixmap().isNull());
    EXPECT_EQ(pIcon->pixmap().width(), 48);
    EXPECT_EQ(dlg.findChild<QLabel*>("version")->text(), QStringLiteral("Version 2.1"));
    EXPECT_FALSE(dlg.findChild<QLabel*>("product")->text().isEmpty());
    EXPECT_FALSE(dlg.findChild<QLabel*>("period")->text().isEmpty());

    auto* pOk = dlg.findChild<QPushButton*>("ok");
    ASSERT_NE(pOk, nullptr);
    EXPECT_EQ(pOk->text(), QStringLiteral("OK"));
    // Shown first, so that isVisible() below proves that the click closed it; a dialog that was
    // never shown is invisible anyway.
    dlg.show();
    QTest::mouseClick(pOk, Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(dlg.isVisible());
}

TEST(PrinterSetupDlg, ListsPrintersAndFillsTheLinesOfTheChosenOne) {
    CPrinterSetupDlg dlg(FakeDests(), "Office");
    EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("ﾌﾟﾘﾝﾀの設定"));
    QComboBox* pList = dlg.GetPrinterList();
    ASSERT_EQ(pList->count(), 3);
    EXPECT_EQ(pList->itemText(2), QStringLiteral("Label-Writer"));
    EXPECT_EQ(pList->currentText(), QStringLiteral("Office"));
    // The dialog turns the state word "idle" into a text of its own, so the expected value comes
    // from the string resources and not from FakeDests.
    EXPECT_EQ(dlg.GetStatusLine()->text(), Text(IDS_PRINTER_IDLE));
    EXPECT_EQ(dlg.GetTypeLine()->text(), QStringLiteral("Generic PostScript"));
    EXPECT_EQ(dlg.GetWhereLine()->text(), QStringLiteral("2F east"));
    EXPECT_EQ(dlg.GetCommentLine()->text(), QStringLiteral("A4 and A3"));

    // Choosing another printer, by keyboard, fills the lines again.
    dlg.show();
    pList->setFocus();
    // Each press on the closed list moves one entry: from Office (0) over Plotter (1) to
    // Label-Writer (2).
    QTest::keyClick(pList, Qt::Key_Down);
    QTest::keyClick(pList, Qt::Key_Down);
    EXPECT_EQ(pList->currentText(), QStringLiteral("Label-Writer"));
    EXPECT_EQ(dlg.GetStatusLine()->text(), Text(IDS_PRINTER_PROCESSING));
    EXPECT_EQ(dlg.GetTypeLine()->text(), QStringLiteral("Labels 62mm"));
    // This printer has no location, so the text of the printer before it must be cleared, not left
    // standing.
    EXPECT_EQ(dlg.GetWhereLine()->text(), QString());
    // Shown as the print system has it, not read as markup.
    EXPECT_EQ(dlg.GetCommentLine()->text(), QStringLiteral("<b>Shipping</b> desk"));
    // text() returns the raw string in either format, so the comparison above cannot tell whether
    // the tags are drawn. A QLabel left on its automatic format would take them for rich text.
    for (QLabel* pLine : {dlg.GetStatusLine(), dlg.GetTypeLine(), dlg.GetWhereLine(), dlg.GetCommentLine()})
        EXPECT_EQ(pLine->textFormat(), Qt::PlainText) << pLine->objectName().toStdString();
    EXPECT_EQ(dlg.GetOkButton()->text(), QStringLiteral("OK"));
    EXPECT_EQ(dlg.GetCancelButton()->text(), QStringLiteral("Cancel"));
}

TEST(PrinterSetupDlg, StartsOnDefaultWhenCurrentIsUnknown) {
    CPrinterSetupDlg dlg(FakeDests(), "Gone");
    // "Gone" is not in the list, so the entry marked as default is chosen.
    EXPECT_EQ(dlg.GetPrinterList()->currentText(), QStringLiteral("Plotter"));
    EXPECT_EQ(dlg.GetStatusLine()->text(), Text(IDS_PRINTER_STOPPED));
    // A state word without a text of its own is passed through unchanged.
    EXPECT_EQ(CPrinterSetupDlg::StateText("unknown-state"), QStringLiteral("unknown-state"));
}

// Runs the dialog through RunSetup, letting fnDrive work the widgets once
// it is shown.
bool RunWith(const std::function<void(CPrinterSetupDlg&)>& fnDrive, std::string& strCurrent,
             std::vector<CPrinterDest> dests = FakeDests()) {
    // strCurrent changes only when RunSetup calls the first callback, which lets the callers see
    // whether a choice was taken over.
    return CPrinterSetupDlg::RunSetup(
        nullptr, std::move(dests), strCurrent, [&](const std::string& strName) { strCurrent = strName; },
        [&](CPrinterSetupDlg& dlg) {
            // The timer fires once exec() runs its event loop. fnDrive must accept or reject the
            // dialog, or exec() does not return. Capturing by reference holds because exec() ends
            // before the captured variables do.
            QTimer::singleShot(0, &dlg, [&] { fnDrive(dlg); });
            return dlg.exec();
        });
}

TEST(PrinterSetupDlg, OkMakesTheChoiceCurrentAndCancelKeepsIt) {
    std::string strCurrent = "Office";
    EXPECT_TRUE(RunWith(
        [](CPrinterSetupDlg& dlg) {
            dlg.GetPrinterList()->setCurrentIndex(1);
            QTest::mouseClick(dlg.GetOkButton(), Qt::LeftButton);
        },
        strCurrent));
    EXPECT_EQ(strCurrent, "Plotter");

    EXPECT_FALSE(RunWith(
        [](CPrinterSetupDlg& dlg) {
            // Label-Writer, which differs from the current Plotter, so a cancelled choice that was
            // stored after all would show below.
            dlg.GetPrinterList()->setCurrentIndex(2);
            QTest::mouseClick(dlg.GetCancelButton(), Qt::LeftButton);
        },
        strCurrent));
    EXPECT_EQ(strCurrent, "Plotter");

    // Escape cancels as well.
    EXPECT_FALSE(RunWith(
        [](CPrinterSetupDlg& dlg) {
            dlg.GetPrinterList()->setCurrentIndex(0);
            QTest::keyClick(&dlg, Qt::Key_Escape);
        },
        strCurrent));
    EXPECT_EQ(strCurrent, "Plotter");
}

TEST(PrinterSetupDlg, NoPrinterIsReportedAndChangesNothing) {
    // The recorder is handed to nobody here; while it exists, the message that RunSetup raises
    // ends up in m_messages.
    CRecordingMessageService messages;
    std::string strCurrent = "Office";
    bool bDialogShown = false;
    // The callback should not be reached with an empty list. It still rejects the dialog, so that
    // one opened by mistake fails the test instead of blocking it.
    EXPECT_FALSE(RunWith([&](CPrinterSetupDlg& dlg) { bDialogShown = true; dlg.reject(); }, strCurrent, {}));
    EXPECT_FALSE(bDialogShown);
    EXPECT_EQ(strCurrent, "Office");
    ASSERT_EQ(messages.m_messages.size(), 1u);
    EXPECT_EQ(messages.m_messages[0].m_strText, LoadString(IDS_NO_PRINTER));
}

// "Office" prints on both sides, 99 copies at most; "Plotter" says nothing
// (one-sided); "Label-Writer" takes one copy and prints two-sided by default.
CJobCapabilities FakeCapabilities(const std::string& strName) {
    // Plotter keeps the values of a default-made CJobCapabilities, which the dialog treats as
    // one-sided with a limit of MAX_COPIES_UNKNOWN copies.
    CJobCapabilities caps;
    if (strName == "Office") {
        caps.nMaxCopies = 99;
        caps.sides = {SIDES_ONE, SIDES_TWO_LONG, SIDES_TWO_SHORT};
    } else if (strName == "Label-Writer") {
        caps.nMaxCopies = 1;
        caps.sides = {SIDES_ONE, SIDES_TWO_LONG};
        // Taken when the sides asked for are not offered: a request for SIDES_TWO_SHORT ends on
        // SIDES_TWO_LONG with this printer.
        caps.nDefaultSides = SIDES_TWO_LONG;
    }
    return caps;
}

std::vector<int> SidesOffered(QComboBox* pSides) {
    std::vector<int> sides;
    // Each entry carries its SIDES_ value as item data, so the comparison does not depend on the
    // captions.
    for (int i = 0; i < pSides->count(); ++i) sides.push_back(pSides->itemData(i).toInt());
    return sides;
}

TEST(PrinterSetupDlg, OffersCopiesAndTheSidesEachPrinterHas) {
    std::vector<std::string> asked;
    // Records each query, so that the end of the test can show that answers are kept: four
    // printers are displayed in turn, Office twice, but only three names are asked.
    CPrinterSetupDlg dlg(FakeDests(), "Office", CJobOptions{5, SIDES_TWO_SHORT}, [&](const std::string& strName) {
        asked.push_back(strName);
        return FakeCapabilities(strName);
    });
    QSpinBox* pCopies = dlg.GetCopiesBox();
    QComboBox* pSides = dlg.GetSidesList();
    EXPECT_EQ(pCopies->value(), 5);
    EXPECT_EQ(pCopies->maximum(), 99);
    EXPECT_TRUE(pCopies->isEnabled());
    EXPECT_TRUE(pSides->isEnabled());
    // The parentheses around the vector keep the commas inside its braces from splitting the
    // macro's arguments.
    EXPECT_EQ(SidesOffered(pSides), (std::vector<int>{SIDES_ONE, SIDES_TWO_LONG, SIDES_TWO_SHORT}));
    EXPECT_EQ(pSides->itemText(0), QString::fromUtf8("片面"));
    EXPECT_EQ(pSides->itemText(1), QString::fromUtf8("両面 (長辺とじ)"));
    EXPECT_EQ(pSides->itemText(2), QString::fromUtf8("両面 (短辺とじ)"));
    EXPECT_EQ(pSides->currentData().toInt(), SIDES_TWO_SHORT);

    // A printer that says nothing: one-sided only, nothing to choose.
    dlg.GetPrinterList()->setCurrentIndex(1);
    EXPECT_FALSE(pSides->isEnabled());
    EXPECT_EQ(SidesOffered(pSides), (std::vector<int>{SIDES_ONE}));
    EXPECT_EQ(pCopies->maximum(), MAX_COPIES_UNKNOWN);
    EXPECT_EQ(pCopies->value(), 5);

    // One copy at most, and short-edge binding missing: its own default.
    dlg.GetPrinterList()->setCurrentIndex(2);
    EXPECT_FALSE(pCopies->isEnabled());
    // The 5 copies asked for are cut to the maximum of 1, and with nothing left to choose the box
    // is disabled.
    EXPECT_EQ(pCopies->value(), 1);
    EXPECT_EQ(SidesOffered(pSides), (std::vector<int>{SIDES_ONE, SIDES_TWO_LONG}));
    EXPECT_EQ(pSides->currentData().toInt(), SIDES_TWO_LONG);

    // Back on the first printer the sides asked for are there again; each
    // printer was asked once.
    dlg.GetPrinterList()->setCurrentIndex(0);
    // The request for SIDES_TWO_SHORT outlives two printers that could not offer it, although the
    // list stood on other values meanwhile.
    EXPECT_EQ(pSides->currentData().toInt(), SIDES_TWO_SHORT);
    EXPECT_EQ(asked, (std::vector<std::string>{"Office", "Plotter", "Label-Writer"}));
}

TEST(PrinterSetupDlg, SidesBoxShowsALongEntryWholeAfterStartingOnAShortOne) {
    // Shown first with "片面" alone, then long-edge binding chosen.
    CPrinterSetupDlg dlg(FakeDests(), "Plotter", CJobOptions(), FakeCapabilities);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    QComboBox* pSides = dlg.GetSidesList();
    // Refills the list from one entry to three while the dialog is visible, which is when a width
    // fitted to the short entry would be kept.
    dlg.GetPrinterList()->setCurrentIndex(0);
    pSides->setCurrentIndex(1);
    // Lets posted layout requests run; before that, width() may still be the old one.
    QApplication::processEvents();
    ASSERT_EQ(pSides->currentText(), QString::fromUtf8("両面 (長辺とじ)"));
    // The first check asks for room for the text alone, the second also for the frame and arrow
    // that the size hint includes.
    EXPECT_GE(pSides->width(), pSides->fontMetrics().horizontalAdvance(pSides->currentText()));
    EXPECT_GE(pSides->width(), pSides->sizeHint().width());
}

TEST(PrinterSetupDlg, CopiesAndSidesHaveNamesForAccessibility) {
    CPrinterSetupDlg dlg(FakeDests(), "Office", CJobOptions(), FakeCapabilities);
    dlg.show();
    // Waits for an active window, not just a visible one, because hasFocus() below is true only in
    // the active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    // Each control is named after its caption.
    const struct {
        QWidget* pWidget;
        QAccessible::Role role;
        const char* pszName;
        int nCaption;
    } controls[] = {
        {dlg.GetCopiesBox(), QAccessible::SpinBox, "部数", IDS_SETUP_COPIES},
        {dlg.GetSidesList(), QAccessible::ComboBox, "両面印刷", IDS_SETUP_SIDES},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(c.pWidget->accessibleName(), QString::fromUtf8(c.pszName));
        QAccessibleInterface* pControl = QAccessible::queryAccessibleInterface(c.pWidget);
        ASSERT_NE(pControl, nullptr);
        EXPECT_EQ(pControl->role(), c.role);
        EXPECT_FALSE(pControl->state().disabled);
        // A combo box's name on this platform is its value: the caption
        // names it through the label relation.
        const QString strCaption = Text(c.nCaption).remove(QStringLiteral("&"));
        // Each pair holds a related interface and the kind of relation. The "&" that marks a
        // caption's mnemonic is not part of its accessible name, so it was removed before
        // comparing.
        const auto labels = pControl->relations(QAccessible::Label);
        if (c.role == QAccessible::ComboBox) {
            EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](const auto& label) {
                return label.first->text(QAccessible::Name) == strCaption;
            }));
        } else {
            EXPECT_EQ(pControl->text(QAccessible::Name), QString::fromUtf8(c.pszName));
        }
    }
    // The mnemonics of the captions reach the controls.
    QTest::keyClick(&dlg, Qt::Key_D, Qt::AltModifier);
    EXPECT_TRUE(dlg.GetSidesList()->hasFocus());
    QTest::keyClick(&dlg, Qt::Key_C, Qt::AltModifier);
    EXPECT_TRUE(dlg.GetCopiesBox()->hasFocus());
}

TEST(PrinterSetupDlg, OkHandsOverCopiesAndSidesAndCancelDoesNot) {
    std::string strCurrent = "Plotter";
    CJobOptions options;
    // Like RunWith, but RunSetup also gets the starting options, the capabilities and a callback
    // for the accepted options. Printer and options carry over from one run to the next.
    const auto run = [&](const std::function<void(CPrinterSetupDlg&)>& fnDrive) {
        return CPrinterSetupDlg::RunSetup(
            nullptr, FakeDests(), strCurrent, [&](const std::string& strName) { strCurrent = strName; },
            [&](CPrinterSetupDlg& dlg) {
                QTimer::singleShot(0, &dlg, [&] { fnDrive(dlg); });
                return dlg.exec();
            },
            options, FakeCapabilities, [&](const CJobOptions& chosen) { options = chosen; });
    };
    EXPECT_TRUE(run([](CPrinterSetupDlg& dlg) {
        dlg.GetPrinterList()->setCurrentIndex(0);
        dlg.GetCopiesBox()->setFocus();
        // Without the selection the typed 3 would be added to the number already in the box
        // instead of replacing it.
        dlg.GetCopiesBox()->selectAll();
        QTest::keyClicks(dlg.GetCopiesBox(), "3");
        // Chosen after the printer, because a change of printer refills this list; entry 1 of
        // Office is long-edge binding.
        dlg.GetSidesList()->setCurrentIndex(1);
        QTest::mouseClick(dlg.GetOkButton(), Qt::LeftButton);
    }));
    EXPECT_EQ(strCurrent, "Office");
    EXPECT_EQ(options, (CJobOptions{3, SIDES_TWO_LONG}));

    EXPECT_FALSE(run([](CPrinterSetupDlg& dlg) {
        // The 3 copies accepted in the first run come back as the starting value of this one.
        EXPECT_EQ(dlg.GetCopiesBox()->value(), 3);
        dlg.GetCopiesBox()->setValue(8);
        QTest::mouseClick(dlg.GetCancelButton(), Qt::LeftButton);
    }));
    EXPECT_EQ(options, (CJobOptions{3, SIDES_TWO_LONG}));

    // A printer without a choice of sides leaves them to the printer.
    EXPECT_TRUE(run([](CPrinterSetupDlg& dlg) {
        dlg.GetPrinterList()->setCurrentIndex(1);
        QTest::mouseClick(dlg.GetOkButton(), Qt::LeftButton);
    }));
    EXPECT_EQ(strCurrent, "Plotter");
    // Plotter's list shows one-sided alone, yet SIDES_DEFAULT is handed over and not SIDES_ONE.
    // The 3 copies stay, being within its limit.
    EXPECT_EQ(options, (CJobOptions{3, SIDES_DEFAULT}));
}

}  // namespace
