// Reading the login front's settings.
#include "providers/interfaces/logins/front_settings.h"

#include "common/settings/tables/authentication.h"

namespace zv::loginfront {

namespace {

// Holds the policy values in one constant-initialised struct that LoadFrontSettings fills and
// Settings hands out by reference, while DefaultPostoffice keeps nothing and reads its values
// again on each call.
constinit FrontSettings settings{};

namespace authentication = zv::settings::authentication;
using zv::settings::readNumber;

}  // namespace

void LoadFrontSettings() {
  settings.lockoutMode = readNumber(authentication::AuthLockoutMode);
  settings.lockoutValue = readNumber(authentication::AuthLockoutValue);
  settings.policyStatus = readNumber(authentication::AuthPolicyStatus);
  settings.trackEvents = readNumber(authentication::AuthTrackEvents);
}

const FrontSettings& Settings() { return settings; }

std::string DefaultPostoffice() {
  // Only exactly 1 switches it on; with 2, for example, the result is empty.
  if (readNumber(authentication::DefaultAccountEnabled) != 1) return {};
  return zv::settings::readText(authentication::DefaultAccount);
}

}  // namespace zv::loginfront
