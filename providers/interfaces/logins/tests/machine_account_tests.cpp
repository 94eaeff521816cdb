// A machine account's first login through ZVAIAU: the backend answers 2 and
// the front makes the login, the mailbox and one address map per SMTP domain
// of the postoffice. Once over a login backend that knows one machine
// account, and once over ZVAIAUTD with a real account of this machine (root).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/scrambler.h"
#include "providers/interfaces/logins/tests/login_front_support.h"
#include "providers/tab/logins/tests/system_account_fixture.h"

namespace loginfronttest {
namespace {

template <size_t N>
void put(char (&field)[N], const std::string& text) {
  std::snprintf(field, N, "%s", text.c_str());
}

void addDomain(const Neighbours& neighbours, const char* domain, const char* postoffice) {
  SMTPDomainRecord record{};
  put(record.DomainName, domain);
  record.Status = 1;
  put(record.Account, postoffice);
  ASSERT_EQ(neighbours.SMTPDomainAdd(&record), 1) << domain;
}

// The postoffice Corp creates accounts and has two SMTP domains; Plain has
// one and does not create accounts.
void setUpPostoffices(const Neighbours& neighbours) {
  PutOption(neighbours, 1, "Corp", "WindowsAccountAutoCreation", "1");
  addDomain(neighbours, "corp.example", "Corp");
  addDomain(neighbours, "other.example", "Plain");
  addDomain(neighbours, "mail.example", "Corp");
}

std::vector<std::pair<std::string, std::string>> mapsOf(const Neighbours& neighbours, const char* postoffice) {
  std::vector<std::pair<std::string, std::string>> maps;
  AddressMapRecord query{};
  put(query.Account, postoffice);
  query.Status = -1;
  AddressMapRecord found = query;
  for (int result = neighbours.AddressMapFindFirst(&found); result == 1; result = neighbours.AddressMapFindNext(&found)) {
    maps.emplace_back(found.SourceAddress, found.DestinationAddress);
    EXPECT_EQ(found.Status, 1);
    EXPECT_EQ(Text(found.Scope), "");
    found = query;
  }
  return maps;
}

// What a first login of <user>@Corp leaves behind, and that a second login
// adds nothing.
void expectProvisioned(const LoginFront& front, const Neighbours& neighbours, const std::string& user,
                       const char* machinePassword) {
  std::string name = user + "@Corp";
  LoginRecord first = Login(name.c_str(), machinePassword);
  ASSERT_EQ(front.LoginGet(&first), 1);
  EXPECT_EQ(first.Status, 1);
  EXPECT_EQ(Text(first.Rights), "USER");
  EXPECT_EQ(Text(first.Account), "Corp");
  EXPECT_EQ(Text(first.Password), machinePassword);

  MailboxRecord mailbox{};
  put(mailbox.Postoffice, "Corp");
  put(mailbox.Mailbox, user);
  mailbox.Status = -1;
  mailbox.SizeLimit = -1;
  mailbox.RedirectStatus = -1;
  ASSERT_EQ(neighbours.MailboxGet(&mailbox), 1);
  EXPECT_EQ(mailbox.Status, 1);
  EXPECT_EQ(mailbox.SizeLimit, -1);
  EXPECT_EQ(mailbox.RedirectStatus, 0);
  EXPECT_EQ(Text(mailbox.RedirectAddress), "");

  std::vector<std::pair<std::string, std::string>> expected = {
      {"[SMTP:" + user + "@corp.example]", "[SF:Corp/" + user + "]"},
      {"[SMTP:" + user + "@mail.example]", "[SF:Corp/" + user + "]"},
  };
  EXPECT_EQ(mapsOf(neighbours, "Corp"), expected);
  EXPECT_TRUE(mapsOf(neighbours, "Plain").empty());

  // The login now exists: a second login makes nothing more.
  LoginRecord again = Login(name.c_str(), machinePassword);
  EXPECT_EQ(front.LoginGet(&again), 1);
  EXPECT_EQ(mapsOf(neighbours, "Corp").size(), 2u);
  LoginRecord logins = Login(name.c_str());
  ASSERT_EQ(front.LoginFindFirst(&logins), 1);
  LoginRecord more = Login(name.c_str());
  EXPECT_EQ(front.LoginFindNext(&more), 0) << "one login";
}

TEST(MachineAccounts, AFirstLoginMakesTheLoginMailboxAndAddressMaps) {
  LOGIN_FRONT_CHILD([] {
    LayOutInstallation(Backend::MachineAccountFake, {"Corp", "Plain"});
    LoginFront front = LoadLoginFront();
    Neighbours neighbours = LoadNeighbours();
    setUpPostoffices(neighbours);
    expectProvisioned(front, neighbours, "carl", "Machine-Pass-1");

    // The login's table password is random, not the machine's.
    LoginRecord login = Login("carl@Corp");
    ASSERT_EQ(front.LoginFindFirst(&login), 1);
    EXPECT_NE(Text(login.Password), "Machine-Pass-1");
    EXPECT_GE(Text(login.Password).size(), 16u);
    EXPECT_EQ(login.Status, 1);
    EXPECT_EQ(Text(login.Rights), "USER");
    EXPECT_EQ(Text(login.Account), "Corp");
  });
}

TEST(MachineAccounts, APostofficeThatDoesNotCreateAccountsRefusesTheLogin) {
  LOGIN_FRONT_CHILD([] {
    LayOutInstallation(Backend::MachineAccountFake, {"Corp", "Plain"});
    LoginFront front = LoadLoginFront();
    Neighbours neighbours = LoadNeighbours();
    setUpPostoffices(neighbours);
    LoginRecord plain = Login("carl@Plain", "Machine-Pass-1");
    EXPECT_EQ(front.LoginGet(&plain), 0);
    LoginRecord noPostoffice = Login("carl", "Machine-Pass-1");
    EXPECT_EQ(front.LoginGet(&noPostoffice), 0);
    LoginRecord any = Login("");
    EXPECT_EQ(front.LoginFindFirst(&any), 0) << "no login was made";
    EXPECT_TRUE(mapsOf(neighbours, "Plain").empty());
  });
}

TEST(MachineAccounts, APolicyThatRefusesShortPasswordsStillGetsTheRandomOne) {
  LOGIN_FRONT_CHILD([] {
    LayOutInstallation(Backend::MachineAccountFake, {"Corp", "Plain"});
    SetAuthenticationValue("Auth Policy Status", 1);
    LoginFront front = LoadLoginFront();
    Neighbours neighbours = LoadNeighbours();
    setUpPostoffices(neighbours);
    LoginRecord first = Login("carl@Corp", "Machine-Pass-1");
    ASSERT_EQ(front.LoginGet(&first), 1);
    LoginRecord login = Login("carl@Corp");
    EXPECT_EQ(front.LoginFindFirst(&login), 1);
  });
}

class RealMachineAccounts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ready_ = account_.create(reason_); }
  static void TearDownTestSuite() { account_.remove(); }
  void SetUp() override {
    if (!ready_) GTEST_SKIP() << reason_;
  }
  static inline logintest::MachineAccount account_;
  static inline std::string reason_;
  static inline bool ready_ = false;
};

