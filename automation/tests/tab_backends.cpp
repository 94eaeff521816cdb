// The tab-delimited installation of the automation tests.
#include "automation/tests/tab_backends.h"

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "testsupport/files.h"

namespace automationtest {
namespace {

using zv::reg::Hive;

int installations = 0;

void useProvider(const std::string& area, const std::string& dll) {
  const std::string key = std::string(kRootKey) + "\\" + area;
  EXPECT_TRUE(zv::reg::setString(Hive::LocalMachine, key, "Current Provider", "Tab Delimited"));
  EXPECT_TRUE(zv::reg::setString(Hive::LocalMachine, key + "\\Tab Delimited", "Provider DLL", dll));
}

}  // namespace

TabBackends::TabBackends() {
  useApplicationDirectory(ZV_APP_DIR);
  std::string folder = installation() + "/tab-" + std::to_string(++installations);
  configuration_ = folder + "/config";
  mailRoot_ = folder + "/mail";
  testsupport::MakeFolder(configuration_);
  testsupport::MakeFolder(mailRoot_);
  EXPECT_TRUE(zv::reg::setString(Hive::LocalMachine, kRootKey, "Configuration Directory", configuration_));
  EXPECT_TRUE(zv::reg::setString(Hive::LocalMachine, std::string(kRootKey) + "\\Connectors\\SF",
                                 "Mail Root Directory", mailRoot_));
  useProvider("Connectors\\SF\\Providers\\Configuration", "ZVAIPOTD.DLL");
  useProvider("Connectors\\SMTP\\Providers\\Configuration", "ZVAISMTD.DLL");
  useProvider("Connectors\\LS\\Providers\\Configuration", "ZVAILSTD.DLL");
  useProvider("Providers\\System", "ZVAISOTD.DLL");
  useProvider("Providers\\Filter", "ZVAIMFTD.DLL");
  host_ = std::make_unique<ScriptHost>();
}

}  // namespace automationtest
