// modServices over a service manager as a table of services (running,
// stopped, disabled, missing), and the logon account over the platform's
// own service registration.
#include <string>

#include <gtest/gtest.h>

#include "admin/console/mod_services.h"
#include "admin/console/tests/console_test_home.h"
#include "admin/console/tests/fake_service_manager.h"
#include "platform/registry.h"
#include "platform/service.h"

namespace consoletest {
namespace {

using zv::console::ModServices;
using zv::reg::Hive;

TEST(ModServicesTest, StatesTextsAndControlByService) {
  FakeServiceManager manager;
  manager.services["ZVIMAPS"] = {"Zelvane IMAP Service", 2, 4, "LocalSystem"};
  manager.services["ZVPOPS"] = {"Zelvane POP3 Service", 2, 1, ""};
  manager.services["ZVPOC"] = {"Zelvane Postoffice Connector", 4, 4, ""};  // disabled but running
  manager.services["ZVPAUSE"] = {"Paused One", 3, 7, ""};
  manager.services["ZVODD"] = {"Odd State", 3, 12, ""};
  MessageRecorder messages;
  ModServices services(manager, messages.sink());
  struct Case {
    const char* name;
    const char* display;
    const char* text;
    int32_t state;
    const char* account;
  };
  const Case cases[] = {
      {"ZVIMAPS", "Zelvane IMAP Service", "Running", 4, "LocalSystem"},
      {"ZVPOPS", "Zelvane POP3 Service", "Stopped", 1, ""},
      {"ZVPOC", "Zelvane Postoffice Connector", "Disabled", 999, ""},
      {"ZVPAUSE", "Paused One", "Paused", 7, ""},
      {"ZVODD", "Odd State", "", 12, ""},
      {"ZVMISSING", "", "Error - 1060: The specified service does not exist as an installed service.", 0, ":"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(services.getDisplayName(c.name), c.display);
    EXPECT_EQ(services.getServiceStatusText(c.name), c.text);
    EXPECT_EQ(services.getServiceState(c.name), c.state);
    EXPECT_EQ(services.getServiceAccount(c.name), c.account);
  }
  // A disabled service is not started and counts as started.
  EXPECT_EQ(services.startServiceByName("ZVPOC"), 1);
  EXPECT_EQ(manager.starts, 0);
  EXPECT_EQ(services.startServiceByName("ZVPOPS"), 1);
  EXPECT_EQ(manager.starts, 1);
  EXPECT_EQ(services.startServiceByName("ZVMISSING"), 0);
  EXPECT_EQ(services.stopServiceByName("ZVIMAPS"), 1);
  EXPECT_EQ(services.stopServiceByName("ZVMISSING"), 0);
  EXPECT_TRUE(messages.shown().empty());
}

TEST(ModServicesTest, TheLogonOfEveryServiceUnderTheAreaKeys) {
  useInstallation();
  FakeServiceManager manager;
  manager.services["ZVRADMS"] = {"Management", 2, 1, "LocalSystem"};
  manager.services["ZVIMAPS"] = {"IMAP", 2, 1, "LocalSystem"};
  const std::string root = "SOFTWARE\\Zelvane\\Zelvane";
  zv::reg::setString(Hive::LocalMachine, root + "\\Agents\\Remote Admin", "ServiceName", "ZVRADMS");
  zv::reg::setString(Hive::LocalMachine, root + "\\Agents\\Quota Management", "Enabled", "x");  // no ServiceName
  zv::reg::setString(Hive::LocalMachine, root + "\\Services\\IMAP", "ServiceName", "ZVIMAPS");
  zv::reg::setString(Hive::LocalMachine, root + "\\Services\\Gone", "ServiceName", "ZVGONE");
  MessageRecorder messages;
  ModServices services(manager, messages.sink());
  services.setAllServicesLogon("mailuser", "secret");
  EXPECT_EQ(manager.services["ZVRADMS"].account, "mailuser");
  EXPECT_EQ(manager.services["ZVIMAPS"].account, "mailuser");
  // The service that is not installed is reported, and the rest go on; the
  // password appears nowhere.
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_EQ(messages.shown()[0].text, "Could not put the ZVGONE under the Windows user mailuser. Error 1060");
  for (const char* area : {"\\Agents", "\\Services"}) zv::reg::deleteKey(Hive::LocalMachine, root + area);
}

TEST(ModServicesTest, ThePlatformsServiceRegistration) {
  useInstallation();
  setenv("ZELVANE_SERVICE_MANAGER", "pidfile", 1);
  zv::service::Definition definition{"ConsoleSample", "Console Sample", "/bin/true", 3};
  zv::service::remove(definition.name);
  ASSERT_TRUE(zv::service::install(definition));
  MessageRecorder messages;
  ModServices services(zv::console::platformServiceManager(), messages.sink());
  EXPECT_EQ(services.getDisplayName("ConsoleSample"), "Console Sample");
  EXPECT_EQ(services.getServiceStatusText("ConsoleSample"), "Stopped");
  EXPECT_EQ(services.getServiceState("ConsoleSample"), 1);
  EXPECT_EQ(services.getServiceAccount("ConsoleSample"), "LocalSystem");
  EXPECT_EQ(services.setServiceLogon("ConsoleSample", "root", "secret"), 0);
  EXPECT_EQ(services.getServiceAccount("ConsoleSample"), "root");
  EXPECT_TRUE(messages.shown().empty());
  // An account this machine does not have is refused and reported.
  services.setServiceLogon("ConsoleSample", "no-such-user-here", "secret");
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_EQ(messages.shown()[0].text,
            "Could not put the ConsoleSample under the Windows user no-such-user-here. Error 1057");
  EXPECT_EQ(services.getServiceAccount("ConsoleSample"), "root");
  // Start type 4 reads as disabled whatever the state.
  zv::reg::setDword(Hive::LocalMachine, "SYSTEM\\CurrentControlSet\\Services\\ConsoleSample", "Start", 4);
  EXPECT_EQ(services.getServiceStatusText("ConsoleSample"), "Disabled");
  EXPECT_EQ(services.getServiceState("ConsoleSample"), 999);
  EXPECT_EQ(services.getServiceState("NotInstalled"), 0);
  EXPECT_EQ(services.getServiceAccount("NotInstalled"), ":");
  EXPECT_EQ(services.getServiceStatusText("NotInstalled").rfind("Error - 1060: ", 0), 0u);
  zv::service::remove(definition.name);
}

}  // namespace
}  // namespace consoletest
