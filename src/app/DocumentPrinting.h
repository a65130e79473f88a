#pragma once
// The document's two print commands: printing the checked forms as one job
// on the current printer, and the print range dialog for one form.

class CFontFactory;
class CForm;
class CKestrinDoc;
class CPrinter;
class CWindowSettings;
class QWidget;

// Gives the document both commands (what makes its print actions
// available); their dialogs open over pWindow. The print dialog keeps each
// printer's copies and sides in pSettings (which may be null).
void InstallPrintCommands(CKestrinDoc& doc, QWidget* pWindow, CWindowSettings* pSettings = nullptr);

// Prints every checked form, in list order, as one job named after the
// document, with the printing dialog over pWindow. The job draws at true
// scale with fonts of its own, from pFonts or, when it is null, from Pango:
// the window's zoom and fonts are not touched, whatever the outcome, also
// when the job throws (the exception goes on to the caller; the installed
// command shows it in a message); the pages are not written. The document
// stays as it is until the job has ended. pPrinter null: the current
// printer, opened now (a message when there is none), with the copies and
// sides chosen for it.
// bAsk: the print command's dialog comes first, where the printer, copies
// and sides may be changed (Cancel: PRINT_CANCELLED, nothing sent; the
// choice is kept in pSettings, which may be null); without it the job goes
// to the current printer as it is set.
// A document holding only part of its file asks before that (Cancel the
// default): declined, nothing is opened or sent and PRINT_CANCELLED comes
// back. Returns PRINT_DONE etc. (print/PrintView.h).
// On the current printer, with Pango's fonts and forms read from the
// document's file, the margin and paper checks run here and the job is then
// printed by a child of the program (app/PrintJobChild.h) on every core,
// from the file read again: the window's event loop runs meanwhile, with
// the printing dialog modeless, until the child has ended; closing pWindow
// meanwhile asks whether to cancel the job. Otherwise the job is drawn
// here, the window waiting for it.
int PrintCheckedForms(CKestrinDoc& doc, QWidget* pWindow, CPrinter* pPrinter = nullptr, bool bAsk = false,
                      CWindowSettings* pSettings = nullptr, CFontFactory* pFonts = nullptr);

// Shows the print range dialog for the document's form over pWindow and, on
// OK, stores its choice in the form. The document stays as it is while the
// dialog is up. Returns IDOK or IDCANCEL.
int SetPrintRange(CKestrinDoc& doc, CForm& form, QWidget* pWindow);
