// Opening files: what the document keeps, what the title list shows and the
// one message each load may show.

#include "GuiTestSupport.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "lang/FormLoader.h"
#include "lang/InputStream.h"
#include "model/FormPage.h"

namespace {

// PRINT is left out on purpose: a form whose page line has no PRINT=ON comes up unchecked in the
// list, which is why the forms built with this have 0 in m_checks.
const std::string A4 = "[PAGE SIZE=A4 DIR=PORTRAIT]";

// One file's content and what must be seen after opening it. m_titles and m_checks run in
// parallel, one entry for each form kept, and the test indexes both by the same number, so they
// must be equally long.
struct CLoadCase {
    const char* m_pszName;
    std::string m_strContent;
    std::vector<std::string> m_titles;
    std::vector<int> m_checks;
    // The message expected, empty for none.
    std::string m_strMessage;
};

std::vector<CLoadCase> LoadCases() {
    // Three forms, three ways to a list entry: PRINT=ON gives a checked one, a form without a
    // title reads as "----", and the two NEWPAGE marks add pages to the third form but no further
    // entries.
    const std::string strGood = FormText("[PAGE SIZE=A4 PRINT=ON]", "[TITLE STR=\"Alpha\"]") +
                                FormText(A4, "") +
                                FormText("[PAGE PRINT=OFF]", "[TITLE STR=\"Gamma\"][NEWPAGE][NEWPAGE]");
    const std::string strBadThird =
        FormText(A4, "[TITLE STR=\"One\"]") + FormText(A4, "[TITLE STR=\"Two\"]") + "[HEAD]\n[PAGE SIZE=B5]\n[/HEAD]\n";
    return {
        {"titles_checks_and_dashes", strGood, {"Alpha", "----", "Gamma"}, {1, 0, 0}, ""},
        {"zero_length", "", {}, {}, ""},
        {"text_but_no_form", "nothing but words\n", {}, {}, LoadString(IDS_NO_FORM_DATA)},
        {"trailing_text_after_last_form", FormText(A4, "[TITLE STR=\"Only\"]") + "trailing [FOO]\n", {"Only"}, {0}, ""},
        {"error_in_first_form", "[HEAD]\n[PAGE SIZE=B5]\n[/HEAD]\n", {}, {}, "2行目 : 指定されたページサイズは登録されていません (B5)"},
        {"error_in_third_form", strBadThird, {"One", "Two"}, {0, 0}, "14行目 : 指定されたページサイズは登録されていません (B5)"},
    };
}

using DocumentTest = CGuiTest;

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CLoadCase. Without it a failing case would be reported as a dump of the struct's bytes.
void PrintTo(const CLoadCase& c, std::ostream* pOut) { *pOut << c.m_pszName; }

// testing::TestWithParam would bring its own base class; mixing in WithParamInterface keeps the
// window, document and recorded messages of CGuiTest.
class DocumentLoadTest : public CGuiTest, public testing::WithParamInterface<CLoadCase> {};

// Open must return true in each case, even for an empty file or a syntax error: a parse error
// costs the forms from the bad one on, but the load itself counts as done and the forms before it
// stay.
TEST_P(DocumentLoadTest, KeepsFormsListsTitlesAndShowsOneMessage) {
    const CLoadCase& c = GetParam();
    // Any zoom other than 1.0 will do here; it makes the check for 1.0 further down prove that the
    // load reset it.
    View().SetScale(2.5);
    ASSERT_TRUE(Open(WriteFile("case.ksf", c.m_strContent)));

    // Both counts are asserted, not just expected, because the loop below dereferences GetForm(n)
    // and would run past the end if a form were missing.
    ASSERT_EQ(m_pDoc->GetFormCount(), static_cast<int>(c.m_titles.size()));
    ASSERT_EQ(List().GetCount(), static_cast<int>(c.m_titles.size()));
    for (std::size_t i = 0; i < c.m_titles.size(); ++i) {
        const int n = static_cast<int>(i);
        EXPECT_EQ(List().GetText(n).toStdString(), c.m_titles[i]) << i;
        EXPECT_EQ(List().GetCheck(n), c.m_checks[i]) << i;
        EXPECT_EQ(m_pDoc->GetForm(n)->GetTitleText(), c.m_titles[i]) << i;
    }
    if (c.m_titles.empty()) {
        EXPECT_EQ(m_pDoc->GetCurrentForm(), nullptr);
        EXPECT_EQ(List().GetCurSel(), -1);
    } else {
        EXPECT_EQ(m_pDoc->GetCurrentForm(), m_pDoc->GetForm(0));
        EXPECT_EQ(List().GetCurSel(), 0);
    }
    EXPECT_EQ(View().GetScale(), 1.0);

    if (c.m_strMessage.empty()) {
        EXPECT_TRUE(m_messages.m_messages.empty());
    } else {
        ASSERT_EQ(m_messages.m_messages.size(), 1u);
        // The file's name above the message as it always was.
        EXPECT_EQ(m_messages.m_messages[0].m_strText, "case.ksf\n" + c.m_strMessage);
        EXPECT_EQ(m_messages.m_messages[0].m_nType, MB_ICONEXCLAMATION | MB_TASKMODAL);
    }
}

// The case names become part of the test names, where GoogleTest allows only letters, digits and
// underscores, and each must be unique.
INSTANTIATE_TEST_SUITE_P(Files, DocumentLoadTest, testing::ValuesIn(LoadCases()),
                         [](const testing::TestParamInfo<CLoadCase>& info) { return std::string(info.param.m_pszName); });

TEST_F(DocumentTest, LargeFilesOpenAsTheReadingFromTheStart) {
    // Large enough to be read on several cores: the same forms in the same
    // order, and the same one message, as the reading from the start.
    std::string strBatch;
    // Stops at the first form that brings the text to 1.5 MiB (1,572,864 bytes) or more. Each
    // title carries its number and every fourth form is a checked A3 one, so forms lost or put in
    // the wrong order show up as a mismatch. The escaped [HEAD] in the cell is text that looks
    // like the start of a form.
    for (int i = 0; strBatch.size() < 3 * 1024 * 1024 / 2; ++i) {
        strBatch += FormText(i % 4 == 0 ? "[PAGE SIZE=A3 PRINT=ON]" : A4,
                             "[TITLE STR=\"F" + std::to_string(i) + "\"][TABLE ROWS=1 COLS=1][TR][TD]\\[HEAD]x[/TD][/TR][/TABLE]");
    }
    std::string strError = strBatch;
    // Puts a second [TR] inside a table about three fifths into the text, so the error has many
    // good forms before it and more text after it.
    strError.insert(strError.find("[TD]", strError.size() * 3 / 5), "[TR]");
    std::string strStray = strBatch;
    // The search may stop at a form's own [HEAD] or at the escaped one in a cell. Either will do,
    // since the expected result is computed from the same changed text.
    strStray.insert(strStray.find("[HEAD]", strStray.size() / 3), "[END]");
    for (const std::string* pContent : {&strBatch, &strError, &strStray}) {
        CMemoryInputStream input(pContent->data(), pContent->size());
        // The expected forms and error come from running the loader directly on the same bytes, so
        // nothing about the outcome is written down by hand.
        const CLoadResult expected = CFormLoader::Load(input);
        // The recorded messages add up over the three loads; without clearing them the count of
        // one would fail after an earlier error.
        m_messages.m_messages.clear();
        ASSERT_TRUE(Open(WriteFile("large.ksf", *pContent)));
        ASSERT_EQ(m_pDoc->GetFormCount(), static_cast<int>(expected.forms.size()));
        // Guards against an empty comparison: if both readings gave up early they would agree and
        // the loop would check next to nothing.
        ASSERT_GT(m_pDoc->GetFormCount(), 100);
        for (int i = 0; i < m_pDoc->GetFormCount(); ++i) {
            const CForm& form = *expected.forms[static_cast<std::size_t>(i)];
            ASSERT_EQ(m_pDoc->GetForm(i)->GetTitleText(), form.GetTitleText()) << i;
            ASSERT_EQ(List().GetCheck(i), form.m_bPrint ? 1 : 0) << i;
            ASSERT_EQ(m_pDoc->GetForm(i)->GetPage(0)->m_nPaperSize, form.GetPage(0)->m_nPaperSize) << i;
        }
        if (expected.error) {
            ASSERT_EQ(m_messages.m_messages.size(), 1u);
            EXPECT_EQ(m_messages.m_messages[0].m_strText, "large.ksf\n" + expected.error->BuildMessage());
        } else {
            EXPECT_TRUE(m_messages.m_messages.empty());
        }
    }
}

TEST_F(DocumentTest, SecondOpenReplacesTheFirstAndResetsTheZoom) {
    ASSERT_TRUE(Open(WriteFile("a.ksf", FormText(A4, "[TITLE STR=\"A1\"]") + FormText(A4, "[TITLE STR=\"A2\"]"))));
    View().SetScale(3.0);
    ASSERT_TRUE(Open(WriteFile("b.ksf", FormText(A4, "[TITLE STR=\"B1\"]"))));
    ASSERT_EQ(List().GetCount(), 1);
    EXPECT_EQ(List().GetText(0), QStringLiteral("B1"));
    EXPECT_EQ(m_pDoc->GetFormCount(), 1);
    EXPECT_EQ(View().GetScale(), 1.0);
    EXPECT_EQ(m_pFrame->windowTitle(), QStringLiteral("b.ksf - Kestrin"));
}

TEST_F(DocumentTest, FileThatCannotBeOpenedKeepsThePreviousDocument) {
    ASSERT_TRUE(Open(WriteFile("a.ksf", FormText(A4, "[TITLE STR=\"Kept\"]"))));
    // Kept to compare the address later: the same pointer shows that the document was left alone,
    // not emptied and loaded again.
    CForm* pKept = m_pDoc->GetCurrentForm();
    View().SetScale(2.0);

    EXPECT_FALSE(Open(m_dir.filePath("missing.ksf")));

    // The design's message, then the file and the reason.
    ASSERT_EQ(m_messages.m_messages.size(), 1u);
    // Here the message names the full path and the system's reason, whereas a parse message has
    // only the file's name on its first line.
    EXPECT_EQ(m_messages.m_messages[0].m_strText,
              LoadString(IDP_FAILED_TO_OPEN_DOC) + "\n" + m_dir.filePath("missing.ksf").toStdString() + ": " + std::strerror(ENOENT));
    EXPECT_EQ(m_pDoc->GetCurrentForm(), pKept);
    ASSERT_EQ(List().GetCount(), 1);
    EXPECT_EQ(List().GetText(0), QStringLiteral("Kept"));
    EXPECT_EQ(View().GetScale(), 2.0);
    EXPECT_EQ(m_pFrame->windowTitle(), QStringLiteral("a.ksf - Kestrin"));
}

// Delivers the bytes it holds, then fails as a broken disk would.
class CFailingStream : public CInputStream {
public:
    explicit CFailingStream(std::string strData) : m_strData(std::move(strData)) {}
    // The first call hands over at most nCount bytes and drops the rest; the second one throws.
    // Text meant to arrive whole must therefore fit into the reader's first request.
    std::size_t Read(void* pBuffer, std::size_t nCount) override {
        if (m_bDone) throw CInputError("disk: input/output error");
        m_bDone = true;
        const std::size_t n = std::min(nCount, m_strData.size());
        std::memcpy(pBuffer, m_strData.data(), n);
        return n;
    }

private:
    std::string m_strData;
    bool m_bDone = false;
};

// On Linux a folder can be opened for reading and only the read then fails. The outcome must still
// be that of a file that cannot be opened, with the old form kept, and not that of a read failure,
// which empties the document.
TEST_F(DocumentTest, FolderCannotBeOpenedAndKeepsThePreviousDocument) {
    ASSERT_TRUE(Open(WriteFile("a.ksf", FormText(A4, "[TITLE STR=\"Before\"]"))));
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("folder.ksf")));
    EXPECT_FALSE(Open(m_dir.filePath("folder.ksf")));
    ASSERT_EQ(m_messages.m_messages.size(), 1u);
    EXPECT_EQ(m_pDoc->GetFormCount(), 1);
    EXPECT_EQ(List().GetCount(), 1);
}

