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
#include "providers/interfaces/lists/list_records.h"
#include "providers/interfaces/logins/login_record.h"
#include "providers/interfaces/po_records.h"
#include "providers/interfaces/pop_access/pop_access_records.h"
#include "providers/interfaces/smtp/smtp_records.h"
#include "providers/odbc/tests/odbc_test_database.h"
#include "providers/tab/tests/potd_library.h"
#include "providers/tab/tests/tab_test_home.h"
#include "testsupport/libraries.h"

namespace {

using tabtest::CallExport;
using tabtest::Group;
using tabtest::Mailbox;
using tabtest::Postoffice;

// Asked anew on each call. An unset variable, or any value other than exactly "odbc", means the
// tab-delimited run; the cases branch on this only where the stores differ or where a table is
// inspected.
bool overDatabase() {
  const char* backend = std::getenv("ZV_FRONT_BACKEND");
  return backend != nullptr && std::strcmp(backend, "odbc") == 0;
}

// One provider area, with the backend library it gets in each kind of run.
struct Area {
  const char* key;  // below the root key
  const char* tabDll;
  const char* odbcDll;
};
// front() walks the whole table, so an area missing here would be given no backend by it,
// whichever front is loaded.
constexpr Area kAreas[] = {
    {"Services\\POP\\Providers\\Configuration", "ZVAIPSTD.DLL", "ZVAIPSDB.DLL"},
    {"Providers\\Address Map", "ZVAIAMTD.DLL", "ZVAIAMDB.DLL"},
    {"Connectors\\SF\\Providers\\Configuration", "ZVAIPOTD.DLL", "ZVAIPODB.DLL"},
    {"Providers\\Authentication", "ZVAIAUTD.DLL", "ZVAIAUDB.DLL"},
    {"Connectors\\SMTP\\Providers\\Configuration", "ZVAISMTD.DLL", "ZVAISMDB.DLL"},
    {"Connectors\\LS\\Providers\\Configuration", "ZVAILSTD.DLL", "ZVAILSDB.DLL"},
};

// A front reads its area when it is loaded, and the login front loads
// others beside itself: every area names the run's backend before the first
// front is loaded.
void* front(const char* frontFile) {
  // The initialiser of a static local runs once, on the first call, whichever front is asked for.
  // The configuration is therefore complete before the first BuiltLibrary call, and a later change
  // of ZV_FRONT_BACKEND would not switch the areas already written.
  static const bool configured = [] {
    zv::reg::setString(zv::reg::Hive::LocalMachine, ZV_ROOT_KEY, "Application Directory", ZV_APP_DIR);
    // The same system provider serves both runs, which is why it is set here and has no row in
    // kAreas.
    testsupport::SelectProvider(std::string(ZV_ROOT_KEY) + "\\Providers\\System", "ZVAISOTD.DLL");
    for (const Area& area : kAreas) {
      std::string key = std::string(ZV_ROOT_KEY) + "\\" + area.key;
      if (overDatabase()) {
        // ConfigureArea takes the key below the root, SelectProvider the full one. The two forms
        // are not interchangeable.
        odbctest::ConfigureArea(area.key);
        testsupport::SelectProvider(key, area.odbcDll, "MySQL");
      } else {
        testsupport::SelectProvider(key, area.tabDll);
      }
    }
    return true;
  }();
  (void)configured;
  return tabtest::BuiltLibrary(frontFile);
}

void* popAccess() { return front("ZVAIPS.so"); }
void* postoffices() { return front("ZVAIPO.so"); }
void* logins() { return front("ZVAIAU.so"); }
void* smtp() { return front("ZVAISM.so"); }
void* lists() { return front("ZVAILS.so"); }
void* addressMaps() { return front("ZVAIAM.so"); }

// N is deduced from the array, so the copy is bounded by the field's own size and ends in a null;
// longer text is cut without notice. A plain char pointer does not compile here, which keeps the
// size from being that of a pointer.
template <size_t N>
void put(char (&field)[N], const char* text) {
  std::snprintf(field, N, "%s", text);
}

class ThroughTheFronts : public ::testing::Test {
 protected:
  // Both stores are cleared whichever one the run uses. That is what lets a case expect a count of
  // 0 in a table during the tab run: a row found there can only have been written by the case
  // itself.
  void SetUp() override {
    tabtest::ResetConfiguration();
    odbctest::EmptyTables();
  }
};

// Three rules that differ in mode, mask form and a quote in the account are all added before the
// first is read, so each look-up has to pick its own among the others. Mode 1 with "192.168.*.*"
// must bring back "main" and "DENY".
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
    // The query gives only mode and mask. Account and right stay empty from the zero
    // initialisation, so the values compared below can only have been filled in by the call.
    POPAccessRecord q{};
    q.Mode = c.mode;
    put(q.AddressMask, c.mask);
    // -1 leaves the status open. It also differs from the stored 1, so reading 1 afterwards shows
    // that the field was written.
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
  // The copy names the removed rule by the same key, so a 0 here means that the rule is gone and
  // not that another one was asked for.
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
  // Same account, another source address: the answer 0 shows that the address takes part in the
  // match and the account alone does not find the map.
  AddressMapRecord other{};
  put(other.Account, "main");
  put(other.SourceAddress, "[SMTP:nobody@example.com]");
  other.Status = -1;
  EXPECT_EQ(CallExport(addressMaps(), "AddressMapGet", &other), 0);
}

