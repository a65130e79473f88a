#pragma once
// The forms that go into a print job or a checked-only export: those whose
// check mark (m_bPrint) is set, in file order. The window and the command
// line both ask here, so they always agree on the selection.

#include <memory>
#include <vector>

#include "model/Form.h"

// Whether a form is one of them.
inline bool IsChecked(const CForm& form) { return form.m_bPrint; }

std::vector<CForm*> CheckedForms(const std::vector<std::unique_ptr<CForm>>& forms);
