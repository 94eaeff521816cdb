// Who the services run as. The run command names the installation's user in
// `Service User` under the root key; a service started as root binds its
// ports, then becomes that user (and its group) before it reads a client's
// first byte. A service started by another user stays that user.
#pragma once

#include <string>

namespace zv::privileges {

inline constexpr char kServiceUserSetting[] = "Service User";

// The setting's value; empty when no user is named.
std::string serviceUserName();

// Becomes the named service user when the process runs as root. True when
// the process now runs as the service user, or was never root, or no user is
// named; false (error set) when the switch failed: the caller must not serve.
bool dropToServiceUser(std::string* error = nullptr);

// True once this process has left root for the service user.
bool droppedFromRoot();

}  // namespace zv::privileges