// "sales" is a prefix of "salesforce", and both get a mailbox "bob" and a group "all". Removing
// "sales" must therefore compare the whole postoffice name: a prefix match, or a match on mailbox
// or group name alone, would take the neighbour's records too.
TEST_F(ThroughTheFronts, PostofficesRoundTripAndRemovingOneTakesItsMailboxesAndGroups) {
  // Holds both kinds of quote, so text that reaches the store unescaped would break a statement or
  // come back changed.
  const char* awkward = "it's \"odd\"";
  for (const char* name : {"sales", "salesforce"}) {
    PostofficeRecord po = Postoffice(name, 1, name);
    ASSERT_EQ(CallExport(postoffices(), "PostofficeAdd", &po), 1) << name;
    MailboxRecord box = Mailbox(name, "bob", 1, 2048, 0, "");
    ASSERT_EQ(CallExport(postoffices(), "MailboxAdd", &box), 1) << name;
    GroupRecord group = Group(name, "all@example.com", "all", "", 1);
    ASSERT_EQ(CallExport(postoffices(), "GroupAdd", &group), 1) << name;
  }
  // The arguments after the names are status 1, size limit -1 and redirect status 1. Here -1 is a
  // value to be stored, and it is read back as such below.
  MailboxRecord quoted = Mailbox("sales", "o'neil", 1, -1, 1, awkward);
  ASSERT_EQ(CallExport(postoffices(), "MailboxAdd", &quoted), 1);
  MailboxRecord found = Mailbox("sales", "o'neil");
  ASSERT_EQ(CallExport(postoffices(), "MailboxGet", &found), 1);
  // With the text above the stored address becomes [SMTP:it's "odd"], so the quotes must survive
  // the wrapping as well as the store.
  EXPECT_EQ(std::string(found.RedirectAddress), std::string("[SMTP:") + awkward + "]");  // the front wraps it
  EXPECT_EQ(found.SizeLimit, -1);
  EXPECT_EQ(found.RedirectStatus, 1);
  PostofficeRecord byName = Postoffice("sales", -1, "");
  ASSERT_EQ(CallExport(postoffices(), "PostofficeGet", &byName), 1);
  EXPECT_STREQ(byName.Account, "sales");
  EXPECT_EQ(byName.Status, 1);

  PostofficeRecord sales = Postoffice("sales", -1, "sales");
  ASSERT_EQ(CallExport(postoffices(), "PostofficeRemove", &sales), 1);
  PostofficeRecord gone = Postoffice("sales", -1, "");
  EXPECT_EQ(CallExport(postoffices(), "PostofficeGet", &gone), 0);
  // Only the postoffice was removed by name; that neither mailbox answers any more shows that the
  // removal reached the records under it.
  for (const char* mailbox : {"bob", "o'neil"}) {
    MailboxRecord box = Mailbox("sales", mailbox);
    EXPECT_EQ(CallExport(postoffices(), "MailboxGet", &box), 0) << mailbox;
  }
  // The group is looked up by its name with the address left empty. The same form finds the
  // neighbour's group below, so the 0 here is not caused by the missing address.
  GroupRecord group = Group("sales", "", "all");
  EXPECT_EQ(CallExport(postoffices(), "GroupGet", &group), 0);
  // The neighbour whose name starts the same keeps everything.
  MailboxRecord kept = Mailbox("salesforce", "bob");
  ASSERT_EQ(CallExport(postoffices(), "MailboxGet", &kept), 1);
  EXPECT_EQ(kept.SizeLimit, 2048);
  GroupRecord keptGroup = Group("salesforce", "", "all");
  ASSERT_EQ(CallExport(postoffices(), "GroupGet", &keptGroup), 1);
  EXPECT_STREQ(keptGroup.RecipientAddress, "all@example.com");
}

