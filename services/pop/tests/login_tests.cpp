// Logins against a running zvpops: USER/PASS refusals, APOP with a digest of
// the greeting's timestamp, AUTH CRAM-MD5, the address rules, alternate at
// signs, AUTH NTLM, POP-before-SMTP records and the mailbox lock between sessions.
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>
#include <vector>
#include <string>

#include <gtest/gtest.h>

#include "common/base64.h"
#include "platform/lock_file.h"
#include "services/pop/tests/pop_test_support.h"
#include "testsupport/files.h"
#include "testsupport/ntlm_client.h"

namespace {

using namespace poptest;

// Runs the server as a process of its own, holds it to its exact reply lines, and then looks at
// the logs, record files and folders it leaves behind. The fixture gives a test one server and one
// client: start() launches the server, greeting() connects and takes the greeting line, and from
// then on commands and replies pair up. Most settings are written before start(). The
// failedLogins() table lets the lockout, unknown name and folder tests repeat the same steps for
// several mechanisms. TearDown stops the server even when a fatal assertion has ended the test
// early.
class LoginTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetConfiguration(); }
  void TearDown() override { server.stop(); }
  // A fatal assertion leaves only the function it stands in, so a test carries on after a failed
  // start. Most tests therefore assert on the greeting or on LogIn next, and that is what ends
  // them.
  void start() { ASSERT_TRUE(server.start()) << server.output(); }
  // Returns the greeting with its line end, or an empty string when the connection fails. The line
  // has to be read here, or the first command would get the greeting as its reply and every later
  // reply would be one behind.
  std::string greeting() {
    if (!client.connect(server.port())) return "";
    return client.readLine();
  }
  // Drops the reply to USER and returns only the one to PASS. The cases below rely on this: an
  // unknown or disabled name is judged by its PASS reply.
  std::string userPass(const std::string& user, const std::string& password) {
    client.command("USER " + user);
    return client.command("PASS " + password);
  }

  PopServer server;
  PopClient client;
};

// Every refusal carries the same text, so the client can't tell a wrong password from a disabled
// account or an unknown name. The last row logs in, which shows that the refusals come from the
// logins and not from a broken setup.
TEST_F(LoginTest, RefusesWrongDisabledAndPasswordlessLogins) {
  start();
  const struct {
    const char* user;
    std::string password;
    const char* reply;
  } cases[] = {
      {kUser, "wrong", "-ERR Unable to log on\r\n"},
      {kUser, std::string(kPassword) + "x", "-ERR Unable to log on\r\n"},
      {kUser, "", "-ERR Unable to log on\r\n"},
      {"bob@example.test", "bobpass", "-ERR Unable to log on\r\n"},  // disabled
      {"carol@example.test", "anything", "-ERR Unable to log on\r\n"},  // no password stored
      {"nobody@example.test", "x", "-ERR Unable to log on\r\n"},
      {"alice", kPassword, "-ERR Unable to log on\r\n"},  // no postoffice
      {"../alice@example.test", kPassword, "-ERR Unable to log on\r\n"},
      {kUser, kPassword, "+OK\r\n"},
  };
  for (const auto& c : cases) {
    // rfind with position 0 is a prefix test: it gives 0 when the text starts with the argument
    // and npos otherwise, without searching the rest of the line. The tests below use it in the
    // same way.
    ASSERT_EQ(greeting().rfind("+OK", 0), 0u);
    EXPECT_EQ(userPass(c.user, c.password), c.reply) << c.user << " / " << c.password;
    client.command("QUIT");
    client.close();
  }
  // The reason withheld from the client is written to the debug log, where an administrator can
  // find it.
  EXPECT_NE(ReadFile(LogFile("POP-Debug-")).find("User bob@example.test tried to log into disabled account"),
            std::string::npos);
}

// Both characters of the setting may replace the @, and the test logs in with the first of them.
// STAT then reports three messages, which shows that alice%example.test opened alice's own mailbox
// and not an empty one.
TEST_F(LoginTest, AlternateAtCharactersStandForTheAtSign) {
  SetPopString("Alternate @ Characters", "%!");
  start();
  ASSERT_FALSE(greeting().empty());
  EXPECT_EQ(userPass("alice%example.test", kPassword), "+OK\r\n");
  EXPECT_EQ(client.command("STAT").rfind("+OK 3 ", 0), 0u);
}

