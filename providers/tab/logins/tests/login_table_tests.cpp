// ZVAIAUTD's table operations, checked against the bytes of AUTH.TAB.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "common/files.h"
#include "common/scrambler.h"
#include "platform/eventlog.h"
#include "providers/tab/logins/tests/login_test_support.h"
#include "providers/tab/logins/windows_check.h"
#include "providers/tab/tests/tab_test_home.h"

namespace {

using logintest::AuthTable;
using logintest::Login;
using logintest::PlantAuthTable;
using logintest::Scrambled;
using logintest::Text;

class LoginTable : public ::testing::Test {
 protected:
  void SetUp() override {
    tabtest::ResetConfiguration();
    logintest::UseEncryptionKey();
  }

  // bob and ann of postoffice Main, as LoginAdd writes them.
  void addTwo() {
    LoginRecord bob = Login("bob@Main", "bobs-secret", "Main", 1, "USER", "Bob");
    LoginRecord ann = Login("ann@Main", "anns-secret", "Main", 0, "ADMIN", "");
    ASSERT_EQ(lib.LoginAdd(&bob), 1);
    ASSERT_EQ(lib.LoginAdd(&ann), 1);
  }
  std::string bobLine() const { return "bob@Main\t1\t" + Scrambled("bobs-secret") + "\tMain\tUSER\tBob"; }
  std::string annLine() const { return "ann@Main\t0\t" + Scrambled("anns-secret") + "\tMain\tADMIN\t"; }

