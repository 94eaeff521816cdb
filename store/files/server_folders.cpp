// The folders a host's administrators may list.
#include "store/files/server_folders.h"

#include "common/registry_access.h"
#include "platform/home.h"
#include "platform/paths.h"
#include "store/api/confined_paths.h"
#include "store/frame/store_library.h"

namespace zv::store {

std::vector<std::string> ServerFolderRoots(unsigned kinds) {
  std::vector<std::string> roots;
  auto add = [&roots](const std::string& root) {
    if (!root.empty()) roots.push_back(root);
  };
  if (kinds & kMailRootFolder) add(CurrentSettings().mailRoot);
  if (kinds & kConnectorRootFolder) {
    std::string root = ReadRegistryText(ZV_ROOT_KEY "\\CONNECTORS", "Connector Root Directory");
    add(root.empty() ? zv::path::join(zv::home::homeDirectory(), "queues") : root);
  }
  if (kinds & kBadMailFolder) add(CurrentSettings().badMailDirectory);
  if (kinds & kQuarantineFolder) add(ReadRegistryText(ZV_ROOT_KEY, "Quarantine Directory"));
  if (kinds & kAdministrationLogFolder)
    add(ReadRegistryText(ZV_ROOT_KEY "\\Services\\Administration", "Debug Log File Directory"));
  if (kinds & kServiceLogFolder) {
    static const char* const kServiceKeys[] = {"Services\\POP",      "Services\\IMAP", "services\\HTTPMail",
                                               "Connectors\\SF",    "Connectors\\POP", "Connectors\\SMTP",
                                               "Connectors\\LS",    "Agents\\MTA",
                                               // the report logs of the content filter plug-ins
                                               "Agents\\MTA\\Filters", "Agents\\MTA\\Filters\\MTAFILTER"};
    for (const char* service : kServiceKeys)
      for (const char* value : {"Activity Log Directory", "Debug Log File Directory", "W3C Logging Directory"}) {
        // A relative folder would name one below whatever folder the store runs in.
        std::string folder = zv::path::toNative(ReadRegistryText((std::string(ZV_ROOT_KEY "\\") + service).c_str(), value));
        if (!folder.empty() && folder[0] == '/') add(folder);
      }
  }
  return roots;
}

std::string ServerFolderDirectory(const std::string& path, unsigned kinds) {
  for (const std::string& root : ServerFolderRoots(kinds)) {
    std::string directory = ConfinedPath(path, root, true);
    if (!directory.empty()) return directory;
  }
  return {};
}

}  // namespace zv::store