TEST_F(LoginTest, APOPChecksTheDigestOfTheGreetingsTimestamp) {
  SetPopDword("APOP Enabled", 1);
  start();
  const std::string first = greeting();
  const std::string prefix = "+OK Welcome to Zelvane POP3 Server ";
  ASSERT_EQ(first.rfind(prefix, 0), 0u) << first;
  // Cuts off the prefix in front and the two characters of the line end behind. The prefix is 35
  // characters long, so a greeting of 70 characters would leave 70 - 35 - 2 = 33 for the
  // timestamp.
  const std::string timestamp = first.substr(prefix.size(), first.size() - prefix.size() - 2);
  ASSERT_TRUE(IsChallengeText(timestamp, server.pid())) << first;
  // An APOP digest is the MD5 of the timestamp, angle brackets included, followed directly by the
  // password, written as lower-case hex.
  std::string digest = Md5Hex(timestamp + kPassword);
  std::string upper = digest;
  // toupper is undefined for negative values, hence the cast through unsigned char. The result is
  // the right digest in the wrong case, which must be refused: the comparison is exact.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(client.command(std::string("APOP ") + kUser + " " + upper), "-ERR Unable to log on\r\n");
  EXPECT_EQ(client.command(std::string("APOP ") + kUser + " " + Md5Hex(timestamp + "wrong")), "-ERR Unable to log on\r\n");
  // The right digest still works after two refusals on the same connection, so a failed APOP ends
  // neither the session nor the use of its timestamp.
  EXPECT_EQ(client.command(std::string("APOP ") + kUser + " " + digest), "+OK\r\n");
  EXPECT_EQ(client.command("STAT").rfind("+OK 3 ", 0), 0u);
  client.command("QUIT");

  // Each greeting has a timestamp of its own; a digest of an old one fails,
  // and so does a login without a password.
  const std::string second = greeting();
  EXPECT_EQ(second.find(timestamp), std::string::npos);
  EXPECT_EQ(client.command(std::string("APOP ") + kUser + " " + digest), "-ERR Unable to log on\r\n");
  // The MD5 of the timestamp with nothing after it is what an empty password would produce. It
  // must not open carol's account, which has no password stored.
  EXPECT_EQ(client.command("APOP carol@example.test " + Md5Hex(second.substr(second.find('<'), second.find('>') - second.find('<') + 1))),
            "-ERR Unable to log on\r\n");
  const std::string logs = ReadFile(LogFile("POP-Activity-")) + ReadFile(LogFile("ex"));
  EXPECT_EQ(logs.find(digest), std::string::npos) << "the digest reached a log";
}

// The wrong password goes first, so the loop also shows that a session can ask for a new challenge
// after a failure. Each round computes its answer from the challenge of that round.
TEST_F(LoginTest, AuthCramMD5AnswersTheChallengeWithTheLoginsPassword) {
  start();
  ASSERT_FALSE(greeting().empty());
  for (const std::string& password : {std::string("wrong"), std::string(kPassword)}) {
    const std::string challengeLine = client.command("AUTH CRAM-MD5");
    ASSERT_EQ(challengeLine.rfind("+ ", 0), 0u) << challengeLine;
    // Takes off the leading "+ " and the line end, two characters each. A line of 60 characters
    // leaves 56 characters of base64.
    const std::string challenge = Base64Decode(challengeLine.substr(2, challengeLine.size() - 4));
    EXPECT_TRUE(IsChallengeText(challenge, server.pid())) << challenge;
    // The answer is the base64 of the user name, a space and the hex HMAC-MD5 of the challenge,
    // with the password as the key. The password itself is never sent.
    const std::string reply = client.command(Base64(std::string(kUser) + " " + HmacMd5Hex(password, challenge)));
    if (password == kPassword)
      EXPECT_EQ(reply, "+OK AUTHENTICATE CRAM-MD5.\r\n");
    else
      EXPECT_EQ(reply, "-ERR AUTHENTICATE CRAM-MD5 Failed - Invalid Username or Password.\r\n");
  }
  EXPECT_EQ(client.command("STAT").rfind("+OK 3 ", 0), 0u);
  client.close();

  // The loop above ended logged in, so the checks of malformed answers need a new session.
  ASSERT_FALSE(greeting().empty());
  client.command("AUTH CRAM-MD5");
  // This answer has neither a domain nor a digest. It gets the reply about the format, not the one
  // about a wrong password.
  EXPECT_EQ(client.command(Base64("alice")),
            "-ERR AUTHENTICATE CRAM-MD5 Failed - Username must be in the format of User@Postoffice.\r\n");
  client.command("AUTH CRAM-MD5");
  // An unknown name is answered as a wrong password.
  EXPECT_EQ(client.command(Base64("carol@example.test 0123456789abcdef0123456789abcdef")),
            "-ERR AUTHENTICATE CRAM-MD5 Failed - Invalid Username or Password.\r\n");
}

