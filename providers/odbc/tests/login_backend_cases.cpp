// ZVAIAUDB over SQLite: scrambled passwords and the lookups of a login.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/change_batch.h"
#include "platform/look_ahead.h"
#include "providers/interfaces/logins/login_record.h"
#include "providers/interfaces/po_records.h"
#include "providers/odbc/tests/odbc_test_database.h"
#include "providers/tab/tests/potd_library.h"
#include "providers/tab/tests/tab_test_home.h"

namespace {

using tabtest::CallExport;

void* audb() {
  static void* library = [] {
    odbctest::ConfigureArea("Providers\\Authentication");
    return tabtest::BuiltLibrary("ZVAIAUDB.so");
  }();
  return library;
}

template <class... Args>
int call(const char* name, Args*... args) {
  return CallExport(audb(), name, args...);
}

LoginRecord Login(const char* user, const char* password, const char* account = "", int32_t status = -1,
                  const char* rights = "", const char* description = "") {
  LoginRecord r{};
  std::snprintf(r.UserName, sizeof r.UserName, "%s", user);
  std::snprintf(r.Password, sizeof r.Password, "%s", password);
  std::snprintf(r.Account, sizeof r.Account, "%s", account);
  std::snprintf(r.Rights, sizeof r.Rights, "%s", rights);
  std::snprintf(r.Description, sizeof r.Description, "%s", description);
  r.Status = status;
  return r;
}

class LoginDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    audb();
    odbctest::EmptyTables();
  }
};

TEST_F(LoginDatabase, PasswordsAreStoredScrambledAndComeBackInClear) {
  LoginRecord bob = Login("bob@main", "it's=secret", "main", 1, "USER", "Bob's login");
  ASSERT_EQ(call("LoginAdd", &bob), 1);
  EXPECT_STREQ(bob.Password, "it's=secret");  // the caller sees the clear text again
  EXPECT_EQ(odbctest::Count("AUTH"), 1);
  EXPECT_EQ(odbctest::Count("AUTH", "Password LIKE '%secret%'"), 0);

  LoginRecord plain = Login("carol@main", "pw", "main", 1, "USER");
  ASSERT_EQ(call("LoginAdd", &plain), 1);

  struct Case {
    const char* user;
    const char* password;
    int result;
  } cases[] = {
      {"carol@main", "pw", 1},
      {"carol@main", "wrong", 0},
      {"nobody@main", "pw", 0},
      {"bob@main", "it's=secret", 0},  // a password with "=" is never found
      {"carol=x", "pw", 0},
  };
  for (const Case& c : cases) {
    LoginRecord query = Login(c.user, c.password);
    EXPECT_EQ(call("LoginGet", &query), c.result) << c.user << " " << c.password;
    if (c.result == 1) {
      EXPECT_STREQ(query.Password, c.password);
      EXPECT_STREQ(query.Account, "main");
      EXPECT_STREQ(query.Rights, "USER");
    }
  }

  // Enumerations give the stored form.
  LoginRecord all = Login("", "");
  std::string users;
  for (int r = call("LoginFindFirst", &all); r == 1; r = call("LoginFindNext", &all)) {
    users += all.UserName;
    users += ";";
    EXPECT_STRNE(all.Password, "pw");
  }
  EXPECT_EQ(users, "bob@main;carol@main;");
}

TEST_F(LoginDatabase, EditChangesThePasswordButNeverTheDescription) {
  LoginRecord carol = Login("carol@main", "old", "main", 1, "USER", "first");
  ASSERT_EQ(call("LoginAdd", &carol), 1);
  LoginRecord match = Login("carol@main", "old");
  LoginRecord values = Login("carol@main", "new", "main", -1, "ADMIN", "second");
  ASSERT_EQ(call("LoginEdit", &match, &values), 1);
  LoginRecord query = Login("carol@main", "new");
  ASSERT_EQ(call("LoginGet", &query), 1);
  EXPECT_STREQ(query.Rights, "ADMIN");
  EXPECT_STREQ(query.Description, "first");
  EXPECT_EQ(query.Status, 1);

  LoginRecord gone = Login("carol@main", "new");
  EXPECT_EQ(call("LoginRemove", &gone), 1);
  LoginRecord again = Login("carol@main", "new");
  EXPECT_EQ(call("LoginGet", &again), 0);
}

