#pragma once
// CFindPane: the find pane at the foot of the window. A string, the exact
// matching option, and the list of every place the string occurs in the
// open file (form title, page, the text around it); choosing a place shows
// it. The pane follows the document's forms as they come and go.
//
// A search runs in slices on the window's thread, each of a bounded amount
// of text, with the window's events between them: the places come into the
// list as they are found, the first is shown at once, and a new search,
// hiding the pane or the forms going end the one that runs.

#include <QDockWidget>
#include <cstddef>
#include <memory>
#include <vector>

#include "model/FormSearch.h"

class CKestrinDoc;
class CFindResultModel;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QTreeView;

class CFindPane : public QDockWidget {
    Q_OBJECT
public:
    explicit CFindPane(CKestrinDoc* pDoc, QWidget* pParent = nullptr);
    ~CFindPane() override;

    // Shows the pane with the string selected, ready for typing.
    void Activate();
    // Searches for the string in the edit, ending a search that runs; the
    // first place found is chosen. The first slice runs now, the rest from
    // the event loop.
    void Find();
    // Whether a search is running; StopSearch ends it, keeping the places
    // found so far (the next F3 searches again).
    bool IsSearching() const { return m_pRun != nullptr; }
    void StopSearch();
    // Bytes of text one slice folds and searches; tests set fewer.
    void SetSliceBytes(std::size_t nBytes) { m_nSliceBytes = nBytes; }
    // The next or previous place (around the ends); searches first when
    // nothing has been searched for since the string changed.
    void FindNext();
    void FindPrevious();

    const std::vector<CSearchHit>& GetHits() const { return m_hits; }
    // The chosen place's index in GetHits, -1 when none.
    int GetCurrentHit() const { return m_nCurrent; }
    void ChooseHit(int nIndex);
    // The indexes of the forms the last search found, each once.
    std::vector<int> GetFoundForms() const;

    QLineEdit* GetEdit() const { return m_pEdit; }
    QCheckBox* GetExactBox() const { return m_pExact; }
    QTreeView* GetResultList() const { return m_pResults; }
    QLabel* GetCountLabel() const { return m_pCount; }
    const CFormSearch& GetSearch() const { return m_search; }

signals:
    // A place was chosen: its form is to be shown with the text marked.
    void HitChosen(const CSearchHit& hit);
    // The found forms changed (the check-found command depends on them).
    void ResultsChanged();

protected:
    void hideEvent(QHideEvent* pEvent) override;

private:
    // Runs the next slice of the search and shows what it found.
    void RunSlice();
    void ShowCount();
    void OnFormsReset();
    void OnFormsAppended(int nFirst, int nCount);
    void ClearResults();
    void Step(int nDelta);

    CKestrinDoc* m_pDoc;
    CFormSearch m_search;
    // The search that runs, if any; it searches m_search's forms.
    std::unique_ptr<CFormSearch::CRun> m_pRun;
    std::size_t m_nSliceBytes = CFormSearch::SLICE_BYTES;
    QTimer* m_pSlices = nullptr;
    std::vector<CSearchHit> m_hits;
    int m_nCurrent = -1;
    bool m_bStale = true;
    CFindResultModel* m_pModel = nullptr;
    QLineEdit* m_pEdit = nullptr;
    QCheckBox* m_pExact = nullptr;
    QPushButton* m_pFind = nullptr;
    QLabel* m_pCount = nullptr;
    QTreeView* m_pResults = nullptr;
    bool m_bChoosing = false;
};
