// Windows authentication through PAM against a real account of this machine:
// a throw-away user made for the run and a PAM service of the test's own
// (system_account_fixture.h). Needs root; skipped otherwise.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "common/registry_access.h"
#include "platform/registry.h"
#include "providers/interfaces/logins/system_logon.h"
#include "providers/tab/logins/tests/login_test_support.h"
#include "providers/tab/logins/tests/system_account_fixture.h"
#include "providers/tab/tests/tab_test_home.h"

namespace {

using logintest::AuthTable;
using logintest::Login;
using logintest::Scrambled;
using logintest::Text;
using logintest::WriteOptions;

constexpr char kAuthenticationKey[] = ZV_ROOT_KEY "\\Providers\\Authentication";
constexpr const char* kSystemPassword = logintest::MachineAccount::kPassword;
constexpr char kPostofficeOptions[] = "POSTOFFICES\\Main\\POSTOFFICE.SYS";

// The account and the PAM service, made once for the suite.
class SystemAccounts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ready_ = account_.create(reason_); }
  static void TearDownTestSuite() { account_.remove(); }

  void SetUp() override {
    if (!ready_) GTEST_SKIP() << reason_;
    tabtest::ResetConfiguration();
    logintest::UseEncryptionKey();
    zv::reg::setString(zv::reg::Hive::LocalMachine, kAuthenticationKey, "PAM Service", account_.service());
    WriteOptions("AUTH.SYS", {{"WindowsAuthenticationEnabled", "1"}});
    WriteOptions(kPostofficeOptions, {{"WindowsAuthenticationEnabled", "1"}});
  }
  // The machine's password of the user, put back for the next case.
  void TearDown() override {
    if (ready_) account_.resetPassword();
  }

  std::string loginName() const { return user_ + "@Main"; }
  LoginRecord query(const char* password, const char* account = "") const {
    return Login(loginName().c_str(), password, account);
  }
  void addLine(const char* password) {
    LoginRecord record = Login(loginName().c_str(), password, "Main", 1, "USER", "from the table");
    ASSERT_EQ(lib.LoginAdd(&record), 1);
  }

  static inline logintest::MachineAccount account_;
  static inline std::string reason_;
  static inline bool ready_ = false;
  const std::string& user_ = account_.user();
  const logintest::LoginBackend& lib = logintest::LoginBackend::get();
};

TEST_F(SystemAccounts, AnAcceptedAccountWithoutALineGives2AndItsPostoffice) {
  LoginRecord accepted = query(kSystemPassword);
  EXPECT_EQ(lib.LoginGet(&accepted), 2);
  EXPECT_EQ(Text(accepted.Account), "Main");
  EXPECT_EQ(Text(accepted.Password), kSystemPassword);

  LoginRecord wrong = query("not-the-password");
  EXPECT_EQ(lib.LoginGet(&wrong), 0);

  // Switched off for the whole system, the account is not asked.
  WriteOptions("AUTH.SYS", {{"WindowsAuthenticationEnabled", "0"}});
  LoginRecord off = query(kSystemPassword);
  EXPECT_EQ(lib.LoginGet(&off), 0);
  EXPECT_EQ(Text(off.Account), "");
}

TEST_F(SystemAccounts, AnAcceptedAccountWithALineKeepsTheOfferedPassword) {
  addLine("table-secret");
  LoginRecord accepted = query(kSystemPassword);
  EXPECT_EQ(lib.LoginGet(&accepted), 1);
  EXPECT_EQ(Text(accepted.Password), kSystemPassword);
  EXPECT_EQ(Text(accepted.Description), "from the table");

  // Refused by the machine, the table's password still counts...
  LoginRecord table = query("table-secret");
  EXPECT_EQ(lib.LoginGet(&table), 1);
  EXPECT_EQ(Text(table.Password), "table-secret");
  // ...unless the postoffice forces valid credentials.
  WriteOptions(kPostofficeOptions, {{"WindowsAuthenticationEnabled", "1"}, {"ForceValidWindowsCredentials", "1"}});
  LoginRecord forced = query("table-secret");
  EXPECT_EQ(lib.LoginGet(&forced), 0);
  LoginRecord stillAccepted = query(kSystemPassword);
  EXPECT_EQ(lib.LoginGet(&stillAccepted), 1);
}