// Mailboxes and their logins made in turn in one batch, by two backends over
// one database: neither waits for the other, and both tables get every row at
// the batch's end (where the database lets one writer in at a time, both
// run in one transaction on one connection).
TEST_F(LoginDatabase, TwoBackendsOfOneBatchWriteInTurn) {
  odbctest::ConfigureArea("Connectors\\SF\\Providers\\Configuration");
  void* podb = tabtest::BuiltLibrary("ZVAIPODB.so");
  PostofficeRecord po = tabtest::Postoffice("Turns", 1);
  ASSERT_EQ(CallExport(podb, "PostofficeAdd", &po), 1);
  const bool mariadb = std::getenv("ZV_TEST_MARIADB_SOCKET") != nullptr;
  zv::batch::Scope batch;
  for (int n = 0; n < 50; ++n) {
    const std::string name = "u" + std::to_string(n);
    MailboxRecord box = tabtest::Mailbox("Turns", name.c_str(), 1, -1, 0);
    ASSERT_EQ(CallExport(podb, "MailboxAdd", &box), 1) << n;
    LoginRecord login = Login((name + "@Turns").c_str(), "pw", "Turns", 1, "USER");
    ASSERT_EQ(call("LoginAdd", &login), 1) << n;
  }
  EXPECT_EQ(odbctest::Count("AUTH") + odbctest::Count("MAILBOX"), 0) << (mariadb ? "MariaDB" : "SQLite");
  EXPECT_TRUE(batch.Commit());
  EXPECT_EQ(odbctest::Count("MAILBOX"), 50);
  EXPECT_EQ(odbctest::Count("AUTH"), 50);
}

// A walk of one backend goes on while another backend of the batch writes
// (over a one-writer database both run in one transaction on one connection).
TEST_F(LoginDatabase, AWalkGoesOnWhileAnotherBackendOfTheBatchWrites) {
  odbctest::ConfigureArea("Connectors\\SF\\Providers\\Configuration");
  void* podb = tabtest::BuiltLibrary("ZVAIPODB.so");
  PostofficeRecord po = tabtest::Postoffice("Walk", 1);
  ASSERT_EQ(CallExport(podb, "PostofficeAdd", &po), 1);
  for (int n = 0; n < 30; ++n) {
    MailboxRecord box = tabtest::Mailbox("Walk", ("w" + std::to_string(n)).c_str(), 1, -1, 0);
    ASSERT_EQ(CallExport(podb, "MailboxAdd", &box), 1) << n;
  }
  zv::batch::Scope batch;
  int walked = 0;
  MailboxRecord box = tabtest::Mailbox("Walk", "");
  for (int r = CallExport(podb, "MailboxFindFirst", &box); r == 1; r = CallExport(podb, "MailboxFindNext", &box)) {
    LoginRecord login = Login((std::string(box.Mailbox) + "@Walk").c_str(), "pw", "Walk", 1, "USER");
    ASSERT_EQ(call("LoginAdd", &login), 1) << box.Mailbox;
    ++walked;
  }
  EXPECT_EQ(walked, 30);
  EXPECT_TRUE(batch.Commit());
  EXPECT_EQ(odbctest::Count("AUTH"), 30);
}

// A walk begun in a batch by a backend that runs in another's transaction
// goes on after the batch has ended.
TEST_F(LoginDatabase, AWalkBegunInABatchGoesOnAfterIt) {
  odbctest::ConfigureArea("Connectors\\SF\\Providers\\Configuration");
  void* podb = tabtest::BuiltLibrary("ZVAIPODB.so");
  PostofficeRecord po = tabtest::Postoffice("After", 1);
  ASSERT_EQ(CallExport(podb, "PostofficeAdd", &po), 1);
  for (int n = 0; n < 10; ++n) {
    MailboxRecord box = tabtest::Mailbox("After", ("a" + std::to_string(n)).c_str(), 1, -1, 0);
    ASSERT_EQ(CallExport(podb, "MailboxAdd", &box), 1) << n;
  }
  int walked = 0;
  MailboxRecord box = tabtest::Mailbox("After", "");
  {
    zv::batch::Scope batch;
    LoginRecord first = Login("first@After", "pw", "After", 1, "USER");
    ASSERT_EQ(call("LoginAdd", &first), 1);
    ASSERT_EQ(CallExport(podb, "MailboxFindFirst", &box), 1);
    ++walked;
    EXPECT_TRUE(batch.Commit());
  }
  while (CallExport(podb, "MailboxFindNext", &box) == 1) ++walked;
  EXPECT_EQ(walked, 10);
  EXPECT_EQ(odbctest::Count("AUTH"), 1);
}

