#pragma once
// A batch of exactly nForms generated invoice forms (code page 932) of the
// generator's kind nKind.

#include <cstddef>
#include <string>

#include "support/FormFileGenerator.h"

std::string InvoiceBatch(std::size_t nForms, int nKind = GEN_INVOICES);
