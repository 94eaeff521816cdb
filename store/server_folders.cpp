// The folders a host's administrators may list.
#include "store/server_folders.h"

#include "common/registry_access.h"
#include "platform/home.h"
#include "platform/paths.h"
#include "store/confined_paths.h"
#include "store/store_library.h"

namespace zv::store {

// Gathers the roots in a fixed order, the mail root first, reading the settings anew on each call.
// A directory that is not configured is left out, so the list can be shorter than the number of
// kinds asked for.
std::vector<std::string> ServerFolderRoots(unsigned kinds) {
  std::vector<std::string> roots;
  auto add = [&roots](const std::string& root) {
    if (!root.empty()) roots.push_back(root);
  };
  if (kinds & kMailRootFolder) add(CurrentSettings().mailRoot);
  if (kinds & kConnectorRootFolder) {
    std::string root = ReadRegistryText(ZV_ROOT_KEY "\\CONNECTORS", "Connector Root Directory");
    // Unlike the other kinds, this one has a default when its value is empty.
    add(root.empty() ? zv::path::join(zv::home::homeDirectory(), "queues") : root);
  }
  if (kinds & kBadMailFolder) add(CurrentSettings().badMailDirectory);
  if (kinds & kQuarantineFolder) add(ReadRegistryText(ZV_ROOT_KEY, "Quarantine Directory"));
  if (kinds & kAdministrationLogFolder)
    add(ReadRegistryText(ZV_ROOT_KEY "\\Services\\Administration", "Debug Log File Directory"));
  return roots;
}

// The first root that accepts the path wins; the result is empty when none does.
std::string ServerFolderDirectory(const std::string& path, unsigned kinds) {
  for (const std::string& root : ServerFolderRoots(kinds)) {
    std::string directory = ConfinedPath(path, root, true);
    if (!directory.empty()) return directory;
  }
  return {};
}

}  // namespace zv::store
