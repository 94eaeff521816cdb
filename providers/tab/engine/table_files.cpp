// Configuration directory and the paths of a table's files.
#include "providers/tab/engine/table_files.h"

#include <mutex>

#include "common/settings/tables/root.h"
#include "platform/home.h"
#include "platform/paths.h"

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

std::string ConfigurationPath(std::string_view relative) {
  std::string native = zv::path::toNative(relative);
  if (!native.empty() && native.front() == '/') return zv::path::resolve(native);
  return zv::path::resolve(zv::path::join(ConfigurationDirectory(), native));
}

std::string TableFilePath(std::string_view table, std::string_view extension) {
  std::string name(table);
  name.append(extension);
  return ConfigurationPath(name);
}

}  // namespace zv::tab
