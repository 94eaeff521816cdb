// ZVAISVTD's calls checked against the bytes of SERVER.TAB, and the server
// front ZVAISV loaded over it as the console loads it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "common/files.h"
#include "common/logging_hook.h"
#include "platform/registry.h"
#include "providers/interfaces/servers/server_records.h"
#include "providers/tab/tests/tab_test_home.h"
#include "testsupport/libraries.h"

namespace {

using tabtest::ConfigFile;
using tabtest::ReadBytes;
using tabtest::WriteBytes;

using RecordCall = int (*)(ServerRecord*);
using EditCall = int (*)(ServerRecord*, ServerRecord*);

struct ServerCalls {
  RecordCall Add, Remove, Get, FindFirst, FindNext;
  EditCall Edit;
};

using testsupport::ExportOrDie;

ServerCalls callsOf(void* library) {
  return {reinterpret_cast<RecordCall>(ExportOrDie(library, "ServerAdd")),
          reinterpret_cast<RecordCall>(ExportOrDie(library, "ServerRemove")),
          reinterpret_cast<RecordCall>(ExportOrDie(library, "ServerGet")),
          reinterpret_cast<RecordCall>(ExportOrDie(library, "ServerFindFirst")),
          reinterpret_cast<RecordCall>(ExportOrDie(library, "ServerFindNext")),
          reinterpret_cast<EditCall>(ExportOrDie(library, "ServerEdit"))};
}

void* backendLibrary() { return tabtest::BuiltLibrary("ZVAISVTD.so"); }

// The front, with its area naming this backend as the console's setup does.
void* frontLibrary() { return tabtest::FrontOver("Providers\\Server", "ZVAISVTD.DLL", "ZVAISV.so"); }

ServerRecord Server(const char* name, int32_t status = -1, const char* address = "", int32_t port = -1) {
  ServerRecord record{};
  std::snprintf(record.DisplayName, sizeof record.DisplayName, "%s", name);
  record.Status = status;
  std::snprintf(record.Address, sizeof record.Address, "%s", address);
  record.Port = port;
  return record;
}

class ServerTable : public ::testing::Test {
 protected:
  void SetUp() override { tabtest::ResetConfiguration(); }
  std::string table() const { return ReadBytes(ConfigFile("SERVER.TAB")); }
  void plant(const char* bytes) const { WriteBytes(ConfigFile("SERVER.TAB"), bytes); }
  const ServerCalls lib = callsOf(backendLibrary());
};

TEST_F(ServerTable, AddWritesNameStatusAddressPortAndRefusesDuplicatesWhateverThePort) {
  ServerRecord main = Server("Main", 1, "mail.example.com", -1);
  EXPECT_EQ(lib.Add(&main), 1);
  EXPECT_EQ(table(), "Main\t1\tmail.example.com\t-1");
  ServerRecord backup = Server("Backup", 1, "10.0.0.2", 8081);
  EXPECT_EQ(lib.Add(&backup), 1);
  EXPECT_EQ(table(), "Main\t1\tmail.example.com\t-1\r\nBackup\t1\t10.0.0.2\t8081");

  ServerRecord sameButPort = Server("MAIN", 1, "Mail.Example.Com", 25);
  EXPECT_EQ(lib.Add(&sameButPort), 0);
  EXPECT_EQ(table(), "Main\t1\tmail.example.com\t-1\r\nBackup\t1\t10.0.0.2\t8081");
  ServerRecord otherStatus = Server("Main", 0, "mail.example.com", -1);
  EXPECT_EQ(lib.Add(&otherStatus), 1);
}

TEST_F(ServerTable, TextsThatWouldBreakTheLineAreRefused) {
  ServerRecord tab = Server("a\tb", 1, "host");
  ServerRecord lineBreak = Server("a", 1, "host\r\nEvil\t1\tx\t1");
  ServerRecord tooLong = Server("long", 1, std::string(1020, 'h').c_str());
  for (ServerRecord* record : {&tab, &lineBreak, &tooLong}) EXPECT_EQ(lib.Add(record), 0);
  EXPECT_FALSE(tabtest::FileExists(ConfigFile("SERVER.TAB")));
  plant("Main\t1\thost\t-1");
  ServerRecord match = Server("Main");
  EXPECT_EQ(lib.Edit(&match, &lineBreak), 0);
  EXPECT_EQ(table(), "Main\t1\thost\t-1");
}

TEST_F(ServerTable, FindListsMatchingServersInTableOrderWithAThreadsOwnCursor) {
  plant("Main\t1\tmail.example.com\t-1\r\n\r\nBackup\t0\t10.0.0.2\t8081\r\nThird\t1\tthird\t25");
  // A found record becomes the next query unless the caller starts afresh.
  ServerRecord any = Server("", -1, "");
  std::vector<std::string> names;
  std::vector<int32_t> ports;
  for (int found = lib.FindFirst(&any); found; found = lib.FindNext(&any)) {
    names.push_back(any.DisplayName);
    ports.push_back(any.Port);
    any = Server("", -1, "");
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Main", "Backup", "Third"}));
  EXPECT_EQ(ports, (std::vector<int32_t>{-1, 8081, 25}));

  ServerRecord active = Server("", 1, "");
  ASSERT_EQ(lib.FindFirst(&active), 1);
  EXPECT_STREQ(active.DisplayName, "Main");
  std::thread other([this] {
    ServerRecord query = Server("", -1, "");
    EXPECT_EQ(lib.FindFirst(&query), 1);
    EXPECT_STREQ(query.DisplayName, "Main");
  });
  other.join();
  // A fresh query carries on from this thread's cursor, past the Backup line.
  active = Server("", 1, "");
  ASSERT_EQ(lib.FindNext(&active), 1);
  EXPECT_STREQ(active.DisplayName, "Third");
  EXPECT_EQ(lib.FindNext(&active), 0);
}

TEST_F(ServerTable, GetComparesNameStatusAndAddressButNeverThePort) {
  plant("Main\t1\tmail.example.com\t-1\r\nBackup\t0\t10.0.0.2\t8081\r\nShort");
  struct Case {
    const char* name;
    int32_t status;
    const char* address;
    int result;
    const char* foundName;
    int32_t foundPort;
  } cases[] = {
      {"backup", -1, "", 1, "Backup", 8081},
      {"", 0, "", 1, "Backup", 8081},
      {"", -1, "MAIL.EXAMPLE.COM", 1, "Main", -1},
      {"Main", 0, "", 0, "", 0},
      {"short", -1, "", 1, "Short", 0},  // missing columns read as empty and 0
      {"nobody", -1, "", 0, "", 0},
  };
  for (const Case& c : cases) {
    ServerRecord record = Server(c.name, c.status, c.address, 4242);
    EXPECT_EQ(lib.Get(&record), c.result) << c.name;
    if (c.result) {
      EXPECT_STREQ(record.DisplayName, c.foundName);
      EXPECT_EQ(record.Port, c.foundPort);
    } else {
      EXPECT_EQ(record.Port, 4242);  // untouched
    }
  }
}

TEST_F(ServerTable, GetComparesLaterLinesWithTheValuesCopiedFromEarlierOnes) {
  // The first line fills the record; only a later line equal to it in name,
  // status and address can replace it.
  plant("A\t1\thost\t10\r\nB\t1\thost\t20\r\na\t1\tHOST\t30");
  ServerRecord record = Server("", 1, "");
  ASSERT_EQ(lib.Get(&record), 1);
  EXPECT_STREQ(record.DisplayName, "a");
  EXPECT_EQ(record.Port, 30);
}

TEST_F(ServerTable, EditRewritesMatchingLinesAndSucceedsWhenNothingMatched) {
  ServerRecord match = Server("main"), values = Server("Main", 1, "new.example.com", 8081);
  EXPECT_EQ(lib.Edit(&match, &values), 0);  // no table
  plant("Main\t1\tmail.example.com\t-1\r\nBackup\t0\t10.0.0.2\t8081");
  EXPECT_EQ(lib.Edit(&match, &values), 1);
  EXPECT_EQ(table(), "Main\t1\tnew.example.com\t8081\r\nBackup\t0\t10.0.0.2\t8081");
  ServerRecord nobody = Server("nobody");
  EXPECT_EQ(lib.Edit(&nobody, &values), 1);
  EXPECT_EQ(table(), "Main\t1\tnew.example.com\t8081\r\nBackup\t0\t10.0.0.2\t8081");
}

TEST_F(ServerTable, RemoveDropsMatchingLinesAndSaysWhetherAnyWent) {
  plant("Main\t1\tmail.example.com\t-1\r\nBackup\t0\t10.0.0.2\t8081\r\nThird\t0\tthird\t25");
  ServerRecord disabled = Server("", 0, "");
  EXPECT_EQ(lib.Remove(&disabled), 1);
  EXPECT_EQ(table(), "Main\t1\tmail.example.com\t-1");
  EXPECT_EQ(lib.Remove(&disabled), 0);
  EXPECT_EQ(table(), "Main\t1\tmail.example.com\t-1");
}

TEST_F(ServerTable, TheFrontForwardsToThisBackend) {
  void* front = frontLibrary();
  ServerCalls viaFront = callsOf(front);
  ServerRecord main = Server("Main", 1, "mail.example.com", -1);
  EXPECT_EQ(viaFront.Add(&main), 1);
  EXPECT_EQ(table(), "Main\t1\tmail.example.com\t-1");
  ServerRecord query = Server("", -1, "");
  ASSERT_EQ(viaFront.FindFirst(&query), 1);
  EXPECT_STREQ(query.Address, "mail.example.com");
  EXPECT_EQ(viaFront.FindNext(&query), 0);
  ServerRecord match = Server("Main"), values = Server("Main", 1, "other", 25);
  EXPECT_EQ(viaFront.Edit(&match, &values), 1);
  ServerRecord got = Server("main");
  ASSERT_EQ(viaFront.Get(&got), 1);
  EXPECT_EQ(got.Port, 25);
  EXPECT_EQ(viaFront.Remove(&match), 1);
  EXPECT_EQ(table(), "");

  auto getStatus = reinterpret_cast<RecordCall>(ExportOrDie(front, "ServerGetStatus"));
  auto getLastError = reinterpret_cast<int (*)()>(ExportOrDie(front, "ServerGetLastError"));
  auto setLogging = reinterpret_cast<int (*)(intptr_t, ZvLoggingCallback, intptr_t, intptr_t)>(
      ExportOrDie(front, "SetLoggingFunction"));
  EXPECT_EQ(getStatus(nullptr), 1);
  EXPECT_EQ(getLastError(), 0);
  EXPECT_EQ(setLogging(1, [](intptr_t, intptr_t, intptr_t, int, const char*) {}, 2, 3), 0);  // the backend keeps none
}

}  // namespace
