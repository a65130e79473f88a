// A long seeded run of random commands on the real window: zoom, wheel,
// scroll, title selection, check marks, clicks on the sheet, resizing and
// opening the next sample file (broken ones included). After every step the
// document's invariants must hold: one title per form in the same order,
// the current form is the selected one and is what the status bar shows,
// the zoom is one of its reachable values, and no open shows more than one
// message.

#include "GuiTestSupport.h"

#include <QDirIterator>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>
#include <random>

namespace {

// Step opens a file in two of its twelve choices, so 600 steps give about 100 opens. The closing
// checks want more opens than there are files, so this number has to grow if the collection comes
// near 100.
constexpr int kSteps = 600;

// KESTRIN_SOAK_SEED runs another sequence; the default one is fixed.
unsigned Seed() {
    // A value that does not start with a number gives seed 0, since strtoul then returns 0.
    const char* psz = std::getenv("KESTRIN_SOAK_SEED");
    return psz != nullptr ? static_cast<unsigned>(std::strtoul(psz, nullptr, 10)) : 20261218u;
}

class SoakTest : public CGuiTest {
protected:
    // The samples, the fuzz seeds and every form file under tests/, then
    // broken and extreme files of our own and a path that does not exist.
    void CollectFiles() {
        const QString strTop = QStringLiteral(KESTRIN_SOURCE_DIR);
        for (const QString& strDir : {strTop + "/samples", strTop + "/fuzz/corpus", strTop + "/tests"}) {
            QDirIterator it(strDir, {"*.ksf"}, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) m_files.push_back(it.next());
        }
        // QDirIterator promises no order. Sorting lets the same seed open the same files at the
        // same steps; the files added below keep their written order after them.
        std::sort(m_files.begin(), m_files.end());
        const std::string strForm = FormText("[PAGE SIZE=A3 DIR=LAND PRINT=ON]", "[TITLE STR=\"Soak\"][NEWPAGE]"
                                             "[TABLE ROWS=2 COLS=2 BORDER][TR][TD]a[/TD][TD]b[/TD][/TR][/TABLE]");
        // The binary entry passes its length because a plain literal would end at its zero byte.
        const std::pair<const char*, std::string> written[] = {
            {"empty.ksf", ""},
            {"words.ksf", "nothing but words"},
            {"three-forms-third-broken.ksf", strForm + strForm + "[HEAD][PAGE SIZE=B5][/HEAD]"},
            {"ends-in-a-cell.ksf", strForm + "[HEAD][/HEAD][BODY][TABLE][TR][TD]open"},
            {"many-pages.ksf", FormText("", "[TITLE STR=\"Pages\"]" + std::string(60 * 9, ' ') +
                                                [] {
                                                    std::string s;
                                                    for (int i = 0; i < 60; ++i) s += "[NEWPAGE]";
                                                    return s;
                                                }())},
            {"extremes.ksf", FormText("[MARGIN TOP=\"-1e308\" LEFT=\"1e308\"]",
                                      "[TITLE STR=\"Far\" FONTSIZE=\"1e308\" VALIGN=\"1e308\"]"
                                      "[TABLE TL=\"-1e308,1e308\" BORDER FONTSIZE=0][TR][TD LEFTLINE=DASH]x[/TD][/TR]"
                                      "[/TABLE]") + strForm},
            {"binary.ksf", std::string("\x81\xff\x00[HEAD\x83\x5c]", 9)},
        };
        for (const auto& [pszName, strContent] : written) m_files.push_back(WriteFile(pszName, strContent));
        // Never written, so opening it takes the failure path.
        m_files.push_back(m_dir.filePath("missing.ksf"));
    }

