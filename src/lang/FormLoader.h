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
    // The forms read completely, in file order (none when they were handed
    // on one by one).
    std::vector<std::unique_ptr<CForm>> forms;
    // How many forms were read completely.
    int nForms = 0;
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

    // Called with each form as soon as it is read; the form is the callee's.
    using FormSink = std::function<void(std::unique_ptr<CForm> pForm, int nFormsRead)>;

    // Reads the stream, keeping every form. Errors of the stream itself
    // (CInputError) pass through. nBufferSize, when given, is what the
    // reader's buffer holds at first (the tests make it small).
    static CLoadResult Load(CInputStream& input, const FormCallback& onForm = {}, int nBufferSize = 0);
    // Reads the stream, handing each form to sink instead of keeping it, so
    // that what a load holds does not grow with the number of forms.
    static CLoadResult Stream(CInputStream& input, const FormSink& sink, int nBufferSize = 0);
    // Reads the stream only to count its forms and find its first error, as
    // Stream with a sink that drops every form finds them.
    static CLoadResult Check(CInputStream& input, int nBufferSize = 0);
};
