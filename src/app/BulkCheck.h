#pragma once
// Checking many forms at once: all, none, the other way round, or the forms
// a search found. Each is one change of the title list and one change of
// the document's state, however many forms the file holds.

#include <vector>

class CKestrinDoc;

void CheckAllForms(CKestrinDoc& doc, bool bChecked);
void InvertFormChecks(CKestrinDoc& doc);
// Checks the forms of the indexes (others keep their state); indexes
// outside the document are passed over.
void CheckFormsAt(CKestrinDoc& doc, const std::vector<int>& indexes);
int CountCheckedForms(const CKestrinDoc& doc);
// Gives form i the check checks[i]; forms past the end keep theirs.
void SetFormChecks(CKestrinDoc& doc, const std::vector<bool>& checks);