// AUTH NTLM through the tests' NTLM client: the reply to the last message,
// or the line that ended the exchange before it.
std::string authNtlm(PopClient& c, const std::string& user, const std::string& password) {
  std::string line = c.command("AUTH NTLM");
  // Anything but this exact line means that the exchange never began, for example because the
  // method is not available. The line goes back to the caller to compare.
  if (line != "+ OK\r\n") return line;
  using namespace testsupport;
  line = c.command(Base64(NtlmNegotiateMessage(kNtlmNegotiateNTLM | kNtlmUnicode | kNtlmRequestTarget)));
  // Checks the length before the subtraction below, because size() - 4 is unsigned and would wrap
  // around on a shorter line. At exactly 4 the challenge is merely empty.
  if (line.rfind("+ ", 0) != 0 || line.size() < 4) return line;
  return c.command(Base64(NtlmAnswer(Base64Decode(line.substr(2, line.size() - 4)), user, password)));
}

// Needs both settings: the switch for NTLM and its name in the extension list. Writing the list
// replaces it as a whole, so CRAM-MD5 is named again to stay available. The order given here is
// the order in which AUTH lists the names.
void enableNtlm() {
  SetDword(kAuthKey, "NTLM Enabled", 1);
  SetPopString("Extensions", "NTLM CRAM-MD5");
}

// One connection goes through the listing, two cancelled exchanges and several failures before the
// login that succeeds. Each step must therefore leave the session ready for another AUTH.
TEST_F(LoginTest, AuthNTLMChecksTheExchangeAgainstTheLoginsPassword) {
  enableNtlm();
  start();
  ASSERT_FALSE(greeting().empty());
  EXPECT_EQ(client.command("AUTH"), "+OK Authentication list follows\r\n");
  // command() returns only the first line of the listing. The rest, down to the closing dot, has
  // to be read here, or the next command would be given a leftover line as its reply.
  EXPECT_EQ(client.readLine(), "NTLM\r\n");
  EXPECT_EQ(client.readLine(), "CRAM-MD5\r\n");
  EXPECT_EQ(client.readLine(), ".\r\n");
  // A cancelled exchange is answered once, before and after the challenge.
  EXPECT_EQ(client.command("AUTH NTLM"), "+ OK\r\n");
  EXPECT_EQ(client.command("*"), "-ERR BAD NTLM authentication sequence terminated by remote client.\r\n");
  // Waits a moment for a line that must not come. A second error line would otherwise be taken for
  // the reply to the next AUTH.
  EXPECT_EQ(client.readLine(300), "");
  EXPECT_EQ(client.command("AUTH NTLM"), "+ OK\r\n");
  EXPECT_EQ(client.command(Base64(testsupport::NtlmNegotiateMessage(testsupport::kNtlmUnicode))).rfind(
                "+ TlRMTVNTUAACAAAA", 0),
            0u);
  EXPECT_EQ(client.command("*"), "-ERR BAD NTLM authentication sequence terminated by remote client.\r\n");
  // A line end in the name stays inside the one reply line: the next
  // command's reply is the next line.
  EXPECT_EQ(authNtlm(client, "evil\r\n+OK forged@example.test", "x"),
            "-ERR Invalid username or password for evil??+OK forged.\r\n");
  // A login without a password is no login an empty password opens.
  EXPECT_EQ(authNtlm(client, "carol@example.test", ""), "-ERR Invalid username or password for carol.\r\n");
  // The reply repeats the name up to the @ as the client gave it. Apart from that name, an unknown
  // user and a wrong password are answered alike.
  EXPECT_EQ(authNtlm(client, "nobody@example.test", "x"), "-ERR Invalid username or password for nobody.\r\n");
  EXPECT_EQ(authNtlm(client, kUser, "wrong"), "-ERR Invalid username or password for alice.\r\n");
  EXPECT_EQ(authNtlm(client, kUser, kPassword), "+OK AUTHENTICATE NTLM\r\n");
  EXPECT_EQ(client.command("STAT").rfind("+OK 3 ", 0), 0u);
  client.command("QUIT");
  client.close();

  // The password reaches no log and no output of the service.
  server.stop();
  // Read after stop(), so that whatever the service writes while shutting down is searched as
  // well.
  EXPECT_EQ(server.output().find(kPassword), std::string::npos);
  for (const auto& [path, text] : testsupport::FilesBelow(LogDirectory()))
    EXPECT_EQ(text.find(kPassword), std::string::npos) << path;
}

