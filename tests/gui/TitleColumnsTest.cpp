// The title list's columns (pages, papers, print range) and sorting by them,
// which changes what the list shows and never the file's order that checks
// and printing follow.

#include <QHeaderView>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionViewItem>

#include "GuiTestSupport.h"
#include "doc/TitleListModel.h"

namespace {

using Col = CTitleListModel::EColumn;

class TitleColumnsTest : public CGuiTest {
protected:
    void SetUp() override {
        CGuiTest::SetUp();
        // Wide enough for every column to be on screen.
        m_pFrame->GetSplitter()->setSizes({600, 400});
        Settle();
    }
    QString Cell(int nRow, int nColumn) { return List().model()->index(nRow, nColumn).data().toString(); }
    QStringList Column(int nColumn) {
        QStringList cells;
        for (int i = 0; i < List().model()->rowCount(); ++i) cells << Cell(i, nColumn);
        return cells;
    }
    std::vector<int> ShownOrder() {
        std::vector<int> order;
        for (int i = 0; i < List().model()->rowCount(); ++i) order.push_back(List().GetFormAtRow(i));
        return order;
    }
    void ClickHeader(int nColumn) {
        QHeaderView* pHeader = List().header();
        const QPoint pt(pHeader->sectionViewportPosition(nColumn) + pHeader->sectionSize(nColumn) / 2, pHeader->height() / 2);
        ASSERT_TRUE(pHeader->viewport()->rect().contains(pt));
        QTest::mouseClick(pHeader->viewport(), Qt::LeftButton, Qt::NoModifier, pt);
        Settle();
    }
    QPoint CellCentre(int nRow, int nColumn) {
        return List().visualRect(List().model()->index(nRow, nColumn)).center();
    }
    QPoint CheckBoxOf(int nRow) {
        QStyleOptionViewItem option;
        option.initFrom(&List());
        option.rect = List().visualRect(List().model()->index(nRow, Col::COL_TITLE));
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        return List().style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &List()).center();
    }
    // Three forms whose columns each sort into a different order:
    // 0 "B" 3 pages A4縦+A3横, range 2-9 (prints 2-3); 1 "C" 1 page A4縦,
    // whole form; 2 "A" 4 pages A3横, range 1-1.
    void ShowThree() {
        std::vector<std::unique_ptr<CForm>> forms;
        forms.push_back(MakeForm({{}, {PAPER_A3, DIR_LANDSCAPE}, {PAPER_A3, DIR_LANDSCAPE}}, "B"));
        forms.push_back(MakeForm({{}}, "C"));
        const CPageSpec a3{PAPER_A3, DIR_LANDSCAPE};
        forms.push_back(MakeForm({a3, a3, a3, a3}, "A"));
        forms[0]->m_bPrintRange = 1, forms[0]->m_nStartPage = 2, forms[0]->m_nEndPage = 9;
        forms[2]->m_bPrintRange = 1, forms[2]->m_nStartPage = 1, forms[2]->m_nEndPage = 1;
        for (auto& pForm : forms) pForm->m_bPrint = false;
        ShowForms(std::move(forms));
    }
};

TEST_F(TitleColumnsTest, ColumnsShowEachFormsPagesPapersAndPrintRange) {
    ASSERT_TRUE(Open(QStringLiteral(KESTRIN_TEST_DIR "/print/fixtures/mixed-papers.ksf")));
    QStringList headers;
    for (int i = 0; i < List().model()->columnCount(); ++i)
        headers << List().model()->headerData(i, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{"ﾀｲﾄﾙ", "ﾍﾟｰｼﾞ数", "用紙", "印刷範囲"}));
    EXPECT_EQ(Column(Col::COL_TITLE), (QStringList{"FIRSTA4", "SECONDA4", "THIRDA3", "FOURTHA4"}));
    EXPECT_EQ(Column(Col::COL_PAGES), (QStringList{"1", "1", "1", "1"}));
    EXPECT_EQ(Column(Col::COL_PAPER), (QStringList{"A4縦", "A4縦", "A3横", "A4横"}));
    EXPECT_EQ(Column(Col::COL_RANGE), (QStringList{"全体", "全体", "全体", "全体"}));
    // Only the title carries a check box.
    EXPECT_TRUE(List().model()->index(0, Col::COL_TITLE).data(Qt::CheckStateRole).isValid());
    EXPECT_FALSE(List().model()->index(0, Col::COL_PAPER).data(Qt::CheckStateRole).isValid());

    m_pDoc->OnNewDocument();
    ShowThree();
    EXPECT_EQ(Column(Col::COL_PAGES), (QStringList{"3", "1", "4"}));
    EXPECT_EQ(Column(Col::COL_PAPER), (QStringList{"A4縦, A3横", "A4縦", "A3横"}));
    EXPECT_EQ(Column(Col::COL_RANGE), (QStringList{"2-3", "全体", "1"}));

    // A range set through the print range command shows at once.
    m_pDoc->SetPrintCommands({{}, [](CKestrinDoc&, CForm& form) {
                                  form.m_bPrintRange = 1, form.m_nStartPage = 1, form.m_nEndPage = 2;
                              }});
    QTest::mouseDClick(List().viewport(), Qt::LeftButton, Qt::NoModifier, CellCentre(0, Col::COL_TITLE));
    Settle();
    EXPECT_EQ(Cell(0, Col::COL_RANGE), QStringLiteral("1-2"));
}

