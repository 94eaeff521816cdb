// Real client libraries against zvimaps (python3's imaplib over plain and
// TLS, with LOGIN and CRAM-MD5), the activity and W3C lines a session leaves,
// and that no password reaches any log, console output included, whatever
// the way it was sent.
#include <cstring>
#include <filesystem>
#include <tuple>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/imap/tests/imap_test_support.h"

namespace imaptest {
namespace {

// Arguments come in the order port, mode, method, user, password. Each step prints only the status
// imaplib returns, so a good run is three short lines. A refused login raises an exception that
// the script does not catch, which ends it with a traceback and a non-zero exit code. Certificate
// checks are off because the test is about the login, not the certificate.
const char kImaplibScript[] = R"(
import imaplib, ssl, sys
port, mode, method, user, password = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5]
if mode == 'tls':
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    client = imaplib.IMAP4_SSL('127.0.0.1', port, ssl_context=context)
else:
    client = imaplib.IMAP4('127.0.0.1', port)
if method == 'cram':
    print(client.login_cram_md5(user, password)[0])
else:
    print(client.login(user, password)[0])
print(client.noop()[0])
print(client.logout()[0])
)";

// One server, with a plain and a TLS port, serves all the cases, so its logs also hold the
// sessions of cases that ran earlier. A case that looks for its own lines needs tags of its own,
// such as w1 or s1.
class ImapLogsAndClientsTest : public ::testing::Test {
 protected:
  // The ports go into the configuration before the server is started, and the script is written
  // once for the whole suite.
  static void SetUpTestSuite() {
    ResetConfiguration(StandardLogins());
    mainPort_ = FreePort();
    tlsPort_ = FreePort();
    SetImapDword("Listen Port", static_cast<unsigned>(mainPort_));
    SetImapDword("Alternate Port Enabled", 1);
    SetImapDword("Alternate Port", static_cast<unsigned>(tlsPort_));
    SetImapDword("Alternate Port SSL Enabled", 1);
    server_ = new ImapServer;
    ASSERT_TRUE(server_->start(mainPort_));
    // The start call is given the main port alone, so the TLS port is polled separately, with a
    // new connection on each try, for up to five seconds.
    ASSERT_TRUE(WaitFor([] { ImapConnection c; return c.connect(tlsPort_, true); }, 5000));
    const std::string script = HomePath("imaplib_client.py");
    std::FILE* f = std::fopen(script.c_str(), "w");
    std::fputs(kImaplibScript, f);
    std::fclose(f);
  }
  static void TearDownTestSuite() {
    StopSuiteServer(server_);
  }

  // The argument order must match the sys.argv indexes in the script.
  static ProgramResult imaplib(int port, const char* mode, const char* method, const std::string& user,
                               const std::string& password) {
    return RunProgram({"/usr/bin/python3", HomePath("imaplib_client.py"), std::to_string(port), mode, method, user,
                       password});
  }

  // The file is found by a part of its name. An empty result means there is no such file yet,
  // which lets callers poll until one appears.
  static std::string activityLog() {
    for (const auto& [path, text] : FilesBelow(LogDirectory()))
      if (path.find("IMAP-Activity-") != std::string::npos) return text;
    return "";
  }
  static std::string w3cLog() { return ReadFile(LogDirectory() + "/extend#.log"); }

  // Static because the suite's set-up and tear-down are static and every case shares the same
  // server.
  static int mainPort_;
  static int tlsPort_;
  static ImapServer* server_;
};

int ImapLogsAndClientsTest::mainPort_ = 0;
int ImapLogsAndClientsTest::tlsPort_ = 0;
ImapServer* ImapLogsAndClientsTest::server_ = nullptr;