// The postoffice and the group are created first, since a member is named by both of them and its
// own address.
TEST_F(ThroughTheFronts, GroupMembersRoundTripWithQuotes) {
  PostofficeRecord po = Postoffice("main", 1, "main");
  ASSERT_EQ(CallExport(postoffices(), "PostofficeAdd", &po), 1);
  GroupRecord group = Group("main", "all@example.com", "all", "", 1);
  ASSERT_EQ(CallExport(postoffices(), "GroupAdd", &group), 1);
  for (const char* address : {"a@x.test", "o'neil@x.test"}) {
    GroupMemberRecord m = tabtest::Member("main", "all", address);
    ASSERT_EQ(CallExport(postoffices(), "GroupMemberAdd", &m), 1) << address;
    // A fresh record is used for the look-up, so nothing the add may have left in its own record
    // can help the match.
    GroupMemberRecord q = tabtest::Member("main", "all", address);
    ASSERT_EQ(CallExport(postoffices(), "GroupMemberGet", &q), 1) << address;
  }
  GroupMemberRecord gone = tabtest::Member("main", "all", "o'neil@x.test");
  ASSERT_EQ(CallExport(postoffices(), "GroupMemberRemove", &gone), 1);
  GroupMemberRecord again = tabtest::Member("main", "all", "o'neil@x.test");
  EXPECT_EQ(CallExport(postoffices(), "GroupMemberGet", &again), 0);
}

