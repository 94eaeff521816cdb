// IMAP transcripts against zvimaps over loopback: the greeting, CAPABILITY,
// LOGIN in its forms, AUTHENTICATE LOGIN and CRAM-MD5, the state rule,
// unknown commands and tags, LOGOUT, the line limits, pipelining, and the
// same over TLS on the alternate port.
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/base64.h"
#include "services/imap/tests/imap_test_support.h"

namespace imaptest {
namespace {

// One server process serves the whole suite, while GoogleTest builds a new fixture object, and so
// a new connection_, for each test. Accounts, registry-style settings and mailbox folders outlive
// a test, so a test that changes them has to put them back or clear what it depends on.
class ImapSessionTest : public ::testing::Test {
 protected:
  // The ports and their switches are written before start(), so the server finds them when it
  // comes up. start() is given the main port only, so the TLS listener is probed on its own, by
  // whole TLS connects for up to 5 seconds.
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
    ASSERT_TRUE(WaitFor([] { ImapConnection c; return c.connect(tlsPort_, true); }, 5000)) << server_->output();
  }
  static void TearDownTestSuite() {
    StopSuiteServer(server_);
  }

  // A fresh connection past the greeting.
  ImapConnection& open(bool tls = false) {
    // connection_ is one object reused by every open(), so a reference from an earlier call stays
    // valid and speaks for the newest connection. Two connections at once need a separate
    // ImapConnection.
    connection_.close();
    greeting_ = ConnectGreeted(connection_, tls ? tlsPort_ : mainPort_, tls);
    // EXPECT, not ASSERT: the ASSERT macros return without a value and do not compile in a
    // function that returns a reference.
    EXPECT_FALSE(greeting_.empty());
    return connection_;
  }

  // Sends under the fixed tag t1 and keeps the last line only, so untagged lines before the
  // completion are not checked by callers.
  std::string tagged(const std::string& text) { return LastLine(connection_.command("t1", text)); }

