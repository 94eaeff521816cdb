// Registry values of a selected host. Each call first selects its host as
// this front's current host for the whole process (as SetCurrentHost does,
// so later option calls go there too; "" is this machine), then decides with
// no library name: locally it reads or writes HKEY_LOCAL_MACHINE, remotely it
// sends a SETTING request (GetRegistryWord, SetRegistryWord,
// GetRegistryString, SetRegistryString) with the key path and value name as
// parameters 1 and 2 and the value as parameter 3.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zv::sysopt {

int GetRemoteRegistryWord(const char* host, const char* keyPath, const char* valueName, uint32_t* value);
// Locally 1 whatever the write did.
int SetRemoteRegistryWord(const char* host, const char* keyPath, const char* valueName, uint32_t* value);
// The output the export's callers provide; at most this much is used.
inline constexpr size_t kRegistryStringSize = 1024;
// A local value that does not fit out reads as missing; a remote one is cut.
int GetRemoteRegistryString(const char* host, const char* keyPath, const char* valueName, std::span<char> out);
// Locally 1 whatever the write did.
int SetRemoteRegistryString(const char* host, const char* keyPath, const char* valueName, const char* value);

}  // namespace zv::sysopt
