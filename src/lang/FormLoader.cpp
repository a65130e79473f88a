#include "lang/FormLoader.h"

#include "lang/KsfParser.h"

CLoadResult CFormLoader::Load(CInputStream& input, const FormCallback& onForm) {
    CLoadResult result;
    CKsfParser parser(input);
    for (;;) {
        auto pForm = std::make_unique<CForm>();
        try {
            if (!parser.ReadNextForm(pForm.get())) break;
        } catch (const CKsfParserException& e) {
            // The half-read form is discarded; the forms before it stay.
            result.error = e;
            break;
        }
        result.forms.push_back(std::move(pForm));
        if (onForm) onForm(*result.forms.back(), static_cast<int>(result.forms.size()));
    }
    result.bNoForms = result.forms.empty() && !result.error;
    return result;
}
