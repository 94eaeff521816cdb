// A server with tight limits, a bound local address and an activity line
// per send: the receive time-out before and after login, the session limit
// on the plain and the TLS port, logins with a bare mailbox name on the bound
// address, AUTHENTICATE NTLM through the NTLM library, and the
// activity lines of a command answered by several sends.
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "common/base64.h"
#include "services/imap/tests/imap_test_support.h"
#include "testsupport/ntlm_client.h"

namespace imaptest {
namespace {

class ImapLimitsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ResetConfiguration(StandardLogins());
    mainPort_ = FreePort();
    tlsPort_ = FreePort();
    SetImapDword("Listen Port", static_cast<unsigned>(mainPort_));
    SetImapDword("Alternate Port Enabled", 1);
    SetImapDword("Alternate Port", static_cast<unsigned>(tlsPort_));
    SetImapDword("Alternate Port SSL Enabled", 1);
    SetImapDword("Command Timeout", 1);
    SetImapDword("Limit Receive Threads", 1);
    SetImapDword("Maximum Recv Threads", 1);
    SetImapDword("Activity Log Mode", 0);
    SetDword("SOFTWARE\\Zelvane\\Zelvane\\Providers\\Authentication", "NTLM Enabled", 1);
    SetDword("SOFTWARE\\Zelvane\\Zelvane\\Bindings", "Account Binding Mode", 1);
    SetDword("SOFTWARE\\Zelvane\\Zelvane\\Bindings\\127.0.0.1", "Account Status", 1);
    SetString("SOFTWARE\\Zelvane\\Zelvane\\Bindings\\127.0.0.1", "Account", kPostoffice);
    server_ = new ImapServer;
    ASSERT_TRUE(server_->start(mainPort_));
  }
  static void TearDownTestSuite() {
    StopSuiteServer(server_);
  }

  static int mainPort_;
  static int tlsPort_;
  static ImapServer* server_;
};

int ImapLimitsTest::mainPort_ = 0;
int ImapLimitsTest::tlsPort_ = 0;
ImapServer* ImapLimitsTest::server_ = nullptr;

TEST_F(ImapLimitsTest, AnIdleClientIsDisconnectedAfterTheCommandTimeout) {
  ImapConnection c;
  ASSERT_FALSE(ConnectGreeted(c, mainPort_).empty());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(c.closedWithin(4000));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(800));
}

// The bound is kept by the listener before any TLS byte: the plain port says
// why, the TLS port closes without a handshake.
TEST_F(ImapLimitsTest, TheSecondClientIsRefusedWhileTheFirstIsConnected) {
  const struct {
    bool tls;
    const char* refusal;
  } cases[] = {
      {false, "* BYE Service temporarily refused connection from IP (127.0.0.1) because the server is too busy.\r\n"},
      {true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tls ? "TLS" : "plain");
    const int port = c.tls ? tlsPort_ : mainPort_;
    ImapConnection first;
    ASSERT_FALSE(ConnectGreeted(first, port, c.tls).empty());
    ImapConnection second;
    ASSERT_TRUE(second.connect(port, false));
    EXPECT_TRUE(second.closedWithin(3000));
    EXPECT_EQ(second.readAll(1000), c.refusal);
    EXPECT_EQ(LastLine(first.command("a1", "NOOP")), "a1 OK NOOP completed\r\n");
  }
}

TEST_F(ImapLimitsTest, ABareMailboxLogsInAtTheBoundPostoffice) {
  ImapConnection c;
  ASSERT_FALSE(ConnectGreeted(c, mainPort_).empty());
  EXPECT_EQ(LastLine(c.command("a1", std::string("LOGIN alice ") + kPassword)), "a1 OK LOGIN completed\r\n");
  c.close();
  ASSERT_FALSE(ConnectGreeted(c, mainPort_).empty());
  ASSERT_TRUE(c.send("a2 AUTHENTICATE CRAM-MD5\r\n"));
  const std::string line = c.readLine();
  const std::string challenge = Base64Decode(line.substr(2, line.size() - 4));
  c.send(Base64("alice " + HmacMd5Hex(kPassword, challenge)) + "\r\n");
  EXPECT_EQ(c.readLine(), "a2 OK AUTHENTICATE CRAM-MD5.\r\n");
}

