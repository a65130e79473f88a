#include "model/CheckedForms.h"

std::vector<CForm*> CheckedForms(const std::vector<std::unique_ptr<CForm>>& forms) {
    std::vector<CForm*> checked;
    for (const auto& pForm : forms)
        if (pForm->m_bPrint) checked.push_back(pForm.get());
    return checked;
}
