// The login front's settings under Providers\Authentication of the root key
// (DWORD values). The policy values are read once when the
// library is loaded; the default postoffice at every LoginGet.
//   Auth Lockout Mode        0 none; 1 a fixed limit; 2 each postoffice's own limit
//   Auth Lockout Value       3: failed logins allowed within the hour (mode 1)
//   Auth Policy Status       0; not 0: the password policy applies to Add and Edit
//   Auth Track Events        0; 1: each successful login's time is kept
//   Default Account Enabled  0; 1: a name without "@" gets the default postoffice
//   Default Account          (text) the default postoffice
#pragma once

#include <cstdint>
#include <string>

namespace zv::loginfront {

inline constexpr char kAuthenticationKey[] = "SOFTWARE\\Zelvane\\Zelvane\\Providers\\Authentication";

struct FrontSettings {
  uint32_t lockoutMode = 0;
  uint32_t lockoutValue = 3;
  uint32_t policyStatus = 0;
  uint32_t trackEvents = 0;
};

// Read at load; constant-initialised before that, as the library's
// constructor may run before dynamic initialisers.
void LoadFrontSettings();
const FrontSettings& Settings();

// The default postoffice when it is switched on and set; empty otherwise.
std::string DefaultPostoffice();

}  // namespace zv::loginfront
