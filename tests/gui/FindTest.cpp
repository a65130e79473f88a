// Find through the window: Ctrl+F, the results list, F3 and Shift+F3, the
// mark on the page, the exact option, checking the forms found, and what
// the pane tells the accessibility interface.

#include "GuiTestSupport.h"

#include <QAccessible>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QTreeView>

#include "app/BulkCheck.h"
#include "model/TableItem.h"
#include "views/FindPane.h"

namespace {

// A two-page form with its title on the first page and, low on the second,
// a table of one row with the cells given.
std::unique_ptr<CForm> Invoice(const std::string& strTitle, const std::vector<std::string>& cells) {
    auto pForm = MakeForm({{}, {}}, strTitle);
    CFormPage* pPage = pForm->GetPage(1);
    auto pTable = std::make_unique<CTableItem>(pPage);
    pTable->SetGridSize(static_cast<int>(cells.size()), 1);
    pTable->SetRowHeights({10});
    pTable->SetColumnWidths(std::vector<unsigned>(cells.size(), 40));
    pTable->m_dTop = 200.0;
    pTable->NextRow(LINE_UNSET, LINE_UNSET);
    for (const std::string& strCell : cells)
        pTable->AddCell(1, 1, ALIGN_LEFT, VALIGN_CENTER, CFontSpec(FACE_GOTHIC, 4.0), LINE_UNSET, LINE_UNSET,
                        LINE_UNSET, LINE_UNSET, strCell);
    pTable->Layout();
    pPage->AddItem(std::move(pTable));
    return pForm;
}

class FindTest : public CGuiTest {
protected:
    void SetUp() override {
        CGuiTest::SetUp();
        View().SetPixelsPerLogical(0.4, 0.4);
        std::vector<std::unique_ptr<CForm>> forms;
        forms.push_back(Invoice("請求書 0", {"品名", "数量"}));
        forms.push_back(Invoice("請求書 1", {"株式会社ﾔﾏﾀﾞ商事 御中", "x"}));
        forms.push_back(Invoice("株式会社ヤマダ商事", {"y"}));
        ShowForms(std::move(forms));
        SetClientSize(600, 400);
        View().setFocus();
    }
    CFindPane& Pane() { return *m_pFrame->GetFindPane(); }
    void Key(QWidget* pTo, int nKey, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(pTo, static_cast<Qt::Key>(nKey), mods);
        Settle();
    }
    void Search(const QString& strText) {
        Key(&View(), Qt::Key_F, Qt::ControlModifier);
        Pane().GetEdit()->clear();
        // Typed as an input method hands over characters, one key each.
        for (QChar ch : strText) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(Pane().GetEdit(), &press);
        }
        Key(Pane().GetEdit(), Qt::Key_Return);
    }
    QString Cell(int nRow, int nColumn) {
        QAbstractItemModel* pModel = Pane().GetResultList()->model();
        return pModel->data(pModel->index(nRow, nColumn)).toString();
    }
};