TEST_F(ImapLogsAndClientsTest, PythonImaplibLogsInAndOut) {
  const std::string user = std::string(kMailbox) + "@" + kPostoffice;
  // Both login methods run on both ports, four runs in all.
  for (const auto& [port, mode, method] : std::vector<std::tuple<int, const char*, const char*>>{
           {mainPort_, "plain", "login"}, {mainPort_, "plain", "cram"}, {tlsPort_, "tls", "login"},
           {tlsPort_, "tls", "cram"}}) {
    const ProgramResult r = imaplib(port, mode, method, user, kPassword);
    EXPECT_EQ(r.exitCode, 0) << mode << " " << method << "\n" << r.output;
    // LOGIN and NOOP each give OK. For LOGOUT imaplib returns the type of the untagged BYE, not
    // the tagged OK, hence the third word.
    EXPECT_EQ(r.output, "OK\nOK\nBYE\n") << mode << " " << method;
  }
  const ProgramResult wrong = imaplib(mainPort_, "plain", "login", user, "wrong");
  EXPECT_NE(wrong.exitCode, 0);
  // The server's own refusal must show in the traceback, so a script that failed for another
  // reason, such as a refused connection, does not pass.
  EXPECT_NE(wrong.output.find("LOGIN- Invalid username or password."), std::string::npos) << wrong.output;
}

TEST_F(ImapLogsAndClientsTest, CurlLogsInWithEachMechanism) {
  const std::string url = "imap://127.0.0.1:" + std::to_string(mainPort_) + "/";
  const std::string credentials = std::string(kMailbox) + "@" + kPostoffice + ":" + kPassword;
  // Naming the mechanism keeps curl from choosing one itself, so each gets its own run. The NOOP
  // given with -X takes the place of the mailbox listing curl would otherwise ask for.
  for (const char* mechanism : {"AUTH=CRAM-MD5", "AUTH=LOGIN"}) {
    const ProgramResult r = RunProgram({"/usr/bin/curl", "-sS", "--max-time", "10", url, "-u", credentials,
                                        "--login-options", mechanism, "-X", "NOOP"});
    EXPECT_EQ(r.exitCode, 0) << mechanism << "\n" << r.output;
  }
  const ProgramResult wrong = RunProgram({"/usr/bin/curl", "-sS", "--max-time", "10", url, "-u",
                                          "alice@example.test:wrong", "-X", "NOOP"});
  EXPECT_EQ(wrong.exitCode, 67) << wrong.output;  // login denied
}

TEST_F(ImapLogsAndClientsTest, ASessionLeavesActivityAndW3CLines) {
  ImapConnection c;
  ASSERT_FALSE(ConnectGreeted(c, mainPort_).empty());
  ASSERT_EQ(LastLine(c.command("w1", std::string("LOGIN alice@example.test ") + kPassword)), "w1 OK LOGIN completed\r\n");
  ASSERT_EQ(LastLine(c.command("w2", "NOOP")), "w2 OK NOOP completed\r\n");
  c.command("w3", "LOGOUT");
  ASSERT_TRUE(c.closedWithin(3000));

  std::string activity;
  std::string loginLine;
  // The lambda fills both locals, so the column checks and the later searches in the activity text
  // work on the same reading of the file. The leading tab and the tag pick the arguments column of
  // this session's LOGIN.
  ASSERT_TRUE(WaitFor([&] {
    activity = activityLog();
    loginLine = LineWith(activity, "\tw1 LOGIN ");
    return !loginLine.empty();
  }, 3000)) << activity;
  // Time stamp, agent, message file, socket, client, command, arguments,
  // response, bytes sent and received.
  const std::vector<std::string> columns = SplitText(loginLine, '\t');
  ASSERT_EQ(columns.size(), 10u) << loginLine;
  EXPECT_TRUE(MatchesShape(columns[0], "##/##/## ##:##:##")) << columns[0];
  EXPECT_EQ(columns[1], "IMAP-IN");
  EXPECT_EQ(columns[2], "");
  EXPECT_TRUE(MatchesShape(columns[3], "+"));
  EXPECT_EQ(columns[4], "127.0.0.1");
  EXPECT_EQ(columns[5], "LOGIN");
  // The name stays readable in this log; the password becomes four stars, whatever its length.
  EXPECT_EQ(columns[6], "w1 LOGIN alice@example.test ****");
  EXPECT_EQ(columns[7], "w1 OK LOGIN completed");
  // Bytes sent include the line end, which the response column leaves out: 21 characters and CRLF
  // make 23.
  EXPECT_EQ(columns[8], std::to_string(std::string("w1 OK LOGIN completed\r\n").size()));
  // Bytes received count the line as it came, not as it is masked: 28 octets up to the password,
  // then the password, then 2 for CRLF. An 11 character password gives 41.
  EXPECT_EQ(columns[9], std::to_string(std::string("w1 LOGIN alice@example.test ").size() + std::strlen(kPassword) + 2));
  // Unlike LOGIN, these two show the bare command without its tag in the arguments column.
  EXPECT_NE(activity.find("\tNOOP\tNOOP\tw2 OK NOOP completed\t"), std::string::npos);
  EXPECT_NE(activity.find("\tLOGOUT\tLOGOUT\t* BYE Zelvane IMAP4rev1 server version\t"), std::string::npos);

  const std::string w3c = w3cLog();
  EXPECT_NE(w3c.find("#Software: Zelvane IMAP Server\n#Version: 1.2\n#Date: "), std::string::npos);
  EXPECT_NE(w3c.find("#Fields: date time c-ip agent account cs-username s-ip s-port cs-method cs-uristem cs-uriquery "
                     "s-computername sc-bytes cs-bytes time-taken\n"),
            std::string::npos);
  // Fields are split at blanks, so blanks inside a command or reply are written as plus signs, and
  // the search text has to use them too. The 15 fields are those named in the header line above.
  const std::vector<std::string> fields = SplitText(LineWith(w3c, " w1+LOGIN+"), ' ');
  ASSERT_EQ(fields.size(), 15u) << w3c;
  EXPECT_TRUE(MatchesShape(fields[0], "##-##-##"));
  EXPECT_TRUE(MatchesShape(fields[1], "##:##:##"));
  // Fields 2 to 10 are compared in one go, with the login split into its domain as account and its
  // name as user. Field 11, the computer name, depends on the machine and is left unchecked.
  EXPECT_EQ(std::vector<std::string>(fields.begin() + 2, fields.begin() + 11),
            (std::vector<std::string>{"127.0.0.1", "IMAP-IN", "example.test", "alice", "127.0.0.1",
                                      std::to_string(mainPort_), "LOGIN", "w1+LOGIN+alice@example.test+****",
                                      "w1+OK+LOGIN+completed"}));
  // Both logs must report the same byte counts for the one command.
  EXPECT_EQ(fields[12], columns[8]);
  EXPECT_EQ(fields[13], columns[9]);
  EXPECT_TRUE(MatchesShape(fields[14], "+"));

}

