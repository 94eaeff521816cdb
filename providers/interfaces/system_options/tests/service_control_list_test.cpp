// The service control exports on this machine: which services the
// enumeration yields and in what order, the status of one, and the names
// that start and stop refuse before the service layer is asked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/registry_access.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "providers/interfaces/system_options/service_control.h"
#include "providers/interfaces/system_options/service_control_list.h"
#include "providers/interfaces/system_options/tests/system_front_support.h"

namespace {

namespace so = zv::sysopt;
namespace svc = zv::service;
using zv::reg::Hive;

const std::vector<std::string> kServiceKeys = {ZV_ROOT_KEY "\\CONNECTORS", ZV_ROOT_KEY "\\Agents",
                                               ZV_ROOT_KEY "\\Services"};

ServiceRecord named(const char* name) {
  ServiceRecord r{};
  strcpy(r.ServiceName, name);
  return r;
}

void setServiceName(const std::string& key, const std::string& subkey, const char* name) {
  ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, key + "\\" + subkey, "ServiceName", name));
}

class ServiceControlHere : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("ZELVANE_SERVICE_MANAGER", "pidfile", 1);
    clear();
  }
  void TearDown() override { clear(); }
  void clear() {
    for (const auto& key : kServiceKeys) zv::reg::deleteKey(Hive::LocalMachine, key);
    for (const char* name : installed) svc::remove(name);
  }
  // Registered with the service layer, never started.
  void install(const char* name, const char* displayName, const char* imagePath) {
    ASSERT_TRUE(svc::install({name, displayName, imagePath, svc::SERVICE_DEMAND_START}));
    installed.push_back(name);
  }

  std::vector<const char*> installed;
};

// Runs call with stdout captured; the lines it wrote.
template <class Call>
std::string outputOf(Call call) {
  testing::internal::CaptureStdout();
  call();
  return testing::internal::GetCapturedStdout();
}

TEST_F(ServiceControlHere, EnumerationTakesConnectorsThenAgentsThenServices) {
  // Alphabetically Agents would come first; a subkey without a non-empty
  // string ServiceName is not a service.
  setServiceName(kServiceKeys[2], "POP", "ZVPOPS");
  setServiceName(kServiceKeys[2], "IMAP", "ZVIMAPS");
  setServiceName(kServiceKeys[1], "Notify", "ZVNOTIFY");
  setServiceName(kServiceKeys[0], "SMTP", "ZVSMTP");
  setServiceName(kServiceKeys[0], "LS", "");
  setServiceName(kServiceKeys[0], "POP", "ZVPOPC");
  ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, kServiceKeys[0] + "\\SF", "Mail Root Directory", "/m"));
  ASSERT_TRUE(zv::reg::setDword(Hive::LocalMachine, kServiceKeys[0] + "\\X", "ServiceName", 7));
  const std::vector<std::string> expected = {"ZVPOPC", "ZVSMTP", "ZVNOTIFY", "ZVIMAPS", "ZVPOPS"};
  EXPECT_EQ(so::suiteServiceNames(), expected);

  std::vector<std::string> seen;
  ServiceRecord r{};
  std::string output = outputOf([&] {
    for (int found = so::ZVServiceFindFirst(&r); found == 1; found = so::ZVServiceFindNext(&r))
      seen.push_back(r.ServiceName);
  });
  EXPECT_EQ(seen, expected);
  // None is registered with the service layer: each still comes back.
  std::string perService = "ERROR: COULDN'T ACCESS SERVICE\n";
  EXPECT_EQ(output, perService + perService + perService + perService + perService);

  // After the last one it stays at 0 until FindFirst starts again.
  EXPECT_EQ(so::ZVServiceFindNext(&r), 0);
  EXPECT_EQ(so::ZVServiceFindNext(&r), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(so::ZVServiceFindFirst(&r), 1);
  testing::internal::GetCapturedStdout();
  EXPECT_STREQ(r.ServiceName, "ZVPOPC");
}