TEST_F(FindTest, FindsEveryPlaceAndShowsTheChosenOneMarkedOnItsPage) {
    ASSERT_FALSE(Pane().isVisible());
    Key(&View(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(Pane().isVisible());
    EXPECT_TRUE(Pane().GetEdit()->hasFocus());

    // Full-width typed, half-width written: found as well.
    Search(QStringLiteral("ヤマダ商事"));
    ASSERT_EQ(Pane().GetHits().size(), 2u);
    EXPECT_EQ(Pane().GetCountLabel()->text(), QStringLiteral("2 件見つかりました"));
    EXPECT_EQ(Cell(0, 0), QStringLiteral("請求書 1"));
    EXPECT_EQ(Cell(0, 1), QStringLiteral("2"));
    EXPECT_EQ(Cell(0, 2), QStringLiteral("株式会社ﾔﾏﾀﾞ商事 御中"));
    EXPECT_EQ(Cell(1, 0), QStringLiteral("株式会社ヤマダ商事"));
    EXPECT_EQ(Cell(1, 1), QStringLiteral("1"));

    // The first place is shown: its form current, its page scrolled to and
    // the cell marked inside the view.
    EXPECT_EQ(m_pDoc->GetCurrentForm(), m_pDoc->GetForm(1));
    EXPECT_EQ(List().GetCurSel(), 1);
    EXPECT_EQ(m_pFrame->GetPagePane()->text(), QStringLiteral("2 / 2 ﾍﾟｰｼﾞ"));
    const QRect rcMark = View().GetSearchMarkRect();
    EXPECT_FALSE(rcMark.isEmpty());
    EXPECT_TRUE(View().viewport()->rect().contains(rcMark)) << rcMark.y() << " " << rcMark.height();
    EXPECT_EQ(rcMark.width(), 160);  // the 40 mm cell at 0.4 px per 0.1 mm
    EXPECT_GT(View().verticalScrollBar()->value(), 1188);

    // F3 and Shift+F3 step through the places and around the ends.
    Key(&View(), Qt::Key_F3);
    EXPECT_EQ(Pane().GetCurrentHit(), 1);
    EXPECT_EQ(m_pDoc->GetCurrentForm(), m_pDoc->GetForm(2));
    EXPECT_EQ(m_pFrame->GetPagePane()->text(), QStringLiteral("1 / 2 ﾍﾟｰｼﾞ"));
    Key(&View(), Qt::Key_F3);
    EXPECT_EQ(Pane().GetCurrentHit(), 0);
    Key(&View(), Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(Pane().GetCurrentHit(), 1);

    // Choosing a row of the list shows that place.
    Pane().GetResultList()->setCurrentIndex(Pane().GetResultList()->model()->index(0, 0));
    Settle();
    EXPECT_EQ(m_pDoc->GetCurrentForm(), m_pDoc->GetForm(1));

    // A new document takes the results and the mark away.
    m_pDoc->OnNewDocument();
    Settle();
    EXPECT_TRUE(Pane().GetHits().empty());
    EXPECT_FALSE(View().HasSearchMark());
}

TEST_F(FindTest, ExactMatchingAndNothingFound) {
    Key(&View(), Qt::Key_F, Qt::ControlModifier);
    Pane().GetExactBox()->setChecked(true);
    Search(QStringLiteral("ヤマダ商事"));
    ASSERT_EQ(Pane().GetHits().size(), 1u);
    EXPECT_EQ(Pane().GetHits()[0].m_nForm, 2);

    Search(QStringLiteral("見当たらない"));
    EXPECT_TRUE(Pane().GetHits().empty());
    EXPECT_EQ(Pane().GetCountLabel()->text(), QStringLiteral("見つかりませんでした"));
    m_pFrame->UpdateCommandUI();
    EXPECT_FALSE(m_pFrame->GetAction(ID_CHECK_FOUND)->isEnabled());
}

TEST_F(FindTest, CheckingTheFormsFoundIsTwoSteps) {
    CheckAllForms(*m_pDoc, false);
    Search(QStringLiteral("株式会社ヤマダ商事"));
    Key(&View(), Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(List().GetCheck(0), 0);
    EXPECT_EQ(List().GetCheck(1), 1);
    EXPECT_EQ(List().GetCheck(2), 1);
    EXPECT_EQ(m_pFrame->GetCheckedPane()->text(), QStringLiteral("ﾁｪｯｸ 2 / 3"));
}

// A search runs in slices with the window's events between them; a new
// search, Esc and the forms going end the one that runs.
TEST_F(FindTest, SearchRunsInSlicesAndEndsWhenAskedTo) {
    Key(&View(), Qt::Key_F, Qt::ControlModifier);
    Pane().SetSliceBytes(8);
    const auto Start = [&](const QString& strText) {
        Pane().GetEdit()->setText(strText);
        Pane().Find();
    };
    const auto WaitForTheEnd = [&] { return QTest::qWaitFor([&] { return !Pane().IsSearching(); }, 30000); };

    Start(QStringLiteral("ヤマダ商事"));
    ASSERT_TRUE(Pane().IsSearching());
    bool bEventRan = false;
    bool bSearchingThen = false;
    QTimer::singleShot(0, &Pane(), [&] {
        bEventRan = true;
        bSearchingThen = Pane().IsSearching();
    });
    ASSERT_TRUE(WaitForTheEnd());
    EXPECT_TRUE(bEventRan);
    EXPECT_TRUE(bSearchingThen) << "the event waited for the whole search";
    ASSERT_EQ(Pane().GetHits().size(), 2u);
    EXPECT_EQ(Pane().GetResultList()->model()->rowCount(), 2);
    EXPECT_EQ(Pane().GetCountLabel()->text(), QStringLiteral("2 件見つかりました"));
    EXPECT_EQ(Pane().GetCurrentHit(), 0);
    EXPECT_EQ(m_pDoc->GetCurrentForm(), m_pDoc->GetForm(1));

    // A new search ends the one that runs: only its own places come.
    Start(QStringLiteral("ヤマダ商事"));
    ASSERT_TRUE(Pane().IsSearching());
    Start(QStringLiteral("数量"));
    ASSERT_TRUE(WaitForTheEnd());
    Settle();
    ASSERT_EQ(Pane().GetHits().size(), 1u);
    EXPECT_EQ(Pane().GetHits()[0].m_nForm, 0);
    EXPECT_EQ(Pane().GetResultList()->model()->rowCount(), 1);

    // Esc shuts the pane and ends the search; F3 searches afresh.
    Start(QStringLiteral("ヤマダ商事"));
    ASSERT_TRUE(Pane().IsSearching());
    QTest::keyClick(Pane().GetEdit(), Qt::Key_Escape);
    EXPECT_FALSE(Pane().isVisible());
    EXPECT_FALSE(Pane().IsSearching());
    Settle();
    EXPECT_LT(Pane().GetHits().size(), 2u);
    Key(&View(), Qt::Key_F3);
    ASSERT_TRUE(WaitForTheEnd());
    EXPECT_EQ(Pane().GetHits().size(), 2u);

    // The forms going end it too, with nothing left listed.
    Start(QStringLiteral("ヤマダ商事"));
    ASSERT_TRUE(Pane().IsSearching());
    m_pDoc->OnNewDocument();
    EXPECT_FALSE(Pane().IsSearching());
    Settle();
    EXPECT_TRUE(Pane().GetHits().empty());
    EXPECT_EQ(Pane().GetResultList()->model()->rowCount(), 0);
}

TEST_F(FindTest, ThePaneIsReachableThroughAccessibility) {
    Key(&View(), Qt::Key_F, Qt::ControlModifier);
    QAccessibleInterface* pEdit = QAccessible::queryAccessibleInterface(Pane().GetEdit());
    ASSERT_NE(pEdit, nullptr);
    EXPECT_EQ(pEdit->role(), QAccessible::EditableText);
    EXPECT_EQ(pEdit->text(QAccessible::Name), QStringLiteral("検索する文字列"));
    QAccessibleInterface* pExact = QAccessible::queryAccessibleInterface(Pane().GetExactBox());
    EXPECT_EQ(pExact->role(), QAccessible::CheckBox);
    EXPECT_FALSE(pExact->state().checked);
    QAccessibleInterface* pList = QAccessible::queryAccessibleInterface(Pane().GetResultList());
    EXPECT_EQ(pList->text(QAccessible::Name), QStringLiteral("検索結果"));
    EXPECT_TRUE(pList->role() == QAccessible::Tree || pList->role() == QAccessible::Table);
}

}  // namespace
