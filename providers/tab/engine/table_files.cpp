// Configuration directory and the paths of a table's files.
#include "providers/tab/engine/table_files.h"

#include <mutex>

#include "common/settings/tables/root.h"
#include "platform/home.h"
#include "platform/paths.h"
#include "providers/tab/engine/table_batch.h"

namespace zv::tab {

namespace {

std::mutex directoryMutex;
std::string configurationDirectory;
bool directoryLoaded = false;

std::string loadDirectory() {
  const std::string configured = zv::settings::readText(zv::settings::root::ConfigurationDirectory);
  if (!configured.empty()) return zv::path::toNative(configured);
  // An installation that was never configured keeps its tables in config/.
  return zv::path::join(zv::home::homeDirectory(), "config");
}

}  // namespace

void LoadConfigurationDirectory() {
  std::string directory = loadDirectory();
  std::lock_guard lock(directoryMutex);
  configurationDirectory = std::move(directory);
  directoryLoaded = true;
}

std::string ConfigurationDirectory() {
  {
    std::lock_guard lock(directoryMutex);
    if (directoryLoaded) return configurationDirectory;
  }
  LoadConfigurationDirectory();
  std::lock_guard lock(directoryMutex);
  return configurationDirectory;
}

std::string SpeltConfigurationPath(std::string_view relative) {
  std::string native = zv::path::toNative(relative);
  if (!native.empty() && native.front() == '/') return native;
  return zv::path::join(ConfigurationDirectory(), native);
}

std::string ConfigurationPath(std::string_view relative) {
  std::string spelt = SpeltConfigurationPath(relative);
  // A table this thread's batch holds (its block with it) is where it was
  // found when the batch took it.
  if (const HeldTable* held = HeldTableSpelt(spelt)) return held->path;
  return zv::path::resolve(spelt);
}

std::string TableFilePath(std::string_view table, std::string_view extension) {
  std::string name(table);
  name.append(extension);
  return ConfigurationPath(name);
}

}  // namespace zv::tab
