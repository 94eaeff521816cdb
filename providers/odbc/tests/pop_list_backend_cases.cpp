// ZVAIPSDB and ZVAILSDB over SQLite.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "providers/interfaces/lists/list_records.h"
#include "providers/interfaces/pop_access/pop_access_records.h"
#include "providers/odbc/tests/odbc_test_database.h"
#include "providers/tab/tests/tab_test_home.h"

namespace {

using tabtest::CallExport;

void* psdb() {
  static void* library = [] {
    odbctest::ConfigureArea("Services\\POP\\Providers\\Configuration");
    return tabtest::BuiltLibrary("ZVAIPSDB.so");
  }();
  return library;
}

void* lsdb() {
  static void* library = [] {
    odbctest::ConfigureArea("Connectors\\LS\\Providers\\Configuration");
    return tabtest::BuiltLibrary("ZVAILSDB.so");
  }();
  return library;
}

template <size_t N>
void put(char (&field)[N], const char* text) {
  std::snprintf(field, N, "%s", text);
}

POPAccessRecord Rule(int32_t mode, const char* mask, const char* account = "") {
  POPAccessRecord r{};
  r.Mode = mode;
  put(r.AddressMask, mask);
  r.Status = -1;
  put(r.Account, account);
  return r;
}

// Every integer -1 and every text empty: a match on nothing.
ListRecord EmptyList() {
  ListRecord r;
  std::memset(&r, 0, sizeof r);
  int32_t* ints[] = {&r.ListType, &r.Status, &r.HeaderAnnotationStatus, &r.FooterAnnotationStatus,
                     &r.SubscribeMessageFileStatus, &r.UnsubscribeMessageFileStatus, &r.SubjectSuffixStatus,
                     &r.SubjectPrefixStatus, &r.HelpMessageFileStatus, &r.RemovalMessageFileStatus, &r.ReplyToMode,
                     &r.MaxMessageSize, &r.PostingMode, &r.SubScriptionMode, &r.AuthenticationMode, &r.DigestMode,
                     &r.DigestAnnotationMode, &r.DigestAttachmentMode, &r.DigestMessageSeparationMode,
                     &r.DigestSchedulingStatus, &r.DigestSchedulingMode, &r.DigestSchedulingInterval,
                     &r.FromAddressMode};
  for (int32_t* p : ints) *p = -1;
  return r;
}

class PopListDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    psdb();
    lsdb();
    odbctest::EmptyTables();
  }
};

TEST_F(PopListDatabase, PopRulesMatchPatternsOnlyWithAModeAndNeverExpandAddresses) {
  for (const char* mask : {"10.1.2.3", "10.1.*.*"}) {
    POPAccessRecord r = Rule(1, mask, "SYSTEM");
    r.Status = 1;
    ASSERT_EQ(CallExport(psdb(), "POPAccessAdd", &r), 1);
  }
  POPAccessRecord pattern = Rule(1, "10.1.2.*");
  ASSERT_EQ(CallExport(psdb(), "POPAccessGet", &pattern), 1);
  EXPECT_STREQ(pattern.AddressMask, "10.1.2.3");
  POPAccessRecord literal = Rule(-1, "10.1.*.*");
  ASSERT_EQ(CallExport(psdb(), "POPAccessGet", &literal), 1);
  EXPECT_STREQ(literal.AddressMask, "10.1.*.*");

  int found = 0;
  POPAccessRecord address = Rule(1, "10.1.2.3");
  for (int r = CallExport(psdb(), "POPAccessFindFirst", &address); r == 1;
       r = CallExport(psdb(), "POPAccessFindNext", &address))
    ++found;
  EXPECT_EQ(found, 1);
}