// Sends passwords in many well-formed and malformed ways, then searches all log files and the
// console output for each form in which one could show up.
TEST_F(ImapLogsAndClientsTest, NoPasswordReachesAnyLog) {
  // The length is given because the text starts with a NUL, at which a plain C string would end.
  // It is 1 + 18 + 1 = 20: an empty authorisation identity, the name and its closing NUL, with the
  // password appended.
  const std::string plainBlob = std::string("\0alice@example.test\0", 20) + kPassword;
  // Each on a connection of its own, as each logs in.
  const std::vector<std::vector<std::string>> exchanges = {
      {"s1 LOGIN alice@example.test " + std::string(kPassword) + "\r\n"},
      {"s2 LOGIN \"alice@example.test\" \"" + std::string(kPassword) + "\"\r\n"},
      {"s3 LOGIN alice@example.test {11}\r\n", std::string(kPassword) + "\r\n"},
      {"s4 AUTHENTICATE PLAIN " + Base64(plainBlob) + "\r\n"},
      {"s5 AUTHENTICATE LOGIN\r\n", Base64("alice@example.test") + "\r\n", Base64(kPassword) + "\r\n"},
      {"s6 LOGIN \"q\\\"uote@example.test\" \"pa\\\\ss\\\"word\"\r\n"},
      // Lines the dispatcher refuses as unknown still carry the password.
      {"s8  LOGIN alice@example.test " + std::string(kPassword) + "\r\n"},
      {"s9 LOGIN alice@example.test " + std::string(kPassword) + std::string(1100, 'x') + "\r\n"},
      {std::string(40, 'T') + " LOGIN alice@example.test " + std::string(kPassword) + "\r\n"},
      // Out of turn or out of step: each line may be a password.
      {"LOGIN alice@example.test " + std::string(kPassword) + "\r\n"},
      {"login alice@example.test " + std::string(kPassword) + "\r\n"},
      {std::string(kPassword) + "\r\n"},
      {" s10 LOGIN alice@example.test " + std::string(kPassword) + "\r\n"},
      {"s11 login alice@example.test " + std::string(kPassword) + "\r\n"},
      {"s12 LOGIN alice@example.test\r\n", std::string(kPassword) + "\r\n"},
      {"s13 LOGIN alice@example.test {2000}\r\n", std::string(kPassword) + "\r\n"},
      {"s14 LOGIN alice@example.test {11+}\r\n", std::string(kPassword) + "\r\n"},
      {"s15 LOGIN alice@example.test {99999999999999999999}\r\n", std::string(kPassword) + "\r\n"},
      {std::string("s16 LOGIN alice@example.test \0\r\n", 32), std::string(kPassword) + "\r\n"},
      {"s17 AUTHENTICATE CRAM-MD5\r\n", std::string(kPassword) + "\r\n"},
      {"s18 AUTHENTICATE PLAIN\r\n", Base64(plainBlob) + "\r\n"},
      // The name as a literal: the password follows it on the literal's line.
      {"s23 LOGIN {18}\r\n", "alice@example.test " + std::string(kPassword) + "\r\n"},
      {"s24 LOGIN {18}\r\n", "alice@example.test {11}\r\n", std::string(kPassword) + " trailing\r\n"},
      // A literal's count shorter than the password: its rest is read away.
      {"s25 LOGIN alice@example.test {5}\r\n", std::string(kPassword) + "\r\n"},
      // After a login that succeeded, from a client that sends it again.
      {"s19 LOGIN alice@example.test " + std::string(kPassword) + "\r\n", std::string(kPassword) + "\r\n",
       "s20 LOGIN alice@example.test " + std::string(kPassword) + "\r\n",
       "s21 AUTHENTICATE PLAIN " + Base64(plainBlob) + "\r\n", std::string(kPassword) + " x\r\n",
       "s22 LOGIN alice@example.test {11}\r\n"},
  };
  for (const std::vector<std::string>& exchange : exchanges) {
    ImapConnection c;
    ASSERT_FALSE(ConnectGreeted(c, mainPort_).empty());
    for (const std::string& line : exchange) {
      c.send(line);
      // Reading one reply per line keeps client and server in step, so a literal or an
      // AUTHENTICATE answer goes out only after the server has reacted to the line before it. A
      // missing reply is reported, but the exchange goes on.
      EXPECT_NE(c.readLine(), "") << line;
    }
    // A session still reading a literal takes the LOGOUT as its octets and
    // never answers it: the wait ends the exchange.
    c.command("s7", "LOGOUT", 5000);
    // The result is not checked, since a session that took LOGOUT as literal octets need not close
    // in time.
    c.closedWithin(3000);
  }
  // A real client's wording is covered as well: imaplib sends the password as a quoted string.
  imaplib(mainPort_, "plain", "login", "alice@example.test", kPassword);
  // Wait for the last session's lines, then look at everything written.
  const auto logouts = [] {
    const std::string log = activityLog();
    size_t count = 0;
    for (size_t at = log.find("\tLOGOUT\t"); at != std::string::npos; at = log.find("\tLOGOUT\t", at + 1)) ++count;
    return count;
  };
  WaitFor([&] { return logouts() >= exchanges.size() + 1; }, 3000);
  std::vector<std::pair<std::string, std::string>> files = FilesBelow(LogDirectory());
  // Console output joins the list as if it were a file, so the same search covers it.
  files.emplace_back("zvimaps output", server_->output());
  // At least three log files besides the console output; without this the search could pass for
  // lack of anything to read.
  ASSERT_GE(files.size(), 4u);
  bool sawLoginLine = false;
  for (const auto& [path, text] : files) {
    // The tail from the sixth character on matters for s25, where the literal takes the first five
    // octets and the rest is left over. The last two are the password of s6, once with its escapes
    // resolved and once as sent.
    for (const std::string& secret : {std::string(kPassword), std::string(kPassword).substr(5), Base64(kPassword), Base64(plainBlob),
                                      std::string("pa\\ss\"word"), std::string("pa\\\\ss")}) {
      EXPECT_EQ(text.find(secret), std::string::npos) << path << " holds " << secret;
    }
    // Proof that command lines do reach a log here, so that finding no password means it was
    // masked and not that nothing was written. In this form the name is hidden along with the
    // password.
    if (text.find("s1 LOGIN ****") != std::string::npos) sawLoginLine = true;
  }
  EXPECT_TRUE(sawLoginLine) << "the debug log shows command lines at this level";
}

}  // namespace
}  // namespace imaptest