// One failed login of alice through a mechanism, on a fresh connection.
using FailedLogin = std::function<std::string(PopClient&, const std::string& greeting, const std::string& user)>;

// Returns the timestamp with both brackets, since they are part of what the digest covers. With
// '<' at 35 and '>' at 60 that is 60 - 35 + 1 = 26 characters. The result is empty for a greeting
// without a timestamp, which is what the server sends unless APOP is enabled.
std::string timestampOf(const std::string& greeting) {
  const size_t open = greeting.find('<');
  const size_t close = greeting.find('>');
  return open == std::string::npos || close == std::string::npos ? "" : greeting.substr(open, close - open + 1);
}

// Built on the first call and shared by reference afterwards. Each entry runs a whole login with
// the password "wrong" on a connection whose greeting has been read, and returns the last reply.
// The entries for APOP and NTLM reach the password check only if the test has enabled those
// mechanisms.
const std::vector<std::pair<std::string, FailedLogin>>& failedLogins() {
  static const std::vector<std::pair<std::string, FailedLogin>> mechanisms = {
      {"PASS", [](PopClient& c, const std::string&, const std::string& user) {
         c.command("USER " + user);
         return c.command("PASS wrong");
       }},
      {"APOP", [](PopClient& c, const std::string& greeting, const std::string& user) {
         // Uses the true timestamp of this connection, so the password is the one thing wrong with
         // the digest.
         return c.command("APOP " + user + " " + Md5Hex(timestampOf(greeting) + "wrong"));
       }},
      {"CRAM-MD5", [](PopClient& c, const std::string&, const std::string& user) {
         const std::string line = c.command("AUTH CRAM-MD5");
         // If the server sends no challenge, an empty one is used. That keeps size() - 4 from
         // wrapping around, and the caller still gets a reply to judge.
         const std::string challenge = line.size() > 4 ? Base64Decode(line.substr(2, line.size() - 4)) : "";
         return c.command(Base64(user + " " + HmacMd5Hex("wrong", challenge)));
       }},
      {"NTLM", [](PopClient& c, const std::string&, const std::string& user) { return authNtlm(c, user, "wrong"); }},
  };
  return mechanisms;
}

TEST_F(LoginTest, EveryMechanismsFailuresCountTowardsLockOut) {
  for (const auto& [mechanism, fail] : failedLogins()) {
    // Each mechanism begins with a fresh configuration and a new server. Failures left over from
    // the one before could lock alice out by themselves and hide a mechanism that doesn't count.
    // The reset comes first because it would undo the settings that follow.
    ResetConfiguration();
    enableNtlm();
    SetPopDword("APOP Enabled", 1);
    SetDword(kAuthKey, "Auth Lockout Mode", 1);  // three failures within the hour
    start();
    for (int i = 0; i < 3; ++i) {
      const std::string hello = greeting();
      EXPECT_EQ(fail(client, hello, kUser).rfind("-ERR ", 0), 0u) << mechanism;
      client.command("QUIT");
      client.close();
    }
    ASSERT_EQ(greeting().rfind("+OK", 0), 0u);
    // The password is right this time, so only the three failures before it can explain the
    // refusal. Its text is the same as for a wrong password.
    EXPECT_EQ(userPass(kUser, kPassword), "-ERR Unable to log on\r\n") << mechanism << " failures lock alice out";
    client.close();
    server.stop();
  }
}

