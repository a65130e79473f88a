#include "app/Startup.h"

// Start-up (command line, registration, window) lives in KestrinMain so
// that its parts can be tested without a process of their own.
int main(int argc, char** argv) { return KestrinMain(argc, argv); }