TEST_F(DocumentTest, ReadFailureLeavesAnEmptyUntitledDocumentAndOneMessage) {
    ASSERT_TRUE(Open(WriteFile("a.ksf", FormText(A4, "[TITLE STR=\"Before\"]"))));
    // One whole form arrives before the failure; it goes with the document.
    CFailingStream input(FormText(A4, "[TITLE STR=\"Half\"]") + "[HEAD]\n");
    // Goes to the document directly so that the failing stream can take a file's place. No
    // broken.ksf is written; its path serves only the message.
    EXPECT_FALSE(m_pDoc->OpenStream(input, 1000, m_dir.filePath("broken.ksf")));
    Settle();

    ASSERT_EQ(m_messages.m_messages.size(), 1u);
    EXPECT_EQ(m_messages.m_messages[0].m_strText,
              LoadString(IDP_FAILED_TO_OPEN_DOC) + "\n" + m_dir.filePath("broken.ksf").toStdString() + ": disk: input/output error");
    // Unlike a failed opening, a failure while reading comes too late to keep the old document:
    // neither "Before" nor the half-read "Half" remains.
    EXPECT_EQ(m_pDoc->GetFormCount(), 0);
    EXPECT_EQ(List().GetCount(), 0);
    EXPECT_EQ(m_pDoc->GetCurrentForm(), nullptr);
    EXPECT_EQ(m_pFrame->windowTitle(), QStringLiteral("無題 - Kestrin"));
}

