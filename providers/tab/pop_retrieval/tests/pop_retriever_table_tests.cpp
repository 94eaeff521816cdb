// POPRETREIVER.TAB through the built ZVAIPCTD.so: the exact lines after add,
// edit and remove, the generated history names and the history files that
// edits and removes delete, the scrambled password, the readers, and names
// refused before any file is touched.
#include <dlfcn.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/files.h"
#include "common/registry_access.h"
#include "common/scrambler.h"
#include "platform/registry.h"
#include "providers/interfaces/pop_retrieval/pop_retriever_records.h"
#include "providers/tab/tests/tab_test_home.h"

namespace {

using tabtest::ConfigFile;
using tabtest::FileExists;
using tabtest::ReadBytes;
using tabtest::WriteBytes;

struct Library {
  using Call = int (*)(POPRetrieverRecord*);
  Call add, get, remove, findFirst, findNext;
  int (*edit)(POPRetrieverRecord*, POPRetrieverRecord*);

  static const Library& get_() {
    static Library lib = [] {
      void* handle = dlopen(ZV_APP_DIR "/ZVAIPCTD.so", RTLD_NOW | RTLD_LOCAL);
      if (handle == nullptr) {
        fprintf(stderr, "cannot load ZVAIPCTD.so: %s\n", dlerror());
        abort();
      }
      auto bind = [handle](const char* name) {
        void* symbol = dlsym(handle, name);
        if (symbol == nullptr) {
          fprintf(stderr, "ZVAIPCTD.so has no export %s\n", name);
          abort();
        }
        return symbol;
      };
      Library l{};
      l.add = reinterpret_cast<Call>(bind("POPRetreiverAdd"));
      l.get = reinterpret_cast<Call>(bind("POPRetreiverGet"));
      l.remove = reinterpret_cast<Call>(bind("POPRetreiverRemove"));
      l.findFirst = reinterpret_cast<Call>(bind("POPRetreiverFindFirst"));
      l.findNext = reinterpret_cast<Call>(bind("POPRetreiverFindNext"));
      l.edit = reinterpret_cast<int (*)(POPRetrieverRecord*, POPRetrieverRecord*)>(bind("POPRetreiverEdit"));
      return l;
    }();
    return lib;
  }
};

template <size_t N>
void put(char (&field)[N], const std::string& text) {
  snprintf(field, N, "%s", text.c_str());
}

POPRetrieverRecord Account(const char* mailbox, const char* user, const char* server = "pop.example.com",
                           int32_t port = 110, const char* password = "secret") {
  POPRetrieverRecord r{};
  r.Status = 1;
  put(r.LocalPostoffice, "Main");
  put(r.LocalMailbox, mailbox);
  put(r.MailServer, server);
  r.Port = port;
  r.APOP = 0;
  r.LeaveOnServer = 1;
  put(r.UserName, user);
  put(r.Password, password);
  r.DownloadNewOnly = 1;
  r.CheckEvery = 15;
  r.LastUsed = 0;
  put(r.DownloadedMessagesFile, "CALLERS-NAME");
  return r;
}

// Matches anything.
POPRetrieverRecord AnyAccount() {
  POPRetrieverRecord r{};
  r.Status = r.Port = r.APOP = r.LeaveOnServer = r.DownloadNewOnly = r.CheckEvery = r.LastUsed = -1;
  return r;
}

// What NewDownloadHistoryName gives: 10 to 30 upper-case hexadecimal digits,
// the first number without a leading zero.
bool IsHistoryName(const std::string& name) {
  return name.size() >= 10 && name.size() <= 30 && name[0] != '0' &&
         name.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

int32_t EncryptionKey() { return zv::scrambler::encryptionKeyForReading().value_or(0); }
std::string Scrambled(const std::string& password) { return zv::scrambler::scramble(password, EncryptionKey()); }

// The line of an account as the table holds it.
std::string LineOf(const POPRetrieverRecord& r, const std::string& storedPassword, const std::string& history) {
  auto n = [](int32_t v) { return std::to_string(v); };
  return n(r.Status) + "\t" + r.LocalPostoffice + "\t" + r.LocalMailbox + "\t" + n(r.APOP) + "\t" + n(r.Port) + "\t" +
         r.MailServer + "\t" + r.UserName + "\t" + storedPassword + "\t" + n(r.DownloadNewOnly) + "\t" +
         n(r.CheckEvery) + "\t" + n(r.LastUsed) + "\t" + n(r.LeaveOnServer) + "\t" + history;
}

class AccountTable : public ::testing::Test {
 protected:
  void SetUp() override {
    tabtest::ResetConfiguration();
    zv::reg::deleteValue(zv::reg::Hive::LocalMachine, zv::scrambler::kAuthenticationKey,
                         zv::scrambler::kEncryptionKeyValue);
    // Read once, when the library is first used.
    zv::reg::setString(zv::reg::Hive::LocalMachine, ZV_ROOT_KEY "\\Connectors\\SF", "Mail Root Directory",
                       mailRoot());
    std::filesystem::remove_all(mailRoot());
  }
  static std::string mailRoot() { return tabtest::HomeDirectory() + "/mail"; }
  static std::string table() { return ReadBytes(ConfigFile("POPRETREIVER.TAB")); }
  static std::string historyFile(const char* mailbox, const std::string& name, const char* extension) {
    return mailRoot() + "/Main/mailroot/" + mailbox + "/" + name + extension;
  }
  static void writeHistory(const char* mailbox, const std::string& name) {
    tabtest::MakeFolder(mailRoot() + "/Main/mailroot/" + mailbox);
    for (const char* extension : {".TAB", ".BLK", ".TMP"}) WriteBytes(historyFile(mailbox, name, extension), "x");
  }
  static int historyFiles(const char* mailbox, const std::string& name) {
    int count = 0;
    for (const char* extension : {".TAB", ".BLK", ".TMP"}) count += FileExists(historyFile(mailbox, name, extension));
    return count;
  }
  // Adds an account and gives back the history name it got.
  std::string add(POPRetrieverRecord account) {
    EXPECT_EQ(lib.add(&account), 1) << account.LocalMailbox;
    return account.DownloadedMessagesFile;
  }

  const Library& lib = Library::get_();
};

TEST_F(AccountTable, TheFirstAddCreatesTheTableWithOneLineAndAGeneratedHistoryName) {
  POPRetrieverRecord alice = Account("alice", "alice.remote");
  EXPECT_EQ(lib.add(&alice), 1);
  std::string name = alice.DownloadedMessagesFile;
  EXPECT_TRUE(IsHistoryName(name)) << name;
  ASSERT_NE(EncryptionKey(), 0);  // made at the first write
  EXPECT_EQ(table(), LineOf(alice, Scrambled("secret"), name));
  EXPECT_EQ(table().find("secret"), std::string::npos);

  POPRetrieverRecord bob = Account("bob", "bob.remote", "mail.example.org", 995, "");
  std::string bobName = add(bob);
  EXPECT_NE(bobName, name);
  EXPECT_EQ(table(), LineOf(alice, Scrambled("secret"), name) + "\r\n" + LineOf(bob, "", bobName));
}

TEST_F(AccountTable, AddingTheSameRemoteMailboxForAnotherLocalMailboxIsRefused) {
  add(Account("alice", "alice.remote"));
  std::string before = table();
  POPRetrieverRecord again = Account("carol", "ALICE.remote", "POP.example.com");
  POPRetrieverRecord caller = again;
  EXPECT_EQ(lib.add(&again), 0);
  EXPECT_EQ(std::memcmp(&again, &caller, sizeof again), 0);
  EXPECT_EQ(table(), before);
}

TEST_F(AccountTable, LinesWithoutAHistoryNameGetOneAtTheNextAddEvenARefusedOne) {
  zv::reg::setString(zv::reg::Hive::LocalMachine, zv::scrambler::kAuthenticationKey,
                     zv::scrambler::kEncryptionKeyValue, "31337");
  POPRetrieverRecord old = Account("alice", "alice.remote");
  std::string oldLine = LineOf(old, Scrambled("secret"), "");
  WriteBytes(ConfigFile("POPRETREIVER.TAB"), oldLine + "\r\n\r\n1\tMain\tbob");
  POPRetrieverRecord duplicate = Account("zed", "alice.remote");
  EXPECT_EQ(lib.add(&duplicate), 0);

  // The empty line is gone; both old lines got names of their own.
  std::string lines = table();
  size_t lineEnd = lines.find("\r\n");
  ASSERT_NE(lineEnd, std::string::npos) << lines;
  std::string first = lines.substr(0, lineEnd), second = lines.substr(lineEnd + 2);
  std::string firstName = first.substr(oldLine.size()), secondPrefix = "1\tMain\tbob" + std::string(10, '\t');
  EXPECT_EQ(first.substr(0, oldLine.size()), oldLine);
  EXPECT_TRUE(IsHistoryName(firstName)) << first;
  ASSERT_EQ(second.rfind(secondPrefix, 0), 0u) << second;
  std::string secondName = second.substr(secondPrefix.size());
  EXPECT_TRUE(IsHistoryName(secondName)) << second;
  EXPECT_NE(firstName, secondName);
}

TEST_F(AccountTable, EditKeepsTheHistoryUnlessTheRemoteMailboxChanges) {
  POPRetrieverRecord alice = Account("alice", "alice.remote");
  std::string name = add(alice);
  writeHistory("alice", name);

  POPRetrieverRecord query = AnyAccount();
  put(query.LocalPostoffice, "main");
  put(query.MailServer, "pop.example.com");
  put(query.UserName, "alice.remote");
  POPRetrieverRecord values = alice;
  put(values.Password, "new secret");
  values.LastUsed = 1700000000;
  values.CheckEvery = 5;
  put(values.DownloadedMessagesFile, "IGNORED");
  EXPECT_EQ(lib.edit(&query, &values), 1);
  EXPECT_EQ(table(), LineOf(values, Scrambled("new secret"), name));
  EXPECT_EQ(historyFiles("alice", name), 3);

  // Another remote user name: the history is reset, its name kept.
  POPRetrieverRecord renamed = values;
  put(renamed.UserName, "alice.other");
  EXPECT_EQ(lib.edit(&query, &renamed), 1);
  EXPECT_EQ(table(), LineOf(renamed, Scrambled("new secret"), name));
  EXPECT_EQ(historyFiles("alice", name), 0);
}

TEST_F(AccountTable, AnAccountMovedToAnotherMailboxAndServerLosesTheHistoryInBothFolders) {
  POPRetrieverRecord alice = Account("alice", "alice.remote");
  std::string name = add(alice);
  writeHistory("alice", name);
  writeHistory("carol", name);
  POPRetrieverRecord moved = alice;
  put(moved.LocalMailbox, "carol");
  put(moved.MailServer, "pop.other.org");
  EXPECT_EQ(lib.edit(&alice, &moved), 1);
  EXPECT_EQ(historyFiles("alice", name), 0);
  EXPECT_EQ(historyFiles("carol", name), 0);
}

TEST_F(AccountTable, EditAndRemoveNeedATableAndReturnOneWhenNothingMatches) {
  POPRetrieverRecord alice = Account("alice", "alice.remote");
  EXPECT_EQ(lib.edit(&alice, &alice), 0);
  EXPECT_EQ(lib.remove(&alice), 0);
  EXPECT_FALSE(FileExists(ConfigFile("POPRETREIVER.TAB")));

  add(alice);
  std::string before = table();
  POPRetrieverRecord nobody = Account("alice", "nobody");
  EXPECT_EQ(lib.edit(&nobody, &alice), 1);
  EXPECT_EQ(lib.remove(&nobody), 1);
  EXPECT_EQ(table(), before);
}

TEST_F(AccountTable, RemoveDropsTheAccountAndTheHistoryInItsOwnMailboxFolder) {
  std::string aliceName = add(Account("alice", "alice.remote"));
  std::string bobName = add(Account("bob", "bob.remote"));
  writeHistory("alice", aliceName);
  writeHistory("bob", bobName);
  std::string bobLine = table().substr(table().find("\r\n") + 2);

  POPRetrieverRecord query = AnyAccount();  // no local mailbox named
  put(query.UserName, "ALICE.remote");
  EXPECT_EQ(lib.remove(&query), 1);
  EXPECT_EQ(table(), bobLine);
  EXPECT_EQ(historyFiles("alice", aliceName), 0);
  EXPECT_EQ(historyFiles("bob", bobName), 3);
}

TEST_F(AccountTable, GetFindsOnlyTheExactIdentity) {
  POPRetrieverRecord withServer = Account("alice", "alice.remote");
  POPRetrieverRecord withoutServer = Account("bob", "bob.remote", "");
  std::string name = add(withServer);
  add(withoutServer);

  POPRetrieverRecord found{};
  put(found.LocalPostoffice, "MAIN");
  put(found.MailServer, "Pop.Example.com");
  found.Port = 110;
  put(found.UserName, "alice.REMOTE");
  EXPECT_EQ(lib.get(&found), 1);
  POPRetrieverRecord expected = withServer;
  put(expected.DownloadedMessagesFile, name);
  EXPECT_EQ(std::memcmp(&found, &expected, sizeof found), 0);

  POPRetrieverRecord wildcard = found;
  wildcard.Port = -1;
  EXPECT_EQ(lib.get(&wildcard), 0);
  POPRetrieverRecord emptyServer{};
  put(emptyServer.LocalPostoffice, "Main");
  emptyServer.Port = 110;
  put(emptyServer.UserName, "alice.remote");
  EXPECT_EQ(lib.get(&emptyServer), 0);  // an empty server finds only an empty server
  put(emptyServer.UserName, "bob.remote");
  EXPECT_EQ(lib.get(&emptyServer), 1);
  EXPECT_STREQ(emptyServer.LocalMailbox, "bob");
}

TEST_F(AccountTable, GetWithoutATableGivesTheDefaults) {
  POPRetrieverRecord record = Account("alice", "alice.remote");
  record.Status = 7;
  record.APOP = 1;
  EXPECT_EQ(lib.get(&record), 0);
  EXPECT_EQ(record.Status, 1);
  EXPECT_EQ(record.Port, 0);
  EXPECT_EQ(record.APOP, 0);
  EXPECT_EQ(record.LeaveOnServer, 0);
  EXPECT_STREQ(record.MailServer, "");
  EXPECT_STREQ(record.UserName, "alice.remote");
}

TEST_F(AccountTable, FindWalksTheMatchingAccountsCountingEmptyLines) {
  zv::reg::setString(zv::reg::Hive::LocalMachine, zv::scrambler::kAuthenticationKey,
                     zv::scrambler::kEncryptionKeyValue, "-5");
  POPRetrieverRecord a = Account("alice", "a"), b = Account("bob", "b"), c = Account("alice", "c");
  c.Status = 0;
  WriteBytes(ConfigFile("POPRETREIVER.TAB"),
             LineOf(a, Scrambled("secret"), "A1") + "\r\n\r\n" + LineOf(b, "clear-legacy", "B1") + "\r\n" +
                 LineOf(c, "", "C1"));
  struct Case {
    const char* title;
    POPRetrieverRecord query;
    std::vector<std::string> users;
  };
  POPRetrieverRecord enabled = AnyAccount(), ofAlice = AnyAccount(), all = AnyAccount(), otherPort = AnyAccount();
  enabled.Status = 1;
  put(ofAlice.LocalMailbox, "ALICE");
  otherPort.Port = 995;
  Case cases[] = {
      {"everything", all, {"a", "b", "c"}},
      {"enabled ones", enabled, {"a", "b"}},
      {"one local mailbox", ofAlice, {"a", "c"}},
      {"another port", otherPort, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    std::vector<std::string> users;
    POPRetrieverRecord record = c.query;
    for (int more = lib.findFirst(&record); more; more = lib.findNext(&record)) {
      users.push_back(record.UserName);
      if (users.back() == "b") {
        EXPECT_STREQ(record.Password, "clear-legacy");
      }
      if (users.back() == "a") {
        EXPECT_STREQ(record.Password, "secret");
      }
      record = c.query;
    }
    EXPECT_EQ(users, c.users);
  }
  POPRetrieverRecord legacy{};
  put(legacy.LocalPostoffice, "Main");
  put(legacy.MailServer, "pop.example.com");
  legacy.Port = 110;
  put(legacy.UserName, "b");
  EXPECT_EQ(lib.get(&legacy), 1);
  EXPECT_STREQ(legacy.Password, "clear-legacy");
}

TEST_F(AccountTable, NamesThatWouldLeaveTheirFolderAndTextsThatWouldAddColumnsAreRefused) {
  struct Case {
    const char* title;
    POPRetrieverRecord record;
  };
  std::vector<Case> cases;
  for (const char* mailbox : {"../bob", "..", "a/b", "a\\b", ""}) cases.push_back({mailbox, Account(mailbox, "u")});
  for (const char* postoffice : {"..", "Main/../..", ""}) {
    POPRetrieverRecord r = Account("alice", "u");
    put(r.LocalPostoffice, postoffice);
    cases.push_back({postoffice, r});
  }
  for (const char* text : {"two\tcolumns", "two\r\nlines"}) {
    POPRetrieverRecord user = Account("alice", text), server = Account("alice", "u", text),
                       password = Account("alice", "u", "pop.example.com", 110, text);
    cases.push_back({"user", user});
    cases.push_back({"server", server});
    cases.push_back({"password", password});
  }
  POPRetrieverRecord longest = Account(std::string(63, 'm').c_str(), std::string(127, 'u').c_str(),
                                       std::string(511, 's').c_str(), INT32_MIN, std::string(63, 'p').c_str());
  put(longest.LocalPostoffice, std::string(127, 'o'));
  longest.Status = longest.APOP = longest.LeaveOnServer = longest.DownloadNewOnly = longest.CheckEvery =
      longest.LastUsed = INT32_MIN;
  cases.push_back({"a line too long for the table", longest});
  for (auto& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(lib.add(&c.record), 0);
  }
  EXPECT_FALSE(FileExists(ConfigFile("POPRETREIVER.TAB")));

  POPRetrieverRecord alice = Account("alice", "alice.remote");
  std::string name = add(alice);
  std::string before = table();
  for (auto& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(lib.edit(&alice, &c.record), 0);
  }
  EXPECT_EQ(table(), before);
}

TEST_F(AccountTable, HistoryNamesFromTheTableNeverReachOutsideTheMailboxFolder) {
  tabtest::MakeFolder(mailRoot() + "/Main/mailroot/alice");
  WriteBytes(mailRoot() + "/Main/mailroot/victim.TAB", "keep");
  WriteBytes(mailRoot() + "/keep.TAB", "keep");
  POPRetrieverRecord a = Account("alice", "a"), b = Account("..", "b");
  WriteBytes(ConfigFile("POPRETREIVER.TAB"), LineOf(a, "", "../victim") + "\r\n" + LineOf(b, "", "../keep"));
  POPRetrieverRecord everything = AnyAccount();
  EXPECT_EQ(lib.remove(&everything), 1);
  EXPECT_EQ(table(), "");
  EXPECT_EQ(ReadBytes(mailRoot() + "/Main/mailroot/victim.TAB"), "keep");
  EXPECT_EQ(ReadBytes(mailRoot() + "/keep.TAB"), "keep");
}

}  // namespace
