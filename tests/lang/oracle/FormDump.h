// The form language reader as it stood before the block scanner: kept
// unchanged as the reference the tests and the differential fuzz target
// compare the current reader with. Built into the tests only.
#pragma once
// The JSON form of loaded forms (kestrin --dump): forms, pages, titles and
// tables with every cell, and the error that stopped the load.

#include <nlohmann/json.hpp>

#include "lang/FormLoader.h"

class CForm;
class CFormItem;

namespace oracle {

// The whole dump: {"forms": [...], "error": ..., "message": ...}. With
// bNoFormMessage the "message" member holds IDS_NO_FORM_DATA when no form was
// read (the loading loop shows it for a file that is not empty).
nlohmann::ordered_json DumpLoadResult(const CLoadResult& result, bool bNoFormMessage);

nlohmann::ordered_json DumpForm(const CForm& form);
// A title or table item; null for anything else.
nlohmann::ordered_json DumpItem(const CFormItem& item);

}  // namespace oracle
