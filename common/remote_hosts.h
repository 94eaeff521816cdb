// The remote administration host table of the current user, in HKCU under
// Software\Zelvane\Zelvane\Administration\Hosts\<host name>: `Address`,
// `Port` (a DWORD; none means the default port), `Credentials` ("user:
// password", kept scrambled with this machine's `Encryption Key`) and
// `Authentication Protocol`. Entries written before the credentials were
// scrambled hold them in clear; readers accept both.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::remote_admin {

inline constexpr char kHostsKey[] = "Software\\Zelvane\\Zelvane\\Administration\\Hosts";

struct HostEntry {
  std::string name;
  std::string address;
  uint32_t port = 0;         // 0: the default port
  std::string credentials;   // in clear
  std::string protocol;
};

// A name that is one key of the table: not empty, at most 255 characters,
// no "\", "/" or control character.
bool isHostEntryName(std::string_view name);
// The entry's key path ("" for a name that is not one).
std::string hostEntryKey(std::string_view name);

// Replaces the entry's values (the credentials scrambled; a port of 0
// removes the value). False when the name is not one, no key could be had
// to scramble with (nothing is then written) or a write failed.
bool writeHostEntry(const HostEntry& entry);
std::optional<HostEntry> readHostEntry(std::string_view name);
// The names of the entries, in the registry's order.
std::vector<std::string> hostEntryNames();
bool removeHostEntry(std::string_view name);

// The clear text of a stored `Credentials` value (scrambled or in clear).
std::string clearCredentials(std::string_view stored);

}  // namespace zv::remote_admin
