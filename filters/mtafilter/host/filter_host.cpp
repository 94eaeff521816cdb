// A stand-in for the transfer agent: loads a filter plug-in by name (from the
// application directory), calls its entry for items of a connector's inbound
// queue, prints one line per item and unloads the plug-in.
//
//   filter-host [--entry NAME] PLUGIN FILTER CONNECTOR [ITEM...]
//
// Without items it takes every command file of <root>/<CONNECTOR>/Inbound in
// name order. Each line is "<item>\t<returned>\t<result text>"; the result
// buffer starts as "-". Exit 2 when the plug-in or the entry is missing.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/settings/tables/connectors.h"
#include "connectors/filterengine/filter_plugin.h"
#include "platform/loader.h"
#include "platform/paths.h"
#include "platform/privileges.h"

namespace {

std::vector<std::string> queuedItems(const std::string& connector) {
  const std::string root = zv::settings::readText(zv::settings::connectors::ConnectorRootDirectory);
  std::vector<std::string> items;
  std::error_code error;
  const std::string folder = zv::path::join(zv::path::join(root, connector), "Inbound");
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    if (entry.is_regular_file(error)) items.push_back(entry.path().filename().string());
  std::sort(items.begin(), items.end());
  return items;
}

}  // namespace

int main(int argc, char** argv) {
  std::string entryName = "FilterExecute";
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "--entry") == 0) {
    entryName = argv[2];
    first = 3;
  }
  if (argc - first < 3) {
    std::fprintf(stderr, "usage: filter-host [--entry NAME] PLUGIN FILTER CONNECTOR [ITEM...]\n");
    return 2;
  }
  if (!zv::privileges::startAsInstallationUser("filter-host")) return 2;
  const std::string plugin = argv[first], filter = argv[first + 1], connector = argv[first + 2];
  zv::loader::LibraryHandle library = zv::loader::load(plugin);
  if (library == nullptr) {
    std::printf("cannot load %s: %s\n", plugin.c_str(), zv::loader::lastErrorText().c_str());
    return 2;
  }
  auto entry = reinterpret_cast<FilterPluginCall>(zv::loader::symbol(library, entryName.c_str()));
  if (entry == nullptr) {
    std::printf("%s has no %s\n", plugin.c_str(), entryName.c_str());
    zv::loader::unload(library);
    return 2;
  }
  std::vector<std::string> items(argv + first + 3, argv + argc);
  if (items.empty()) items = queuedItems(connector);
  for (const std::string& item : items) {
    char result[4096] = "-";
    const int returned = entry(filter.c_str(), item.c_str(), connector.c_str(), result);
    result[sizeof result - 1] = '\0';
    std::printf("%s\t%d\t%s\n", item.c_str(), returned, result);
    std::fflush(stdout);
  }
  zv::loader::unload(library);
  return 0;
}
