// The logs of a running zvpops: the W3C header and lines, the activity
// lines, no password anywhere, and the database log of mode 4 (SQLite over
// ODBC) with the client's text stored as given.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/pop/tests/pop_test_support.h"

namespace {

using namespace poptest;

// Sends sessions to a server process, stops it, and then searches the files it wrote. The tests
// wait for the server to close each connection and stop it before reading, so that the logs are
// complete. Some checks look for exact lines, others make sure that a secret in any of the forms
// it was sent in is absent. Those also require each log to have content, since an empty file would
// pass such a search without proving anything.
class LogsTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetConfiguration(); }
  void TearDown() override { server.stop(); }

  PopServer server;
  PopClient client;
};

TEST_F(LogsTest, EveryReplyHasItsW3CAndActivityLine) {
  ASSERT_TRUE(server.start()) << server.output();
  ASSERT_TRUE(LogIn(client, server.port()));
  // Messages are numbered from 1 and the vector from 0, so message 2 is KnownMessages()[1].
  EXPECT_EQ(client.command("LIST 2"), "+OK 2 " + std::to_string(KnownMessages()[1].bytes.size()) + "\r\n");
  EXPECT_EQ(client.command("QUIT"), "+OK Goodbye\r\n");
  ASSERT_TRUE(client.closedWithin(2000));
  server.stop();

  const std::string w3c = ReadFile(LogDirectory() + "/extend#.log");
  // The match must be at the very start of the file, so nothing may come before the header. It
  // stops after "#Date: " because the time differs from run to run.
  EXPECT_EQ(w3c.rfind("#Software: Zelvane POP Server Version 1.03\n#Version: 1.03\n#Date: ", 0), 0u) << w3c;
  EXPECT_NE(w3c.find("\n#Fields: date time c-ip agent account s-ip s-port cs-method cs-uristem cs-uriquery "
                     "s-computername sc-bytes cs-bytes time-taken cs-username\n"),
            std::string::npos);
  const std::string port = std::to_string(server.port());
  EXPECT_NE(w3c.find(" 127.0.0.1 POPS  127.0.0.1 " + port + " USER USER+alice@example.test +OK "), std::string::npos)
      << w3c;
  EXPECT_NE(w3c.find(" 127.0.0.1 POPS example.test 127.0.0.1 " + port + " PASS PASS+* +OK "), std::string::npos);
  EXPECT_NE(w3c.find(" LIST LIST+2 +OK+2+"), std::string::npos);

  const std::string activity = ReadFile(LogFile("POP-Activity-"));
  EXPECT_NE(activity.find("\tPOPS\t"), std::string::npos);
  // Fields are separated by tabs here. The greeting answers no command, so the command field is
  // empty and two tabs meet.
  EXPECT_NE(activity.find("\t127.0.0.1\t\t+OK Welcome to Zelvane POP3 Server\t"), std::string::npos) << activity;
  EXPECT_NE(activity.find("\t127.0.0.1\tUSER\tUSER alice@example.test\t+OK\t0\t"), std::string::npos);
  EXPECT_NE(activity.find("\t127.0.0.1\tPASS\tPASS *\t+OK\t0\t"), std::string::npos);
  EXPECT_NE(activity.find("\t127.0.0.1\tQUIT\tQUIT\t+OK Goodbye\t0\t6\n"), std::string::npos);
}

// Mixes refused logins, an overlong line and a good login in one session, so the logs see wrong
// passwords as well as the right one.
TEST_F(LogsTest, NoPasswordReachesALog) {
  SetPopDword("APOP Enabled", 1);
  ASSERT_TRUE(server.start()) << server.output();
  ASSERT_TRUE(client.connect(server.port()));
  client.readLine();
  client.command(std::string("USER ") + kUser);
  client.command("PASS wrong-Secret-1");
  // A PASS line too long to be a command is logged as unknown, without its text.
  client.command("PASS " + std::string(1100, 'Z'));
  client.command("AUTH CRAM-MD5");
  // The digest is made over "x" and not over the challenge received, so this login fails in any
  // case. The two checks that follow show that the session still accepts a normal login after it.
  client.command(Base64(std::string(kUser) + " " + HmacMd5Hex("wrong-Secret-2", "x")));
  EXPECT_EQ(client.command(std::string("USER ") + kUser), "+OK\r\n");
  EXPECT_EQ(client.command(std::string("PASS ") + kPassword), "+OK\r\n");
  client.command("QUIT");
  ASSERT_TRUE(client.closedWithin(2000));
  server.stop();

  for (const char* prefix : {"POP-Debug-", "POP-Activity-", "extend#", "events"}) {
    // LogFile finds each log by the beginning of its name.
    const std::string text = ReadFile(LogFile(prefix));
    EXPECT_FALSE(text.empty()) << prefix;
    for (const std::string& secret : {std::string(kPassword), std::string("wrong-Secret-1"), std::string(1100, 'Z')})
      EXPECT_EQ(text.find(secret), std::string::npos) << prefix << " holds " << secret.substr(0, 20);
  }
  EXPECT_NE(ReadFile(LogFile("POP-Debug-")).find("Unknown command received from user alice@example.test on IP "
                                                 "127.0.0.1: PASS *\n"),
            std::string::npos);
}

