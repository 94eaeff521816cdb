// ZVAIPSTD's calls checked against the bytes of POP-ACCESS.TAB and
// POP-DENY.TAB, and the POP access front ZVAIPS loaded over it as the POP3
// service loads it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/files.h"
#include "platform/registry.h"
#include "providers/interfaces/pop_access/pop_access_records.h"
#include "providers/tab/tests/tab_test_home.h"
#include "testsupport/libraries.h"

namespace {

using tabtest::ConfigFile;
using tabtest::ReadBytes;
using tabtest::WriteBytes;

using RecordCall = int (*)(POPAccessRecord*);
using EditCall = int (*)(POPAccessRecord*, POPAccessRecord*);

struct RuleCalls {
  RecordCall Add, Remove, Get, FindFirst, FindNext;
  EditCall Edit;
};

using testsupport::ExportOrDie;

RuleCalls callsOf(void* library) {
  return {reinterpret_cast<RecordCall>(ExportOrDie(library, "POPAccessAdd")),
          reinterpret_cast<RecordCall>(ExportOrDie(library, "POPAccessRemove")),
          reinterpret_cast<RecordCall>(ExportOrDie(library, "POPAccessGet")),
          reinterpret_cast<RecordCall>(ExportOrDie(library, "POPAccessFindFirst")),
          reinterpret_cast<RecordCall>(ExportOrDie(library, "POPAccessFindNext")),
          reinterpret_cast<EditCall>(ExportOrDie(library, "POPAccessEdit"))};
}

void* backendLibrary() { return tabtest::BuiltLibrary("ZVAIPSTD.so"); }

void* frontLibrary() { return tabtest::FrontOver("Services\\POP\\Providers\\Configuration", "ZVAIPSTD.DLL", "ZVAIPS.so"); }

POPAccessRecord Rule(int32_t mode, const char* mask, int32_t status = -1, const char* account = "",
                     const char* right = "") {
  POPAccessRecord record{};
  record.Mode = mode;
  std::snprintf(record.AddressMask, sizeof record.AddressMask, "%s", mask);
  record.Status = status;
  std::snprintf(record.Account, sizeof record.Account, "%s", account);
  std::snprintf(record.AccessRight, sizeof record.AccessRight, "%s", right);
  return record;
}

class PopAccessTables : public ::testing::Test {
 protected:
  void SetUp() override { tabtest::ResetConfiguration(); }
  std::string access() const { return ReadBytes(ConfigFile("POP-ACCESS.TAB")); }
  std::string deny() const { return ReadBytes(ConfigFile("POP-DENY.TAB")); }
  const RuleCalls lib = callsOf(backendLibrary());
};

TEST_F(PopAccessTables, AddWritesMaskStatusRightAccountIntoTheTableOfItsMode) {
  POPAccessRecord lan = Rule(0, "192.168.*.*", 1, "SYSTEM", "CONNECT");
  EXPECT_EQ(lib.Add(&lan), 1);
  EXPECT_EQ(access(), "192.168.*.*\t1\tCONNECT\tSYSTEM");
  POPAccessRecord loopback = Rule(0, "127.0.0.1", 1, "Main", "CONNECT");
  EXPECT_EQ(lib.Add(&loopback), 1);
  EXPECT_EQ(access(), "192.168.*.*\t1\tCONNECT\tSYSTEM\r\n127.0.0.1\t1\tCONNECT\tMain");

  POPAccessRecord banned = Rule(7, "10.*.*.*", 1, "SYSTEM", "CONNECT");
  EXPECT_EQ(lib.Add(&banned), 1);
  EXPECT_EQ(deny(), "10.*.*.*\t1\tCONNECT\tSYSTEM");

  // A duplicate compares the mask as text, without regard to case.
  POPAccessRecord again = Rule(0, "127.0.0.1", 1, "main", "connect");
  EXPECT_EQ(lib.Add(&again), 0);
  EXPECT_EQ(access(), "192.168.*.*\t1\tCONNECT\tSYSTEM\r\n127.0.0.1\t1\tCONNECT\tMain");
}

TEST_F(PopAccessTables, FindMatchesTheClientAddressAgainstEachDottedMask) {
  WriteBytes(ConfigFile("POP-ACCESS.TAB"),
             "192.168.1\t1\tCONNECT\tSYSTEM\r\n"
             "192.168.*.*\t1\tCONNECT\tSYSTEM\r\n"
             "10.0.0.*\t0\tCONNECT\tSYSTEM");
  struct Case {
    const char* address;
    int32_t status;
    int result;
    const char* mask;
  } cases[] = {
      {"192.168.1.20", -1, 1, "192.168.*.*"},  // the three-octet rule does not match
      {"192.168.1", -1, 1, "192.168.1"},
      {"10.0.0.7", -1, 1, "10.0.0.*"},
      {"10.0.0.7", 1, 0, ""},  // status takes part
      {"172.16.0.1", -1, 0, ""},
  };
  for (const Case& c : cases) {
    POPAccessRecord query = Rule(0, c.address, c.status);
    EXPECT_EQ(lib.FindFirst(&query), c.result) << c.address;
    if (c.result) {
      EXPECT_STREQ(query.AddressMask, c.mask) << c.address;
      EXPECT_STREQ(query.Account, "SYSTEM");
      EXPECT_STREQ(query.AccessRight, "CONNECT");
    }
  }
  // The deny list is another table.
  POPAccessRecord denied = Rule(1, "192.168.1.20");
  EXPECT_EQ(lib.FindFirst(&denied), 0);
  WriteBytes(ConfigFile("POP-DENY.TAB"), "192.168.1.*\t1\tCONNECT\tSYSTEM");
  EXPECT_EQ(lib.FindFirst(&denied), 1);
  EXPECT_STREQ(denied.AddressMask, "192.168.1.*");
}

TEST_F(PopAccessTables, FindNextCarriesOnFromTheThreadsCursor) {
  WriteBytes(ConfigFile("POP-ACCESS.TAB"),
             "192.168.*.*\t1\tCONNECT\tSYSTEM\r\n*.*.*.*\t1\tCONNECT\tMain\r\n192.*.*.*\t1\tRELAY\tSYSTEM");
  POPAccessRecord query = Rule(0, "192.168.1.20");
  ASSERT_EQ(lib.FindFirst(&query), 1);
  EXPECT_STREQ(query.AddressMask, "192.168.*.*");
  POPAccessRecord next = Rule(0, "192.168.1.20", -1, "SYSTEM");
  ASSERT_EQ(lib.FindNext(&next), 1);
  EXPECT_STREQ(next.AddressMask, "192.*.*.*");
  EXPECT_STREQ(next.AccessRight, "RELAY");
  EXPECT_EQ(lib.FindNext(&next), 0);
}

TEST_F(PopAccessTables, GetEditAndRemoveCompareTheMaskAsText) {
  WriteBytes(ConfigFile("POP-ACCESS.TAB"), "192.168.*.*\t1\tCONNECT\tSYSTEM\r\n10.0.0.1\t1\tCONNECT\tMain");
  POPAccessRecord byAddress = Rule(0, "192.168.1.20");
  EXPECT_EQ(lib.Get(&byAddress), 0);
  POPAccessRecord byMask = Rule(0, "192.168.*.*");
  ASSERT_EQ(lib.Get(&byMask), 1);
  EXPECT_EQ(byMask.Status, 1);
  EXPECT_STREQ(byMask.Account, "SYSTEM");

  // The edited rule stays in the table of the match's Mode.
  POPAccessRecord match = Rule(0, "10.0.0.1"), values = Rule(1, "10.0.0.*", 0, "Main", "CONNECT");
  EXPECT_EQ(lib.Edit(&match, &values), 1);
  EXPECT_EQ(access(), "192.168.*.*\t1\tCONNECT\tSYSTEM\r\n10.0.0.*\t0\tCONNECT\tMain");
  EXPECT_FALSE(tabtest::FileExists(ConfigFile("POP-DENY.TAB")));
  POPAccessRecord nobody = Rule(0, "1.2.3.4");
  EXPECT_EQ(lib.Edit(&nobody, &values), 1);

  POPAccessRecord byAccount = Rule(0, "", -1, "main");
  EXPECT_EQ(lib.Remove(&byAccount), 1);
  EXPECT_EQ(access(), "192.168.*.*\t1\tCONNECT\tSYSTEM");
  EXPECT_EQ(lib.Remove(&byAccount), 0);
  POPAccessRecord inDeny = Rule(1, "");
  EXPECT_EQ(lib.Remove(&inDeny), 0);  // no deny table
}

TEST_F(PopAccessTables, TextsThatWouldBreakTheLineAreRefused) {
  POPAccessRecord tab = Rule(0, "1.2.3.4\t1", 1, "SYSTEM", "CONNECT");
  POPAccessRecord lineBreak = Rule(0, "1.2.3.4", 1, "SYSTEM\r\n*.*.*.*\t1\tRELAY\tSYSTEM", "CONNECT");
  EXPECT_EQ(lib.Add(&tab), 0);
  EXPECT_EQ(lib.Add(&lineBreak), 0);
  EXPECT_FALSE(tabtest::FileExists(ConfigFile("POP-ACCESS.TAB")));
}

TEST_F(PopAccessTables, TheFrontForwardsToThisBackend) {
  void* front = frontLibrary();
  RuleCalls viaFront = callsOf(front);
  POPAccessRecord lan = Rule(0, "192.168.*.*", 1, "SYSTEM", "CONNECT");
  EXPECT_EQ(viaFront.Add(&lan), 1);
  EXPECT_EQ(access(), "192.168.*.*\t1\tCONNECT\tSYSTEM");
  POPAccessRecord client = Rule(0, "192.168.1.20");
  ASSERT_EQ(viaFront.FindFirst(&client), 1);
  EXPECT_STREQ(client.AddressMask, "192.168.*.*");
  EXPECT_EQ(viaFront.FindNext(&client), 0);
  POPAccessRecord match = Rule(0, "192.168.*.*"), values = Rule(0, "192.168.1.*", 1, "SYSTEM", "CONNECT");
  EXPECT_EQ(viaFront.Edit(&match, &values), 1);
  POPAccessRecord got = Rule(0, "192.168.1.*");
  EXPECT_EQ(viaFront.Get(&got), 1);
  EXPECT_EQ(viaFront.Remove(&got), 1);
  EXPECT_EQ(access(), "");

  auto getLastError = reinterpret_cast<int (*)()>(ExportOrDie(front, "POPAccessGetLastError"));
  EXPECT_EQ(getLastError(), 0);
}

}  // namespace
