/*
 * Runs the parser over a stream one form at a time; Stream, Check and Load share a single loop and
 * differ only in whether a finished form is handed on, dropped or kept.
 */
#include "lang/FormLoader.h"

#include "lang/KsfParser.h"

namespace {

CLoadResult ReadForms(CInputStream& input, const CFormLoader::FormSink* pSink, int nBufferSize) {
    CLoadResult result;
    CKsfParser parser(input, nBufferSize > 0 ? nBufferSize : CKsfSourceReader::BUFFER_SIZE);
    parser.SetCheckOnly(pSink == nullptr);
    for (;;) {
        // A fresh form each round, since the sink takes the last one; the one made before the end
        // is dropped.
        auto pForm = std::make_unique<CForm>();
        try {
            if (!parser.ReadNextForm(pForm.get())) break;
        } catch (const CKsfParserException& e) {
            // The half-read form is discarded; the forms before it stay.
            result.error = e;
            break;
        }
        ++result.nForms;
        if (pSink != nullptr) (*pSink)(std::move(pForm), result.nForms);
    }
    // An error before the first form leaves this false.
    result.bNoForms = result.nForms == 0 && !result.error;
    return result;
}

}  // namespace

CLoadResult CFormLoader::Stream(CInputStream& input, const FormSink& sink, int nBufferSize) {
    return ReadForms(input, &sink, nBufferSize);
}

CLoadResult CFormLoader::Check(CInputStream& input, int nBufferSize) { return ReadForms(input, nullptr, nBufferSize); }

CLoadResult CFormLoader::Load(CInputStream& input, const FormCallback& onForm, int nBufferSize) {
    std::vector<std::unique_ptr<CForm>> forms;
    CLoadResult result = Stream(
        input,
        [&](std::unique_ptr<CForm> pForm, int nFormsRead) {
            forms.push_back(std::move(pForm));
            if (onForm) onForm(*forms.back(), nFormsRead);
        },
        nBufferSize);
    // A CInputError thrown by Stream skips this, and the forms gathered so far are freed.
    result.forms = std::move(forms);
    return result;
}