TEST_F(SystemAccounts, TheLogonNameFollowsTheDomainOptions) {
  struct Case {
    const char* mapped;
    const char* principal;
    int result;  // a user principal name is no account here
  } cases[] = {{"0", "0", 2}, {"1", "0", 2}, {"0", "1", 0}, {"1", "1", 0}};
  for (const Case& c : cases) {
    WriteOptions(kPostofficeOptions, {{"WindowsAuthenticationEnabled", "1"},
                                      {"MappedDomainEnabled", c.mapped},
                                      {"MappedDomain", "."},
                                      {"UPNEnabled", c.principal}});
    LoginRecord record = query(kSystemPassword);
    EXPECT_EQ(lib.LoginGet(&record), c.result) << c.mapped << c.principal;
  }
}

TEST_F(SystemAccounts, AnIntegratedPasswordChangeChangesTheAccountsPassword) {
  addLine(kSystemPassword);
  const char* newPassword = "Changed-Pass-77";
  LoginRecord values = Login(loginName().c_str(), newPassword, "Main", 1, "USER", "changed");

  // The postoffice's own name as the domain needs a domain controller.
  WriteOptions(kPostofficeOptions, {{"AllowIntegratedPasswordChanges", "1"}});
  const std::string before = AuthTable();
  LoginRecord match = query(kSystemPassword, "Main");
  EXPECT_EQ(lib.LoginEdit(&match, &values), 0);
  EXPECT_EQ(AuthTable(), before);
  EXPECT_EQ(zv::logins::SystemLogon(user_, kSystemPassword), zv::logins::kLogonAccepted);

  // The machine itself as the domain.
  WriteOptions(kPostofficeOptions, {{"WindowsAuthenticationEnabled", "1"},
                                    {"AllowIntegratedPasswordChanges", "1"},
                                    {"MappedDomainEnabled", "1"},
                                    {"MappedDomain", "."}});
  EXPECT_EQ(lib.LoginEdit(&match, &values), 1);
  EXPECT_EQ(AuthTable(), loginName() + "\t1\t" + Scrambled(newPassword) + "\tMain\tUSER\tchanged");
  EXPECT_EQ(zv::logins::SystemLogon(user_, newPassword), zv::logins::kLogonAccepted);
  EXPECT_NE(zv::logins::SystemLogon(user_, kSystemPassword), zv::logins::kLogonAccepted);
  LoginRecord login = query(newPassword);
  EXPECT_EQ(lib.LoginGet(&login), 1);

  // A wrong old password changes nothing; without one the password is reset.
  LoginRecord wrongOld = query("not-the-password", "Main");
  LoginRecord again = Login(loginName().c_str(), "Third-Pass-99", "Main", 1, "USER", "");
  EXPECT_EQ(lib.LoginEdit(&wrongOld, &again), 0);
  EXPECT_EQ(zv::logins::SystemLogon(user_, newPassword), zv::logins::kLogonAccepted);
  LoginRecord reset = Login(loginName().c_str(), "", "Main");
  EXPECT_EQ(lib.LoginEdit(&reset, &again), 1);
  EXPECT_EQ(zv::logins::SystemLogon(user_, "Third-Pass-99"), zv::logins::kLogonAccepted);
}

TEST_F(SystemAccounts, AnEmptyPasswordIsNeverAskedOfTheMachine) {
  EXPECT_EQ(zv::logins::SystemLogon(user_, ""), zv::logins::kLogonFailure);
  LoginRecord lookUp = query("");
  EXPECT_EQ(lib.LoginGet(&lookUp), 0);  // no line: a look-up finds nothing
  EXPECT_EQ(Text(lookUp.Account), "");
}

}  // namespace
