#pragma once
// The loading loop shared by the document and the command line: reads every
// form of a stream in order until the input holds no further form or the
// first error stops it.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lang/KsfParserException.h"
#include "model/Form.h"

class CInputStream;

struct CLoadResult {
    // The forms read completely, in file order.
    std::vector<std::unique_ptr<CForm>> forms;
    // The first error, when one stopped the load.
    std::optional<CKsfParserException> error;
    // True when no form was read and no error was raised (the document then
    // shows IDS_NO_FORM_DATA, unless the file was empty).
    bool bNoForms = false;
};

class CFormLoader {
public:
    // Called after each form is read, with the form (owned by the result)
    // and the number of forms read so far.
    using FormCallback = std::function<void(CForm& form, int nFormsRead)>;

    // Reads the stream. Errors of the stream itself (CInputError) pass through.
    static CLoadResult Load(CInputStream& input, const FormCallback& onForm = {});
};
