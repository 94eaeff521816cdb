// Login brakes over loopback: with lock-out on, failures through LOGIN,
// AUTHENTICATE LOGIN, CRAM-MD5 and NTLM each lock the login out; an
// unknown name gets the reply of a wrong password; and a non-synchronising
// literal is taken when CAPABILITY announces it.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/base64.h"
#include "services/imap/tests/imap_test_support.h"

namespace imaptest {
namespace {

constexpr const char* kAuthKey = "SOFTWARE\\Zelvane\\Zelvane\\Providers\\Authentication";

// One login attempt on a fresh connection; the tagged reply.
using Attempt = std::function<std::string(ImapConnection&, const std::string& user, const std::string& password)>;

const std::vector<std::pair<std::string, Attempt>>& mechanisms() {
  static const std::vector<std::pair<std::string, Attempt>> all = {
      {"LOGIN",
       [](ImapConnection& c, const std::string& user, const std::string& password) {
         return LastLine(c.command("a1", "LOGIN " + user + " " + password));
       }},
      {"AUTHENTICATE LOGIN",
       [](ImapConnection& c, const std::string& user, const std::string& password) {
         c.send("a1 AUTHENTICATE LOGIN\r\n");
         c.readLine();
         c.send(Base64(user) + "\r\n");
         c.readLine();
         c.send(Base64(password) + "\r\n");
         return c.readLine();
       }},
      {"AUTHENTICATE CRAM-MD5",
       [](ImapConnection& c, const std::string& user, const std::string& password) {
         c.send("a1 AUTHENTICATE CRAM-MD5\r\n");
         const std::string line = c.readLine();
         if (line.rfind("+ ", 0) != 0) return line;
         const std::string challenge = Base64Decode(line.substr(2, line.size() - 4));
         c.send(Base64(user + " " + HmacMd5Hex(password, challenge)) + "\r\n");
         return c.readLine();
       }},
      {"AUTHENTICATE NTLM",
       [](ImapConnection& c, const std::string& user, const std::string& password) {
         return AuthenticateNtlm(c, "a1", user, password);
       }},
  };
  return all;
}

class ImapLoginBrakesTest : public ::testing::Test {
 protected:
  // A server of its own for each case: the front reads its lock-out
  // settings once, and the counters live in the configuration.
  void startServer(bool lockout, const std::string& extensions = "") {
    server_.reset();
    ResetConfiguration(StandardLogins());
    port_ = ListenOnFreePort();
    if (!extensions.empty()) SetImapString("Extensions", extensions);
    if (lockout) SetDword(kAuthKey, "Auth Lockout Mode", 1);  // three failures within the hour
    SetDword(kAuthKey, "NTLM Enabled", 1);
    server_ = std::make_unique<ImapServer>();
    ASSERT_TRUE(server_->start(port_)) << server_->output();
  }
  void TearDown() override {
    if (server_) {
      EXPECT_EQ(server_->stop(), 0);
    }
  }
  std::string attempt(const Attempt& how, const std::string& user, const std::string& password) {
    ImapConnection c;
    if (ConnectGreeted(c, port_).empty()) return "no greeting";
    return how(c, user, password);
  }

  std::unique_ptr<ImapServer> server_;
  int port_ = 0;
};

TEST_F(ImapLoginBrakesTest, EveryMechanismsFailuresLockTheLoginOut) {
  const std::string alice = std::string(kMailbox) + "@" + kPostoffice;
  for (const auto& [name, how] : mechanisms()) {
    startServer(true);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(attempt(how, alice, "wrong").rfind("a1 NO ", 0), 0u) << name;
    // Locked out: the right password fails too, through LOGIN as through the others.
    for (const auto& [other, otherHow] : mechanisms())
      EXPECT_EQ(attempt(otherHow, alice, kPassword).rfind("a1 NO ", 0), 0u) << name << " then " << other;
    server_->stop();
    server_.reset();
  }
}

TEST_F(ImapLoginBrakesTest, AnUnknownNameGetsTheReplyOfAWrongPassword) {
  startServer(false);
  for (const auto& [name, how] : mechanisms()) {
    const std::string wrong = attempt(how, std::string(kMailbox) + "@" + kPostoffice, "wrong");
    EXPECT_EQ(wrong.rfind("a1 NO ", 0), 0u) << name << ": " << wrong;
    // NTLM's reply names the mailbox it was given; nothing else may differ.
    std::string unknown = attempt(how, std::string("nobody@") + kPostoffice, "wrong");
    if (const size_t at = unknown.find("nobody"); at != std::string::npos) unknown.replace(at, 6, kMailbox);
    EXPECT_EQ(unknown, wrong) << name;
  }
}

TEST_F(ImapLoginBrakesTest, ANonSynchronisingLiteralIsTakenWhenAnnounced) {
  startServer(false, "AUTH=LOGIN AUTH=CRAM-MD5 LITERAL+");
  ImapConnection c;
  ASSERT_FALSE(ConnectGreeted(c, port_).empty());
  ASSERT_TRUE(c.send("a1 LOGIN " + std::string(kMailbox) + "@" + kPostoffice + " {11+}\r\n" + kPassword + "\r\n"));
  EXPECT_EQ(c.readLine(), "a1 OK LOGIN completed\r\n");
  EXPECT_EQ(LastLine(c.command("a2", "NOOP")), "a2 OK NOOP completed\r\n");
}

// The console's removal of a word can leave blanks at either end or two in a
// row; CAPABILITY still separates its words by one blank.
TEST_F(ImapLoginBrakesTest, CapabilityWordsAreSeparatedByOneBlank) {
  startServer(false, " AUTH=LOGIN  AUTH=CRAM-MD5\tIDLE ");
  ImapConnection c;
  ASSERT_FALSE(ConnectGreeted(c, port_).empty());
  EXPECT_EQ(c.command("c1", "CAPABILITY"),
            (std::vector<std::string>{"* CAPABILITY IMAP4rev1 AUTH=LOGIN AUTH=CRAM-MD5 IDLE\r\n",
                                      "c1 OK CAPABILITY completed\r\n"}));
}

}  // namespace
}  // namespace imaptest
