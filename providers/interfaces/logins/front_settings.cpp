// Reading the login front's settings.
#include "providers/interfaces/logins/front_settings.h"

#include "common/registry_access.h"
namespace zv::loginfront {

namespace {

constinit FrontSettings settings{};

uint32_t dword(const char* name, uint32_t fallback) {
  uint32_t value = fallback;
  return ReadRegistryDword(kAuthenticationKey, name, &value) ? value : fallback;
}

}  // namespace

void LoadFrontSettings() {
  settings.lockoutMode = dword("Auth Lockout Mode", 0);
  settings.lockoutValue = dword("Auth Lockout Value", 3);
  settings.policyStatus = dword("Auth Policy Status", 0);
  settings.trackEvents = dword("Auth Track Events", 0);
}

const FrontSettings& Settings() { return settings; }

std::string DefaultPostoffice() {
  if (dword("Default Account Enabled", 0) != 1) return {};
  char value[1024] = "";
  ReadRegistryString(kAuthenticationKey, "Default Account", value);
  return value;
}

}  // namespace zv::loginfront
