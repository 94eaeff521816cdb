// ZVAISMTD loaded as the SMTP configuration front loads it (dlopen,
// RTLD_LOCAL), checked against the exact bytes of its four tables.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/files.h"
#include "providers/interfaces/smtp/smtp_records.h"
#include "providers/tab/tests/tab_test_home.h"

namespace {

using tabtest::ConfigFile;
using tabtest::ReadBytes;
using tabtest::WriteBytes;

void* library() { return tabtest::BuiltLibrary("ZVAISMTD.so"); }

// Takes one record for most exports and two, match then values, for the Edit ones.
template <class... Records>
int call(const char* name, Records*... records) {
  return tabtest::CallExport(library(), name, records...);
}

// Cuts text that is too long and always ends it with a zero. The builders below start from zeroed
// records, so the bytes after the text stay zero, which the memcmp checks depend on.
template <size_t N>
void put(char (&field)[N], const char* text) {
  snprintf(field, N, "%s", text);
}

// The defaults build a query: Status -1 and empty texts take no part in the comparison. Note that
// account comes before right here, while the stored line has AccessRight before Account.
SMTPAccessRecord Access(int32_t mode, const char* mask, int32_t status = -1, const char* account = "",
                        const char* right = "") {
  SMTPAccessRecord r{};
  r.Mode = mode;
  put(r.AddressMask, mask);
  r.Status = status;
  put(r.Account, account);
  put(r.AccessRight, right);
  return r;
}

SMTPBlacklistRecord Blacklist(const char* target, const char* banned, int32_t status = -1, const char* account = "") {
  SMTPBlacklistRecord r{};
  put(r.TargetDomainName, target);
  put(r.BannedDomainName, banned);
  r.Status = status;
  put(r.Account, account);
  return r;
}

SMTPDomainRecord Domain(const char* name, const char* account = "", int32_t status = -1,
                        int32_t redirectionStatus = -1, const char* hosts = "") {
  SMTPDomainRecord r{};
  put(r.DomainName, name);
  r.Status = status;
  r.RedirectionStatus = redirectionStatus;
  put(r.RedirectionHosts, hosts);
  put(r.Account, account);
  // No domain matcher compares these four. Tests that store a record give them real values first,
  // as -1 would otherwise be written to the table.
  r.RetainMode = r.PollForMessages = r.PollInterval = r.AliasMode = -1;
  return r;
}

class SmtpTables : public ::testing::Test {
 protected:
  void SetUp() override { tabtest::ResetConfiguration(); }
  // Raw bytes, so the checks also cover separators, column order and the absence of a final line
  // end.
  static std::string table(const char* name) { return ReadBytes(ConfigFile(std::string(name) + ".TAB")); }
  // Writes the table without going through Add, which allows short lines and masks chosen freely
  // for a test.
  static void plant(const char* name, std::string_view bytes) { WriteBytes(ConfigFile(std::string(name) + ".TAB"), bytes); }
};

TEST_F(SmtpTables, AccessAddCreatesTheTableWithOneLineAndRefusesADuplicate) {
  SMTPAccessRecord rule = Access(0, "192.168.*.*", 1, "SYSTEM", "RELAY");
  EXPECT_EQ(call("SMTPAccessAdd", &rule), 1);
  EXPECT_EQ(table("SMTP-ACCESS"), "192.168.*.*\t1\tRELAY\tSYSTEM");
  // Creating a table leaves no SAV file beside it.
  EXPECT_FALSE(tabtest::FileExists(ConfigFile("SMTP-ACCESS.SAV")));

  // Differs from the stored rule only in letter case, which is enough to count as a duplicate.
  SMTPAccessRecord again = Access(0, "192.168.*.*", 1, "system", "relay");
  EXPECT_EQ(call("SMTPAccessAdd", &again), 0);
  EXPECT_EQ(table("SMTP-ACCESS"), "192.168.*.*\t1\tRELAY\tSYSTEM");

  SMTPAccessRecord other = Access(0, "10.0.0.1", 1, "SYSTEM", "CONNECT");
  EXPECT_EQ(call("SMTPAccessAdd", &other), 1);
  // The CR LF goes between lines, so the last line stays without one.
  EXPECT_EQ(table("SMTP-ACCESS"), "192.168.*.*\t1\tRELAY\tSYSTEM\r\n10.0.0.1\t1\tCONNECT\tSYSTEM");
  EXPECT_FALSE(tabtest::FileExists(ConfigFile("SMTP-DENY.TAB")));
}

TEST_F(SmtpTables, ModeChoosesTheListAndTheFindCursorFollowsIt) {
  SMTPAccessRecord allowed = Access(0, "10.1.1.1", 1, "SYSTEM", "CONNECT");
  SMTPAccessRecord denied = Access(5, "10.2.2.2", 1, "SYSTEM", "CONNECT");
  // -1 is no wildcard for Mode: like 5, it is simply not 0 and selects the deny list.
  SMTPAccessRecord deniedToo = Access(-1, "10.3.3.3", 1, "SYSTEM", "CONNECT");
  ASSERT_EQ(call("SMTPAccessAdd", &allowed), 1);
  ASSERT_EQ(call("SMTPAccessAdd", &denied), 1);
  ASSERT_EQ(call("SMTPAccessAdd", &deniedToo), 1);
  EXPECT_EQ(table("SMTP-ACCESS"), "10.1.1.1\t1\tCONNECT\tSYSTEM");
  EXPECT_EQ(table("SMTP-DENY"), "10.2.2.2\t1\tCONNECT\tSYSTEM\r\n10.3.3.3\t1\tCONNECT\tSYSTEM");

  SMTPAccessRecord query = Access(0, "");
  EXPECT_EQ(call("SMTPAccessGet", &query), 1);
  EXPECT_STREQ(query.AddressMask, "10.1.1.1");
  query = Access(5, "");
  EXPECT_EQ(call("SMTPAccessGet", &query), 1);
  EXPECT_STREQ(query.AddressMask, "10.2.2.2");

  SMTPAccessRecord find = Access(1, "");
  ASSERT_EQ(call("SMTPAccessFindFirst", &find), 1);
  EXPECT_STREQ(find.AddressMask, "10.2.2.2");
  EXPECT_EQ(find.Mode, 1);  // not stored: the caller's choice stays
  // The found line's fields would filter the next call; start from the query again.
  find = Access(1, "");
  ASSERT_EQ(call("SMTPAccessFindNext", &find), 1);
  EXPECT_STREQ(find.AddressMask, "10.3.3.3");
  // Kept to show that a find with nothing left to return does not touch the caller's record.
  SMTPAccessRecord before = find;
  EXPECT_EQ(call("SMTPAccessFindNext", &find), 0);
  EXPECT_EQ(memcmp(&find, &before, sizeof find), 0);
}

TEST_F(SmtpTables, AccessFindMatchesTheClientAddressAgainstStoredDottedMasks) {
  plant("SMTP-ACCESS",
        "192.168.1.20\t1\tCONNECT\tSYSTEM\r\n"
        "192.168.1\t1\tCONNECT\tSYSTEM\r\n"
        "192.168.*.*\t1\tRELAY\tSYSTEM\r\n"
        "192.168.1.20.5\t1\tCONNECT\tSYSTEM\r\n"
        "192.168.2.*\t1\tCONNECT\tSYSTEM\r\n"
        "192.168.1.2*\t1\tCONNECT\tSYSTEM\r\n"
        "*\t1\tCONNECT\tSYSTEM\r\n"
        "192.168.*\t1\tCONNECT\tSYSTEM");
  std::vector<std::string> found;
  SMTPAccessRecord client = Access(0, "192.168.1.20");
  for (int more = call("SMTPAccessFindFirst", &client); more == 1; more = call("SMTPAccessFindNext", &client)) {
    found.push_back(client.AddressMask);  // the find hands back the stored mask
    // Without this the stored mask just returned would be taken as the client address of the next
    // call.
    client = Access(0, "192.168.1.20");
  }
  EXPECT_EQ(found, (std::vector<std::string>{"192.168.1.20", "192.168.*.*", "192.168.1.2*"}));

  // The other fields still filter; a different case of a letter is another octet.
  SMTPAccessRecord relay = Access(0, "192.168.1.20", 1, "system", "RELAY");
  // The exact address comes first in the table but grants CONNECT, so the AccessRight filter
  // passes over it to the RELAY line.
  ASSERT_EQ(call("SMTPAccessFindFirst", &relay), 1);
  EXPECT_STREQ(relay.AddressMask, "192.168.*.*");
  EXPECT_STREQ(relay.Account, "SYSTEM");
  // Status 0 is a value to compare, not a missing one; all planted rules have 1, so nothing is
  // found.
  SMTPAccessRecord inactive = Access(0, "192.168.1.20", 0);
  EXPECT_EQ(call("SMTPAccessFindFirst", &inactive), 0);
}

TEST_F(SmtpTables, AccessEditRewritesMatchingLinesWholeAndAlwaysSucceeds) {
  plant("SMTP-ACCESS", "10.0.0.1\t1\tCONNECT\tSYSTEM\r\n10.0.0.2\t1\tCONNECT\tSales");
  SMTPAccessRecord match = Access(0, "10.0.0.2");
  // Mode 1 would mean the deny list, but the table is chosen by match alone.
  SMTPAccessRecord values = Access(1, "10.0.0.*", 0, "Sales", "RELAY");
  EXPECT_EQ(call("SMTPAccessEdit", &match, &values), 1);
  EXPECT_EQ(table("SMTP-ACCESS"), "10.0.0.1\t1\tCONNECT\tSYSTEM\r\n10.0.0.*\t0\tRELAY\tSales");
  EXPECT_FALSE(tabtest::FileExists(ConfigFile("SMTP-DENY.TAB")));  // the values' Mode is not used

  SMTPAccessRecord nothing = Access(0, "172.16.0.1");
  // Success means the rewrite was applied, not that a line changed, so a caller cannot use the
  // result to learn whether the rule existed.
  EXPECT_EQ(call("SMTPAccessEdit", &nothing, &values), 1);
  EXPECT_EQ(table("SMTP-ACCESS"), "10.0.0.1\t1\tCONNECT\tSYSTEM\r\n10.0.0.*\t0\tRELAY\tSales");

  SMTPAccessRecord injected = Access(0, "10.0.0.9\tRELAY", 1, "SYSTEM", "RELAY");
  EXPECT_EQ(call("SMTPAccessEdit", &match, &injected), 0);
  EXPECT_EQ(call("SMTPAccessAdd", &injected), 0);
  // Stored as it is, this account would end the line early and begin another one with "*".
  SMTPAccessRecord lineBreak = Access(0, "10.0.0.9", 1, "SYSTEM\r\n*", "RELAY");
  EXPECT_EQ(call("SMTPAccessAdd", &lineBreak), 0);
  EXPECT_EQ(table("SMTP-ACCESS"), "10.0.0.1\t1\tCONNECT\tSYSTEM\r\n10.0.0.*\t0\tRELAY\tSales");

  SMTPAccessRecord deny = Access(1, "");
  // A missing table gives 0, whereas a table without a matching line gives 1.
  EXPECT_EQ(call("SMTPAccessEdit", &deny, &values), 0);  // no deny table to edit
}

TEST_F(SmtpTables, AccessRemoveDropsMatchingLinesAndSaysWhetherAnyWent) {
  plant("SMTP-ACCESS", "10.0.0.1\t1\tCONNECT\tSYSTEM\r\n10.0.0.2\t1\tRELAY\tSYSTEM\r\n10.0.0.3\t0\tRELAY\tSales");
  SMTPAccessRecord relaySystem = Access(0, "", -1, "SYSTEM", "relay");
  EXPECT_EQ(call("SMTPAccessRemove", &relaySystem), 1);
  EXPECT_EQ(table("SMTP-ACCESS"), "10.0.0.1\t1\tCONNECT\tSYSTEM\r\n10.0.0.3\t0\tRELAY\tSales");
  EXPECT_EQ(call("SMTPAccessRemove", &relaySystem), 0);
  // Access rules do compare Status on removal: the stored 0 is not the 1 asked for, and the line
  // stays.
  SMTPAccessRecord activeOnly = Access(0, "10.0.0.3", 1);
  EXPECT_EQ(call("SMTPAccessRemove", &activeOnly), 0);
  EXPECT_EQ(table("SMTP-ACCESS"), "10.0.0.1\t1\tCONNECT\tSYSTEM\r\n10.0.0.3\t0\tRELAY\tSales");
}

TEST_F(SmtpTables, MissingColumnsReadAsEmptyAndZero) {
  // Two of the four columns. The query leaves the absent ones empty, so they do not prevent the
  // match.
  plant("SMTP-ACCESS", "10.0.0.1\t7");
  SMTPAccessRecord record = Access(0, "10.0.0.1");
  ASSERT_EQ(call("SMTPAccessGet", &record), 1);
  EXPECT_EQ(record.Status, 7);
  EXPECT_STREQ(record.AccessRight, "");
  EXPECT_STREQ(record.Account, "");

  plant("DOMAIN", "example.com");
  // Status is -1 in the query and thus not compared; a query for Status 1 would fail, because the
  // absent column reads as 0.
  SMTPDomainRecord domain = Domain("example.com");
  ASSERT_EQ(call("SMTPDomainGet", &domain), 1);
  EXPECT_EQ(domain.Status, 0);
  EXPECT_EQ(domain.AliasMode, 0);
  EXPECT_STREQ(domain.AliasValue, "");
}

TEST_F(SmtpTables, BlacklistGetIgnoresStatusAndTheFindHonoursIt) {
  SMTPBlacklistRecord entry = Blacklist("example.com", "spam.test", 0, "Main");
  ASSERT_EQ(call("SMTPBlacklistAdd", &entry), 1);
  // Another letter case and another Status still give the same key, so the entry is refused and
  // the stored Status remains 0.
  SMTPBlacklistRecord sameButStatus = Blacklist("EXAMPLE.com", "spam.test", 1, "Main");
  EXPECT_EQ(call("SMTPBlacklistAdd", &sameButStatus), 0);
  EXPECT_EQ(table("SMTP-BLACKLIST"), "example.com\tspam.test\t0\tMain");

  // Asks for Status 1 and gets the entry stored with 0; the returned record carries the stored
  // value.
  SMTPBlacklistRecord query = Blacklist("example.com", "", 1);
  ASSERT_EQ(call("SMTPBlacklistGet", &query), 1);
  EXPECT_STREQ(query.BannedDomainName, "spam.test");
  EXPECT_EQ(query.Status, 0);

  SMTPBlacklistRecord find = Blacklist("example.com", "", 1);
  EXPECT_EQ(call("SMTPBlacklistFindFirst", &find), 0);
  // The failed find left the record as it was, so changing this one field is enough to repeat the
  // query.
  find.Status = 0;
  EXPECT_EQ(call("SMTPBlacklistFindFirst", &find), 1);

  SMTPBlacklistRecord values = Blacklist("example.com", "junk.test", 1, "Main");
  // The empty target matches any domain, so the banned name alone selects the line.
  SMTPBlacklistRecord match = Blacklist("", "spam.test");
  EXPECT_EQ(call("SMTPBlacklistEdit", &match, &values), 1);
  EXPECT_EQ(table("SMTP-BLACKLIST"), "example.com\tjunk.test\t1\tMain");
  EXPECT_EQ(call("SMTPBlacklistRemove", &values), 1);
  // Removing the last entry leaves a table without content.
  EXPECT_EQ(table("SMTP-BLACKLIST"), "");
}

TEST_F(SmtpTables, DomainLinesHoldElevenColumnsInRecordOrder) {
  SMTPDomainRecord domain = Domain("example.com", "Main", 1, 0, "mx1.example.com;mx2.example.com");
  domain.RetainMode = 2;
  domain.PollForMessages = 1;
  put(domain.UpStreamHost, "relay.example.net");
  domain.PollInterval = 15;
  domain.AliasMode = 0;
  put(domain.AliasValue, "alias.example.com");
  ASSERT_EQ(call("SMTPDomainAdd", &domain), 1);
  EXPECT_EQ(table("DOMAIN"),
            "example.com\t1\t0\tmx1.example.com;mx2.example.com\tMain\t2\t1\trelay.example.net\t15\t0\talias.example.com");

  // The account is the same "Main" in spite of the variable's name. Only letter case and Status
  // differ, and neither makes a new key.
  SMTPDomainRecord otherAccount = Domain("EXAMPLE.COM", "Main", 5);
  EXPECT_EQ(call("SMTPDomainAdd", &otherAccount), 0);  // DomainName and Account are the key

  SMTPDomainRecord found = Domain("example.com");
  ASSERT_EQ(call("SMTPDomainGet", &found), 1);
  // Compares whole records, including the bytes behind each text, so reading a line back must
  // leave no remains in the fields.
  EXPECT_EQ(memcmp(&found, &domain, sizeof found), 0);
}

TEST_F(SmtpTables, DomainGetAlwaysComparesTheNameWhileTheFindTreatsEmptyAsAny) {
  plant("DOMAIN",
        "a.example\t1\t0\t\tSales\t0\t0\t\t0\t0\t\r\n"
        "b.example\t2\t1\tmx.b\tMain\t0\t0\t\t0\t0\t\r\n"
        "c.example\t3\t1\t\tMain\t0\t0\t\t0\t0\t");
  // Name empty, account given: Get compares the empty name literally and fails, while the find
  // skips a.example, which belongs to Sales, and stops at b.example.
  SMTPDomainRecord byAccount = Domain("", "Main");
  SMTPDomainRecord copy = byAccount;
  EXPECT_EQ(call("SMTPDomainGet", &copy), 0);
  EXPECT_EQ(memcmp(&copy, &byAccount, sizeof copy), 0);
  ASSERT_EQ(call("SMTPDomainFindFirst", &byAccount), 1);
  EXPECT_STREQ(byAccount.DomainName, "b.example");

  std::vector<std::string> redirected;
  SMTPDomainRecord query = Domain("", "", -1, 1);
  for (int more = call("SMTPDomainFindFirst", &query); more == 1; more = call("SMTPDomainFindNext", &query)) {
    redirected.push_back(query.DomainName);
    // Restores the query; otherwise the name b.example would filter the next call and c.example
    // would be missed.
    query = Domain("", "", -1, 1);
  }
  EXPECT_EQ(redirected, (std::vector<std::string>{"b.example", "c.example"}));

  // Hosts are compared without regard to case. The empty column of a.example does not match, since
  // only an empty query field means any.
  SMTPDomainRecord hosts = Domain("", "", -1, -1, "MX.B");
  ASSERT_EQ(call("SMTPDomainFindFirst", &hosts), 1);
  EXPECT_STREQ(hosts.DomainName, "b.example");
  SMTPDomainRecord withStatus = Domain("c.example", "", 2);
  EXPECT_EQ(call("SMTPDomainGet", &withStatus), 0);
  // A failed Get also leaves the record alone, so the same query succeeds once Status agrees with
  // the stored 3.
  withStatus.Status = 3;
  EXPECT_EQ(call("SMTPDomainGet", &withStatus), 1);
}

TEST_F(SmtpTables, DomainEditAndRemoveWithAnEmptyKeyTouchEveryLine) {
  plant("DOMAIN", "a.example\t1\t0\t\tSales\t0\t0\t\t0\t0\t\r\nb.example\t2\t1\t\tMain\t0\t0\t\t0\t0\t");
  // With name and account both empty the key excludes no line.
  SMTPDomainRecord everything = Domain("", "");
  SMTPDomainRecord values = Domain("z.example", "Main", 9, 9);
  values.RetainMode = values.PollForMessages = values.PollInterval = values.AliasMode = 0;
  EXPECT_EQ(call("SMTPDomainEdit", &everything, &values), 1);
  // Both lines now have the same key. Edit does not look for duplicates, so a broad match can
  // produce them.
  EXPECT_EQ(table("DOMAIN"), "z.example\t9\t9\t\tMain\t0\t0\t\t0\t0\t\r\nz.example\t9\t9\t\tMain\t0\t0\t\t0\t0\t");
  EXPECT_EQ(call("SMTPDomainRemove", &everything), 1);
  EXPECT_EQ(table("DOMAIN"), "");
  // The table has no lines left to drop, so the result is 0 although the same call succeeded just
  // before.
  EXPECT_EQ(call("SMTPDomainRemove", &everything), 0);
}

TEST_F(SmtpTables, LongDomainLinesSurviveARewriteWhole) {
  // Each host is numbered by the length reached so far (mx0, then mx16), so no two are alike and a
  // lost or repeated piece would show in the final comparison.
  std::string hosts;
  while (hosts.size() < 1900) hosts += "mx" + std::to_string(hosts.size()) + ".example.com;";
  SMTPDomainRecord longOne = Domain("long.example", "Main", 1, 1, hosts.c_str());
  longOne.RetainMode = longOne.PollForMessages = longOne.PollInterval = longOne.AliasMode = 0;
  SMTPDomainRecord shortOne = Domain("short.example", "Main", 1, 0);
  shortOne.RetainMode = shortOne.PollForMessages = shortOne.PollInterval = shortOne.AliasMode = 0;
  ASSERT_EQ(call("SMTPDomainAdd", &longOne), 1);
  ASSERT_EQ(call("SMTPDomainAdd", &shortOne), 1);
  // Only the short line is edited, but the whole table is rewritten, so the long line must pass
  // through unchanged.
  SMTPDomainRecord match = Domain("short.example", "Main");
  shortOne.Status = 4;
  ASSERT_EQ(call("SMTPDomainEdit", &match, &shortOne), 1);
  std::string bytes = table("DOMAIN");
  // Two lines need one separator; a second line feed would mean the long line had been broken up.
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 1);
  SMTPDomainRecord found = Domain("long.example");
  ASSERT_EQ(call("SMTPDomainGet", &found), 1);
  EXPECT_EQ(std::string(found.RedirectionHosts), hosts);
}

}  // namespace
