/*
 * Bulk changes of the forms' print checks all go through ChangeChecks, which gives each form's
 * index and present check to a rule and stores the answer in m_bPrint. The callers differ only in
 * that rule. Listeners are told after the loop, so they see the finished set.
 */
#include "app/BulkCheck.h"

#include <functional>

#include "doc/KestrinDoc.h"

namespace {

// Sets every form's check through fnCheck and tells the list and the
// commands once.
void ChangeChecks(CKestrinDoc& doc, const std::function<bool(int, bool)>& fnCheck) {
    const int nCount = doc.GetFormCount();
    bool bChanged = false;
    for (int i = 0; i < nCount; ++i) {
        CForm* pForm = doc.GetForm(i);
        const bool bNew = fnCheck(i, pForm->m_bPrint);
        if (bNew != pForm->m_bPrint) {
            pForm->m_bPrint = bNew;
            bChanged = true;
        }
    }
    // An empty document also stops here, so nCount - 1 below is at least 0.
    if (!bChanged) return;
    CTitleListModel& model = doc.GetTitleModel();
    emit model.dataChanged(model.index(0), model.index(nCount - 1), {Qt::CheckStateRole});
    emit doc.StateChanged();
}

}  // namespace

void CheckAllForms(CKestrinDoc& doc, bool bChecked) {
    ChangeChecks(doc, [bChecked](int, bool) { return bChecked; });
}

void InvertFormChecks(CKestrinDoc& doc) {
    ChangeChecks(doc, [](int, bool bChecked) { return !bChecked; });
}

void CheckFormsAt(CKestrinDoc& doc, const std::vector<int>& indexes) {
    // One flag per form merges duplicates: with 3 forms, {1, 1, 9} marks only form 1.
    std::vector<bool> wanted(static_cast<std::size_t>(doc.GetFormCount()), false);
    for (int i : indexes)
        if (i >= 0 && i < doc.GetFormCount()) wanted[static_cast<std::size_t>(i)] = true;
    ChangeChecks(doc, [&wanted](int i, bool bChecked) { return bChecked || wanted[static_cast<std::size_t>(i)]; });
}

void SetFormChecks(CKestrinDoc& doc, const std::vector<bool>& checks) {
    ChangeChecks(doc, [&checks](int i, bool bChecked) {
        // With 5 forms and 3 checks, forms 3 and 4 get their own state back.
        return static_cast<std::size_t>(i) < checks.size() ? static_cast<bool>(checks[static_cast<std::size_t>(i)]) : bChecked;
    });
}

int CountCheckedForms(const CKestrinDoc& doc) {
    int n = 0;
    for (int i = 0; i < doc.GetFormCount(); ++i)
        if (doc.GetForm(i)->m_bPrint) ++n;
    return n;
}
