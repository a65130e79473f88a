#pragma once
// A batch of exactly nForms generated invoice forms (code page 932).

#include <cstddef>
#include <string>

std::string InvoiceBatch(std::size_t nForms);
