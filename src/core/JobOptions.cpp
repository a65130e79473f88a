/*
 * Keeps the sides values, their keywords and their text identifiers in one table that the three
 * lookups search from the top. SIDES_DEFAULT has no row, so it takes the same not-found path as an
 * unknown value.
 */
#include "core/JobOptions.h"

#include "res/Strings.h"

namespace {

struct CSidesName {
    int nSides;
    std::string_view keyword;
    std::string_view shortName;
    int nTextId;
};

constexpr CSidesName kSides[] = {
    {SIDES_ONE, "one-sided", "one", IDS_SIDES_ONE},
    {SIDES_TWO_LONG, "two-sided-long-edge", "two-long", IDS_SIDES_TWO_LONG},
    {SIDES_TWO_SHORT, "two-sided-short-edge", "two-short", IDS_SIDES_TWO_SHORT},
};

}  // namespace

const char* SidesKeyword(int nSides) {
    for (const CSidesName& name : kSides) {
        // The result is null-terminated only because each keyword views a whole string literal;
        // keep it so when adding rows.
        if (name.nSides == nSides) return name.keyword.data();
    }
    return nullptr;
}

int ParseSides(std::string_view str) {
    for (const CSidesName& name : kSides) {
        if (str == name.keyword || str == name.shortName) return name.nSides;
    }
    return -1;
}

int SidesTextId(int nSides) {
    for (const CSidesName& name : kSides) {
        if (name.nSides == nSides) return name.nTextId;
    }
    return 0;
}
