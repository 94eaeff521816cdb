// A throw-away installation for the zvradms tests, made before any test runs
// and removed afterwards: ZELVANE_HOME, ZELVANE_REGISTRY, ZELVANE_RUN_DIR and
// ZELVANE_EVENT_LOG of this process point below it. hostInstallation() fills
// an installation's HKLM the way a host is set up: application directory,
// configuration directory, the tab-delimited postoffice provider and the
// digest of the credentials zvradms accepts.
#pragma once

#include <string>

namespace radmstest {

inline constexpr char kCredentials[] = "admin:correct horse";

const std::string& testRoot();
// A new folder below the test root with registry/, config/, run/, logs/.
std::string freshInstallation(const std::string& name);
// Writes the host settings into the registry of the installation at home.
void configureHost(const std::string& home);

}  // namespace radmstest