// Covers counting, access by position and walking over the same four mailboxes, then counts again
// after a removal.
TEST_F(ThroughTheFronts, MailboxPositionsAndCounts) {
  PostofficeRecord po = Postoffice("main", 1, "main");
  ASSERT_EQ(CallExport(postoffices(), "PostofficeAdd", &po), 1);
  for (const char* name : {"alpha", "bravo", "charlie", "delta"}) {
    MailboxRecord box = Mailbox("main", name, 1);
    ASSERT_EQ(CallExport(postoffices(), "MailboxAdd", &box), 1) << name;
  }
  // An empty mailbox name leaves the name open, so every mailbox of "main" is counted.
  MailboxRecord inMain = Mailbox("main", "");
  EXPECT_EQ(CallExport(postoffices(), "MailboxGetLength", &inMain), 4);
  PostofficeRecord named = Postoffice("main", -1, "");
  EXPECT_EQ(CallExport(postoffices(), "PostofficeGetLength", &named), 1);

  // Positions start at 1: with four mailboxes 4 is "delta", the last, and 5 answers 0. They are
  // asked out of order, so an answer that depended on the previous call would show.
  struct Case {
    int32_t position;
    int result;
    const char* mailbox;
  } cases[] = {{3, 1, "charlie"}, {1, 1, "alpha"}, {4, 1, "delta"}, {5, 0, ""}};
  for (const Case& c : cases) {
    MailboxRecord box = Mailbox("main", "");
    // The export takes a pointer to a position it could change, and the case is const, so it gets
    // a copy.
    int32_t position = c.position;
    ASSERT_EQ(CallExport(postoffices(), "MailboxGetByPosition", &box, &position), c.result) << c.position;
    if (c.result == 1) {
      EXPECT_STREQ(box.Mailbox, c.mailbox) << c.position;
    }
  }

  std::string order;
  // One record carries the query in and each result out, and the same record must be passed on to
  // MailboxFindNext. Collecting first letters gives "abcd" only if each mailbox comes exactly once
  // and in this order.
  MailboxRecord each = Mailbox("main", "");
  for (int r = CallExport(postoffices(), "MailboxFindFirst", &each); r == 1;
       r = CallExport(postoffices(), "MailboxFindNext", &each))
    order += each.Mailbox[0];
  EXPECT_EQ(order, "abcd");

  MailboxRecord bravo = Mailbox("main", "bravo");
  ASSERT_EQ(CallExport(postoffices(), "MailboxRemove", &bravo), 1);
  MailboxRecord after = Mailbox("main", "");
  EXPECT_EQ(CallExport(postoffices(), "MailboxGetLength", &after), 3);
}

// With only user and password given, the defaults (empty account and rights, status -1) make a
// query; with all arguments the record is a login to store.
LoginRecord Login(const char* user, const char* password, const char* account = "", int32_t status = -1,
                  const char* rights = "") {
  LoginRecord r{};
  put(r.UserName, user);
  put(r.Password, password);
  put(r.Account, account);
  put(r.Rights, rights);
  r.Status = status;
  return r;
}

// User and password are both part of the match: "carol@main" is found with "pw" but not with
// "wrong", and "pw" does not find "nobody@main". The scrambling must stay invisible, so found
// logins are compared with the values they were added with.
TEST_F(ThroughTheFronts, LoginsCheckPasswordsKeptScrambled) {
  LoginRecord bob = Login("bob@main", "it's secret", "main", 1, "USER");
  ASSERT_EQ(CallExport(logins(), "LoginAdd", &bob), 1);
  LoginRecord carol = Login("carol@main", "pw", "main", 1, "ADMIN");
  ASSERT_EQ(CallExport(logins(), "LoginAdd", &carol), 1);
  // The stored form can be inspected only where there is a table. Kept in clear, "it's secret"
  // would match the pattern and the count would be 1.
  if (overDatabase()) {
    EXPECT_EQ(odbctest::Count("AUTH", "Password LIKE '%secret%'"), 0);
  }

  struct Case {
    const char* user;
    const char* password;
    int result;
    const char* rights;
  } cases[] = {{"bob@main", "it's secret", 1, "USER"},
               {"carol@main", "pw", 1, "ADMIN"},
               {"carol@main", "wrong", 0, ""},
               {"nobody@main", "pw", 0, ""}};
  for (const Case& c : cases) {
    LoginRecord query = Login(c.user, c.password);
    ASSERT_EQ(CallExport(logins(), "LoginGet", &query), c.result) << c.user << " " << c.password;
    // After a failed look-up the record holds no login, so its fields are not compared.
    if (c.result != 1) continue;
    EXPECT_STREQ(query.Account, "main");
    EXPECT_STREQ(query.Rights, c.rights);
    EXPECT_EQ(query.Status, 1);
  }

  // LoginEdit takes two records: the first selects the login, here by its old password, and the
  // second holds the new values. Afterwards "pw" must fail and "n'ew" succeed, which also takes a
  // quote through the change.
  LoginRecord match = Login("carol@main", "pw");
  LoginRecord values = Login("carol@main", "n'ew", "main", 1, "ADMIN");
  ASSERT_EQ(CallExport(logins(), "LoginEdit", &match, &values), 1);
  LoginRecord old = Login("carol@main", "pw");
  EXPECT_EQ(CallExport(logins(), "LoginGet", &old), 0);
  LoginRecord renewed = Login("carol@main", "n'ew");
  EXPECT_EQ(CallExport(logins(), "LoginGet", &renewed), 1);
  LoginRecord gone = Login("carol@main", "n'ew");
  ASSERT_EQ(CallExport(logins(), "LoginRemove", &gone), 1);
  LoginRecord again = Login("carol@main", "n'ew");
  EXPECT_EQ(CallExport(logins(), "LoginGet", &again), 0);
}