  const logintest::LoginBackend& lib = logintest::LoginBackend::get();
};

TEST_F(LoginTable, AddWritesOneScrambledLinePerLoginAndRefusesExactDuplicates) {
  LoginRecord bob = Login("bob@Main", "bobs-secret", "Main", 1, "USER", "Bob");
  EXPECT_EQ(lib.LoginAdd(&bob), 1);
  EXPECT_EQ(AuthTable(), bobLine());  // the only line: no line end
  EXPECT_EQ(Text(bob.Password), "bobs-secret");  // the caller's record is left alone

  LoginRecord ann = Login("ann@Main", "anns-secret", "Main", 0, "ADMIN", "");
  EXPECT_EQ(lib.LoginAdd(&ann), 1);
  EXPECT_EQ(AuthTable(), bobLine() + "\r\n" + annLine());

  // Duplicate: a line that matches every non-empty field of the new record.
  LoginRecord duplicates[] = {
      Login("bob@Main", "bobs-secret", "Main", 1, "USER", "Bob"),
      Login("BOB@main", "bobs-secret", "MAIN", 1, "user", "bob"),  // texts without regard to case
      Login("bob@Main", "bobs-secret"),                              // the fields given
      Login("ann@Main", "", "", 0),
  };
  for (LoginRecord& record : duplicates) EXPECT_EQ(lib.LoginAdd(&record), 0) << record.UserName;
  EXPECT_EQ(AuthTable(), bobLine() + "\r\n" + annLine());

  // The same name with anything else different is a second login.
  LoginRecord otherPassword = Login("bob@Main", "BOBS-SECRET", "Main", 1, "USER", "Bob");
  EXPECT_EQ(lib.LoginAdd(&otherPassword), 1);
  EXPECT_EQ(AuthTable(), bobLine() + "\r\n" + annLine() + "\r\nbob@Main\t1\t" + Scrambled("BOBS-SECRET") +
                             "\tMain\tUSER\tBob");
}

TEST_F(LoginTable, TextsThatWouldBreakTheTableOrLeaveAFolderAreRefused) {
  addTwo();
  const std::string before = AuthTable();
  LoginRecord refused[] = {
      Login("tab\tname@Main", "secret-1", "Main"), Login("line\nbreak@Main", "secret-1", "Main"),
      Login("bob@Main", "secret-1", "Main", 1, "USER\r"), Login("bob@Main", "secret-1", "Main", 1, "", "a\tb"),
      Login("bob@Main", "secret-1", ".."),        Login("bob@Main", "secret-1", "a/b"),
  };
  for (LoginRecord& record : refused) {
    EXPECT_EQ(lib.LoginAdd(&record), 0) << record.UserName << "|" << record.Account;
    LoginRecord match = Login("bob@Main");
    EXPECT_EQ(lib.LoginEdit(&match, &record), 0) << record.UserName << "|" << record.Account;
  }
  EXPECT_EQ(AuthTable(), before);
}

TEST_F(LoginTable, APasswordIsScrambledEvenWhenNoKeyWasSetUp) {
  logintest::RemoveEncryptionKey();
  LoginRecord bob = Login("bob@Main", "bobs-secret", "Main", 1, "USER", "");
  ASSERT_EQ(lib.LoginAdd(&bob), 1);
  auto key = zv::scrambler::encryptionKeyForReading();
  ASSERT_TRUE(key.has_value()) << "a key is made before the first password is stored";
  EXPECT_EQ(AuthTable(), "bob@Main\t1\t" + zv::scrambler::scramble("bobs-secret", *key) + "\tMain\tUSER\t");
  EXPECT_EQ(AuthTable().find("bobs-secret"), std::string::npos);
}

TEST_F(LoginTable, EditReplacesEveryMatchingLineWhole) {
  addTwo();
  LoginRecord match = Login("BOB@MAIN");
  LoginRecord values = Login("bob@Main", "new-secret", "Main", 1, "USER", "Bob again");
  EXPECT_EQ(lib.LoginEdit(&match, &values), 1);
  std::string edited = "bob@Main\t1\t" + Scrambled("new-secret") + "\tMain\tUSER\tBob again";
  EXPECT_EQ(AuthTable(), edited + "\r\n" + annLine());

  // The old password no longer matches; a match that fits no line still rewrites.
  LoginRecord oldPassword = Login("bob@Main", "bobs-secret");
  EXPECT_EQ(lib.LoginEdit(&oldPassword, &values), 1);
  LoginRecord nobody = Login("nobody@Main");
  EXPECT_EQ(lib.LoginEdit(&nobody, &values), 1);
  EXPECT_EQ(AuthTable(), edited + "\r\n" + annLine());
}

TEST_F(LoginTable, EditAndRemoveOfAMissingTableFail) {
  LoginRecord match = Login("bob@Main");
  LoginRecord values = Login("bob@Main", "new-secret", "Main", 1);
  EXPECT_EQ(lib.LoginEdit(&match, &values), 0);
  EXPECT_EQ(lib.LoginRemove(&match), 0);
  EXPECT_FALSE(tabtest::FileExists(tabtest::ConfigFile("AUTH.TAB")));
}

TEST_F(LoginTable, RemoveDropsTheMatchingLines) {
  addTwo();
  LoginRecord wrongPassword = Login("bob@Main", "not-his");
  EXPECT_EQ(lib.LoginRemove(&wrongPassword), 0);
  EXPECT_EQ(AuthTable(), bobLine() + "\r\n" + annLine());

  LoginRecord bob = Login("bob@main", "bobs-secret");
  EXPECT_EQ(lib.LoginRemove(&bob), 1);
  EXPECT_EQ(AuthTable(), annLine());
  EXPECT_EQ(lib.LoginRemove(&bob), 0);

  LoginRecord everyone = Login("");
  EXPECT_EQ(lib.LoginRemove(&everyone), 1);
  EXPECT_EQ(AuthTable(), "");
}

TEST_F(LoginTable, GetChecksThePasswordExactlyAndFillsTheRecord) {
  addTwo();
  struct Case {
    LoginRecord query;
    int result;
  } cases[] = {
      {Login("bob@Main", "bobs-secret"), 1},
      {Login("BOB@main", "bobs-secret", "main", 1, "user"), 1},  // other texts without regard to case
      {Login("bob@Main", "bobs-secret", "", -1, "", "not used"), 1},  // a look-up ignores Description
      {Login("bob@Main", "BOBS-SECRET"), 0},
      {Login("bob@Main", "anns-secret"), 0},
      {Login("bob@Main", "bobs-secre"), 0},
      {Login("bob@Main", Scrambled("bobs-secret").c_str()), 0},  // the stored form is no password
      {Login("bob@Main", "bobs-secret", "", 0), 0},
      {Login("bob@Main", "bobs-secret", "Other"), 0},
      {Login("carl@Main", "bobs-secret"), 0},
  };
  for (Case& c : cases) {
    std::string name = Text(c.query.UserName) + "/" + Text(c.query.Password);
    EXPECT_EQ(lib.LoginGet(&c.query), c.result) << name;
    if (c.result != 1) continue;
    EXPECT_EQ(Text(c.query.UserName), "bob@Main") << name;
    EXPECT_EQ(c.query.Status, 1);
    EXPECT_EQ(Text(c.query.Password), "bobs-secret");
    EXPECT_EQ(Text(c.query.Account), "Main");
    EXPECT_EQ(Text(c.query.Rights), "USER");
    EXPECT_EQ(Text(c.query.Description), "Bob");
  }
}

TEST_F(LoginTable, AnEmptyPasswordIsALookUpThatGivesThePasswordInClear) {
  addTwo();
  LoginRecord lookUp = Login("ann@main");
  EXPECT_EQ(lib.LoginGet(&lookUp), 1);
  EXPECT_EQ(Text(lookUp.Password), "anns-secret");
  EXPECT_EQ(Text(lookUp.Rights), "ADMIN");
  LoginRecord unknown = Login("carl@Main");
  EXPECT_EQ(lib.LoginGet(&unknown), 0);
}

TEST_F(LoginTable, AClearPasswordStoredEarlierStillMatchesUnderAKey) {
  PlantAuthTable("\r\nold@Main\t1\tlegacy-secret\tMain\tUSER\told\r\nnew@Main\t1\t" + Scrambled("new-secret") +
                 "\tMain\tUSER\t");
  LoginRecord old = Login("old@Main", "legacy-secret");
  EXPECT_EQ(lib.LoginGet(&old), 1);
  EXPECT_EQ(Text(old.Password), "legacy-secret");
  LoginRecord oldLookUp = Login("old@Main");
  EXPECT_EQ(lib.LoginGet(&oldLookUp), 1);
  EXPECT_EQ(Text(oldLookUp.Password), "legacy-secret");
  LoginRecord scrambled = Login("new@Main", "new-secret");
  EXPECT_EQ(lib.LoginGet(&scrambled), 1);

  // Once edited, the login is stored scrambled.
  LoginRecord match = Login("old@Main", "legacy-secret");
  LoginRecord values = Login("old@Main", "legacy-secret", "Main", 1, "USER", "old");
  EXPECT_EQ(lib.LoginEdit(&match, &values), 1);
  EXPECT_EQ(AuthTable().find("legacy-secret"), std::string::npos);
}

TEST_F(LoginTable, GetOfAMissingTableFindsNothingWithoutAnEvent) {
  int before = tabtest::CountEventsStartingWith("An error occured when accessing the resource");
  LoginRecord bob = Login("bob@Main", "bobs-secret");
  EXPECT_EQ(lib.LoginGet(&bob), 0);
  EXPECT_EQ(tabtest::CountEventsStartingWith("An error occured when accessing the resource"), before);
  // A find reports the missing table.
  EXPECT_EQ(lib.LoginFindFirst(&bob), 0);
  EXPECT_EQ(tabtest::CountEventsStartingWith("An error occured when accessing the resource"), before + 1);
}

TEST_F(LoginTable, FindsWalkTheMatchingLinesWithTheUserNameExact) {
  addTwo();
  LoginRecord bob2 = Login("bob@Main", "second-secret", "Other", 1, "USER", "");
  ASSERT_EQ(lib.LoginAdd(&bob2), 1);

  LoginRecord query = Login("", "", "main");
  ASSERT_EQ(lib.LoginFindFirst(&query), 1);
  EXPECT_EQ(Text(query.UserName), "bob@Main");
  EXPECT_EQ(Text(query.Password), "bobs-secret");
  LoginRecord next = Login("", "", "main");
  ASSERT_EQ(lib.LoginFindNext(&next), 1);
  EXPECT_EQ(Text(next.UserName), "ann@Main");
  LoginRecord end = Login("", "", "main");
  EXPECT_EQ(lib.LoginFindNext(&end), 0);

  LoginRecord otherCase = Login("BOB@Main");
  EXPECT_EQ(lib.LoginFindFirst(&otherCase), 0);
  LoginRecord exact = Login("bob@Main");
  ASSERT_EQ(lib.LoginFindFirst(&exact), 1);
  LoginRecord exactNext = Login("bob@Main");
  ASSERT_EQ(lib.LoginFindNext(&exactNext), 1);
  EXPECT_EQ(Text(exactNext.Account), "Other");
}

TEST_F(LoginTable, EveryThreadFindsOnItsOwn) {
  addTwo();
  LoginRecord first = Login("");
  ASSERT_EQ(lib.LoginFindFirst(&first), 1);  // this thread is past bob
  std::string otherThreadSaw;
  std::thread other([&] {
    LoginRecord record = Login("");
    if (lib.LoginFindNext(&record) == 1) otherThreadSaw = record.UserName;  // from the start
  });
  other.join();
  EXPECT_EQ(otherThreadSaw, "bob@Main");
  LoginRecord next = Login("");
  ASSERT_EQ(lib.LoginFindNext(&next), 1);
  EXPECT_EQ(Text(next.UserName), "ann@Main");
}

TEST(SystemLogonFailureEvent, OnlyAMissingPrivilegeIsReported) {
  zv::logins::LoadSystemCheckSettings();
  const std::string privilegeText =
      "Windows Authentication for User (bob) on Domain (Main) failed with error (1314): A required privilege is "
      "not held by the client. SE_TCB_NAME and SE_CHANGE_NOTIFY_NAME rights may be required.";
  int before = tabtest::CountEvents(privilegeText);
  zv::logins::ReportSystemLogonFailure({"bob", "Main"}, 1326);
  zv::logins::ReportSystemLogonFailure({"bob", "Main"}, 1314);
  zv::logins::ReportSystemLogonFailure({std::string(790, 'x'), "0123456789"}, 1314);  // 800 characters
  EXPECT_EQ(tabtest::CountEvents(privilegeText), before + 1);
  EXPECT_EQ(tabtest::CountEventsStartingWith("Windows Authentication for User (x"), 0);
  auto event = tabtest::LastEvent(privilegeText);
  ASSERT_TRUE(event.has_value());
  EXPECT_EQ(event->type, zv::eventlog::EVENTLOG_INFORMATION_TYPE);
  EXPECT_EQ(event->source, "Zelvane");
  EXPECT_EQ(event->eventId, 10000u);
}

}  // namespace
