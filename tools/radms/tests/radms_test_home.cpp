// The zvradms tests' installations.
#include "tools/radms/tests/radms_test_home.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/registry.h"
#include "testsupport/files.h"
#include "testsupport/temp_home.h"
#include "tools/radms/radms_credentials.h"
#include "tools/radms/radms_settings.h"

namespace radmstest {
namespace {

// The folder that holds every installation of the run; this process's own
// installation is "own" below it.
testsupport::TempHome& runRoot() {
  // Created on the first call and kept until the process ends, so all callers share one root
  // folder.
  static testsupport::TempHome folder("radms-tests", {"own/registry", "own/run", "own/logs", "own/config"});
  // The comma expression runs PointInstallationAt once, after the folders exist, and yields a bool
  // just to have something to initialize.
  static const bool ownFirst = (testsupport::PointInstallationAt(folder.path("own")), true);
  (void)ownFirst;
  return folder;
}

// Forces that first call during static initialization, before main and therefore before a test
// reads the environment.
[[maybe_unused]] const bool rootFirst = (runRoot(), true);

}  // namespace

const std::string& testRoot() { return runRoot().root(); }

std::string freshInstallation(const std::string& name) {
  std::string home = testsupport::FreshFolder(testRoot() + "/" + name);
  for (const char* folder : {"registry", "config", "run", "logs"}) testsupport::MakeFolder(home + "/" + folder);
  return home;
}

void configureHost(const std::string& home) {
  // The registry of another installation: point this process at it while
  // writing, then back.
  std::string own = getenv("ZELVANE_REGISTRY");
  setenv("ZELVANE_REGISTRY", (home + "/registry").c_str(), 1);
  using zv::reg::Hive;
  const std::string root = "SOFTWARE\\Zelvane\\Zelvane";
  const std::string area = root + "\\Connectors\\SF\\Providers\\Configuration";
  // EXPECT, not ASSERT: a failed write must not return early, or the process would stay pointed at
  // the other installation's registry.
  EXPECT_TRUE(zv::reg::setString(Hive::LocalMachine, root, "Application Directory", ZV_APP_DIR));
  EXPECT_TRUE(zv::reg::setString(Hive::LocalMachine, root, "Configuration Directory", home + "/config"));
  EXPECT_TRUE(zv::reg::setString(Hive::LocalMachine, area, "Current Provider", "Tab Delimited"));
  EXPECT_TRUE(zv::reg::setString(Hive::LocalMachine, area + "\\Tab Delimited", "Provider DLL", "ZVAIPOTD.DLL"));
  // Stores the digest of the credentials, not the credentials themselves.
  EXPECT_TRUE(zv::reg::setString(Hive::LocalMachine, zv::radms::kAgentKey, "Credentials Digest",
                                 zv::radms::credentialsDigest(kCredentials)));
  setenv("ZELVANE_REGISTRY", own.c_str(), 1);
}

}  // namespace radmstest