TEST_F(ThroughTheFronts, SmtpAccessRulesCoverAddressesAndBlacklistsRoundTrip) {
  struct Rule {
    const char* mask;
    const char* right;
  } rules[] = {{"10.1.*.*", "RELAY"}, {"192.168.0.7", "CONNECT"}};
  for (const Rule& rule : rules) {
    SMTPAccessRecord r{};
    r.Mode = 1;
    put(r.AddressMask, rule.mask);
    r.Status = 1;
    put(r.Account, "SYSTEM");
    put(r.AccessRight, rule.right);
    ASSERT_EQ(CallExport(smtp(), "SMTPAccessAdd", &r), 1) << rule.mask;
  }
  struct Case {
    const char* address;
    int result;
    const char* mask;
    const char* right;
  } cases[] = {{"10.1.2.3", 1, "10.1.*.*", "RELAY"},
               {"192.168.0.7", 1, "192.168.0.7", "CONNECT"},
               {"10.2.2.3", 0, "", ""},
               {"192.168.0.70", 0, "", ""}};
  for (const Case& c : cases) {
    SMTPAccessRecord q{};
    q.Mode = 1;
    // AddressMask has two roles: it goes in as a concrete address and comes back as the mask of
    // the rule that covered it. A query record can't be reused for the same address after a hit.
    put(q.AddressMask, c.address);
    q.Status = -1;
    int found = CallExport(smtp(), "SMTPAccessFindFirst", &q);
    EXPECT_EQ(found, c.result) << c.address;
    if (found == 1) {
      EXPECT_STREQ(q.AddressMask, c.mask);
      EXPECT_STREQ(q.AccessRight, c.right);
    }
  }

  SMTPBlacklistRecord ban{};
  put(ban.TargetDomainName, "example.com");
  put(ban.BannedDomainName, "spam'my.test");
  ban.Status = 1;
  put(ban.Account, "main");
  ASSERT_EQ(CallExport(smtp(), "SMTPBlacklistAdd", &ban), 1);
  SMTPBlacklistRecord q{};
  put(q.TargetDomainName, "example.com");
  put(q.BannedDomainName, "spam'my.test");
  q.Status = -1;
  ASSERT_EQ(CallExport(smtp(), "SMTPBlacklistGet", &q), 1);
  EXPECT_STREQ(q.Account, "main");
  EXPECT_EQ(q.Status, 1);
  // The record passed is the one LoginGet's counterpart above filled in, so the removal matches
  // with account and status set, not only with the two domains.
  ASSERT_EQ(CallExport(smtp(), "SMTPBlacklistRemove", &q), 1);
  SMTPBlacklistRecord again = q;
  EXPECT_EQ(CallExport(smtp(), "SMTPBlacklistGet", &again), 0);
}