TEST_F(LoginTest, AnUnknownNameLooksLikeAWrongPasswordAndLeavesNothingOnDisk) {
  enableNtlm();
  SetPopDword("APOP Enabled", 1);
  // With lockout on, failures are counted on disk, which gives an unknown name the chance to leave
  // a file behind.
  SetDword(kAuthKey, "Auth Lockout Mode", 1);
  start();
  // Lists what is stored below the home directory, without logs and run, which change whenever the
  // server works. The list is sorted because binary_search below depends on it.
  const auto stored = [] {
    std::vector<std::string> paths;
    for (const std::string& path : testsupport::ListBelow(Home()))
      if (path.rfind("logs", 0) != 0 && path.rfind("run", 0) != 0) paths.push_back(path);
    std::sort(paths.begin(), paths.end());
    return paths;
  };
  const std::vector<std::string> before = stored();
  for (const auto& [mechanism, fail] : failedLogins()) {
    // Index 0 holds the reply for alice, who exists, and index 1 the one for nobody. Both come
    // from the same mechanism, each on its own connection.
    std::string replies[2];
    const char* users[2] = {kUser, "nobody@example.test"};
    for (int i = 0; i < 2; ++i) {
      const std::string hello = greeting();
      replies[i] = fail(client, hello, users[i]);
      client.command("QUIT");
      client.close();
    }
    // NTLM's reply names the mailbox it was given; nothing else may differ.
    if (const size_t at = replies[1].find("nobody"); at != std::string::npos) replies[1].replace(at, 6, "alice");
    EXPECT_EQ(replies[1], replies[0]) << mechanism;
  }
  std::vector<std::string> added;
  for (const std::string& path : stored())
    if (!std::binary_search(before.begin(), before.end(), path)) added.push_back(path);
  // alice's counter is the one file a failure may add.
  for (const std::string& path : added) EXPECT_EQ(path.find("nobody"), std::string::npos) << path;
}

TEST_F(LoginTest, ALoginMakesTheMissingFoldersOfItsMailbox) {
  SetPopDword("APOP Enabled", 1);
  start();
  for (const auto& [mechanism, fail] : failedLogins()) {
    // Removed anew for each mechanism, since the successful login of the round before has created
    // the folders again.
    std::filesystem::remove_all(MailboxPath());
    std::string hello = greeting();
    fail(client, hello, kUser);
    EXPECT_FALSE(std::filesystem::exists(MailboxPath())) << mechanism << ": a failed login makes nothing";
    client.command("QUIT");
    client.close();

    // The second connection has a timestamp of its own, so the APOP digest below must be computed
    // from this greeting and not from the one used for the failure.
    hello = greeting();
    std::string reply;
    if (mechanism == "PASS") {
      reply = userPass(kUser, kPassword);
    } else if (mechanism == "APOP") {
      reply = client.command(std::string("APOP ") + kUser + " " + Md5Hex(timestampOf(hello) + kPassword));
    } else {
      const std::string line = client.command("AUTH CRAM-MD5");
      const std::string challenge = Base64Decode(line.substr(2, line.size() - 4));
      reply = client.command(Base64(std::string(kUser) + " " + HmacMd5Hex(kPassword, challenge)));
    }
    EXPECT_EQ(reply.rfind("+OK", 0), 0u) << mechanism << ": " << reply;
    // A mailbox that has just been made holds no messages and no bytes, and STAT must work on it
    // at once.
    EXPECT_EQ(client.command("STAT"), "+OK 0 0\r\n") << mechanism;
    // The store names the folder in its own case.
    EXPECT_TRUE(std::filesystem::is_directory(MailboxPath() + "/Inbox") ||
                std::filesystem::is_directory(InboxPath()))
        << mechanism;
    client.command("QUIT");
    client.close();
  }
}

TEST_F(LoginTest, AuthCramMD5NeedsItsExtension) {
  SetPopString("Extensions", "");
  start();
  ASSERT_FALSE(greeting().empty());
  EXPECT_EQ(client.command("AUTH CRAM-MD5"), "-ERR Authentication method not available\r\n");
  EXPECT_EQ(client.command("AUTH"), "+OK Authentication list follows\r\n");
  // The listing keeps its form with nothing to offer: a blank line where the names would stand,
  // then the closing dot.
  EXPECT_EQ(client.readLine(), "\r\n");
  EXPECT_EQ(client.readLine(), ".\r\n");
}