TEST_F(DocumentTest, DocumentAccessorsAtTheirEdges) {
    // The vector is filled in a lambda called on the spot because an initializer list can only be
    // copied from, and unique_ptr cannot be copied.
    ShowForms([] {
        std::vector<std::unique_ptr<CForm>> forms;
        forms.push_back(MakeForm({{}}, "x"));
        forms.push_back(MakeForm({{}}, "y"));
        return forms;
    }());
    // With two forms the valid indexes are 0 and 1, so -1 and 2 are the nearest ones outside; both
    // give null instead of failing.
    EXPECT_EQ(m_pDoc->GetForm(-1), nullptr);
    EXPECT_EQ(m_pDoc->GetForm(2), nullptr);
    EXPECT_NE(m_pDoc->GetForm(1), nullptr);
    EXPECT_EQ(m_pDoc->IndexOf(m_pDoc->GetForm(1)), 1);
    EXPECT_EQ(m_pDoc->IndexOf(nullptr), -1);

    EXPECT_FALSE(m_pDoc->IsAnyFormChecked());
    EXPECT_TRUE(m_pDoc->CheckedForms().empty());
    List().SetCheck(1, 1);
    EXPECT_TRUE(m_pDoc->IsAnyFormChecked());
    EXPECT_EQ(m_pDoc->CheckedForms(), std::vector<CForm*>{m_pDoc->GetForm(1)});
}