TEST_F(PopListDatabase, ListsKeepAllTheirColumnsAndEditsFollowTheMinusOneRules) {
  ListRecord list = EmptyList();
  put(list.ListName, "news");
  put(list.AccountName, "main");
  list.ListType = 1;
  list.Status = 1;
  put(list.SubjectPrefix, "[news]");
  list.MaxMessageSize = 500;
  put(list.Password, "list'pw");
  list.FromAddressMode = 7;
  ASSERT_EQ(CallExport(lsdb(), "ListAdd", &list), 1);

  ListRecord query = EmptyList();
  put(query.ListName, "news");
  put(query.AccountName, "main");
  ASSERT_EQ(CallExport(lsdb(), "ListGet", &query), 1);
  EXPECT_EQ(query.MaxMessageSize, 500);
  EXPECT_EQ(query.FromAddressMode, 7);
  EXPECT_STREQ(query.Password, "list'pw");
  EXPECT_STREQ(query.SubjectPrefix, "[news]");

  ListRecord values = query;
  values.MaxMessageSize = -1;
  values.SubjectPrefix[0] = '\0';
  ListRecord match = EmptyList();
  put(match.ListName, "news");
  ASSERT_EQ(CallExport(lsdb(), "ListEdit", &match, &values), 1);
  ListRecord after = EmptyList();
  put(after.ListName, "news");
  ASSERT_EQ(CallExport(lsdb(), "ListGet", &after), 1);
  EXPECT_EQ(after.MaxMessageSize, 500);
  EXPECT_STREQ(after.SubjectPrefix, "");

  for (const char* address : {"a@x", "b@x"}) {
    ListMemberRecord m{};
    put(m.Address, address);
    put(m.AccountName, "main");
    put(m.ListName, "news");
    ASSERT_EQ(CallExport(lsdb(), "ListMemberAdd", &m), 1);
  }
  ListMemberRecord other{};
  put(other.Address, "c@x");
  put(other.AccountName, "main");
  put(other.ListName, "other");
  ASSERT_EQ(CallExport(lsdb(), "ListMemberAdd", &other), 1);

  std::string members;
  ListMemberRecord q{};
  put(q.AccountName, "main");
  put(q.ListName, "news");
  q.ListMemberType = 42;
  for (int r = CallExport(lsdb(), "ListMemberFindFirst", &q); r == 1; r = CallExport(lsdb(), "ListMemberFindNext", &q))
    members += std::string(q.Address) + " ";
  EXPECT_EQ(members, "a@x b@x ");
  EXPECT_EQ(q.ListMemberType, 42);
}

// A row an administrator wrote by hand, NULL in every column but its name:
// read back it shows empty texts and 0s, and that record, as the match of an
// edit or a removal, finds it.
TEST_F(PopListDatabase, AListRowWithNullColumnsIsEditedAndRemovedByTheRecordReadBack) {
  ASSERT_TRUE(odbctest::Execute("INSERT INTO LIST (ListName, AccountName) VALUES ('hand', 'main')"));
  ListRecord read = EmptyList();
  put(read.ListName, "hand");
  put(read.AccountName, "main");
  ASSERT_EQ(CallExport(lsdb(), "ListGet", &read), 1);
  EXPECT_EQ(read.HeaderAnnotationStatus, 0);
  EXPECT_STREQ(read.Description, "");

  ListRecord match = read;
  ListRecord values = read;
  put(values.Description, "edited");
  ASSERT_EQ(CallExport(lsdb(), "ListEdit", &match, &values), 1);
  EXPECT_EQ(odbctest::Count("LIST", "Description='edited'"), 1);

  ListRecord again = EmptyList();
  put(again.ListName, "hand");
  ASSERT_EQ(CallExport(lsdb(), "ListGet", &again), 1);
  ASSERT_TRUE(odbctest::Execute("UPDATE LIST SET ListType=NULL, Status=NULL"));
  again.ListType = 0;
  again.Status = 0;
  ASSERT_EQ(CallExport(lsdb(), "ListRemove", &again), 1);
  EXPECT_EQ(odbctest::Count("LIST"), 0);
}

}  // namespace
