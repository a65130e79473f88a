#pragma once
// kestrin --embed WINDOW-ID [FILE]: the title list and the form view inside
// another program's X11 window, sized to it, with no frame, menus, toolbar or
// status bar of their own; the program ends when that window goes. The
// window's commands stay: their keys, the views' context menus and the
// print command work as in the main frame.

#include <filesystem>

// Runs the embedded window until the container goes; the exit code of
// CommandLine.h (EXIT_CLI_USAGE without an X11 display).
int RunEmbedded(unsigned long long nContainer, const std::filesystem::path& file, char* pszProgram);