TEST_F(LoginTest, AddressRulesAreTheExceptionsToTheDefault) {
  start();
  const struct {
    unsigned defaultAccess;
    const char* table;
    const char* rule;
    bool greeted;
  } cases[] = {
      {0, "POP-ACCESS.TAB", "127.0.0.1", true},
      {0, "POP-ACCESS.TAB", "10.0.0.5", false},
      {0, "POP-ACCESS.TAB", "127.0.*.*", true},
      {1, "POP-DENY.TAB", "127.0.0.1", false},
      {1, "POP-DENY.TAB", "10.0.0.5", true},
  };
  for (const auto& c : cases) {
    // Both tables go, whichever the last row wrote, so that one rule at most is in force.
    std::remove((ConfigDirectory() + "/POP-ACCESS.TAB").c_str());
    std::remove((ConfigDirectory() + "/POP-DENY.TAB").c_str());
    WriteFile(ConfigDirectory() + "/" + c.table, std::string(c.rule) + "\t1\tCONNECT\t");
    SetPopDword("Default Access Authorization", c.defaultAccess);
    const std::string first = greeting();
    if (c.greeted) {
      EXPECT_EQ(first, "+OK Welcome to Zelvane POP3 Server\r\n") << c.table << " " << c.rule;
    } else {
      // Reads on after the refusal and compares everything received, so a greeting or any other
      // text after that line would fail the test.
      EXPECT_EQ(first + client.readAll(2000), "-ERR Your IP address is denied access\r\n") << c.table << " " << c.rule;
    }
    client.close();
  }
  EXPECT_NE(ReadFile(LogFile("POP-Debug-")).find("IP address 127.0.0.1 denied access"), std::string::npos);
}

