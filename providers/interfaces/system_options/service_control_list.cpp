// The suite's services, from the registry.
#include "providers/interfaces/system_options/service_control_list.h"

#include <cctype>

#include "common/registry_access.h"
#include "platform/registry.h"

namespace zv::sysopt {
namespace {

constexpr const char* kServiceKeys[] = {ZV_ROOT_KEY "\\CONNECTORS", ZV_ROOT_KEY "\\Agents", ZV_ROOT_KEY "\\Services"};

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

std::vector<std::string> suiteServiceNames() {
  using zv::reg::Hive;
  std::vector<std::string> names;
  for (const char* key : kServiceKeys) {
    for (const std::string& subkey : zv::reg::subkeys(Hive::LocalMachine, key)) {
      auto value = zv::reg::getValue(Hive::LocalMachine, std::string(key) + "\\" + subkey, "ServiceName");
      if (!value || (value->type != zv::reg::REG_SZ && value->type != zv::reg::REG_EXPAND_SZ)) continue;
      std::string name = value->asString();
      if (!name.empty()) names.push_back(std::move(name));
    }
  }
  return names;
}

bool isSuiteService(std::string_view name) {
  if (name.empty()) return false;
  for (const std::string& known : suiteServiceNames())
    if (equalsNoCase(known, name)) return true;
  return false;
}

}  // namespace zv::sysopt
