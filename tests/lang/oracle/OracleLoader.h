#pragma once
// The reference reader's loading loop and token list, for comparing the
// current reader with it.

#include <string>
#include <vector>

#include "lang/FormLoader.h"

class CInputStream;

namespace oracle {

// Reads every form as the loading loop does, with the reference parser.
CLoadResult Load(CInputStream& input);
// "KIND text@line" for every token up to and including TK_EOF, at most
// nLimit of them.
std::vector<std::string> Tokens(CInputStream& input, std::size_t nLimit);

}  // namespace oracle