// Look-ups of announced names, read many at once, answer as each alone
// does; a change of the table between the read and the look-up shows.
TEST_F(LoginDatabase, LookUpsOfAnnouncedNamesAnswerAsEachAloneDoes) {
  std::vector<std::string> names;
  {
    zv::batch::Scope batch;
    for (int i = 0; i < 230; ++i) {
      names.push_back("u" + std::to_string(i) + "@ahead");
      LoginRecord login = Login(names.back().c_str(), ("pw" + std::to_string(i)).c_str(), "ahead", 1, "USER");
      ASSERT_EQ(call("LoginAdd", &login), 1);
    }
    LoginRecord second = Login("u5@ahead", "later", "other", 1, "USER");
    ASSERT_EQ(call("LoginAdd", &second), 1);
    LoginRecord mixed = Login("Mixed@ahead", "shouted", "ahead", 1, "USER");
    ASSERT_EQ(call("LoginAdd", &mixed), 1);
    ASSERT_TRUE(batch.Commit());
  }
  for (const char* more : {"mixed@ahead", "nobody@ahead", "u7@ahead", "bad=name@ahead"}) names.push_back(more);
  auto answer = [&](const std::string& name) {
    LoginRecord query = Login(name.c_str(), "");
    const int result = call("LoginGet", &query);
    return std::to_string(result) + " " + query.UserName + " " + query.Password + " " + query.Account;
  };
  std::vector<std::string> alone, announced;
  for (const std::string& name : names) alone.push_back(answer(name));
  {
    const zv::lookahead::Keys ahead(kLoginUserNamesAhead, names);
    for (const std::string& name : names) announced.push_back(answer(name));
  }
  EXPECT_EQ(announced, alone);
  EXPECT_EQ(alone[5], "1 u5@ahead pw5 ahead");

  // Read ahead with u0, then changed: an edit, a removal, an add, and an add
  // a batch still holds when the look-ahead reads.
  const zv::lookahead::Keys ahead(kLoginUserNamesAhead,
                                  {"u0@ahead", "u1@ahead", "u2@ahead", "new@ahead", "held@ahead"});
  EXPECT_EQ(answer("u0@ahead"), "1 u0@ahead pw0 ahead");
  LoginRecord match = Login("u1@ahead", "");
  LoginRecord values = Login("u1@ahead", "changed", "ahead", 1, "USER");
  ASSERT_EQ(call("LoginEdit", &match, &values), 1);
  EXPECT_EQ(answer("u1@ahead"), "1 u1@ahead changed ahead");
  LoginRecord removed = Login("u2@ahead", "");
  ASSERT_EQ(call("LoginRemove", &removed), 1);
  EXPECT_EQ(answer("u2@ahead").substr(0, 2), "0 ");
  LoginRecord added = Login("new@ahead", "fresh", "ahead", 1, "USER");
  ASSERT_EQ(call("LoginAdd", &added), 1);
  EXPECT_EQ(answer("new@ahead"), "1 new@ahead fresh ahead");
  zv::batch::Scope batch;
  EXPECT_EQ(answer("u0@ahead"), "1 u0@ahead pw0 ahead");  // reads ahead again, in the batch
  LoginRecord held = Login("held@ahead", "kept", "ahead", 1, "USER");
  ASSERT_EQ(call("LoginAdd", &held), 1);
  EXPECT_EQ(answer("held@ahead"), "1 held@ahead kept ahead");
  EXPECT_TRUE(batch.Commit());
}

}  // namespace

namespace {

// The look-ups by name (a login by user name, a map by source or
// destination address, a domain by name, a directory entry by its mail
// address) have indexes of their own in the store's schema, so none of them
// reads the whole table.
TEST(OdbcSchema, TheLookUpsByNameHaveIndexes) {
  const char* indexes =
      "'AUTH_USERNAME', 'ADDRESS_MAP_SOURCE', 'ADDRESS_MAP_DESTINATION', 'DOMAIN_NAME', 'DIRECTORY_MAIL_ADDRESS'";
  const bool mariadb = std::getenv("ZV_TEST_MARIADB_SOCKET") != nullptr;
  if (mariadb) {
    EXPECT_EQ(odbctest::Count("information_schema.STATISTICS",
                              "TABLE_SCHEMA = DATABASE() AND INDEX_NAME IN (" + std::string(indexes) + ")"),
              5);
    // Each on its column, first in the index.
    EXPECT_EQ(odbctest::Count("information_schema.STATISTICS",
                              "TABLE_SCHEMA = DATABASE() AND SEQ_IN_INDEX = 1 AND "
                              "CONCAT(TABLE_NAME, '.', COLUMN_NAME) IN ('AUTH.UserName', 'ADDRESS_MAP.SourceAddress', "
                              "'ADDRESS_MAP.DestinationAddress', 'DOMAIN.DomainName', 'DIRECTORY.MailAddress')"),
              5);
  } else {
    EXPECT_EQ(odbctest::Count("sqlite_master", "type = 'index' AND name IN (" + std::string(indexes) + ")"), 5);
    EXPECT_EQ(odbctest::Count("sqlite_master", "type = 'index' AND name = 'AUTH_USERNAME' AND tbl_name = 'AUTH' AND "
                                               "sql LIKE '%(UserName)'"),
              1);
  }
}

}  // namespace