TEST_F(LogsTest, NoPasswordSentInAnOddFormReachesALog) {
  SetPopDword("APOP Enabled", 1);
  ASSERT_TRUE(server.start()) << server.output();
  const std::string password = kPassword;
  // Each before a login, as a careless client or a guesser sends them.
  const std::vector<std::vector<std::string>> exchanges = {
      {std::string("USER ") + kUser, " PASS " + password},
      {std::string("USER ") + kUser, "pass " + password},
      {std::string("USER ") + kUser, "Pass " + password},
      {std::string("USER ") + kUser, "  PASS  " + password},
      {std::string("USER ") + kUser, password},
      {std::string("USER ") + kUser + " " + password},
      {password},
      {"PAS " + password},
      {"AUTH PLAIN " + Base64(std::string("\0alice@example.test\0", 20) + password)},
      {std::string("APOP ") + kUser + " " + HmacMd5Hex(password, "x")},
  };
  // Each exchange gets a connection of its own, so a USER or a failure from one does not change
  // how the server takes the lines of the next.
  for (const std::vector<std::string>& exchange : exchanges) {
    PopClient c;
    ASSERT_TRUE(c.connect(server.port()));
    ASSERT_FALSE(c.readLine().empty());
    // Every line, however odd, must get a reply. That also keeps the replies in step, so that QUIT
    // below is matched with its own answer.
    for (const std::string& line : exchange) EXPECT_FALSE(c.command(line).empty()) << line;
    EXPECT_EQ(c.command("QUIT"), "+OK Goodbye\r\n");
    ASSERT_TRUE(c.closedWithin(2000));
  }
  server.stop();

  for (const char* prefix : {"POP-Debug-", "POP-Activity-", "extend#", "events"}) {
    const std::string text = ReadFile(LogFile(prefix));
    EXPECT_FALSE(text.empty()) << prefix;
    // Searches for the password in each form in which it was sent: plain, inside the base64 of
    // AUTH PLAIN, and as the digest given to APOP.
    for (const std::string& secret : {password, Base64(std::string("\0alice@example.test\0", 20) + password),
                                      HmacMd5Hex(password, "x")})
      EXPECT_EQ(text.find(secret), std::string::npos) << prefix << " holds " << secret.substr(0, 20);
  }
  // The command word of a line out of its place is still shown.
  EXPECT_NE(ReadFile(LogFile("POP-Debug-")).find("127.0.0.1: PASS *\n"), std::string::npos);
  // A line that doesn't begin with a known command word is hidden as a whole, because the word
  // itself may be the password.
  EXPECT_NE(ReadFile(LogFile("POP-Debug-")).find("127.0.0.1: *\n"), std::string::npos);
}

// A password on a line of its own or after the name, where a client that
// lost its place sends it: before a login, and after one that succeeded.
TEST_F(LogsTest, NoPasswordOnAnyLineReachesALog) {
  SetPopDword("Debug Logging Level", 9);
  ASSERT_TRUE(server.start()) << server.output();
  const std::string password = kPassword;
  const std::string user = kUser;
  // The length is given because the text holds NUL characters, and a plain C string would end at
  // the first one. One NUL, the 18 characters of the address and another NUL make 20.
  const std::string plainBlob = std::string("\0alice@example.test\0", 20) + password;
  // Covers the password after a name, after commands that take no such argument, joined to a word
  // as in "XYZ" plus the password, and alone on a line. In several rows the login succeeds first,
  // since a session that is logged in may log its lines differently from one that is not.
  const std::vector<std::vector<std::string>> exchanges = {
      {"USER " + user + " " + password, "PASS " + password},
      {"USER " + user + " " + password, "PASS wrong", "NOOP " + password, password},
      {"USER " + user + "\t" + password, "PASS " + password},
      {"USER " + user, "PASS " + password, password},
      {"USER " + user, "PASS " + password, "PASS " + password, "USER " + user + " " + password, password + " x"},
      {"USER " + user, "PASS " + password, "APOP " + user + " " + password, "AUTH PLAIN " + password},
      {"USER " + user, "PASS " + password, "XYZ" + password, "LIST " + password, "UIDL 1 " + password},
      {"AUTH LOGIN", Base64(user), Base64(password), password},
      {"AUTH PLAIN", Base64(plainBlob), "AUTH PLAIN " + Base64(plainBlob)},
  };
  for (const std::vector<std::string>& exchange : exchanges) {
    PopClient c;
    ASSERT_TRUE(c.connect(server.port()));
    ASSERT_FALSE(c.readLine().empty());
    for (const std::string& line : exchange) EXPECT_FALSE(c.command(line).empty()) << line;
    EXPECT_EQ(c.command("QUIT"), "+OK Goodbye\r\n");
    ASSERT_TRUE(c.closedWithin(2000));
  }
  server.stop();

  for (const char* prefix : {"POP-Debug-", "POP-Activity-", "extend#", "events"}) {
    const std::string text = ReadFile(LogFile(prefix));
    EXPECT_FALSE(text.empty()) << prefix;
    // AUTH LOGIN sends the base64 of the password on a line of its own, so that form is searched
    // for besides the plain one and the AUTH PLAIN text.
    for (const std::string& secret : {password, Base64(password), Base64(plainBlob)})
      EXPECT_EQ(text.find(secret), std::string::npos) << prefix << " holds " << secret << ":\n" << text;
  }
  // What the lines were is still shown, without what they carried.
  const std::string debug = ReadFile(LogFile("POP-Debug-"));
  EXPECT_NE(debug.find("User " + user + " logged on\n"), std::string::npos) << debug;
  // This is the line sent after a successful login: the entry still names the user and the
  // address, but the text is replaced by a single *.
  EXPECT_NE(debug.find("Unknown command received from user " + user + " on IP 127.0.0.1: *\n"), std::string::npos)
      << debug;
}