TEST_F(RealMachineAccounts, AFirstLoginThroughPamMakesTheLoginMailboxAndAddressMaps) {
  const logintest::MachineAccount& account = account_;
  LOGIN_FRONT_CHILD([&account] {
    LayOutInstallation(Backend::Table, {"Corp", "Plain"});
    SetAuthenticationText("PAM Service", account.service().c_str());
    for (auto [file, text] : {std::pair{"AUTH.SYS", "[General]\r\nWindowsAuthenticationEnabled=1\r\n"},
                              std::pair{"POSTOFFICES/Corp/POSTOFFICE.SYS",
                                        "[General]\r\nWindowsAuthenticationEnabled=1\r\n"}}) {
      std::ofstream out(ConfigFile(file), std::ios::binary);
      out << text;
    }
    LoginFront front = LoadLoginFront();
    Neighbours neighbours = LoadNeighbours();
    setUpPostoffices(neighbours);
    expectProvisioned(front, neighbours, account.user(), logintest::MachineAccount::kPassword);

    // AUTH.TAB holds the login with a random password, stored scrambled.
    std::ifstream in(ConfigFile("AUTH.TAB"), std::ios::binary);
    std::string table((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string prefix = account.user() + "@Corp\t1\t";
    ASSERT_EQ(table.rfind(prefix, 0), 0u) << table;
    std::string stored = table.substr(prefix.size(), table.find('\t', prefix.size()) - prefix.size());
    EXPECT_EQ(table.substr(prefix.size() + stored.size()), "\tCorp\tUSER\t");
    EXPECT_TRUE(zv::scrambler::isScrambledText(stored, 424242));
    EXPECT_NE(zv::scrambler::decryptPassword(stored), logintest::MachineAccount::kPassword);
  });
}

}  // namespace
}  // namespace loginfronttest
