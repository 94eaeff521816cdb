// The tab-delimited installation of the automation tests.
#include "automation/tests/tab_backends.h"

#include <iterator>

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "testsupport/files.h"

namespace automationtest {
namespace {

using zv::reg::Hive;

// Numbers the folders within one process: the first TabBackends works in tab-1, the next in tab-2,
// so their configuration and mail files stay apart.
int installations = 0;

// The constructor pairs entry i with dlls[i], so both lists must keep the same order and length.
const char* const kAreas[] = {"Connectors\\SF\\Providers\\Configuration", "Connectors\\SMTP\\Providers\\Configuration",
                              "Connectors\\LS\\Providers\\Configuration", "Providers\\System", "Providers\\Filter"};

// "Current Provider" holds the name of a subkey, and the DLL is stored under that subkey, so a
// choice needs both values.
void useProvider(const std::string& area, const std::string& dll) {
  const std::string key = std::string(kRootKey) + "\\" + area;
  EXPECT_TRUE(zv::reg::setString(Hive::LocalMachine, key, "Current Provider", "Tab Delimited"));
  EXPECT_TRUE(zv::reg::setString(Hive::LocalMachine, key + "\\Tab Delimited", "Provider DLL", dll));
}

}  // namespace

// Deletes only the choice: the "Tab Delimited" subkeys keep their DLL, and the next TabBackends
// writes the choice again.
void withoutLocalProviders() {
  for (const char* area : kAreas)
    zv::reg::deleteValue(Hive::LocalMachine, std::string(kRootKey) + "\\" + area, "Current Provider");
}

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
  const char* const dlls[] = {"ZVAIPOTD.DLL", "ZVAISMTD.DLL", "ZVAILSTD.DLL", "ZVAISOTD.DLL", "ZVAIMFTD.DLL"};
  for (size_t i = 0; i < std::size(kAreas); ++i) useProvider(kAreas[i], dlls[i]);
  // Comes last, so that the host starts with the folders and registry values in place.
  host_ = std::make_unique<ScriptHost>();
}

}  // namespace automationtest