    // The pixel delta stays null and only the angle delta is set, as with a plain mouse wheel,
    // where 120 is one notch.
    void Wheel(QPoint pt, int nDelta, Qt::KeyboardModifiers mods) {
        QWheelEvent event(pt, View().viewport()->mapToGlobal(pt), QPoint(), QPoint(0, nDelta), Qt::NoButton, mods,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(View().viewport(), &event);
    }

    // Reaches five pixels past each edge, so some points miss the viewport. The braces fix the
    // order of the two draws: x first, then y.
    QPoint RandomPoint() {
        const QSize size = View().viewport()->size();
        return {Pick(-5, size.width() + 5), Pick(-5, size.height() + 5)};
    }

    // Both bounds are included and nLow must not exceed nHigh. The random steps share this one
    // generator, so an added or removed draw changes the rest of the run for a given seed.
    int Pick(int nLow, int nHigh) { return std::uniform_int_distribution<int>(nLow, nHigh)(m_random); }

    // One random command; returns its name for the failure report.
    std::string Step() {
        // 0 to 9 have a case each; 10 and 11 both fall to the default, which makes opening a file
        // twice as likely as any other command.
        switch (Pick(0, 11)) {
            case 0: m_pFrame->GetAction(ID_ZOOM_IN)->trigger(); return "zoom in";
            case 1: m_pFrame->GetAction(ID_ZOOM_OUT)->trigger(); return "zoom out";
            case 2: m_pFrame->GetAction(ID_ZOOM_ACTUAL)->trigger(); return "actual size";
            case 3: {
                const Qt::KeyboardModifiers mods[] = {Qt::NoModifier, Qt::ControlModifier, Qt::ShiftModifier,
                                                      Qt::ControlModifier | Qt::ShiftModifier};
                // Deltas run from -420 to 420 in steps of 60: 2 * 120 - 60 = 180 is one and a half
                // notches, and 0 can occur too.
                Wheel(RandomPoint(), Pick(-3, 3) * 120 + Pick(-1, 1) * 60, mods[Pick(0, 3)]);
                return "wheel";
            }
            case 4: {
                QScrollBar* pBar = Pick(0, 1) ? View().verticalScrollBar() : View().horizontalScrollBar();
                // Aims up to 10 past either end; QScrollBar clamps the value to its range.
                pBar->setValue(Pick(pBar->minimum() - 10, pBar->maximum() + 10));
                return "scroll bar";
            }
            case 5: {
                const int keys[] = {Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_Down, Qt::Key_Up, Qt::Key_Home, Qt::Key_End};
                QTest::keyClick(View().viewport(), static_cast<Qt::Key>(keys[Pick(0, 5)]));
                return "key";
            }
            case 6: {
                // Without forms the range would be 0 to -1, which Pick cannot take.
                if (List().GetCount() == 0) return "select (empty)";
                const int n = Pick(0, List().GetCount() - 1);
                const QModelIndex index = List().model()->index(n, 0);
                QTest::mouseClick(List().viewport(), Qt::LeftButton, Qt::NoModifier, List().visualRect(index).center());
                return "select title " + std::to_string(n);
            }
            case 7: {
                if (List().GetCount() == 0) return "check (empty)";
                const int n = Pick(0, List().GetCount() - 1);
                List().SetCheck(n, List().GetCheck(n) == 1 ? 0 : 1);
                return "check " + std::to_string(n);
            }
            case 8:
                QTest::mouseClick(View().viewport(), Qt::LeftButton, Qt::NoModifier, RandomPoint());
                return "click on the sheet";
            case 9:
                m_pFrame->resize(Pick(300, 1400), Pick(200, 1000));
                return "resize";
            default: {
                // The counter is never wrapped, only its remainder is used, so files come round in
                // turn. CollectFiles must have run, or this divides by zero.
                const QString strPath = m_files[m_nNextFile++ % m_files.size()];
                // Cleared first so that the count below belongs to this open alone.
                m_messages.Clear();
                m_pFrame->SetOpenFileChooser([strPath](QWidget*, const QString&) { return strPath; });
                m_pFrame->GetAction(ID_FILE_OPEN)->trigger();
                // Keeps its value through the steps up to the next open.
                m_nMessagesOfOpen = static_cast<int>(m_messages.m_messages.size());
                return "open " + strPath.toStdString();
            }
        }
    }

    // A failed ASSERT leaves only this function, so the caller has to ask HasFatalFailure.
    void CheckInvariants(const std::string& strStep) {
        SCOPED_TRACE(strStep);
        const int nForms = m_pDoc->GetFormCount();
        ASSERT_EQ(List().GetCount(), nForms);
        for (int i = 0; i < nForms; ++i) {
            ASSERT_EQ(List().GetText(i).toStdString(), m_pDoc->GetForm(i)->GetTitleText()) << i;
        }
        CForm* pCurrent = m_pDoc->GetCurrentForm();
        if (nForms == 0) {
            ASSERT_EQ(pCurrent, nullptr);
        } else {
            ASSERT_NE(pCurrent, nullptr);
            const int nSel = List().GetCurSel();
            // Must come before nSel is used as an index.
            ASSERT_GE(nSel, 0);
            ASSERT_EQ(m_pDoc->GetForm(nSel), pCurrent);
            ASSERT_GE(pCurrent->m_nViewPage, 0);
            ASSERT_LT(pCurrent->m_nViewPage, pCurrent->GetPageCount());
            ASSERT_EQ(m_pFrame->GetTitlePane()->text().toStdString(), pCurrent->GetTitleText());
        }
        ASSERT_GE(View().GetScale(), 0.25);
        ASSERT_LE(View().GetScale(), 16.0);
        // Reachable zooms are multiples of 0.25: 1.5 * 4 = 6 passes, 1.1 * 4 = 4.4 fails. Quarters
        // are exact in binary, so the comparison needs no tolerance.
        ASSERT_EQ(View().GetScale() * 4.0, std::floor(View().GetScale() * 4.0)) << View().GetScale();
        ASSERT_LE(m_nMessagesOfOpen, 1);
        // Picks one of the two counters and raises it; reached only when the checks above have
        // passed.
        ++(nForms == 0 ? m_nStepsEmpty : m_nStepsLoaded);
    }

    std::mt19937 m_random{Seed()};
    std::vector<QString> m_files;
    std::size_t m_nNextFile = 0;
    int m_nMessagesOfOpen = 0;
    int m_nStepsEmpty = 0;
    int m_nStepsLoaded = 0;
};

}  // namespace

TEST_F(SoakTest, RandomCommandsKeepTheDocumentConsistent) {
    m_pDoc->SetProgressDelay(1000000);
    // Puts the seed into each failure report, ready for KESTRIN_SOAK_SEED.
    SCOPED_TRACE("seed " + std::to_string(Seed()));
    CollectFiles();
    // CollectFiles adds eight paths of its own, so more than eight means the source tree gave at
    // least one.
    ASSERT_GT(m_files.size(), 8u);
    int nOpens = 0;
    for (int i = 0; i < kSteps; ++i) {
        const std::string strStep = Step();
        // A prefix test; only the default branch of Step returns a name that starts this way.
        if (strStep.rfind("open ", 0) == 0) ++nOpens;
        Settle();
        CheckInvariants("step " + std::to_string(i) + ": " + strStep);
        if (HasFatalFailure()) return;
    }
    // The run went round the files and spent time in both states.
    EXPECT_GT(nOpens, static_cast<int>(m_files.size()));
    // At least 31 steps without a form and 301 with one, so neither branch of CheckInvariants goes
    // nearly unused.
    EXPECT_GT(m_nStepsEmpty, kSteps / 20);
    EXPECT_GT(m_nStepsLoaded, kSteps / 2);
}
