#include "admin/filtering/filter_manage_hooks.h"

#include "admin/filtering/filter_routines.h"
#include "platform/registry.h"

namespace zv::filtering {

int32_t ScriptingStatus() {
  auto value = zv::reg::getValue(zv::reg::Hive::LocalMachine, kMTAFilterKey, "Scripting Status");
  if (!value || value->type != zv::reg::REG_DWORD || value->data.size() < 4) return 0;
  return static_cast<int32_t>(value->asDword());
}

int32_t ScriptState(const std::string& /*criteriaID*/) { return 0; }

void ActivateScript(const std::string& /*criteriaID*/) {}

void DeactivateScript(const std::string& /*criteriaID*/) {}

void OpenScriptEditor(zv::console::Ui& /*ui*/, const std::string& /*criteriaID*/) {}

}  // namespace zv::filtering
