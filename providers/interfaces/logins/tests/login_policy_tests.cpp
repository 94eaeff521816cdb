// ZVAIAU's password policy on LoginAdd and LoginEdit.
#include <gtest/gtest.h>

#include <string>

#include "providers/interfaces/logins/tests/login_front_support.h"

namespace loginfronttest {
namespace {

struct PolicyCase {
  const char* password;
  const char* account;
  bool allowed;
};

// With the policy on: more than 6 characters, neither "password" nor the
// postoffice's name inside, in any case.
const PolicyCase kPolicyCases[] = {
    {"abcdef", "Main", false},       {"abcdefg", "Main", true},         {"", "Main", false},
    {"xxMAINxx", "Main", false},     {"x-main-x", "", true},            {"MyPassWord1", "Main", false},
    {"Secret-Pass-1", "Main", true}, {"longer-than-six", "Secret", true}, {"My-Secret-1", "SECRET", false},
};

TEST(PasswordPolicy, AddAndEditRefuseWeakPasswordsWhenTheyAreSwitchedOn) {
  LOGIN_FRONT_CHILD([] {
    LayOutInstallation(Backend::Table, {"Main", "Secret"});
    SetAuthenticationValue("Auth Policy Status", 1);
    LoginFront front = LoadLoginFront();
    int n = 0;
    for (const PolicyCase& c : kPolicyCases) {
      std::string name = "user" + std::to_string(++n) + "@Main";
      LoginRecord record = Login(name.c_str(), c.password, c.account, 1, "USER");
      EXPECT_EQ(front.LoginAdd(&record), c.allowed ? 1 : 0) << c.password << " / " << c.account;
      LoginRecord lookUp = Login(name.c_str());
      EXPECT_EQ(front.LoginGet(&lookUp), c.allowed ? 1 : 0) << c.password << " reached the table";
    }

    LoginRecord bob = Login("bob@Main", "Secret-Pass-1", "Main", 1, "USER");
    ASSERT_EQ(front.LoginAdd(&bob), 1);
    for (const PolicyCase& c : kPolicyCases) {
      LoginRecord match = Login("bob@Main");
      LoginRecord values = Login("bob@Main", c.password, c.account, 1, "USER");
      EXPECT_EQ(front.LoginEdit(&match, &values), c.allowed ? 1 : 0) << c.password << " / " << c.account;
      LoginRecord check = Login("bob@Main", c.password);
      if (c.password[0] != '\0') {
        EXPECT_EQ(front.LoginGet(&check), c.allowed ? 1 : 0) << c.password;
      }
      // Back to a password that every case's test can tell apart.
      LoginRecord reset = Login("bob@Main", "Secret-Pass-1", "Main", 1, "USER");
      LoginRecord any = Login("bob@Main");
      ASSERT_EQ(front.LoginEdit(&any, &reset), 1);
    }
  });
}

TEST(PasswordPolicy, SwitchedOffAnyPasswordReachesTheBackend) {
  LOGIN_FRONT_CHILD([] {
    LayOutInstallation(Backend::Table);
    LoginFront front = LoadLoginFront();
    LoginRecord weak = Login("bob@Main", "main", "Main", 1, "USER");
    EXPECT_EQ(front.LoginAdd(&weak), 1);
    LoginRecord match = Login("bob@Main");
    LoginRecord weaker = Login("bob@Main", "pw", "Main", 1, "USER");
    EXPECT_EQ(front.LoginEdit(&match, &weaker), 1);
    LoginRecord check = Login("bob@Main", "pw");
    EXPECT_EQ(front.LoginGet(&check), 1);
  });
}

}  // namespace
}  // namespace loginfronttest