TEST_F(ServiceControlHere, EnumeratedRecordsCarryTheirOwnStatus) {
  install("ZVNOTIFY", "Zelvane Notification Agent", "/nonexistent/zvnotify");
  setServiceName(kServiceKeys[1], "Notify", "ZVNOTIFY");
  setServiceName(kServiceKeys[2], "IMAP", "ZVIMAPS");

  ServiceRecord r{};
  std::string output = outputOf([&] {
    EXPECT_EQ(so::ZVServiceFindFirst(&r), 1);
    EXPECT_STREQ(r.ServiceName, "ZVNOTIFY");
    EXPECT_STREQ(r.DisplayName, "Zelvane Notification Agent");
    EXPECT_EQ(r.Status, 1);
    // The next service cannot be queried: the record does not keep the
    // previous service's display name and state.
    EXPECT_EQ(so::ZVServiceFindNext(&r), 1);
    EXPECT_STREQ(r.ServiceName, "ZVIMAPS");
    EXPECT_STREQ(r.DisplayName, "");
    EXPECT_EQ(r.Status, 0);
  });
  EXPECT_EQ(output, "ERROR: COULDN'T ACCESS SERVICE\n");
}

TEST_F(ServiceControlHere, GetStatusOfOneService) {
  install("ZVNOTIFY", "Zelvane Notification Agent", "/nonexistent/zvnotify");
  ServiceRecord r = named("ZVNOTIFY");
  r.Status = 4;
  EXPECT_EQ(outputOf([&] { EXPECT_EQ(so::ZVServiceGetStatus(&r), 1); }), "");
  EXPECT_EQ(r.Status, 1);
  EXPECT_STREQ(r.DisplayName, "Zelvane Notification Agent");

  ServiceRecord unterminated{};
  memset(unterminated.ServiceName, 'A', sizeof unterminated.ServiceName);
  for (ServiceRecord bad : {named("ZVMISSING"), named("..\\ZVNOTIFY"), named(""), unterminated}) {
    bad.Status = 9;
    strcpy(bad.DisplayName, "kept");
    EXPECT_EQ(outputOf([&] { EXPECT_EQ(so::ZVServiceGetStatus(&bad), 0); }), "ERROR: COULDN'T ACCESS SERVICE\n");
    EXPECT_EQ(bad.Status, 9);
    EXPECT_STREQ(bad.DisplayName, "kept");
  }
}

TEST_F(ServiceControlHere, StartAndStopControlOnlyEnumeratedServices) {
  install("ZVNOTIFY", "Zelvane Notification Agent", "/nonexistent/zvnotify");
  install("ZVOTHER", "Not one of the suite's", "/nonexistent/zvother");
  setServiceName(kServiceKeys[1], "Notify", "ZVNOTIFY");
  setServiceName(kServiceKeys[2], "IMAP", "ZVIMAPS");  // enumerated, never installed

  const struct {
    const char* name;
    const char* startLine;  // what ZVServiceStart writes
    const char* stopLine;   // what ZVServiceStop writes
  } cases[] = {
      // Registered but not enumerated: refused before the service layer runs.
      {"ZVOTHER", "ERROR: COULDN'T ACCESS SERVICE\n", "ERROR: COULDN'T ACCESS SERVICE\n"},
      {"../ZVNOTIFY", "ERROR: COULDN'T ACCESS SERVICE\n", "ERROR: COULDN'T ACCESS SERVICE\n"},
      {"", "ERROR: COULDN'T ACCESS SERVICE\n", "ERROR: COULDN'T ACCESS SERVICE\n"},
      {"ZVIMAPS", "ERROR: COULDN'T ACCESS SERVICE\n", "ERROR: COULDN'T ACCESS SERVICE\n"},
      // Enumerated and registered: its program is missing, and it is not running.
      {"ZVNOTIFY", "ERROR: COULDN'T START SERVICE\n", "ERROR: COULDN'T STOP SERVICE\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ServiceRecord r = named(c.name);
    EXPECT_EQ(outputOf([&] { EXPECT_EQ(so::ZVServiceStart(&r), 0); }), c.startLine);
    EXPECT_EQ(outputOf([&] { EXPECT_EQ(so::ZVServiceStop(&r), 0); }), c.stopLine);
  }
  EXPECT_TRUE(so::isSuiteService("zvnotify"));
  EXPECT_FALSE(so::isSuiteService("ZVOTHER"));
}

}  // namespace
