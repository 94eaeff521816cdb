// ZVAIAU's lock-out after failed logins, kept as mailbox options, and the
// last-login times and default postoffice of LoginGet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "providers/interfaces/logins/tests/login_front_support.h"
#include "testsupport/files.h"
#include "testsupport/ports.h"

namespace loginfronttest {
namespace {

constexpr char kRight[] = "Right-Pass-1";
constexpr char kWrong[] = "Wrong-Pass-1";

int attempt(const LoginFront& front, const char* userName, const char* password) {
  LoginRecord record = Login(userName, password);
  return front.LoginGet(&record);
}

void addLogin(const LoginFront& front, const char* userName, const char* account) {
  LoginRecord record = Login(userName, kRight, account, 1, "USER");
  ASSERT_EQ(front.LoginAdd(&record), 1) << userName;
}

// "<time>:<count>" split; count -1 when the counter is missing.
struct Counter {
  long since = 0;
  long count = -1;
};
Counter counterOf(const Neighbours& neighbours, const char* mailbox) {
  std::string text = Option(neighbours, 2, mailbox, "Auth-Failure-Count");
  Counter counter;
  if (text.empty()) return counter;
  counter.since = std::strtol(text.c_str(), nullptr, 10);
  counter.count = std::strtol(text.c_str() + text.find(':') + 1, nullptr, 10);
  return counter;
}

TEST(Lockout, AFixedLimitLocksOutWithinTheHourAndTheHourRunsOut) {
  LOGIN_FRONT_CHILD([] {
    LayOutInstallation(Backend::Table);
    SetAuthenticationValue("Auth Lockout Mode", 1);  // Auth Lockout Value stays 3
    LoginFront front = LoadLoginFront();
    Neighbours neighbours = LoadNeighbours();
    addLogin(front, "bob@Main", "Main");

    long before = static_cast<long>(std::time(nullptr));
    EXPECT_EQ(attempt(front, "bob@Main", kWrong), 0);
    EXPECT_EQ(attempt(front, "bob@Main", kWrong), 0);
    EXPECT_EQ(attempt(front, "bob@Main", kRight), 1);  // two failures are allowed
    Counter counted = counterOf(neighbours, "Main/bob");
    EXPECT_EQ(counted.count, 2);  // a success does not reset the count
    EXPECT_GE(counted.since, before);
    EXPECT_LE(counted.since, static_cast<long>(std::time(nullptr)));

    EXPECT_EQ(attempt(front, "bob@Main", kWrong), 0);
    EXPECT_EQ(counterOf(neighbours, "Main/bob").count, 3);
    EXPECT_EQ(attempt(front, "bob@Main", kRight), 0) << "locked out after three failures";
    EXPECT_EQ(attempt(front, "BOB@main", kRight), 0) << "whatever the name's letters";
    EXPECT_EQ(attempt(front, "bob@Main", kWrong), 0);
    Counter locked = counterOf(neighbours, "Main/bob");
    EXPECT_EQ(locked.count, 3) << "a failure while locked out is not counted";
    EXPECT_EQ(locked.since, counted.since) << "nor does it move the hour on";

    // Another login of the postoffice is not affected.
    addLogin(front, "ann@Main", "Main");
    EXPECT_EQ(attempt(front, "ann@Main", kRight), 1);

    // The hour from the first counted failure is over.
    PutOption(neighbours, 2, "Main/bob", "Auth-Failure-Count", std::to_string(std::time(nullptr) - 3601) + ":3");
    EXPECT_EQ(attempt(front, "bob@Main", kRight), 1);
    EXPECT_EQ(attempt(front, "bob@Main", kWrong), 0);
    Counter fresh = counterOf(neighbours, "Main/bob");
    EXPECT_EQ(fresh.count, 1) << "a failure after the hour starts a new count";
    EXPECT_GE(fresh.since, before);
  });
}

TEST(Lockout, EachPostofficeSetsItsOwnLimitInModeTwo) {
  LOGIN_FRONT_CHILD([] {
    LayOutInstallation(Backend::Table, {"Absent", "Off", "Two", "Unset"});
    SetAuthenticationValue("Auth Lockout Mode", 2);
    LoginFront front = LoadLoginFront();
    Neighbours neighbours = LoadNeighbours();
    struct Case {
      const char* postoffice;
      const char* enabled;  // nullptr: the option is missing
      const char* limit;
      bool locked;
      long counted;  // -1: no counter kept
    } cases[] = {
        {"Absent", nullptr, "1", false, -1},
        {"Off", "0", "1", false, -1},
        {"Two", "1", "2", true, 2},
        {"Unset", "1", nullptr, false, -1},  // switched on without a limit: no limit
    };
    for (const Case& c : cases) {
      if (c.enabled) PutOption(neighbours, 1, c.postoffice, "Auth-Failure-CountEnabled", c.enabled);
      if (c.limit) PutOption(neighbours, 1, c.postoffice, "Auth-Failure-Count", c.limit);
      std::string name = std::string("bob@") + c.postoffice;
      addLogin(front, name.c_str(), c.postoffice);
      for (int i = 0; i < 4; ++i) EXPECT_EQ(attempt(front, name.c_str(), kWrong), 0);
      EXPECT_EQ(attempt(front, name.c_str(), kRight), c.locked ? 0 : 1) << c.postoffice;
      std::string mailbox = std::string(c.postoffice) + "/bob";
      EXPECT_EQ(counterOf(neighbours, mailbox.c_str()).count, c.counted) << c.postoffice;
    }
  });
}

TEST(Lockout, WithoutALockOutModeNothingIsCounted) {
  LOGIN_FRONT_CHILD([] {
    LayOutInstallation(Backend::Table);
    LoginFront front = LoadLoginFront();
    Neighbours neighbours = LoadNeighbours();
    addLogin(front, "bob@Main", "Main");
    for (int i = 0; i < 5; ++i) EXPECT_EQ(attempt(front, "bob@Main", kWrong), 0);
    EXPECT_EQ(attempt(front, "bob@Main", kRight), 1);
    EXPECT_EQ(counterOf(neighbours, "Main/bob").count, -1);
    EXPECT_EQ(Option(neighbours, 2, "Main/bob", "Last-Login-System"), "") << "Auth Track Events is off";
  });
}

TEST(Lockout, NamesThatWouldLeaveTheirFolderAreNeitherCheckedNorCounted) {
  LOGIN_FRONT_CHILD([] {
    LayOutInstallation(Backend::Table);
    SetAuthenticationValue("Auth Lockout Mode", 1);
    LoginFront front = LoadLoginFront();
    Neighbours neighbours = LoadNeighbours();
    addLogin(front, "bob@Main", "Main");
    // "x/bob" would count against the mailbox bob's file.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(attempt(front, "x/bob@Main", kWrong), 0);
    EXPECT_EQ(attempt(front, "bob@Main", kRight), 1);
    EXPECT_EQ(counterOf(neighbours, "Main/bob").count, -1);
    EXPECT_EQ(counterOf(neighbours, "Main/x").count, -1);
  });
}

TEST(Lockout, AFailureTheServiceDecidedCountsLikeAWrongPassword) {
  LOGIN_FRONT_CHILD([] {
    LayOutInstallation(Backend::Table);
    SetAuthenticationValue("Auth Lockout Mode", 1);
    LoginFront front = LoadLoginFront();
    Neighbours neighbours = LoadNeighbours();
    ASSERT_NE(front.LoginFailed, nullptr);
    addLogin(front, "bob@Main", "Main");
    // A digest mechanism looks the login up by name, then reports its verdict.
    for (int i = 0; i < 2; ++i) {
      LoginRecord lookUp = Login("bob@Main");
      EXPECT_EQ(front.LoginGet(&lookUp), 1);
      LoginRecord failed = Login("bob@Main");
      EXPECT_EQ(front.LoginFailed(&failed), 1);
    }
    EXPECT_EQ(counterOf(neighbours, "Main/bob").count, 2);
    EXPECT_EQ(attempt(front, "bob@Main", kWrong), 0);
    EXPECT_EQ(counterOf(neighbours, "Main/bob").count, 3);
    LoginRecord lookUp = Login("bob@Main");
    EXPECT_EQ(front.LoginGet(&lookUp), 0) << "the look-up of a locked-out login fails too";
    LoginRecord failed = Login("bob@Main");
    EXPECT_EQ(front.LoginFailed(&failed), 1);
    EXPECT_EQ(counterOf(neighbours, "Main/bob").count, 3) << "not counted while locked out";
  });
}

TEST(Lockout, AFailureForANameWithoutALoginLeavesNothingOnDisk) {
  LOGIN_FRONT_CHILD([] {
    LayOutInstallation(Backend::Table);
    SetAuthenticationValue("Auth Lockout Mode", 1);
    LoginFront front = LoadLoginFront();
    Neighbours neighbours = LoadNeighbours();
    addLogin(front, "bob@Main", "Main");
    // Files and folders alike: a counter would make an option file, and
    // perhaps its mailbox folder.
    const auto pathsBelowHome = [] {
      std::vector<std::string> paths = testsupport::ListBelow(ConfigFile(".."));
      std::sort(paths.begin(), paths.end());
      return paths;
    };
    const std::vector<std::string> before = pathsBelowHome();
    for (const char* name : {"nobody@Main", "guess1@Main", "guess2@Other", "bob@Other"}) {
      EXPECT_EQ(attempt(front, name, kWrong), 0) << name;
      LoginRecord failed = Login(name);
      EXPECT_EQ(front.LoginFailed(&failed), 1) << name;
    }
    EXPECT_EQ(pathsBelowHome(), before);
    EXPECT_EQ(counterOf(neighbours, "Main/nobody").count, -1);
  });
}

TEST(LastLogin, ASuccessfulLoginWithAPasswordKeepsItsTime) {
  LOGIN_FRONT_CHILD([] {
    LayOutInstallation(Backend::Table);
    SetAuthenticationValue("Auth Track Events", 1);
    LoginFront front = LoadLoginFront();
    Neighbours neighbours = LoadNeighbours();
    addLogin(front, "bob@Main", "Main");

    LoginRecord lookUp = Login("bob@Main");  // an internal caller's look-up is no login
    EXPECT_EQ(front.LoginGet(&lookUp), 1);
    EXPECT_EQ(Option(neighbours, 2, "Main/bob", "Last-Login-System"), "");
    EXPECT_EQ(attempt(front, "bob@Main", kWrong), 0);
    EXPECT_EQ(Option(neighbours, 2, "Main/bob", "Last-Login-System"), "");

    long before = static_cast<long>(std::time(nullptr));
    EXPECT_EQ(attempt(front, "bob@Main", kRight), 1);
    long recorded = std::strtol(Option(neighbours, 2, "Main/bob", "Last-Login-System").c_str(), nullptr, 10);
    EXPECT_GE(recorded, before);
    EXPECT_LE(recorded, static_cast<long>(std::time(nullptr)));
  });
}

TEST(DefaultPostoffice, ANameWithoutAtSignGetsTheDefaultPostofficeWhenSwitchedOn) {
  LOGIN_FRONT_CHILD([] {
    LayOutInstallation(Backend::Table);
    LoginFront front = LoadLoginFront();
    addLogin(front, "bob@Main", "Main");

    EXPECT_EQ(attempt(front, "bob", kRight), 0);
    SetAuthenticationText("Default Account", "Main");
    EXPECT_EQ(attempt(front, "bob", kRight), 0) << "not switched on";
    SetAuthenticationValue("Default Account Enabled", 1);  // read at every LoginGet
    LoginRecord record = Login("bob", kRight);
    EXPECT_EQ(front.LoginGet(&record), 1);
    EXPECT_EQ(Text(record.UserName), "bob@Main");
    EXPECT_EQ(attempt(front, "bob@Other", kRight), 0) << "a name with a postoffice keeps it";

    // A name that cannot take the postoffice is not cut to fit.
    std::string longName(59, 'b');
    LoginRecord tooLong = Login(longName.c_str(), kRight);
    EXPECT_EQ(front.LoginGet(&tooLong), 0);
    EXPECT_EQ(Text(tooLong.UserName), longName);
  });
}

TEST(Routing, AnUnreachableHostAnswers0AndTheLocalPoliciesStayOut) {
  LOGIN_FRONT_CHILD([] {
    LayOutInstallation(Backend::Table);
    SetAuthenticationValue("Auth Lockout Mode", 1);
    ASSERT_TRUE(zv::reg::setString(zv::reg::Hive::CurrentUser,
                                   "Software\\Zelvane\\Zelvane\\Administration\\Hosts\\elsewhere", "Address",
                                   "127.0.0.2"));
    ASSERT_TRUE(zv::reg::setDword(zv::reg::Hive::CurrentUser,
                                  "Software\\Zelvane\\Zelvane\\Administration\\Hosts\\elsewhere", "Port",
                                  static_cast<uint32_t>(testsupport::FreePort())));  // nobody listens
    LoginFront front = LoadLoginFront();
    Neighbours neighbours = LoadNeighbours();
    addLogin(front, "bob@Main", "Main");

    ASSERT_EQ(front.SetCurrentHost("elsewhere"), 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(attempt(front, "bob@Main", kWrong), 0);
    EXPECT_EQ(attempt(front, "bob@Main", kRight), 0);
    LoginRecord added = Login("ann@Main", kRight, "Main", 1, "USER");
    EXPECT_EQ(front.LoginAdd(&added), 0);
    EXPECT_EQ(counterOf(neighbours, "Main/bob").count, -1) << "nothing was counted here";

    ASSERT_EQ(front.SetCurrentHost(""), 1);
    EXPECT_EQ(attempt(front, "bob@Main", kRight), 1);
    EXPECT_EQ(attempt(front, "ann@Main", kRight), 0);
  });
}

}  // namespace
}  // namespace loginfronttest
