#include "lang/KsfToken.h"

// The token is a small value class defined in its header; this unit keeps
// its vtable and type information in one place.