// Every integer -1 and every text empty: a match on nothing.
ListRecord EmptyList() {
  // Zero is a real value for the integers, so clearing the memory is not enough: each one listed
  // is set to -1 to leave it open. An integer field added to ListRecord but not to this array
  // would stay 0. The pointers refer to the local record and are used only before it is returned.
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

TEST_F(ThroughTheFronts, ListsAndTheirMembersRoundTrip) {
  tabtest::MakeFolder(tabtest::ConfigFile("POSTOFFICES/main"));  // the tab store keeps lists in its folder
  ListRecord list = EmptyList();
  put(list.ListName, "news");
  put(list.AccountName, "main");
  list.ListType = 1;
  list.Status = 1;
  put(list.SubjectPrefix, "[o'news]");
  list.MaxMessageSize = 500;
  put(list.Password, "list'pw");
  ASSERT_EQ(CallExport(lists(), "ListAdd", &list), 1);
  ListRecord query = EmptyList();
  put(query.ListName, "news");
  put(query.AccountName, "main");
  ASSERT_EQ(CallExport(lists(), "ListGet", &query), 1);
  EXPECT_EQ(query.MaxMessageSize, 500);
  EXPECT_EQ(query.Status, 1);
  EXPECT_STREQ(query.Password, "list'pw");
  EXPECT_STREQ(query.SubjectPrefix, "[o'news]");
  if (overDatabase()) {
    EXPECT_EQ(odbctest::Count("LIST", "Password LIKE '%list%'"), 0);  // kept scrambled
    // Read together with the count above: that one alone would also pass if the password had been
    // dropped, while this one requires that something was stored.
    EXPECT_EQ(odbctest::Count("LIST", "Password <> ''"), 1);
  }

  // A long password scrambles to twice its length and still reads back whole.
  ListRecord edited = query;
  // The longest text the field can hold with its terminating null, so put() copies it without
  // cutting.
  std::string longPassword(sizeof edited.Password - 1, 'p');
  put(edited.Password, longPassword.c_str());
  ListRecord editMatch = EmptyList();
  put(editMatch.ListName, "news");
  put(editMatch.AccountName, "main");
  ASSERT_EQ(CallExport(lists(), "ListEdit", &editMatch, &edited), 1);
  ListRecord reread = EmptyList();
  put(reread.ListName, "news");
  put(reread.AccountName, "main");
  ASSERT_EQ(CallExport(lists(), "ListGet", &reread), 1);
  EXPECT_EQ(std::string(reread.Password), longPassword);
  if (overDatabase()) {
    // A row written in clear before still reads back as it was.
    ASSERT_TRUE(odbctest::Execute("UPDATE LIST SET Password='older-pw' WHERE ListName='news'"));
    ListRecord older = EmptyList();
    put(older.ListName, "news");
    put(older.AccountName, "main");
    ASSERT_EQ(CallExport(lists(), "ListGet", &older), 1);
    EXPECT_STREQ(older.Password, "older-pw");
  }

  for (const char* address : {"a@x.test", "b@x.test", "o'neil@x.test"}) {
    ListMemberRecord m{};
    put(m.Address, address);
    put(m.AccountName, "main");
    put(m.ListName, "news");
    m.ListMemberType = -1;
    m.Status = -1;
    ASSERT_EQ(CallExport(lists(), "ListMemberAdd", &m), 1) << address;
  }
  std::string members;
  // This record is the query and also receives each member. Account and list stay set through the
  // walk and keep it within "news"; type and status are open at -1.
  ListMemberRecord q{};
  put(q.AccountName, "main");
  put(q.ListName, "news");
  q.ListMemberType = -1;
  q.Status = -1;
  for (int r = CallExport(lists(), "ListMemberFindFirst", &q); r == 1; r = CallExport(lists(), "ListMemberFindNext", &q)) {
    // The address has to be taken before the next statement clears it. Left in place, it would
    // narrow the following call to the member just returned.
    members += std::string(q.Address) + " ";
    q.Address[0] = '\0';  // the address is a wildcard for the next
  }
  EXPECT_EQ(members, "a@x.test b@x.test o'neil@x.test ");

  // A member found by its whole address, whichever way the store compares.
  for (const char* address : {"o'neil@x.test", "b@x.test"}) {
    // The same record goes through ListMemberGet and then ListMemberFindFirst, so the second call
    // must also accept a record as the first one left it.
    ListMemberRecord one{};
    put(one.Address, address);
    put(one.AccountName, "main");
    put(one.ListName, "news");
    one.ListMemberType = -1;
    one.Status = -1;
    ASSERT_EQ(CallExport(lists(), "ListMemberGet", &one), 1) << address;
    ASSERT_EQ(CallExport(lists(), "ListMemberFindFirst", &one), 1) << address;
    EXPECT_STREQ(one.Address, address);
  }

  ListMemberRecord gone{};
  put(gone.Address, "b@x.test");
  put(gone.AccountName, "main");
  put(gone.ListName, "news");
  gone.ListMemberType = -1;
  gone.Status = -1;
  ASSERT_EQ(CallExport(lists(), "ListMemberRemove", &gone), 1);
  ListMemberRecord again = gone;
  EXPECT_EQ(CallExport(lists(), "ListMemberGet", &again), 0);
}

// Where the two stores are made to answer differently, each answer is pinned:
// the database takes an insert that hits the unique name as done, counts
// every row for an empty match and compares member addresses whole; the
// tab store refuses the duplicate, counts nothing without a name and takes
// the member query as a wildcard pattern.
TEST_F(ThroughTheFronts, CallsWhereTheStoresAnswerDifferently) {
  tabtest::MakeFolder(tabtest::ConfigFile("POSTOFFICES/main"));
  PostofficeRecord po = Postoffice("main", 1, "main");
  ASSERT_EQ(CallExport(postoffices(), "PostofficeAdd", &po), 1);
  // The duplicate differs from the first only in its status, 0 instead of 1. Reading 1 back then
  // shows that the first row was kept, even in the run where the second add is answered with 1.
  PostofficeRecord again = Postoffice("main", 0, "main");
  EXPECT_EQ(CallExport(postoffices(), "PostofficeAdd", &again), overDatabase() ? 1 : 0);
  PostofficeRecord stored = Postoffice("main", -1, "");
  ASSERT_EQ(CallExport(postoffices(), "PostofficeGet", &stored), 1);
  EXPECT_EQ(stored.Status, 1);  // the first one stays as it was
  // Over the database the expected count is 1: the tables were emptied before the case, and the
  // duplicate add left no second row.
  PostofficeRecord unnamed = Postoffice("", -1, "");
  EXPECT_EQ(CallExport(postoffices(), "PostofficeGetLength", &unnamed), overDatabase() ? 1 : 0);
  PostofficeRecord named = Postoffice("main", -1, "");
  EXPECT_EQ(CallExport(postoffices(), "PostofficeGetLength", &named), 1);

  ListRecord list = EmptyList();
  put(list.ListName, "news");
  put(list.AccountName, "main");
  ASSERT_EQ(CallExport(lists(), "ListAdd", &list), 1);
  for (const char* address : {"a@x.test", "b@y.test"}) {
    ListMemberRecord m{};
    put(m.Address, address);
    put(m.AccountName, "main");
    put(m.ListName, "news");
    m.ListMemberType = -1;
    m.Status = -1;
    ASSERT_EQ(CallExport(lists(), "ListMemberAdd", &m), 1) << address;
  }
  ListMemberRecord pattern{};
  put(pattern.Address, "*@y.test");
  put(pattern.AccountName, "main");
  put(pattern.ListName, "news");
  pattern.ListMemberType = -1;
  pattern.Status = -1;
  int found = CallExport(lists(), "ListMemberFindFirst", &pattern);
  EXPECT_EQ(found, overDatabase() ? 0 : 1);
  if (found == 1) {
    EXPECT_STREQ(pattern.Address, "b@y.test");
  }
}

}  // namespace