TEST_F(ImapLimitsTest, AuthenticateNTLMThroughTheLibrary) {
  const struct {
    std::string user;
    std::string password;
    std::string reply;
  } cases[] = {
      {"alice@example.test", kPassword, "a1 OK AUTHENTICATE NTLM.\r\n"},
      {"alice", kPassword, "a1 OK AUTHENTICATE NTLM.\r\n"},  // the bound postoffice
      {"alice@example.test", "wrong", "a1 NO Invalid username or password for alice.\r\n"},
      {"nobody@example.test", "x", "a1 NO Invalid username or password for nobody.\r\n"},
      // A login without a password is no login an empty password opens.
      {"empty@example.test", "", "a1 NO Invalid username or password for empty.\r\n"},
      // A line end in the name stays inside the one reply line.
      {"evil\r\n* OK forged@example.test", "x", "a1 NO Invalid username or password for evil??* OK forged.\r\n"},
  };
  for (const auto& k : cases) {
    ImapConnection c;
    ASSERT_FALSE(ConnectGreeted(c, mainPort_).empty());
    EXPECT_EQ(AuthenticateNtlm(c, "a1", k.user, k.password), k.reply) << k.user;
    // Nothing more came with the reply: the next line answers the next command.
    EXPECT_EQ(LastLine(c.command("a2", "NOOP")), "a2 OK NOOP completed\r\n") << k.user;
  }

  // Cancelled before the challenge, and in place of the last message.
  for (const bool afterChallenge : {false, true}) {
    ImapConnection c;
    ASSERT_FALSE(ConnectGreeted(c, mainPort_).empty());
    ASSERT_TRUE(c.send("a1 AUTHENTICATE NTLM\r\n"));
    EXPECT_EQ(c.readLine(), "+\r\n");
    if (afterChallenge) {
      c.send(Base64(testsupport::NtlmNegotiateMessage(testsupport::kNtlmUnicode)) + "\r\n");
      EXPECT_EQ(c.readLine().rfind("+ TlRMTVNTUAACAAAA", 0), 0u);
    }
    c.send("*\r\n");
    EXPECT_EQ(c.readLine(), "a1 BAD NTLM authentication sequence terminated by remote client.\r\n");
    EXPECT_EQ(LastLine(c.command("a2", "NOOP")), "a2 OK NOOP completed\r\n");
  }

  // The password reaches no log and no output of the service.
  EXPECT_EQ(server_->output().find(kPassword), std::string::npos);
  for (const auto& [path, text] : FilesBelow(LogDirectory()))
    EXPECT_EQ(text.find(kPassword), std::string::npos) << path;
}

TEST_F(ImapLimitsTest, EachSendGetsItsActivityLineAndOnlyTheFirstTheArguments) {
  ImapConnection c;
  ASSERT_FALSE(ConnectGreeted(c, mainPort_).empty());
  ASSERT_TRUE(c.send("m1 LOGIN alice {11}\r\n"));
  EXPECT_EQ(c.readLine(), "+ go ahead\r\n");
  ASSERT_TRUE(c.send(std::string(kPassword) + "\r\n"));
  EXPECT_EQ(c.readLine(), "m1 OK LOGIN completed\r\n");
  c.command("m2", "LOGOUT");
  ASSERT_TRUE(c.closedWithin(3000));

  // The command's lines: the first with its arguments, then those of its
  // further sends and receives.
  std::vector<std::vector<std::string>> lines;
  for (const auto& [path, text] : FilesBelow(LogDirectory())) {
    if (path.find("IMAP-Activity-") == std::string::npos) continue;
    for (const std::string& line : SplitText(text, '\n')) {
      std::vector<std::string> columns = SplitText(line, '\t');
      if (columns.size() != 10) continue;
      if (columns[6] == "m1 LOGIN alice ****" || (!lines.empty() && columns[5] == "LOGIN" && columns[6] == "-"))
        lines.push_back(columns);
      else if (!lines.empty())
        break;
    }
  }
  ASSERT_EQ(lines.size(), 4u);  // the continuation, the literal, the rest of its line, the reply
  EXPECT_EQ(lines.front()[7], "+ go ahead");
  EXPECT_EQ(lines.back()[7], "m1 OK LOGIN completed");
}

// The same short command time-out without a session limit, so that an idle
// client can show when the time-out has passed for a logged-in one.
class ImapTimeoutTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ResetConfiguration(StandardLogins());
    port_ = ListenOnFreePort();
    SetImapDword("Command Timeout", 1);
    // "alice" logs in without a postoffice through the bound local address.
    SetDword("SOFTWARE\\Zelvane\\Zelvane\\Bindings", "Account Binding Mode", 1);
    SetDword("SOFTWARE\\Zelvane\\Zelvane\\Bindings\\127.0.0.1", "Account Status", 1);
    SetString("SOFTWARE\\Zelvane\\Zelvane\\Bindings\\127.0.0.1", "Account", kPostoffice);
    server_ = new ImapServer;
    ASSERT_TRUE(server_->start(port_));
  }
  static void TearDownTestSuite() {
    StopSuiteServer(server_);
  }

  static int port_;
  static ImapServer* server_;
};

int ImapTimeoutTest::port_ = 0;
ImapServer* ImapTimeoutTest::server_ = nullptr;

TEST_F(ImapTimeoutTest, ALoggedInSessionOutlivesTheCommandTimeout) {
  ImapConnection c;
  ASSERT_FALSE(ConnectGreeted(c, port_).empty());
  EXPECT_EQ(LastLine(c.command("a1", std::string("LOGIN alice ") + kPassword)), "a1 OK LOGIN completed\r\n");
  // A client idle since after the login is let go once the time-out passed:
  // the logged-in session has been idle longer by then.
  ImapConnection idle;
  ASSERT_FALSE(ConnectGreeted(idle, port_).empty());
  ASSERT_TRUE(idle.closedWithin(10000));
  EXPECT_EQ(LastLine(c.command("a2", "NOOP")), "a2 OK NOOP completed\r\n");
}

}  // namespace
}  // namespace imaptest
