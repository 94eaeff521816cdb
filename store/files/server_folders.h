// The folders of a host that its administrators list and read remotely
// through the store: the mail root, the connector root (the queues; the
// installation's queues folder without the setting), and the `Bad Mail
// Directory`, `Quarantine Directory` and administration service's `Debug
// Log File Directory` (Services\Administration) where they are set. The
// settings are read at every call.
#pragma once

#include <string>
#include <vector>

namespace zv::store {

enum ServerFolderRoot : unsigned {
  kMailRootFolder = 1,
  kConnectorRootFolder = 2,
  kBadMailFolder = 4,
  kQuarantineFolder = 8,
  kAdministrationLogFolder = 16,
  kServiceLogFolder = 32,
  kEveryServerFolder = 63,
};

// The roots of the kinds given (as set, empty ones left out).
std::vector<std::string> ServerFolderRoots(unsigned kinds);
// path as on disk when it is one of those roots or lies below one
// (ConfinedPath), else "".
std::string ServerFolderDirectory(const std::string& path, unsigned kinds);

}  // namespace zv::store
