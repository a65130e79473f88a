#pragma once
// The program's start-up: reads the command line and either runs one of the
// commands that need no window (registration, printing with -p / --pt /
// --print, the command-line modes) or starts the window.

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

class CCommandLineInfo;
class CKestrinApp;
class QString;

// The whole program: what main runs.
int KestrinMain(int argc, char** argv);

// Runs a command that needs no window (usage errors included) and returns
// its exit code; nullopt when the command line asks for the window. Every
// failure ends in a message on err and an exit code.
std::optional<int> RunWindowlessCommand(const CCommandLineInfo& info, std::ostream& out, std::ostream& err);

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