// The list's check boxes are the forms' print flags: what the window shows
// is what the command line would print, in both directions.
TEST_F(DocumentTest, CheckBoxesAreTheFormsPrintFlags) {
    ASSERT_TRUE(Open(WriteFile("three.ksf", FormText("[PAGE SIZE=A4 DIR=PORTRAIT PRINT=ON]", "[TITLE STR=\"A\"]") +
                                                 FormText(A4, "[TITLE STR=\"B\"]") +
                                                 FormText("[PAGE SIZE=A4 DIR=PORTRAIT PRINT=ON]", ""))));
    ASSERT_EQ(List().GetCount(), 3);
    EXPECT_EQ(List().GetText(2), QStringLiteral("----"));
    EXPECT_EQ(m_pDoc->CheckedForms(), (std::vector<CForm*>{m_pDoc->GetForm(0), m_pDoc->GetForm(2)}));

    int nStateChanges = 0;
    QObject::connect(m_pDoc.get(), &CKestrinDoc::StateChanged, [&nStateChanges] { ++nStateChanges; });
    // A click on the check box, as the user makes it.
    const QRect rcEntry = List().visualRect(List().model()->index(1, 0));
    // Aims at the check box at the left end of the row: half the row's height in from the left and
    // halfway down, so 10 pixels in for a row 20 pixels high. A click further right would land on
    // the title and not toggle the box.
    QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, QPoint(rcEntry.left() + rcEntry.height() / 2, rcEntry.center().y()));
    EXPECT_TRUE(m_pDoc->GetForm(1)->m_bPrint);
    EXPECT_GT(nStateChanges, 0);

    // A flag set by the program shows in the list once it says so.
    List().SetCheck(0, 0);
    EXPECT_FALSE(m_pDoc->GetForm(0)->m_bPrint);
    EXPECT_EQ(List().model()->data(List().model()->index(0, 0), Qt::CheckStateRole).toInt(), Qt::Unchecked);
}

