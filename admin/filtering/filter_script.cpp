#include "admin/filtering/filter_script.h"

#include "admin/console/mod_registry.h"
#include "admin/filtering/filter_routines.h"
#include "common/settings/tables/mtafilter.h"
#include "platform/names.h"
#include "platform/paths.h"

namespace zv::filtering {

namespace {

constexpr char kActiveExtension[] = ".ZVS";
constexpr char kInactiveExtension[] = ".ZV_";

bool isFile(const std::string& path) {
  zv::path::DirEntry entry;
  return !path.empty() && zv::path::stat(path, entry) && !entry.isDirectory;
}

// from takes the name to; false leaves both as they were.
void rename(const std::string& from, const std::string& to, bool overwrite) {
  if (from.empty() || to.empty() || !isFile(from)) return;
  if (isFile(to) && !overwrite) return;
  // Renamed over the target: the engine never finds the script missing.
  zv::path::moveReplace(from, zv::path::resolve(to));
}

}  // namespace

std::string FilterScript::ScriptPath(const std::string& criteriaID, int32_t state) {
  if (!zv::names::isValidComponent(criteriaID)) return {};
  const std::string directory = GetConfigurationDirectory("");
  // An empty value would put the scripts at the root.
  if (directory.empty()) return {};
  const std::string folder = zv::path::resolve(zv::path::join(directory, "Filters/Criteria"));
  return zv::path::join(folder, criteriaID + (state == 1 ? kActiveExtension : kInactiveExtension));
}

int32_t FilterScript::GetScriptState(const std::string& criteriaID) {
  if (isFile(ScriptPath(criteriaID, 1))) return 1;
  if (isFile(ScriptPath(criteriaID, 2))) return 2;
  return 0;
}

std::string FilterScript::ReadScript(const std::string& criteriaID) {
  const int32_t state = GetScriptState(criteriaID);
  return state == 0 ? std::string() : ReadTextFile(ScriptPath(criteriaID, state));
}

bool FilterScript::WriteScript(const std::string& criteriaID, const std::string& text) {
  const std::string inactive = ScriptPath(criteriaID, 2);
  if (inactive.empty()) return false;
  const bool active = GetScriptState(criteriaID) == 1;
  if (!WriteTextFile(inactive, text)) return false;
  return !active || WriteTextFile(ScriptPath(criteriaID, 1), text);
}

void FilterScript::ActivateScript(const std::string& criteriaID, bool overwrite) {
  rename(ScriptPath(criteriaID, 2), ScriptPath(criteriaID, 1), overwrite);
}

void FilterScript::DeactivateScript(const std::string& criteriaID, bool overwrite) {
  rename(ScriptPath(criteriaID, 1), ScriptPath(criteriaID, 2), overwrite);
}

int32_t FilterScript::GetScriptingStatus() {
  return zv::console::ModRegistry(zv::console::ShowMessage())
      .getDWORDValue(kMTAFilterKey, std::string(zv::settings::mtafilter::ScriptingStatus.name), 0, "");
}

void FilterScript::RequestFilterReload() { zv::filtering::RequestFilterReload(""); }

std::string FilterScript::ReadTextFile(const std::string& path) {
  std::string text;
  if (path.empty() || !zv::path::readFile(path, text)) return {};
  return text;
}

bool FilterScript::WriteTextFile(const std::string& path, const std::string& text) {
  // The Criteria folder is the filter store's; it is never made here.
  if (path.empty() || !zv::path::exists(zv::path::parent(path))) return false;
  return zv::path::writeFileAtomic(path, text);
}

}  // namespace zv::filtering
