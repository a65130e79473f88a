#pragma once
// The document's two print commands: printing the checked forms as one job
// on the current printer, and the print range dialog for one form.

class CForm;
class CKestrinDoc;
class CPrinter;

// Gives the document both commands (what makes its print actions available).
void InstallPrintCommands(CKestrinDoc& doc);

// Prints every form whose title is checked, in list order, as one job named
// after the document, with the printing dialog over the window. The zoom is
// 1.0 for the job and comes back afterwards whatever the outcome. pPrinter
// null: the current printer, opened now (a message when there is none).
// Returns PRINT_DONE etc. (print/PrintView.h).
int PrintCheckedForms(CKestrinDoc& doc, CPrinter* pPrinter = nullptr);

// Shows the print range dialog for the form and, on OK, stores its choice in
// the form. Returns IDOK or IDCANCEL.
int SetPrintRange(CKestrinDoc& doc, CForm& form);
