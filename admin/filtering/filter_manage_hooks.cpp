#include "admin/filtering/filter_manage_hooks.h"

#include "admin/filtering/filter_script.h"
#include "admin/filtering/filtering_dialogs.h"

namespace zv::filtering {

int32_t ScriptingStatus() { return FilterScript::GetScriptingStatus(); }

int32_t ScriptState(const std::string& criteriaID) { return FilterScript::GetScriptState(criteriaID); }

// The dialog's Close replaces the file of the other state.
void ActivateScript(const std::string& criteriaID) { FilterScript::ActivateScript(criteriaID, true); }

void DeactivateScript(const std::string& criteriaID) { FilterScript::DeactivateScript(criteriaID, true); }

void OpenScriptEditor(zv::console::Ui& ui, const std::string& criteriaID) { frmScriptEditor::EditScript(ui, criteriaID); }

}  // namespace zv::filtering
