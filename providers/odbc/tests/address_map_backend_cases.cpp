// ZVAIAMDB over SQLite: the two match rules of the address maps.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "providers/interfaces/address_map/address_map_records.h"
#include "providers/odbc/tests/odbc_test_database.h"
#include "providers/tab/tests/tab_test_home.h"

namespace {

using tabtest::CallExport;

void* amdb() {
  static void* library = [] {
    odbctest::ConfigureArea("Providers\\Address Map");
    return tabtest::BuiltLibrary("ZVAIAMDB.so");
  }();
  return library;
}

template <class... Args>
int call(const char* name, Args*... args) {
  return CallExport(amdb(), name, args...);
}

AddressMapRecord Map(const char* account, const char* source, const char* destination = "", int32_t status = -1,
                     const char* scope = "") {
  AddressMapRecord r{};
  std::snprintf(r.Account, sizeof r.Account, "%s", account);
  std::snprintf(r.SourceAddress, sizeof r.SourceAddress, "%s", source);
  std::snprintf(r.DestinationAddress, sizeof r.DestinationAddress, "%s", destination);
  std::snprintf(r.Scope, sizeof r.Scope, "%s", scope);
  r.Status = status;
  return r;
}

class AddressMapDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    amdb();
    odbctest::EmptyTables();
    struct Row {
      const char* account;
      const char* source;
      int32_t status;
    } rows[] = {{"main", "[SMTP:o'neil@x]", 1}, {"main", "[SMTP:ann@x]", 2}, {"main", "[SMTP:a_b@y]", 1},
                {"other", "[SMTP:ann@x]", 1}};
    for (const Row& row : rows) {
      AddressMapRecord r = Map(row.account, row.source, "[SF:main/box]", row.status, "S");
      ASSERT_EQ(call("AddressMapAdd", &r), 1);
    }
  }
};

TEST_F(AddressMapDatabase, GetFiltersByStatusOnlyForTwoAndKeepsQuotes) {
  struct Case {
    const char* account;
    const char* source;
    int32_t status;
    int result;
  } cases[] = {
      {"main", "[SMTP:o'neil@x]", 1, 1},  {"main", "[SMTP:o'neil@x]", 2, 0}, {"main", "[SMTP:ann@x]", 2, 1},
      {"(Nil)", "[SMTP:o'neil@x]", -1, 1}, {"main", "[SMTP:*@x]", -1, 0},    {"third", "", -1, 0},
  };
  for (const Case& c : cases) {
    AddressMapRecord r = Map(c.account, c.source, "", c.status);
    EXPECT_EQ(call("AddressMapGet", &r), c.result) << c.account << " " << c.source << " " << c.status;
    if (c.result == 1) {
      EXPECT_STREQ(r.DestinationAddress, "[SF:main/box]");
    }
  }
}

TEST_F(AddressMapDatabase, RemovePatternsNeedAnAccountAndOnlyStarIsAWildcard) {
  AddressMapRecord literal = Map("", "[SMTP:*@x]");
  EXPECT_EQ(call("AddressMapRemove", &literal), 0);  // compared as it is: no row
  AddressMapRecord underscore = Map("main", "[SMTP:a_b@*]", "", 0);
  EXPECT_EQ(call("AddressMapRemove", &underscore), 1);
  EXPECT_EQ(odbctest::Count("ADDRESS_MAP"), 3);
  AddressMapRecord pattern = Map("main", "[SMTP:*@x]", "", 0);
  EXPECT_EQ(call("AddressMapRemove", &pattern), 1);
  EXPECT_EQ(odbctest::Count("ADDRESS_MAP"), 1);
  EXPECT_EQ(odbctest::Count("ADDRESS_MAP", "Account='other'"), 1);
}

TEST_F(AddressMapDatabase, EditWithoutMatchChangesEveryRowAndFindsRunInIdOrder) {
  AddressMapRecord everything = Map("", "");
  AddressMapRecord values = Map("main", "[SMTP:same@x]", "[SF:main/all]", -1, "T");
  EXPECT_EQ(call("AddressMapEdit", &everything, &values), 1);
  EXPECT_EQ(odbctest::Count("ADDRESS_MAP", "Scope='T' AND Status IN (1,2)"), 4);

  AddressMapRecord find = Map("main", "");
  int rows = 0;
  for (int r = call("AddressMapFindFirst", &find); r == 1; r = call("AddressMapFindNext", &find)) ++rows;
  EXPECT_EQ(rows, 4);
}

}  // namespace
