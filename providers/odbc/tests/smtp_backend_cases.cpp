// ZVAISMDB over SQLite: address masks, patterns and the domain columns.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "providers/interfaces/smtp/smtp_records.h"
#include "providers/odbc/tests/odbc_test_database.h"
#include "providers/tab/tests/tab_test_home.h"

namespace {

using tabtest::CallExport;

void* smdb() {
  static void* library = [] {
    odbctest::ConfigureArea("Connectors\\SMTP\\Providers\\Configuration");
    return tabtest::BuiltLibrary("ZVAISMDB.so");
  }();
  return library;
}

template <class... Args>
int call(const char* name, Args*... args) {
  return CallExport(smdb(), name, args...);
}

SMTPAccessRecord Access(int32_t mode, const char* mask, const char* account = "", int32_t status = -1,
                        const char* right = "") {
  SMTPAccessRecord r{};
  r.Mode = mode;
  std::snprintf(r.AddressMask, sizeof r.AddressMask, "%s", mask);
  r.Status = status;
  std::snprintf(r.Account, sizeof r.Account, "%s", account);
  std::snprintf(r.AccessRight, sizeof r.AccessRight, "%s", right);
  return r;
}

SMTPBlacklistRecord Banned(const char* target, const char* banned) {
  SMTPBlacklistRecord r{};
  std::snprintf(r.TargetDomainName, sizeof r.TargetDomainName, "%s", target);
  std::snprintf(r.BannedDomainName, sizeof r.BannedDomainName, "%s", banned);
  r.Status = -1;
  return r;
}

class SmtpDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    smdb();
    odbctest::EmptyTables();
  }
};

TEST_F(SmtpDatabase, AFindWithAModeReturnsEveryCoveringMaskInIdOrder) {
  for (const char* mask : {"10.1.2.3", "10.*.*.*", "10.1.*.*", "10.1.2.*", "10.1.3.*", "11.*.*.*", "10.1.2.30"}) {
    SMTPAccessRecord r = Access(1, mask, "SYSTEM", 1, "RELAY");
    ASSERT_EQ(call("SMTPAccessAdd", &r), 1);
  }
  SMTPAccessRecord other = Access(0, "10.*.*.*", "SYSTEM", 1, "CONNECT");
  ASSERT_EQ(call("SMTPAccessAdd", &other), 1);

  std::string found;
  SMTPAccessRecord q = Access(1, "10.1.2.3");
  for (int r = call("SMTPAccessFindFirst", &q); r == 1; r = call("SMTPAccessFindNext", &q))
    found += std::string(q.AddressMask) + " ";
  EXPECT_EQ(found, "10.1.2.3 10.*.*.* 10.1.*.* 10.1.2.* ");

  std::string literal;
  SMTPAccessRecord noMode = Access(-1, "10.1.2.3");
  for (int r = call("SMTPAccessFindFirst", &noMode); r == 1; r = call("SMTPAccessFindNext", &noMode))
    literal += std::string(noMode.AddressMask) + " ";
  EXPECT_EQ(literal, "10.1.2.3 ");

  SMTPAccessRecord pattern = Access(1, "10.1.*");
  ASSERT_EQ(call("SMTPAccessGet", &pattern), 1);
  EXPECT_STREQ(pattern.AddressMask, "10.1.2.3");
  EXPECT_STREQ(pattern.AccessRight, "RELAY");
}

TEST_F(SmtpDatabase, BlacklistPatternsOnlyAfterTheFirstTerm) {
  SMTPBlacklistRecord r = Banned("local.test", "spam.example");
  r.Status = 1;
  ASSERT_EQ(call("SMTPBlacklistAdd", &r), 1);
  SMTPBlacklistRecord pattern = Banned("local.test", "*.example");
  EXPECT_EQ(call("SMTPBlacklistGet", &pattern), 1);
  SMTPBlacklistRecord firstTerm = Banned("*.test", "");
  EXPECT_EQ(call("SMTPBlacklistGet", &firstTerm), 0);
}

TEST_F(SmtpDatabase, DomainColumnsRoundTripAndEditKeepsMinusOnes) {
  SMTPDomainRecord d{};
  std::snprintf(d.DomainName, sizeof d.DomainName, "%s", "main.test");
  d.Status = 1;
  d.RedirectionStatus = 0;
  std::snprintf(d.RedirectionHosts, sizeof d.RedirectionHosts, "%s", "a;b");
  std::snprintf(d.Account, sizeof d.Account, "%s", "main");
  d.RetainMode = 3;
  d.PollForMessages = 4;
  std::snprintf(d.UpStreamHost, sizeof d.UpStreamHost, "%s", "up'stream");
  d.PollInterval = 5;
  d.AliasMode = 6;
  std::snprintf(d.AliasValue, sizeof d.AliasValue, "%s", "alias");
  ASSERT_EQ(call("SMTPDomainAdd", &d), 1);

  SMTPDomainRecord match{};
  std::snprintf(match.DomainName, sizeof match.DomainName, "%s", "main.test");
  match.Status = match.RedirectionStatus = -1;
  SMTPDomainRecord values = d;
  values.RetainMode = -1;
  values.UpStreamHost[0] = '\0';
  values.PollInterval = 9;
  ASSERT_EQ(call("SMTPDomainEdit", &match, &values), 1);

  SMTPDomainRecord got = match;
  ASSERT_EQ(call("SMTPDomainGet", &got), 1);
  EXPECT_EQ(got.RetainMode, 3);
  EXPECT_EQ(got.PollForMessages, 4);
  EXPECT_STREQ(got.UpStreamHost, "");
  EXPECT_EQ(got.PollInterval, 9);
  EXPECT_EQ(got.AliasMode, 6);
  EXPECT_STREQ(got.AliasValue, "alias");
  EXPECT_STREQ(got.RedirectionHosts, "a;b");
  EXPECT_EQ(CallExport<>(smdb(), "Initialize"), 1);
}

}  // namespace
