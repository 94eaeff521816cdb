// ZVAIAMTD loaded as the address map front loads it (dlopen, RTLD_LOCAL),
// checked against the exact bytes of ADDRESS-MAP.TAB.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/files.h"
#include "providers/interfaces/address_map/address_map_records.h"
#include "providers/tab/tests/tab_test_home.h"

namespace {

using tabtest::ConfigFile;
using tabtest::ReadBytes;
using tabtest::WriteBytes;

void* library() { return tabtest::BuiltLibrary("ZVAIAMTD.so"); }

// Accepts pointers only, so a lookup can write the line it found back into the caller's record.
template <class... Args>
int call(const char* name, Args*... args) {
  return tabtest::CallExport(library(), name, args...);
}

// N is deduced from the field itself, so a longer text is cut to N - 1 characters and still ends
// in a null.
template <size_t N>
void put(char (&field)[N], const char* text) {
  snprintf(field, N, "%s", text);
}

// The defaults make a loose query: empty texts take no part, and a status of -1 is not 2, so it
// filters nothing. The parameters start with the account, unlike the columns of a line, which
// start with the source.
AddressMapRecord Map(const char* account, const char* source, const char* destination = "", int32_t status = -1,
                     const char* scope = "") {
  AddressMapRecord r{};
  put(r.Account, account);
  put(r.SourceAddress, source);
  put(r.DestinationAddress, destination);
  put(r.Scope, scope);
  r.Status = status;
  return r;
}

class AddressMapTable : public ::testing::Test {
 protected:
  void SetUp() override { tabtest::ResetConfiguration(); }
  static std::string path() { return ConfigFile("ADDRESS-MAP.TAB"); }
  static std::string table() { return ReadBytes(path()); }
  static void plant(std::string_view bytes) { WriteBytes(path(), bytes); }
};

constexpr char kMaps[] =
    "[SMTP:ann@example.com]\t[SF:Main/ann]\t\tMain\t1\r\n"
    "[SMTP:bob@example.com]\t[SF:Main/bob]\t\tMain\t2\r\n"
    "[SMTP:info@example.com]\t[SF:Main/*]\t\tMain\t1\r\n"
    "[SMTP:sales@other.test]\t[SF:Other/sales]\tLOCAL\tOther\t1\r\n"
    "[SMTP:ann@example.com]\t[SMTP:ann@elsewhere.test]\t\tMain\t2";

TEST_F(AddressMapTable, AddAppendsWithoutADuplicateTest) {
  AddressMapRecord map = Map("Main", "[SMTP:ann@example.com]", "[SF:Main/ann]", 1);
  ASSERT_EQ(call("AddressMapAdd", &map), 1);
  EXPECT_EQ(table(), "[SMTP:ann@example.com]\t[SF:Main/ann]\t\tMain\t1");
  // The event belongs to creating the file, so the count must still be 1 after the second add.
  EXPECT_EQ(tabtest::CountEvents("Address map file doesn't exist. One will be created."), 1);
  ASSERT_EQ(call("AddressMapAdd", &map), 1);
  EXPECT_EQ(table(),
            "[SMTP:ann@example.com]\t[SF:Main/ann]\t\tMain\t1\r\n[SMTP:ann@example.com]\t[SF:Main/ann]\t\tMain\t1");
  EXPECT_EQ(tabtest::CountEvents("Address map file doesn't exist. One will be created."), 1);

  // A tab inside a field would shift the columns after it, and a line break would start a second
  // record. Both adds must return 0 and leave the file as it was.
  AddressMapRecord injected = Map("Main", "[SMTP:x@example.com]\t[SF:Main/boss]", "[SF:Main/ann]", 1);
  EXPECT_EQ(call("AddressMapAdd", &injected), 0);
  AddressMapRecord twoLines = Map("Main\r\n[SMTP:y@example.com]", "[SMTP:x@example.com]", "[SF:Main/ann]", 1);
  EXPECT_EQ(call("AddressMapAdd", &twoLines), 0);
  EXPECT_EQ(table(),
            "[SMTP:ann@example.com]\t[SF:Main/ann]\t\tMain\t1\r\n[SMTP:ann@example.com]\t[SF:Main/ann]\t\tMain\t1");
}

TEST_F(AddressMapTable, GetTakesTheDestinationAsAPatternAndTheFindDoesNot) {
  plant(kMaps);
  AddressMapRecord anyMailbox = Map("", "", "[SF:Other/*");
  ASSERT_EQ(call("AddressMapGet", &anyMailbox), 1);
  EXPECT_STREQ(anyMailbox.SourceAddress, "[SMTP:sales@other.test]");
  EXPECT_STREQ(anyMailbox.Scope, "LOCAL");
  EXPECT_STREQ(anyMailbox.Account, "Other");
  EXPECT_EQ(anyMailbox.Status, 1);

  // As a pattern this text would match [SF:Main/ann] on the first line; compared as plain text it
  // matches only the info line.
  AddressMapRecord literal = Map("", "", "[SF:Main/*]");
  ASSERT_EQ(call("AddressMapFindFirst", &literal), 1);
  EXPECT_STREQ(literal.SourceAddress, "[SMTP:info@example.com]");
  // The find has overwritten the record with the line it found, so the query is built again before
  // the search goes on.
  literal = Map("", "", "[SF:Main/*]");
  EXPECT_EQ(call("AddressMapFindNext", &literal), 0);
  AddressMapRecord prefix = Map("", "", "[SF:Other/*");
  EXPECT_EQ(call("AddressMapFindFirst", &prefix), 0);
}

TEST_F(AddressMapTable, OnlyAQueryStatusOfTwoFilters) {
  plant(kMaps);
  struct StatusCase {
    int32_t status;
    std::vector<std::string> destinations;
  };
  // Both lines of ann come back for 1, -1 and 0, even though their statuses are 1 and 2; a query
  // status of 2 leaves only the second.
  const StatusCase cases[] = {
      {1, {"[SF:Main/ann]", "[SMTP:ann@elsewhere.test]"}},
      {-1, {"[SF:Main/ann]", "[SMTP:ann@elsewhere.test]"}},
      {0, {"[SF:Main/ann]", "[SMTP:ann@elsewhere.test]"}},
      {2, {"[SMTP:ann@elsewhere.test]"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> found;
    AddressMapRecord query = Map("main", "[smtp:ANN@example.com]", "", c.status);
    for (int more = call("AddressMapFindFirst", &query); more == 1; more = call("AddressMapFindNext", &query)) {
      found.push_back(query.DestinationAddress);
      // Without this reset the next call would also compare the destination just found, and the
      // second line of ann would be missed.
      query = Map("main", "[smtp:ANN@example.com]", "", c.status);
    }
    EXPECT_EQ(found, c.destinations) << c.status;
  }
}

TEST_F(AddressMapTable, RemoveTakesSourceAndDestinationAsPatterns) {
  plant(kMaps);
  AddressMapRecord everyMapOfMain = Map("Main", "*");
  // Four lines go, yet the result is 1: it says that something was removed, not how many lines.
  EXPECT_EQ(call("AddressMapRemove", &everyMapOfMain), 1);
  EXPECT_EQ(table(), "[SMTP:sales@other.test]\t[SF:Other/sales]\tLOCAL\tOther\t1");
  EXPECT_EQ(call("AddressMapRemove", &everyMapOfMain), 0);
  EXPECT_EQ(table(), "[SMTP:sales@other.test]\t[SF:Other/sales]\tLOCAL\tOther\t1");

  plant(kMaps);
  // The lines of ann, bob and info go although two of them have status 1. The last line matches
  // the source pattern but stays, because its destination starts with [SMTP: instead.
  AddressMapRecord domain = Map("", "*@example.com]", "[SF:Main/*", 2);  // Status plays no part
  EXPECT_EQ(call("AddressMapRemove", &domain), 1);
  EXPECT_EQ(table(),
            "[SMTP:sales@other.test]\t[SF:Other/sales]\tLOCAL\tOther\t1\r\n"
            "[SMTP:ann@example.com]\t[SMTP:ann@elsewhere.test]\t\tMain\t2");
}

TEST_F(AddressMapTable, EditReplacesMatchingLinesWholeAndSaysWhetherAnyMatched) {
  plant(kMaps);
  // The empty destination is not compared, so bob's line is found by account, source and status 2.
  AddressMapRecord match = Map("Main", "[SMTP:bob@example.com]", "", 2);
  AddressMapRecord values = Map("Main", "[SMTP:robert@example.com]", "[SF:Main/bob]", 1, "LOCAL");
  EXPECT_EQ(call("AddressMapEdit", &match, &values), 1);
  EXPECT_EQ(table(),
            "[SMTP:ann@example.com]\t[SF:Main/ann]\t\tMain\t1\r\n"
            "[SMTP:robert@example.com]\t[SF:Main/bob]\tLOCAL\tMain\t1\r\n"
            "[SMTP:info@example.com]\t[SF:Main/*]\t\tMain\t1\r\n"
            "[SMTP:sales@other.test]\t[SF:Other/sales]\tLOCAL\tOther\t1\r\n"
            "[SMTP:ann@example.com]\t[SMTP:ann@elsewhere.test]\t\tMain\t2");
  std::string edited = table();
  EXPECT_EQ(call("AddressMapEdit", &match, &values), 0);  // status 2 no longer
  // No line has the single character "*" as its source, so nothing matches and the file keeps its
  // bytes.
  AddressMapRecord pattern = Map("Main", "*");  // the edit compares exactly
  EXPECT_EQ(call("AddressMapEdit", &pattern, &values), 0);
  EXPECT_EQ(table(), edited);
}

TEST_F(AddressMapTable, AMissingTableIsReportedByGetOnly) {
  AddressMapRecord query = Map("Main", "[SMTP:ann@example.com]");
  EXPECT_EQ(call("AddressMapGet", &query), 0);
  EXPECT_EQ(tabtest::CountEvents("Failed to read address map file " + path() + "."), 1);
  EXPECT_EQ(call("AddressMapFindFirst", &query), 0);
  EXPECT_EQ(call("AddressMapRemove", &query), 0);
  EXPECT_EQ(call("AddressMapEdit", &query, &query), 0);
  // Counts the event for any path, so a report from the find, the remove or the edit would raise
  // it above the one from Get.
  EXPECT_EQ(tabtest::CountEventsStartingWith("Failed to read address map file"), 1);
  EXPECT_FALSE(tabtest::FileExists(path()));
}

TEST_F(AddressMapTable, AFindWithStatusMinusFiveReadsTheCacheLoadedOnItsFirstUse) {
  plant(kMaps);
  auto sources = [](int32_t status) {
    std::vector<std::string> found;
    AddressMapRecord query = Map("Main", "", "", status);
    for (int more = call("AddressMapFindFirst", &query); more == 1; more = call("AddressMapFindNext", &query)) {
      found.push_back(query.SourceAddress);
      // The status has to be put back too, since the record now holds that of the line found, and
      // it is what selects the cache.
      query = Map("Main", "", "", status);
    }
    return found;
  };
  const std::vector<std::string> cached = {"[SMTP:ann@example.com]", "[SMTP:bob@example.com]",
                                           "[SMTP:info@example.com]", "[SMTP:ann@example.com]"};
  EXPECT_EQ(sources(-5), cached);  // -5 means any status

  // A change reaches the cache only at its next refresh; the file has it at once.
  AddressMapRecord added = Map("Main", "[SMTP:new@example.com]", "[SF:Main/new]", 1);
  ASSERT_EQ(call("AddressMapAdd", &added), 1);
  // Still the four old sources: the lines come from memory. This holds only while the refresh
  // interval has not run out since the load.
  EXPECT_EQ(sources(-5), cached);
  // Add appends, so the new source is expected last.
  std::vector<std::string> fromFile = cached;
  fromFile.push_back("[SMTP:new@example.com]");
  EXPECT_EQ(sources(-1), fromFile);
  // This test program caches nothing else: Get reads the file.
  AddressMapRecord get = Map("", "[SMTP:new@example.com]");
  EXPECT_EQ(call("AddressMapGet", &get), 1);
}

}  // namespace
