#pragma once
// What the window-less modes write on standard output (the dump, --help,
// --version) is checked as it goes: a write that fails ends the mode with
// the system's reason and EXIT_CLI_IO, never with success.

#include <iosfwd>
#include <stdexcept>

class COutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes nCount bytes to out; throws COutputError when they cannot be
// written.
void WriteOutput(std::ostream& out, const char* pData, std::size_t nCount);
// Flushes out; throws COutputError when what was written to it is lost.
// When out has failed already, errno is taken as the reason: clear it
// before writing.
void FlushOutput(std::ostream& out);