  static int mainPort_;
  static int tlsPort_;
  static ImapServer* server_;
  ImapConnection connection_;
  std::string greeting_;
};

int ImapSessionTest::mainPort_ = 0;
int ImapSessionTest::tlsPort_ = 0;
ImapServer* ImapSessionTest::server_ = nullptr;

TEST_F(ImapSessionTest, GreetsAndAnnouncesItsCapabilities) {
  ImapConnection& c = open();
  // The greeting carries a date and time, so its shape is compared, not its text.
  EXPECT_TRUE(MatchesShape(greeting_, "* OK IMAP4rev1 server ready at ##/##/## ##:##:##\r\n")) << greeting_;
  EXPECT_EQ(c.command("c1", "CAPABILITY"),
            (std::vector<std::string>{"* CAPABILITY IMAP4rev1 AUTH=LOGIN AUTH=CRAM-MD5\r\n", "c1 OK CAPABILITY completed\r\n"}));
}

TEST_F(ImapSessionTest, LoginAnswers) {
  // The escapes are doubled for C++: the fourth row sends "pa\\ss\"word" inside quotes, which the
  // server must unescape to pa\ss"word. An unknown name, a name without its postoffice and a wrong
  // password share one answer, so the reply does not tell which part failed.
  const struct {
    std::string command;
    std::string reply;
  } cases[] = {
      {kAliceLogin, "t1 OK LOGIN completed\r\n"},
      {"login ALICE@EXAMPLE.TEST " + std::string(kPassword), "t1 OK LOGIN completed\r\n"},
      {"LOGIN \"alice@example.test\" \"" + std::string(kPassword) + "\"", "t1 OK LOGIN completed\r\n"},
      {"LOGIN \"q\\\"uote@example.test\" \"pa\\\\ss\\\"word\"", "t1 OK LOGIN completed\r\n"},
      {"LOGIN carol@example.test \"two words\"", "t1 OK LOGIN completed\r\n"},
      {"LOGIN alice@example.test wrong", "t1 NO LOGIN- Invalid username or password.\r\n"},
      {"LOGIN nobody@example.test " + std::string(kPassword), "t1 NO LOGIN- Invalid username or password.\r\n"},
      {"LOGIN alice " + std::string(kPassword), "t1 NO LOGIN- Invalid username or password.\r\n"},
      {"LOGIN alice@example.test \"\"", "t1 NO LOGIN- Invalid username or password.\r\n"},
      {"LOGIN empty@example.test \"\"", "t1 NO LOGIN- Invalid username or password.\r\n"},
      {"LOGIN \"\" " + std::string(kPassword), "t1 NO LOGIN- Invalid username or password.\r\n"},
      {"LOGIN dave@example.test davepass", "t1 NO LOGIN- Invalid username or password.\r\n"},
      {"LOGIN myAnonymousBox@example.test x", "t1 NO LOGIN- Server does not support anonymous login.\r\n"},
      {"LOGIN bob@closed.test bobpass", "t1 NO LOGIN- User Account does not have access to this service.\r\n"},
      {"LOGIN", "t1 BAD Invalid LOGIN request.\r\n"},
  };
  for (const auto& c : cases) {
    // Each row needs its own connection: after a successful row the session is logged in, and a
    // further LOGIN would be answered "Command not supported".
    open();
    EXPECT_EQ(tagged(c.command), c.reply) << c.command;
  }
}

TEST_F(ImapSessionTest, LoginTakesLiterals) {
  ImapConnection& c = open();
  // The number in braces must be the exact byte count of what follows, so kPassword has to be 11
  // bytes long here and wherever {11} is sent. A password of another length would shift the end of
  // the command.
  ASSERT_TRUE(c.send("a1 LOGIN alice@example.test {11}\r\n"));
  EXPECT_EQ(c.readLine(), "+ go ahead\r\n");
  // The end of the line and the next command arrive together.
  ASSERT_TRUE(c.send(std::string(kPassword) + "\r\na2 NOOP\r\n"));
  // The 11 bytes complete the literal and the CRLF behind them ends a1. What is left in the same
  // write, "a2 NOOP", must survive as the next command.
  EXPECT_EQ(c.readLine(), "a1 OK LOGIN completed\r\n");
  EXPECT_EQ(c.readLine(), "a2 OK NOOP completed\r\n");

  // The returned reference is dropped because c already names the same connection object.
  open();
  ASSERT_TRUE(c.send("b1 LOGIN {18}\r\n"));
  EXPECT_EQ(c.readLine(), "+ go ahead\r\n");
  // The first 18 bytes (5 + 1 + 12) are the name announced by {18}. The rest, " {11}" and the line
  // end, continues the same command and announces a second literal, so another go-ahead is due
  // before the password.
  ASSERT_TRUE(c.send("alice@example.test {11}\r\n"));
  EXPECT_EQ(c.readLine(), "+ go ahead\r\n");
  ASSERT_TRUE(c.send(std::string(kPassword) + "\r\n"));
  EXPECT_EQ(c.readLine(), "b1 OK LOGIN completed\r\n");

  // Too long for an argument: no continuation, BAD at once.
  open();
  EXPECT_EQ(tagged("LOGIN alice@example.test {2000}"), "t1 BAD Invalid literal.\r\n");
}

TEST_F(ImapSessionTest, ABadLiteralOrANulEndsTheCommandAtOnce) {
  // Each answered BAD before the client sends more; the next line is a new
  // command, never the password.
  const struct {
    // The rows with a NUL pass their length, since a string built from the bare text would stop at
    // the NUL. The LOGIN row is 28 characters, the NUL and CRLF, 31 in all; the NOOP row is 7 + 1
    // + 2 = 10.
    std::string line;
    std::string reply;
  } cases[] = {
      {"a1 LOGIN alice@example.test {2000}\r\n", "a1 BAD Invalid literal.\r\n"},
      {"a1 LOGIN alice@example.test {99999999999999999999}\r\n", "a1 BAD Invalid literal.\r\n"},
      {"a1 LOGIN alice@example.test {-1}\r\n", "a1 BAD Invalid literal.\r\n"},
      {"a1 LOGIN alice@example.test {1x}\r\n", "a1 BAD Invalid literal.\r\n"},
      {"a1 LOGIN alice@example.test {}\r\n", "a1 BAD Invalid literal.\r\n"},
      {"a1 LOGIN alice@example.test {11+}\r\n", "a1 BAD Invalid literal.\r\n"},
      {"a1 LOGIN {2000}\r\n", "a1 BAD Invalid literal.\r\n"},
      {std::string("a1 LOGIN alice@example.test \0\r\n", 31), "a1 BAD Command line holds a NUL character.\r\n"},
      {std::string("a1 NOOP\0\r\n", 10), "a1 BAD Command line holds a NUL character.\r\n"},
      // Without a literal the line is the whole command.
      {"a1 LOGIN alice@example.test\r\n", "a1 NO LOGIN- Invalid username or password.\r\n"},
  };
  for (const auto& k : cases) {
    ImapConnection& c = open();
    ASSERT_TRUE(c.send(k.line));
    EXPECT_EQ(c.readLine(), k.reply) << k.line;
    ASSERT_TRUE(c.send(std::string(kPassword) + "\r\n"));
    // A line of one word is taken as a tag with no command, so the password comes back as the tag
    // of the BAD reply. Had the server still been waiting for a literal, this line would have been
    // swallowed as an argument.
    EXPECT_EQ(c.readLine(), std::string(kPassword) + " BAD UNKNOWN Command\r\n") << k.line;
    // The refused LIST shows that nothing so far logged the session in; the login after it shows
    // that the connection is still usable and in step.
    EXPECT_EQ(tagged("LIST \"\" *"), "t1 BAD This command cannot be processed in the current state.\r\n") << k.line;
    EXPECT_EQ(tagged(kAliceLogin), "t1 OK LOGIN completed\r\n") << k.line;
  }
}

TEST_F(ImapSessionTest, LoginCreatesTheMailboxFolders) {
  const std::filesystem::path inbox = std::filesystem::path(MailRoot()) / kPostoffice / "MAILROOT" / "carol" / "Inbox";
  // Removes carol's whole mailbox directory, since a login in another test may already have made
  // it and the checks below would then prove nothing.
  std::filesystem::remove_all(inbox.parent_path());
  open();
  EXPECT_EQ(tagged("LOGIN carol@example.test wrong"), "t1 NO LOGIN- Invalid username or password.\r\n");
  EXPECT_FALSE(std::filesystem::exists(inbox.parent_path()));
  EXPECT_EQ(tagged("LOGIN carol@example.test \"" + std::string(kCarolPassword) + "\""), "t1 OK LOGIN completed\r\n");
  // Polls for up to 2 seconds, because the folder need not exist yet when the reply arrives.
  EXPECT_TRUE(WaitFor([&] { return std::filesystem::is_directory(inbox); }, 2000));
}


// What a command read of the tables holds for that command only: a login
// another process adds while the connection waits counts at its next LOGIN,
// however soon it comes.
TEST_F(ImapSessionTest, ALoginAddedBetweenTwoCommandsCountsAtTheNext) {
  const std::string table = HomePath("config/AUTH.TAB");
  const std::string before = ReadFile(table);
  // Stops here if the table could not be read, since before is written back at the end and an
  // empty one would wipe the accounts for the tests that follow.
  ASSERT_FALSE(before.empty());
  open();
  // Each round uses a new name, erin0 to erin2, so no round can pass on an account that an earlier
  // one added.
  for (int round = 0; round < 3; ++round) {
    const std::string login = "LOGIN erin" + std::to_string(round) + "@example.test erinpass";
    // The refused attempt makes the server look the name up while it is still absent. The same
    // connection then repeats the command straight after the write, so an answer remembered from
    // this lookup would show as a second NO.
    EXPECT_EQ(tagged(login), "t1 NO LOGIN- Invalid username or password.\r\n") << round;
    // The row begins with the line end and finishes without one, so the next round's row starts on
    // a line of its own. Its fields are separated by tabs.
    testsupport::WriteBytes(table, ReadFile(table) + "\r\nerin" + std::to_string(round) +
                                       "@example.test\t1\terinpass\texample.test\tUSER\tAdded");
    EXPECT_EQ(tagged(login), "t1 OK LOGIN completed\r\n") << round;
    // The login succeeded, and a logged-in session refuses another LOGIN, so the next round needs
    // a new connection.
    open();
  }
  // Puts the accounts back as they were; the loop below then removes the mailbox directories that
  // the three logins created.
  testsupport::WriteBytes(table, before);
  for (int round = 0; round < 3; ++round)
    std::filesystem::remove_all(std::filesystem::path(MailRoot()) / kPostoffice / "MAILROOT" / ("erin" + std::to_string(round)));
}
TEST_F(ImapSessionTest, AuthenticateLogin) {
  for (const auto& [password, reply] : std::vector<std::pair<std::string, std::string>>{
           {kPassword, "a1 OK AUTHENTICATE LOGIN validated.\r\n"},
           {"wrong", "a1 NO AUTHENTICATE LOGIN failed - Invalid username or password.\r\n"},
           {"", "a1 NO AUTHENTICATE LOGIN failed - Invalid username or password.\r\n"}}) {
    ImapConnection& c = open();
    // The exchange has two prompts, each answered by one Base64 line: first the name, then the
    // password. The verdict comes only after the second answer, also when the password is wrong.
    ASSERT_TRUE(c.send("a1 AUTHENTICATE LOGIN\r\n"));
    EXPECT_EQ(c.readLine(), "+ VXNlciBOYW1lAA==\r\n");
    ASSERT_TRUE(c.send(Base64("alice@example.test") + "\r\n"));
    EXPECT_EQ(c.readLine(), "+ UGFzc3dvcmQA\r\n");
    ASSERT_TRUE(c.send(Base64(password) + "\r\n"));
    EXPECT_EQ(c.readLine(), reply) << password;
  }
}

// Runs a CRAM-MD5 exchange; answer makes the client's line from the challenge.
std::string cramExchange(ImapConnection& c, const std::function<std::string(const std::string&)>& answer,
                         std::string* challengeSeen = nullptr) {
  if (!c.send("a1 AUTHENTICATE CRAM-MD5\r\n")) return "";
  const std::string line = c.readLine();
  // Without a challenge the server's line is returned as it is, so the caller's comparison fails
  // showing what was really answered. A failed send gives an empty string instead.
  if (line.rfind("+ ", 0) != 0) return line;
  // Cuts the two characters of "+ " and the two of the line end: a line of 28 characters leaves 24
  // of Base64.
  const std::string challenge = Base64Decode(line.substr(2, line.size() - 4));
  if (challengeSeen) *challengeSeen = challenge;
  c.send(Base64(answer(challenge)) + "\r\n");
  return c.readLine();
}

TEST_F(ImapSessionTest, AuthenticateCramMD5) {
  std::string first;
  std::string second;
  // The client proves the password by sending the name and a digest of the challenge keyed with
  // it; the password itself is not sent.
  EXPECT_EQ(cramExchange(open(), [](const std::string& ch) { return "alice@example.test " + HmacMd5Hex(kPassword, ch); },
                         &first),
            "a1 OK AUTHENTICATE CRAM-MD5.\r\n");
  EXPECT_TRUE(MatchesShape(first, "<+.+@*>")) << first;
  // LIST is refused before login, so getting past the state check shows that the exchange logged
  // the session in.
  EXPECT_EQ(tagged("LIST \"\" *").find("cannot be processed"), std::string::npos);

  // Run only to obtain a second challenge, so its reply is ignored. The challenges must differ
  // between sessions, or a digest seen once could be sent again.
  cramExchange(open(), [](const std::string&) { return "x y"; }, &second);
  EXPECT_NE(first, second);

  const struct {
    std::function<std::string(const std::string&)> answer;
    std::string reply;
  } cases[] = {
      {[](const std::string& ch) {
         // The digest is right except for its letter case, and it is still refused: the hex digits
         // must be lowercase.
         std::string digest = HmacMd5Hex(kPassword, ch);
         for (char& ch2 : digest) ch2 = static_cast<char>(std::toupper(static_cast<unsigned char>(ch2)));
         return "alice@example.test " + digest;
       },
       "a1 NO AUTHENTICATE CRAM-MD5 Failed - Invalid Username or Password.\r\n"},
      {[](const std::string& ch) { return "alice@example.test " + HmacMd5Hex("wrong", ch); },
       "a1 NO AUTHENTICATE CRAM-MD5 Failed - Invalid Username or Password.\r\n"},
      {[](const std::string& ch) { return "empty@example.test " + HmacMd5Hex("", ch); },
       "a1 NO AUTHENTICATE CRAM-MD5 Failed - Invalid Username or Password.\r\n"},
      {[](const std::string&) { return std::string("alice@example.test"); },
       "a1 NO AUTHENTICATE CRAM-MD5 Failed - Username must be in the format of User@Postoffice.\r\n"},
      // An unknown name is answered as a wrong password.
      {[](const std::string& ch) { return "nobody@example.test " + HmacMd5Hex(kPassword, ch); },
       "a1 NO AUTHENTICATE CRAM-MD5 Failed - Invalid Username or Password.\r\n"},
      {[](const std::string& ch) { return "bob@closed.test " + HmacMd5Hex("bobpass", ch); },
       "a1 NO AUTHENTICATE CRAM-MD5 Failed - Username must be in the format of User@Postoffice.\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(cramExchange(open(), c.answer), c.reply);
}

TEST_F(ImapSessionTest, AuthenticateWithOtherMechanisms) {
  // The mechanism name is matched without regard to case, as the lowercase "basic" row gets its
  // own answer. PLAIN is refused alike with and without an initial response, and a missing name is
  // answered like an unsupported one.
  const struct {
    const char* command;
    const char* reply;
  } cases[] = {
      {"AUTHENTICATE PLAIN", "t1 BAD Unsupported command.\r\n"},
      {"AUTHENTICATE PLAIN AGFsaWNlQGV4YW1wbGUudGVzdABzM2NyM3QtUGE1NQ==", "t1 BAD Unsupported command.\r\n"},
      {"AUTHENTICATE NTLM", "t1 BAD Unsupported command.\r\n"},  // no NTLM library here
      {"AUTHENTICATE KERBEROS_V4", "t1 BAD Unsupported Authentication Type.\r\n"},
      {"AUTHENTICATE basic", "t1 BAD Basic Authentication only partially implemented.\r\n"},
      {"AUTHENTICATE", "t1 BAD Unsupported command.\r\n"},
  };
  for (const auto& c : cases) {
    open();
    EXPECT_EQ(tagged(c.command), c.reply) << c.command;
  }
}

TEST_F(ImapSessionTest, AuthenticateCreatesTheMailboxFolders) {
  const std::filesystem::path inbox = std::filesystem::path(MailRoot()) / kPostoffice / "MAILROOT" / "carol" / "Inbox";
  // Starts without the mailbox directory, so that the folders found at the end come from this
  // login.
  std::filesystem::remove_all(inbox.parent_path());
  ImapConnection& c = open();
  ASSERT_TRUE(c.send("a1 AUTHENTICATE LOGIN\r\n"));
  // The two prompts are read and dropped to keep replies in step; otherwise the final readLine
  // would return a prompt instead of the completion.
  c.readLine();
  c.send(Base64("carol@example.test") + "\r\n");
  c.readLine();
  c.send(Base64(kCarolPassword) + "\r\n");
  EXPECT_EQ(c.readLine(), "a1 OK AUTHENTICATE LOGIN validated.\r\n");
  // The folders are made once the reply is out.
  EXPECT_TRUE(WaitFor([&] { return std::filesystem::is_directory(inbox); }, 2000));
}

TEST_F(ImapSessionTest, TheStateDecidesWhichCommandsRun) {
  ImapConnection& c = open();
  for (const char* command : {"LIST \"\" *", "SELECT INBOX", "FETCH 1 FLAGS", "UID FETCH 1 FLAGS", "LSUB \"\" *",
                              "STATUS INBOX (MESSAGES)", "CREATE x", "IDLE"}) {
    EXPECT_EQ(tagged(command), "t1 BAD This command cannot be processed in the current state.\r\n") << command;
  }
  EXPECT_EQ(tagged("NOOP"), "t1 OK NOOP completed\r\n");
  // CHECK depends on the login alone: it is refused here and succeeds below with no folder
  // selected.
  EXPECT_EQ(tagged("CHECK"), "t1 BAD This command cannot be processed in the current state.\r\n");
  // CLOSE passes the state check even when logged out. Only that is asserted, not what it answers.
  EXPECT_EQ(tagged("CLOSE").find("cannot be processed"), std::string::npos);

  EXPECT_EQ(tagged(kAliceLogin), "t1 OK LOGIN completed\r\n");
  EXPECT_EQ(tagged("CHECK"), "t1 OK CHECK Completed\r\n");
  // A command barred after login gets a different text from one that comes too early, so the two
  // refusals can be told apart.
  EXPECT_EQ(tagged(kAliceLogin), "t1 BAD Command not supported.\r\n");
  EXPECT_EQ(tagged("LIST \"\" *").find("cannot be processed"), std::string::npos);

  // The Commands key is read at every check.
  SetDword(std::string(kImapKey) + "\\Commands", "LOGIN", 1);
  EXPECT_EQ(tagged(kAliceLogin), "t1 OK LOGIN completed\r\n");
  // Sets the value back to 0, so that LOGIN on a logged-in session is refused again for the tests
  // that share this server.
  SetDword(std::string(kImapKey) + "\\Commands", "LOGIN", 0);
  EXPECT_EQ(tagged(kAliceLogin), "t1 BAD Command not supported.\r\n");

  // A failed AUTHENTICATE leaves the session logged out.
  EXPECT_EQ(cramExchange(c, [](const std::string&) { return std::string("alice@example.test 00"); }),
            "a1 NO AUTHENTICATE CRAM-MD5 Failed - Invalid Username or Password.\r\n");
  EXPECT_EQ(tagged("LIST \"\" *"), "t1 BAD This command cannot be processed in the current state.\r\n");
}

TEST_F(ImapSessionTest, CommandWordsTagsAndUnknownCommands) {
  ImapConnection& c = open();
  // 31 characters is the longest tag echoed. With 32 the reply begins with a space, as the tag is
  // left empty, and the command is not recognised.
  const std::string tag31(31, 'T');
  const std::string tag32(32, 'T');
  // NOOPX runs as NOOP, so a word that merely begins with the command's name matches, while a
  // second space after the tag leaves no command word. The padded rows probe the length after the
  // tag: 4 + 1018 = 1022 characters are handled, and one more is unknown.
  const struct {
    std::string line;
    std::string reply;
  } cases[] = {
      {"a1 FOO", "a1 BAD UNKNOWN Command\r\n"},
      {"a2 noop", "a2 OK NOOP completed\r\n"},
      {"a3 NoOp", "a3 OK NOOP completed\r\n"},
      {"a4 NOOPX", "a4 OK NOOP completed\r\n"},
      {"a5  NOOP", "a5 BAD UNKNOWN Command\r\n"},
      {tag31 + " NOOP", tag31 + " OK NOOP completed\r\n"},
      {tag32 + " NOOP", " BAD UNKNOWN Command\r\n"},
      {"a6 NOOP" + std::string(1022 - 4, ' '), "a6 OK NOOP completed\r\n"},
      {"a7 NOOP" + std::string(1023 - 4, ' '), "a7 BAD UNKNOWN Command\r\n"},
  };
  for (const auto& k : cases) {
    ASSERT_TRUE(c.send(k.line + "\r\n"));
    // The label is cut to 40 characters, so a failing padded row does not fill the output with
    // spaces.
    EXPECT_EQ(c.readLine(), k.reply) << k.line.substr(0, 40);
  }
}

TEST_F(ImapSessionTest, LogoutSaysByeAndCloses) {
  ImapConnection& c = open();
  EXPECT_EQ(c.command("z9", "LOGOUT"),
            (std::vector<std::string>{"* BYE Zelvane IMAP4rev1 server version\r\n", "z9 OK LOGOUT Intiated\r\n"}));
  // The client does not close its end, so this passes only if the server ends the connection after
  // its reply.
  EXPECT_TRUE(c.closedWithin(3000));
}

TEST_F(ImapSessionTest, LineOf8191CharactersIsHandledAndLongerEndsTheSession) {
  ImapConnection& c = open();
  // The 5 taken off are "a1 " and the CRLF: 3 + 8186 + 2 = 8191, so the limit counts the line end
  // too.
  const std::string longest = "a1 " + std::string(8191 - 5, 'x') + "\r\n";
  ASSERT_EQ(longest.size(), 8191u);
  ASSERT_TRUE(c.send(longest));
  EXPECT_EQ(c.readLine(), "a1 BAD UNKNOWN Command\r\n");
  // The overlong word was merely unknown; the session goes on and is still in step.
  EXPECT_EQ(tagged("NOOP"), "t1 OK NOOP completed\r\n");

  // One character more, 8192 in all. The reply carries no tag, and the connection is closed after
  // it.
  ASSERT_TRUE(c.send("a2 " + std::string(8192 - 5, 'x') + "\r\n"));
  EXPECT_EQ(c.readLine(), "BAD This command is too long and cannot be processed.\r\n");
  EXPECT_TRUE(c.closedWithin(3000));
}

TEST_F(ImapSessionTest, InputWithoutLineEndsEndsTheSessionAtTheBufferLimit) {
  ImapConnection& c = open();
  // 16384 bytes without a line end never form a command, so the answer is an untagged message
  // followed by the close.
  ASSERT_TRUE(c.send(std::string(16384, 'x')));
  EXPECT_EQ(c.readLine(),
            "********************** Message buffer was exceeded (Message does not comply with IMAP standards). "
            "Terminating Session\r\n");
  EXPECT_TRUE(c.closedWithin(3000));
}

TEST_F(ImapSessionTest, PipelinedAndSplitCommands) {
  ImapConnection& c = open();
  // One write holds two whole commands and the start of a third. The replies must come in the
  // order sent, and "p3 NO" must be kept until "OP" completes it.
  ASSERT_TRUE(c.send("p1 NOOP\r\np2 CAPABILITY\r\np3 NO"));
  EXPECT_EQ(c.readLine(), "p1 OK NOOP completed\r\n");
  EXPECT_EQ(c.readLine(), "* CAPABILITY IMAP4rev1 AUTH=LOGIN AUTH=CRAM-MD5\r\n");
  EXPECT_EQ(c.readLine(), "p2 OK CAPABILITY completed\r\n");
  EXPECT_EQ(c.readLine(200), "");  // half a command waits for its line end
  ASSERT_TRUE(c.send("OP\r\n"));
  EXPECT_EQ(c.readLine(), "p3 OK NOOP completed\r\n");
}

TEST_F(ImapSessionTest, TheSameOverTLSOnTheAlternatePort) {
  open(true);
  EXPECT_EQ(greeting_.rfind("* OK IMAP4rev1 server ready at ", 0), 0u);
  EXPECT_EQ(tagged(kAliceLogin), "t1 OK LOGIN completed\r\n");
  EXPECT_EQ(cramExchange(open(true),
                         [](const std::string& ch) { return "alice@example.test " + HmacMd5Hex(kPassword, ch); }),
            "a1 OK AUTHENTICATE CRAM-MD5.\r\n");
  // Opening again closes the session logged in by CRAM-MD5, so the literal LOGIN starts from a
  // logged-out state.
  ImapConnection& again = open(true);
  ASSERT_TRUE(again.send("a1 LOGIN alice@example.test {11}\r\n"));
  EXPECT_EQ(again.readLine(), "+ go ahead\r\n");
  ASSERT_TRUE(again.send(std::string(kPassword) + "\r\n"));
  EXPECT_EQ(again.readLine(), "a1 OK LOGIN completed\r\n");
  EXPECT_EQ(again.command("z9", "LOGOUT"),
            (std::vector<std::string>{"* BYE Zelvane IMAP4rev1 server version\r\n", "z9 OK LOGOUT Intiated\r\n"}));
  EXPECT_TRUE(again.closedWithin(3000));
}

TEST_F(ImapSessionTest, PlainTextOnTheTLSPortGetsNothing) {
  // Uses its own connection because open() expects a greeting, and none is due to a client that
  // does not speak TLS.
  ImapConnection c;
  ASSERT_TRUE(c.connect(tlsPort_, false));
  c.send("a1 CAPABILITY\r\n");
  // Only the absence of a readable CAPABILITY answer is checked; silence, a closed connection or
  // other bytes, such as a TLS alert, pass as well.
  EXPECT_EQ(c.readLine(500).find("CAPABILITY"), std::string::npos);
}

}  // namespace
}  // namespace imaptest
