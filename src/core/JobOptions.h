#pragma once
// CJobOptions: how many copies of a print job the printer makes, and on
// which sides of the sheet. What a job leaves at its default the printer
// decides itself.

#include <string_view>

// The sides of the sheet a job is printed on.
enum : int {
    SIDES_DEFAULT = 0,    // whatever the printer does unless told
    SIDES_ONE = 1,        // one side of each sheet
    SIDES_TWO_LONG = 2,   // both sides, bound on the long edge
    SIDES_TWO_SHORT = 3,  // both sides, bound on the short edge
};

// The most copies offered when the printer does not say how many it takes.
constexpr int MAX_COPIES_UNKNOWN = 9999;

struct CJobOptions {
    int nCopies = 1;
    int nSides = SIDES_DEFAULT;
    friend bool operator==(const CJobOptions&, const CJobOptions&) = default;
};

// The print system's keyword of a sides value ("one-sided",
// "two-sided-long-edge", "two-sided-short-edge"); null for SIDES_DEFAULT and
// anything else.
const char* SidesKeyword(int nSides);
// The sides value of a keyword, or of the command line's short names "one",
// "two-long" and "two-short"; -1 for anything else.
int ParseSides(std::string_view str);
// The string identifier of a sides value's name ("片面", "両面 (長辺とじ)",
// "両面 (短辺とじ)"); 0 for SIDES_DEFAULT and anything else.
int SidesTextId(int nSides);