TEST_F(LoginTest, LoginsRecordTheClientForPopBeforeSmtp) {
  SetDword(kAuthKey, "POP Before SMTP", 1);
  SetDword(kAuthKey, "POP Before SMTP Time", 1);  // minutes
  const std::string connections = ConfigDirectory() + "/Connections";
  WriteFile(connections + "/10.9.8.7.PBS", "");
  WriteFile(connections + "/10.9.8.8.PBS", "");
  const time_t now = std::time(nullptr);
  utimbuf old{now - 7200, now - 7200};
  ::utime((connections + "/10.9.8.7.PBS").c_str(), &old);
  SetPopDword("APOP Enabled", 1);
  start();

  // Knowing a user name is not enough: an APOP login whose digest fails
  // records nothing.
  ASSERT_FALSE(greeting().empty());
  EXPECT_EQ(client.command(std::string("APOP ") + kUser + " 0123456789abcdef0123456789abcdef"),
            "-ERR Unable to log on\r\n");
  const std::string record = connections + "/127.0.0.1.PBS";
  struct stat info {};
  // A stat result other than 0 means here that there is no such file.
  EXPECT_NE(::stat(record.c_str(), &info), 0);
  client.close();

  ASSERT_TRUE(LogIn(client, server.port()));
  ASSERT_EQ(::stat(record.c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 0);
  // The record is an empty file: the address is in its name and the time of the login is its
  // modification time. Five seconds are allowed between taking now and the login.
  EXPECT_LE(std::abs(static_cast<long>(info.st_mtime - now)), 5);
  // The first login's purge takes the stale record of another address.
  EXPECT_TRUE(WaitFor([&] { return ::stat((connections + "/10.9.8.7.PBS").c_str(), &info) != 0; }, 3000));
  EXPECT_EQ(::stat((connections + "/10.9.8.8.PBS").c_str(), &info), 0);
  client.command("QUIT");

  // A later login moves the record's time forward.
  utimbuf earlier{now - 30, now - 30};
  ::utime(record.c_str(), &earlier);
  // The record was set back by 30 seconds, which is still within the minute, so this login meets a
  // valid record and must renew it. now dates from the start of the test, so a renewed time passes
  // the check against now - 5, while now - 30 would not.
  ASSERT_TRUE(LogIn(client, server.port()));
  ASSERT_EQ(::stat(record.c_str(), &info), 0);
  EXPECT_GE(info.st_mtime, now - 5);
}

TEST_F(LoginTest, NoRecordWithoutPopBeforeSmtp) {
  start();
  ASSERT_TRUE(LogIn(client, server.port()));
  struct stat info {};
  EXPECT_NE(::stat((ConfigDirectory() + "/Connections/127.0.0.1.PBS").c_str(), &info), 0);
  // The folder is there, so the record is not missing merely for want of a place to put it.
  EXPECT_EQ(::stat((ConfigDirectory() + "/Connections").c_str(), &info), 0);
}

TEST_F(LoginTest, OneSessionHoldsAMailboxAtATime) {
  start();
  ASSERT_TRUE(LogIn(client, server.port()));
  PopClient second;
  ASSERT_TRUE(second.connect(server.port()));
  second.readLine();
  EXPECT_EQ(second.command(std::string("USER ") + kUser), "+OK\r\n");
  EXPECT_EQ(second.command(std::string("PASS ") + kPassword),
            "-ERR Unable to log on. Only one connection to a mailbox permitted at a time.\r\n");
  // The refusal put the session back before USER.
  EXPECT_EQ(second.command(std::string("PASS ") + kPassword), "-ERR Invalid state\r\n");
  EXPECT_EQ(client.command("QUIT"), "+OK Goodbye\r\n");
  // Waits until the server has closed the connection, because the Goodbye line alone does not show
  // that the mailbox has been released for the second session.
  ASSERT_TRUE(client.closedWithin(2000));
  EXPECT_EQ(second.command(std::string("USER ") + kUser), "+OK\r\n");
  EXPECT_EQ(second.command(std::string("PASS ") + kPassword), "+OK\r\n");
}

TEST_F(LoginTest, ALockHeldByAnotherProcessRefusesAndADeadOnesLockIsTakenOver) {
  start();
  const std::string lock = InboxPath() + "/TempLock";
  int fd = -1;
  // The test process plays the other process here: it takes the same lock file that the server
  // uses for the mailbox and keeps it through fd until release().
  ASSERT_EQ(zv::lockfile::take(lock, 0600, fd), zv::lockfile::Take::Taken);
  ASSERT_FALSE(greeting().empty());
  EXPECT_EQ(userPass(kUser, kPassword), "-ERR Unable to log on. Only one connection to a mailbox permitted at a time.\r\n");
  EXPECT_EQ(zv::lockfile::release(fd, lock), zv::lockfile::Removal::Removed);
  // The refused session may try again on the same connection, starting over with USER, once the
  // lock has been released.
  EXPECT_EQ(userPass(kUser, kPassword), "+OK\r\n");
  client.command("QUIT");
  client.close();
  struct stat info {};
  EXPECT_NE(::stat(lock.c_str(), &info), 0);

  // A lock file whose holder is gone (nobody holds its lock).
  WriteFile(lock, "");
  ASSERT_TRUE(LogIn(client, server.port()));
  // The file exists during the session, and the refusal of the second login below shows that it is
  // held again and not just left lying there.
  EXPECT_EQ(::stat(lock.c_str(), &info), 0);
  PopClient second;
  ASSERT_TRUE(second.connect(server.port()));
  second.readLine();
  second.command(std::string("USER ") + kUser);
  EXPECT_EQ(second.command(std::string("PASS ") + kPassword),
            "-ERR Unable to log on. Only one connection to a mailbox permitted at a time.\r\n");
  client.command("QUIT");
  ASSERT_TRUE(client.closedWithin(2000));
  EXPECT_NE(::stat(lock.c_str(), &info), 0);
}

TEST_F(LoginTest, ConcurrentAccessLetsTwoSessionsListOneMailbox) {
  SetPopDword("Concurrent Access Enabled", 1);
  start();
  PopClient second;
  ASSERT_TRUE(LogIn(client, server.port()));
  ASSERT_TRUE(LogIn(second, server.port()));
  EXPECT_EQ(client.command("STAT"), second.command("STAT"));
  struct stat info {};
  // In this mode no lock file is made at all, which is why the second login is not turned away.
  EXPECT_NE(::stat((InboxPath() + "/TempLock").c_str(), &info), 0);
}

}  // namespace
