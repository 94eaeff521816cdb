// Which services belong to the suite: every subkey of CONNECTORS, then of
// Agents, then of Services under the root key that has a non-empty string
// value `ServiceName`; that value is the service's short name. Subkeys come
// in the registry's enumeration order; a key that cannot be read adds none.
// The list is read afresh at every call, so it follows the registry as it
// stands.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zv::sysopt {

std::vector<std::string> suiteServiceNames();

// True when name (compared without regard to case, as service names are) is
// one of suiteServiceNames(). Start and stop control no other service.
bool isSuiteService(std::string_view name);

}  // namespace zv::sysopt
