#pragma once
// The printing child: the hidden mode in which the window has its print
// job printed by a process of its own (cli/PrintJobProtocol.h has the two
// ways of talking). It reads the job's description to its end from
// nDescription, reads the file again as --print does (on every core),
// keeping the forms named there, checks that each is the form the window
// read where it read it, and prints them as --print does, drawn on every
// core, reporting on nReport as it goes. It asks nothing:
// the window asked already, and a question is taken as answered OK.
// SIGTERM stops the job at its next page: nothing of it is printed.

// Returns the exit code (EXIT_CLI_OK once the printer accepted the job).
int RunPrintChild(int nDescription, int nReport);
