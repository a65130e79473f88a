#pragma once
// The window's start-up, for the main window and the embedded one alike:
// the application's name and icon, the main window, the file named on the
// command line.

#include <filesystem>

class CKestrinApp;
class QString;

// Names the application as its desktop entry knows it (the window class and
// desktop file name) and gives its windows the program icon.
void SetApplicationIdentity();

// Makes the main window (with no file yet, the About box and printer setup
// connected) and lets it open files dropped on it.
// False when the window cannot be made.
bool InitMainWindow(CKestrinApp& theApp);
// Opens the file named on the command line; false (after the message) when
// it cannot be opened or read, which ends the program.
bool OpenStartupFile(CKestrinApp& theApp, const std::filesystem::path& file);
bool OpenStartupFile(CKestrinApp& theApp, const QString& strFile);
