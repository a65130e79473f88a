/*
 * Picks forms without taking ownership: the pointers last only as long as forms' elements.
 */
#include "model/CheckedForms.h"

std::vector<CForm*> CheckedForms(const std::vector<std::unique_ptr<CForm>>& forms) {
    std::vector<CForm*> checked;
    for (const auto& pForm : forms)
        if (IsChecked(*pForm)) checked.push_back(pForm.get());
    return checked;
}
