// One table of cases through the fronts, run once over the tab-delimited
// backends and once over the database backends (ZV_FRONT_BACKEND=odbc):
// what a caller of a front sees must not depend on where the records live.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/registry_access.h"
#include "platform/registry.h"
#include "providers/interfaces/address_map/address_map_records.h"
#include "providers/interfaces/pop_access/pop_access_records.h"
#include "providers/odbc/tests/odbc_test_database.h"
#include "providers/tab/tests/tab_test_home.h"
#include "testsupport/libraries.h"

namespace {

using tabtest::CallExport;

bool overDatabase() {
  const char* backend = std::getenv("ZV_FRONT_BACKEND");
  return backend != nullptr && std::strcmp(backend, "odbc") == 0;
}

// The front over the area's backend of the run.
void* front(const char* area, const char* tabDll, const char* odbcDll, const char* frontFile) {
  if (!overDatabase()) return tabtest::FrontOver(area, tabDll, frontFile);
  static std::string configured;
  std::string key = std::string(ZV_ROOT_KEY) + "\\" + area;
  if (configured.find(key + ";") == std::string::npos) {
    zv::reg::setString(zv::reg::Hive::LocalMachine, ZV_ROOT_KEY, "Application Directory", ZV_APP_DIR);
    odbctest::ConfigureArea(area);
    testsupport::SelectProvider(key, odbcDll, "MySQL");
    configured += key + ";";
  }
  return tabtest::BuiltLibrary(frontFile);
}

void* popAccess() {
  return front("Services\\POP\\Providers\\Configuration", "ZVAIPSTD.DLL", "ZVAIPSDB.DLL", "ZVAIPS.so");
}
void* addressMaps() { return front("Providers\\Address Map", "ZVAIAMTD.DLL", "ZVAIAMDB.DLL", "ZVAIAM.so"); }

template <size_t N>
void put(char (&field)[N], const char* text) {
  std::snprintf(field, N, "%s", text);
}

class ThroughTheFronts : public ::testing::Test {
 protected:
  void SetUp() override {
    tabtest::ResetConfiguration();
    odbctest::EmptyTables();
  }
};

TEST_F(ThroughTheFronts, PopAccessRulesRoundTripAndGoAway) {
  struct Case {
    int32_t mode;
    const char* mask;
    const char* account;
    const char* right;
  } cases[] = {{0, "10.1.2.3", "SYSTEM", "CONNECT"}, {1, "192.168.*.*", "main", "DENY"}, {0, "10.0.0.9", "o'neil", "X"}};
  for (const Case& c : cases) {
    POPAccessRecord r{};
    r.Mode = c.mode;
    put(r.AddressMask, c.mask);
    r.Status = 1;
    put(r.Account, c.account);
    put(r.AccessRight, c.right);
    ASSERT_EQ(CallExport(popAccess(), "POPAccessAdd", &r), 1) << c.mask;
  }
  for (const Case& c : cases) {
    POPAccessRecord q{};
    q.Mode = c.mode;
    put(q.AddressMask, c.mask);
    q.Status = -1;
    ASSERT_EQ(CallExport(popAccess(), "POPAccessGet", &q), 1) << c.mask;
    EXPECT_STREQ(q.Account, c.account);
    EXPECT_STREQ(q.AccessRight, c.right);
    EXPECT_EQ(q.Status, 1);
  }
  POPAccessRecord gone{};
  gone.Mode = 0;
  put(gone.AddressMask, "10.1.2.3");
  gone.Status = -1;
  put(gone.Account, "SYSTEM");
  put(gone.AccessRight, "CONNECT");
  EXPECT_EQ(CallExport(popAccess(), "POPAccessRemove", &gone), 1);
  POPAccessRecord again = gone;
  EXPECT_EQ(CallExport(popAccess(), "POPAccessGet", &again), 0);
}

TEST_F(ThroughTheFronts, AddressMapsRoundTripWithQuotes) {
  AddressMapRecord m{};
  put(m.Account, "main");
  put(m.SourceAddress, "[SMTP:o'neil@example.com]");
  put(m.DestinationAddress, "[SF:main/oneil]");
  put(m.Scope, "S");
  m.Status = 1;
  ASSERT_EQ(CallExport(addressMaps(), "AddressMapAdd", &m), 1);
  EXPECT_EQ(odbctest::Count("ADDRESS_MAP"), overDatabase() ? 1 : 0);  // the run's store, and only it
  AddressMapRecord q{};
  put(q.Account, "main");
  put(q.SourceAddress, "[SMTP:o'neil@example.com]");
  q.Status = -1;
  ASSERT_EQ(CallExport(addressMaps(), "AddressMapGet", &q), 1);
  EXPECT_STREQ(q.DestinationAddress, "[SF:main/oneil]");
  EXPECT_EQ(q.Status, 1);
  AddressMapRecord other{};
  put(other.Account, "main");
  put(other.SourceAddress, "[SMTP:nobody@example.com]");
  other.Status = -1;
  EXPECT_EQ(CallExport(addressMaps(), "AddressMapGet", &other), 0);
}

}  // namespace
