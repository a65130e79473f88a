#include "lang/FormLoader.h"

#include "lang/KsfParser.h"

CLoadResult CFormLoader::Stream(CInputStream& input, const FormSink& sink, int nBufferSize) {
    CLoadResult result;
    CKsfParser parser(input, nBufferSize > 0 ? nBufferSize : CKsfSourceReader::BUFFER_SIZE);
    for (;;) {
        auto pForm = std::make_unique<CForm>();
        try {
            if (!parser.ReadNextForm(pForm.get())) break;
        } catch (const CKsfParserException& e) {
            // The half-read form is discarded; the forms before it stay.
            result.error = e;
            break;
        }
        ++result.nForms;
        sink(std::move(pForm), result.nForms);
    }
    result.bNoForms = result.nForms == 0 && !result.error;
    return result;
}

CLoadResult CFormLoader::Load(CInputStream& input, const FormCallback& onForm, int nBufferSize) {
    std::vector<std::unique_ptr<CForm>> forms;
    CLoadResult result = Stream(
        input,
        [&](std::unique_ptr<CForm> pForm, int nFormsRead) {
            forms.push_back(std::move(pForm));
            if (onForm) onForm(*forms.back(), nFormsRead);
        },
        nBufferSize);
    result.forms = std::move(forms);
    return result;
}
