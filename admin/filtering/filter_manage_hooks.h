// The criteria script of a system filter as the filter management dialog
// sees it: whether scripts are offered, the script's state, its activation
// when the dialog closes, and the script editor (the script files of
// filter_script.h and frmScriptEditor).
//
//   ScriptingStatus   "Scripting Status" of this machine's filter plug-in
//                     key; 0 when missing or not a DWORD
//   ScriptState       0 no script, 1 active, 2 inactive
//   ActivateScript    the inactive script becomes the active one
//   DeactivateScript  the active script becomes the inactive one
//   OpenScriptEditor  "Advanced Criteria Script Editor" on the script
#pragma once

#include <cstdint>
#include <string>

namespace zv::console {
class Ui;
}

namespace zv::filtering {

int32_t ScriptingStatus();
int32_t ScriptState(const std::string& criteriaID);
void ActivateScript(const std::string& criteriaID);
void DeactivateScript(const std::string& criteriaID);
void OpenScriptEditor(zv::console::Ui& ui, const std::string& criteriaID);

}  // namespace zv::filtering