TEST_F(TitleColumnsTest, SortingReordersTheListButChecksAndPrintingKeepTheFilesOrder) {
    ShowThree();
    const QString strNote = QStringLiteral("並べ替えは表示だけです。印刷はﾌｧｲﾙの順に行います");
    struct CCase {
        int m_nColumn;
        std::vector<int> m_ascending;
        const char* m_pszStatus;
    };
    const CCase cases[] = {
        {Col::COL_TITLE, {2, 0, 1}, "ﾀｲﾄﾙ で並べ替えました。印刷はﾌｧｲﾙの順に行います"},
        {Col::COL_PAGES, {1, 0, 2}, "ﾍﾟｰｼﾞ数 で並べ替えました。印刷はﾌｧｲﾙの順に行います"},
        {Col::COL_PAPER, {2, 1, 0}, "用紙 で並べ替えました。印刷はﾌｧｲﾙの順に行います"},
        {Col::COL_RANGE, {1, 2, 0}, "印刷範囲 で並べ替えました。印刷はﾌｧｲﾙの順に行います"},
    };
    // The selected form stays selected through every sort and back.
    m_pDoc->SetCurrentForm(m_pDoc->GetForm(1));
    Settle();
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.m_nColumn);
        EXPECT_EQ(List().model()->headerData(c.m_nColumn, Qt::Horizontal, Qt::ToolTipRole).toString(), strNote);
        ClickHeader(c.m_nColumn);
        EXPECT_EQ(ShownOrder(), c.m_ascending);
        EXPECT_EQ(m_pFrame->statusBar()->currentMessage(), QString::fromUtf8(c.m_pszStatus));
        ClickHeader(c.m_nColumn);
        EXPECT_EQ(ShownOrder(), std::vector<int>(c.m_ascending.rbegin(), c.m_ascending.rend()));
        EXPECT_EQ(List().GetCurSel(), 1);
        // The third click returns to the file's order.
        ClickHeader(c.m_nColumn);
        EXPECT_EQ(ShownOrder(), (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(m_pFrame->statusBar()->currentMessage(), QStringLiteral("ﾌｧｲﾙの順に表示しています"));
        EXPECT_EQ(List().GetCurSel(), 1);
        EXPECT_EQ(m_pDoc->GetCurrentForm(), m_pDoc->GetForm(1));
    }

    // Sorted by title (A, B, C = forms 2, 0, 1), each row still stands for its form.
    ClickHeader(Col::COL_TITLE);
    QTest::mouseClick(List().viewport(), Qt::LeftButton, Qt::NoModifier, CellCentre(2, Col::COL_TITLE));
    EXPECT_EQ(List().GetCurSel(), 1);
    EXPECT_EQ(m_pDoc->GetCurrentForm(), m_pDoc->GetForm(1));
    // Making a form current selects its row wherever the sort put it.
    m_pDoc->SetCurrentForm(m_pDoc->GetForm(2));
    Settle();
    EXPECT_EQ(List().selectionModel()->selectedRows().value(0).row(), 0);
    EXPECT_EQ(List().GetCurSel(), 2);

    // Checks by mouse and by space bar (focus on another column) reach the row's form.
    QTest::mouseClick(List().viewport(), Qt::LeftButton, Qt::NoModifier, CheckBoxOf(0));
    QTest::mouseClick(List().viewport(), Qt::LeftButton, Qt::NoModifier, CellCentre(2, Col::COL_PAPER));
    QTest::keyClick(List().viewport(), Qt::Key_Space);
    EXPECT_EQ(List().GetCheck(0), 0);
    EXPECT_EQ(List().GetCheck(1), 1);
    EXPECT_EQ(List().GetCheck(2), 1);
    // A double click on any column of a row opens its form's print range.
    int nRanges = 0;
    std::vector<std::string> printed;
    m_pDoc->SetPrintCommands({[&printed](CKestrinDoc& doc) {
                                  for (CForm* pForm : doc.CheckedForms()) printed.push_back(pForm->GetTitleText());
                              },
                              [&nRanges](CKestrinDoc&, CForm&) { ++nRanges; }});
    QTest::mouseClick(List().viewport(), Qt::LeftButton, Qt::NoModifier, CheckBoxOf(1));
    EXPECT_EQ(List().GetCheck(0), 1);
    QTest::mouseDClick(List().viewport(), Qt::LeftButton, Qt::NoModifier, CellCentre(1, Col::COL_PAGES));
    EXPECT_EQ(nRanges, 1);

    // Printing takes the checked forms in the file's order, not the list's.
    m_pFrame->GetAction(ID_FILE_PRINT)->trigger();
    EXPECT_EQ(printed, (std::vector<std::string>{"B", "C", "A"}));
}

}  // namespace