// Whoever makes a form current, the list selects its title and the form view
// shows it; a user's selection makes its form current.
TEST_F(DocumentTest, CurrentFormAndSelectionFollowEachOther) {
    ShowForms([] {
        std::vector<std::unique_ptr<CForm>> forms;
        forms.push_back(MakeForm({{}}, "x"));
        forms.push_back(MakeForm({{}, {}}, "y"));
        return forms;
    }());
    EXPECT_EQ(List().GetCurSel(), 0);
    // First the document leads and the list must follow, then the list's own index is set and the
    // document must follow.
    m_pDoc->SetCurrentForm(m_pDoc->GetForm(1));
    EXPECT_EQ(List().GetCurSel(), 1);
    List().setCurrentIndex(List().model()->index(0, 0));
    EXPECT_EQ(m_pDoc->GetCurrentForm(), m_pDoc->GetForm(0));

    std::vector<int> resets;
    QObject::connect(m_pDoc.get(), &CKestrinDoc::FormsReset, [&resets] { resets.push_back(1); });
    m_pDoc->OnNewDocument();
    EXPECT_EQ(resets.size(), 1u);
    EXPECT_EQ(List().GetCount(), 0);
    EXPECT_EQ(List().GetCurSel(), -1);
}

TEST_F(DocumentTest, SettingTheCurrentFormAgainDoesNotLayTheViewOut) {
    ShowForms([] {
        std::vector<std::unique_ptr<CForm>> forms;
        forms.push_back(MakeForm({{}, {}, {}}, "x"));
        return forms;
    }());
    // Counts the view's StateChanged signal as a sign of a new layout. Connecting after ShowForms
    // leaves the first showing out of the count.
    int nLayouts = 0;
    QObject::connect(&View(), &CKestrinView::StateChanged, [&nLayouts] { ++nLayouts; });
    m_pDoc->SetCurrentForm(m_pDoc->GetForm(0));
    EXPECT_EQ(nLayouts, 0);
    // The count runs on from the step before, so 1 means that exactly this change to no form
    // caused a signal.
    m_pDoc->SetCurrentForm(nullptr);
    EXPECT_EQ(nLayouts, 1);
}

TEST_F(DocumentTest, LongLoadShowsProgressWithTheFormsRead) {
    std::string strContent;
    for (int i = 0; i < 200; ++i) strContent += FormText(A4, "[TITLE STR=\"F" + std::to_string(i) + "\"]");
    // Has to come before Open. With no delay even a load this quick reports its progress.
    m_pDoc->SetProgressDelay(0);
    ASSERT_TRUE(Open(WriteFile("many.ksf", strContent)));
    EXPECT_EQ(m_pDoc->GetFormCount(), 200);
    // The last report may come before the last form is read, so any count from 1 to 200 is
    // accepted.
    EXPECT_GT(m_pDoc->GetLastProgressCount(), 0);
    EXPECT_LE(m_pDoc->GetLastProgressCount(), 200);
    EXPECT_EQ(List().GetCount(), 200);
}

}  // namespace