// Creates the ACTIVITY table, and reads its rows back as "column=value" lines.
constexpr const char* kDatabaseScript = R"py(
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
if sys.argv[2] == "create":
    db.execute("CREATE TABLE ACTIVITY (entrydate TEXT, source TEXT, c_ip TEXT, agent TEXT, account TEXT, s_ip TEXT, "
               "s_port INTEGER, cs_method TEXT, cs_uristem TEXT, cs_uriquery TEXT, s_computername TEXT, "
               "sc_bytes INTEGER, cs_bytes INTEGER, cs_username TEXT)")
    db.commit()
else:
    for row in db.execute("SELECT source, c_ip, agent, cs_method, cs_uristem, cs_uriquery FROM ACTIVITY"):
        print("|".join(str(v) for v in row))
)py";

// The user name holds a quote, a closing bracket and an SQL statement. It must arrive in the table
// as ordinary text, and the table must still be there to be read afterwards.
TEST_F(LogsTest, TheDatabaseLogStoresTheClientsTextAsGiven) {
  const std::string database = HomePath("activity.db");
  // A file left by an earlier run would already contain the table, and CREATE TABLE would then
  // fail.
  std::remove(database.c_str());
  // The table is created before the server starts, so that it exists when the first activity line
  // is written.
  ASSERT_EQ(RunProgram({"python3", "-c", kDatabaseScript, database, "create"}).exitCode, 0);
  SetPopDword("Activity Log Enabled", 4);
  SetString(std::string(kRootKey) + "\\Providers\\Logging\\Activity", "Data Source",
            "Driver=SQLite3;Database=" + database);
  ASSERT_TRUE(server.start()) << server.output();
  ASSERT_TRUE(client.connect(server.port()));
  client.readLine();
  EXPECT_EQ(client.command("USER o'brien'); DROP TABLE ACTIVITY; --"), "+OK\r\n");
  EXPECT_EQ(client.command("PASS not-logged"), "-ERR Unable to log on\r\n");
  client.command("QUIT");
  ASSERT_TRUE(client.closedWithin(2000));
  server.stop();

  // The script prints one line for each row, with the columns joined by '|'. A failed SELECT, for
  // instance because the table is gone, would end Python with an exit code other than 0.
  const ProgramResult rows = RunProgram({"python3", "-c", kDatabaseScript, database, "read"});
  EXPECT_EQ(rows.exitCode, 0) << rows.output;
  // The greeting belongs to no command, so the cs_method column is empty and two bars stand side
  // by side.
  EXPECT_NE(rows.output.find("POP3|127.0.0.1|POPS||+OK Welcome to Zelvane POP3 Server"), std::string::npos)
      << rows.output;
  EXPECT_NE(rows.output.find("POP3|127.0.0.1|POPS|USER|USER o'brien'); DROP TABLE ACTIVITY; --|+OK\n"),
            std::string::npos)
      << rows.output;
  EXPECT_NE(rows.output.find("POP3|127.0.0.1|POPS|PASS|PASS *|-ERR Unable to log on\n"), std::string::npos);
  EXPECT_NE(rows.output.find("POP3|127.0.0.1|POPS|QUIT|QUIT|+OK Goodbye\n"), std::string::npos);
  // The row for PASS is there with its argument masked, and this search makes sure the password
  // didn't reach any of the other columns read back.
  EXPECT_EQ(rows.output.find("not-logged"), std::string::npos);
  EXPECT_NE(server.output().find("Database Activity log was opened\n"), std::string::npos);
}

}  // namespace
