// Retrieval from a scripted POP3 peer, for what a real server will not do:
// UIDL refused, a close in the middle of a message, lines over the line
// buffer, greetings with and without an APOP timestamp, RETR refused, a
// reply that never ends, and the connector killed during a download; and
// from a private instance of Dovecot's POP3 server, a peer written by others.
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connectors/popretrieval/tests/popc_test_support.h"
#include "testsupport/encodings.h"
#include "testsupport/dependencies.h"
#include "testsupport/ports.h"
#include "testsupport/processes.h"

namespace {

using namespace popctest;

class ScriptedPeer {
 public:
  ~ScriptedPeer() { stop(); }
  bool start(const std::string& scenario, const std::vector<std::string>& messages = {},
             const std::string& stamp = "") {
    static int runs = 0;
    const std::string base = poptest::HomePath("peer-" + std::to_string(++runs));
    portFile_ = base + ".port";
    transcript_ = base + ".transcript";
    std::vector<std::string> argv = {"python3",       std::string(POPC_TEST_SOURCE_DIR) + "/scripted_pop3_peer.py",
                                     "--port-file",   portFile_,
                                     "--transcript",  transcript_,
                                     "--scenario",    scenario,
                                     "--password",    poptest::kPassword,
                                     "--greeting-stamp", stamp};
    for (size_t i = 0; i < messages.size(); ++i) {
      const std::string path = base + "-message-" + std::to_string(i);
      WriteFile(path, messages[i]);
      argv.push_back("--message");
      argv.push_back(path);
    }
    pid_ = testsupport::StartProgram(argv, base + ".output");
    if (pid_ <= 0 || !WaitFor([&] { return !ReadFile(portFile_).empty(); }, 15000)) return false;
    port_ = std::stoi(ReadFile(portFile_));
    return true;
  }
  void stop() {
    if (pid_ > 0) testsupport::StopProgram(pid_, 5000);
    pid_ = -1;
  }
  int port() const { return port_; }
  std::string transcript() const { return ReadFile(transcript_); }
  bool saw(const std::string& text) const {
    return WaitFor([&] { return transcript().find(text) != std::string::npos; }, 20000);
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string portFile_;
  std::string transcript_;
};

const std::string kShortMessage = "Subject: short\r\n\r\none\r\ntwo\r\n";

class PeerTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetRetrievalConfiguration(); }
  void TearDown() override {
    service.stop();
    peer.stop();
  }
  void start(Account a = {}) {
    a.port = peer.port();
    WriteAccounts({a});
    ASSERT_TRUE(service.start()) << service.output();
  }
  static bool logged(const std::string& text) {
    return WaitFor([&] { return DebugLog().find(text) != std::string::npos; }, 20000);
  }
  ScriptedPeer peer;
  RetrievalService service;
};

TEST_F(PeerTest, UIDLRefusedEndsTheConversationBeforeAnyDownload) {
  ASSERT_TRUE(peer.start("uidl-err", {kShortMessage, kShortMessage}));
  Account a;
  a.leaveOnServer = 1;
  a.newOnly = 1;
  start(a);
  ASSERT_TRUE(logged("Server 127.0.0.1 does not support UIDL command. Cannot download new only and leave on "
                     "server.\n"));
  ASSERT_TRUE(peer.saw("QUIT\n"));
  const std::string transcript = peer.transcript();
  EXPECT_EQ(transcript.substr(0, transcript.find("QUIT\n") + 5),
            std::string("USER ") + poptest::kUser + "\nPASS " + poptest::kPassword + "\nSTAT\nUIDL 1\nQUIT\n");
  EXPECT_TRUE(InboundItems().empty());
  EXPECT_FALSE(testsupport::Exists(HistoryPath("HISTORY1")));
}

TEST_F(PeerTest, RefusalsAndBrokenConnectionsLeaveNoQueueFileAndDeleteNothing) {
  // What the debug log says once the conversation has ended (any one of them).
  const struct {
    const char* scenario;
    std::vector<std::string> endTexts;
  } cases[] = {
      {"close-mid",
       {"Remote server closed connection", "Error sending command QUIT", "Error receiving response from remote"}},
      {"retr-err",
       {"Retrieval failure for 127.0.0.1, username alice@example.test. Closing connection. Server returned: -ERR no "
        "such message"}},
      {"endless", {"Reply from remote server passed 8192 bytes without a status"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scenario);
    ResetRetrievalConfiguration();
    std::string big = "Subject: big\r\n\r\n";
    for (int i = 0; i < 4000; ++i) big += "line " + std::to_string(i) + "\r\n";
    ASSERT_TRUE(peer.start(c.scenario, {big}));
    start();
    ASSERT_TRUE(WaitFor(
        [&] {
          const std::string debug = DebugLog();
          for (const std::string& text : c.endTexts)
            if (debug.find(text) != std::string::npos) return true;
          return false;
        },
        20000))
        << DebugLog();
    ASSERT_TRUE(peer.saw(std::string(c.scenario) == "retr-err" ? "QUIT\n" : "<closed"));
    // The queue files go right after the text.
    EXPECT_TRUE(WaitFor([] { return InboundFiles() == std::vector<std::string>{"Messages"}; }, 10000));
    service.stop();
    EXPECT_TRUE(InboundItems().empty());
    EXPECT_EQ(peer.transcript().find("DELE"), std::string::npos);
    peer.stop();
  }
}

// A hostile server: a message past the maximum size (whatever size it
// claims), one that never ends, and a count nobody has. Nothing oversized
// is spooled, nothing is deleted on the server, and a poll takes at most
// its share of messages.
TEST_F(PeerTest, AHostileServerMeetsTheSizeAndCountBounds) {
  std::string big = "Subject: big\r\n\r\n";
  while (big.size() < 300 * 1024) big += std::string(998, 'b') + "\r\n";
  const struct {
    const char* scenario;
    std::vector<std::string> messages;
    std::string logText;
    size_t items;
  } cases[] = {
      {"lying-size", {big}, "Message 1 is larger than the maximum message size; the connection is closed.", 0},
      {"endless-message", {kShortMessage}, "Message 1 is larger than the maximum message size", 0},
      {"lying-count", {kShortMessage, kShortMessage, kShortMessage},
       "Server 127.0.0.1 claims 2147483648 messages; this poll takes 2 of them.", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scenario);
    ResetRetrievalConfiguration();
    poptest::SetDword("SOFTWARE\\Zelvane\\Zelvane", "Maximum Message Size", 64);  // KB
    SetPopcDword("Maximum Messages Per Poll", 2);
    SetPopcDword("Inbound Poll Interval", 3600);  // one poll only
    ASSERT_TRUE(peer.start(c.scenario, c.messages));
    start();
    ASSERT_TRUE(logged(c.logText)) << DebugLog();
    if (c.items == 0) {
      ASSERT_TRUE(peer.saw("<"));  // closed, without QUIT
      EXPECT_TRUE(WaitFor([] { return InboundFiles() == std::vector<std::string>{"Messages"}; }, 10000));
    } else {
      ASSERT_TRUE(logged("Retrieved 2 messages"));
      ASSERT_TRUE(peer.saw("QUIT\n"));
    }
    service.stop();
    EXPECT_EQ(InboundItems().size(), c.items);
    const std::string transcript = peer.transcript();
    EXPECT_EQ(Count(transcript, "RETR"), c.items == 0 ? 1u : c.items);
    if (c.items == 0) { EXPECT_EQ(transcript.find("DELE"), std::string::npos); }
    if (c.items == 0) { EXPECT_EQ(transcript.find("QUIT"), std::string::npos); }
    peer.stop();
  }
}

TEST_F(PeerTest, AReplyReceivedInPiecesIsReadWhole) {
  // "+OK 1" and "2 ...": the count is 12, and the rest of the line is no
  // reply of its own.
  ASSERT_TRUE(peer.start("split-stat", std::vector<std::string>(12, kShortMessage)));
  start();
  ASSERT_TRUE(logged("Retrieved 12 messages for mailbox carol in post office example.test.\n")) << DebugLog();
  EXPECT_EQ(InboundItems().size(), 12u);
}

TEST_F(PeerTest, LinesLongerThanTheLineBufferAreSpooledWholeAndRight) {
  std::string message = "Subject: long\r\nX-ZelvanePOPC: someone-else\r\nX-Long: " + std::string(20000, 'h') +
                        "\r\n\r\n";
  message += std::string(40000, 'a') + "\r\n";
  message += "." + std::string(20000, 'b') + "\r\n";  // sent as "..bbb"
  message += std::string(16382, 'c') + "\r\n";
  message += std::string(16383, 'd') + "\r\n";
  message += std::string(16384, 'e') + ".\r\n.\r\n..\r\n";
  for (int i = 0; i < 300; ++i) message += std::string(static_cast<size_t>(i * 97 % 20000), 'f') + ".\r\n";
  message += "end\r\n";
  ASSERT_TRUE(peer.start("normal", {message}));
  start();
  ASSERT_TRUE(logged("Retrieved 1 messages"));
  ASSERT_EQ(InboundItems().size(), 1u);
  const std::string spooled = MessageFileOf(InboundItems()[0]);
  const size_t received = spooled.find("\r\n") + 2;
  const size_t at = spooled.find("X-ZelvanePOPC: ", received);
  ASSERT_NE(at, std::string::npos);
  const std::string id = spooled.substr(at + 15, 32);
  std::string expected = message;
  expected.replace(expected.find("X-ZelvanePOPC: someone-else\r\n"), 29, "");
  expected.insert(expected.find("\r\n\r\n") + 2, "X-ZelvanePOPC: " + id + "\r\n");
  const std::string got = spooled.substr(received);
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected);
  EXPECT_TRUE(peer.saw("DELE 1\n"));
}

TEST_F(PeerTest, APOPDigestIsOfTheGreetingsTimestampAndThePassword) {
  const struct {
    const char* stamp;
  } cases[] = {{"<1896.697170952@dbc.mtview.ca.us>"}, {""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stamp);
    ResetRetrievalConfiguration();
    ASSERT_TRUE(peer.start("normal", {kShortMessage}, c.stamp));
    Account a;
    a.apop = 1;
    start(a);
    ASSERT_TRUE(peer.saw("QUIT\n"));
    const std::string digest = testsupport::Md5Hex(std::string(c.stamp) + poptest::kPassword);
    EXPECT_EQ(peer.transcript().rfind(std::string("APOP ") + poptest::kUser + " " + digest + "\nSTAT\n", 0), 0u)
        << peer.transcript();
    ASSERT_TRUE(logged("Retrieved 1 messages"));
    service.stop();
    peer.stop();
  }
}

TEST_F(PeerTest, NeitherThePasswordNorTheAPOPDigestReachesALog) {
  const std::string stamp = "<1896.697170952@dbc.mtview.ca.us>";
  const std::string digest = testsupport::Md5Hex(stamp + poptest::kPassword);
  const struct {
    const char* scenario;
    int apop;
    const char* debugText;
  } cases[] = {
      // A server that echoes what it was sent.
      {"echo", 0, "Password failure for 127.0.0.1, username alice@example.test. Server returned: -ERR no login "
                  "with the password *\r\n"},
      {"normal", 1, "Retrieved 1 messages"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scenario);
    ResetRetrievalConfiguration();
    ASSERT_TRUE(peer.start(c.scenario, {kShortMessage}, stamp));
    Account a;
    a.apop = c.apop;
    start(a);
    ASSERT_TRUE(logged(c.debugText)) << DebugLog();
    ASSERT_TRUE(peer.saw("QUIT\n"));
    service.stop();
    peer.stop();
    for (const std::string& log : {DebugLog(), ActivityLog(), W3CLog()}) {
      EXPECT_FALSE(log.empty());
      EXPECT_EQ(log.find(poptest::kPassword), std::string::npos) << log;
      EXPECT_EQ(log.find(digest), std::string::npos) << log;
    }
    EXPECT_NE(ActivityLog().find(c.apop ? "\tAPOP+alice@example.test+*\t" : "\tPASS+*\t"), std::string::npos)
        << ActivityLog();
  }
}

TEST_F(PeerTest, AKillDuringADownloadLeavesNoHalfItemAndTheMessageArrivesOnce) {
  std::string big = "Subject: large\r\n\r\n";
  for (int i = 0; i < 20000; ++i) big += "line of a large message " + std::to_string(i) + "\r\n";
  ASSERT_TRUE(peer.start("stall", {big}));
  start();
  ASSERT_TRUE(peer.saw("<stalled>"));
  ASSERT_TRUE(WaitFor(
      [] {
        auto items = InboundItems();
        return items.size() == 1 && CommandFileOf(items[0]).find("Status=Spooling\r\n") != std::string::npos;
      },
      10000));
  service.kill();
  ASSERT_TRUE(service.start()) << service.output();
  ASSERT_TRUE(logged("Retrieved 1 messages"));
  ASSERT_TRUE(peer.saw("DELE 1\nQUIT\n"));
  const std::vector<std::string> items = InboundItems();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_NE(CommandFileOf(items[0]).find("Status=UnDelivered\r\n"), std::string::npos);
  const std::string spooled = MessageFileOf(items[0]);
  EXPECT_NE(spooled.find("line of a large message 19999\r\n"), std::string::npos);
  EXPECT_EQ(InboundFiles().size(), 3u);  // the item, its message and the folder
  EXPECT_NE(DebugLog().find("Removed unfinished item "), std::string::npos);
}

// Dovecot's POP3 server on a free loopback port over a maildir of its own:
// one account, "remote", whose messages are given as files.
class DovecotPeer {
 public:
  static constexpr const char* kUser = "remote";
  static constexpr const char* kPassword = "d0vecot-Pa55";

  ~DovecotPeer() { stop(); }
  bool start(const std::vector<std::string>& messages) {
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) return false;
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    static int runs = 0;
    folder_ = poptest::HomePath("dovecot-" + std::to_string(++runs));
    const std::string maildir = folder_ + "/mail/Maildir";
    for (const char* sub : {"new", "cur", "tmp"}) std::filesystem::create_directories(maildir + "/" + sub);
    std::filesystem::create_directories(folder_ + "/base");
    std::filesystem::create_directories(folder_ + "/state");
    for (size_t i = 0; i < messages.size(); ++i)
      WriteFile(maildir + "/new/" + std::to_string(1000 + i) + ".M1P1.peer", messages[i]);
    // Dovecot's own users reach its folders through the installation's:
    // every folder from the installation down gets its search bits; what
    // lies above it (the system's temporary folder) is left as it is.
    for (std::string at = folder_;; at = std::filesystem::path(at).parent_path().string()) {
      struct stat info {};
      if (::stat(at.c_str(), &info) == 0) chmod(at.c_str(), (info.st_mode & 07777) | 0111);
      if (at == poptest::Home() || at.size() <= poptest::Home().size()) break;
    }
    chmod((folder_ + "/base").c_str(), 0755);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_ + "/mail"))
      lchown(entry.path().c_str(), uid, gid);
    lchown((folder_ + "/mail").c_str(), uid, gid);
    port_ = testsupport::FreePort();
    WriteFile(folder_ + "/users", std::string(kUser) + ":{PLAIN}" + kPassword + ":" + std::to_string(uid) + ":" +
                                      std::to_string(gid) + "::" + folder_ + "/mail\n");
    WriteFile(folder_ + "/dovecot.conf",
              "protocols = pop3\nlisten = 127.0.0.1\nbase_dir = " + folder_ + "/base\nstate_dir = " + folder_ +
                  "/state\nlog_path = " + folder_ + "/dovecot.log\nssl = no\ndisable_plaintext_auth = no\n"
                  "auth_mechanisms = plain\nfirst_valid_uid = 1\nmail_location = maildir:~/Maildir\n"
                  "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN " + folder_ + "/users\n}\n"
                  "userdb {\n  driver = passwd-file\n  args = " + folder_ + "/users\n}\n"
                  "service pop3-login {\n  chroot =\n  inet_listener pop3 {\n    port = " + std::to_string(port_) +
                  "\n  }\n  inet_listener pop3s {\n    port = 0\n  }\n}\nservice anvil {\n  chroot =\n}\n");
    pid_ = testsupport::StartProgram({"/usr/sbin/dovecot", "-F", "-c", folder_ + "/dovecot.conf"},
                                     folder_ + "/output");
    return pid_ > 0 && WaitFor([this] { return testsupport::PortAccepts(port_); }, 30000);
  }
  void stop() {
    if (pid_ > 0) testsupport::StopProgram(pid_, 10000);
    pid_ = -1;
  }
  int port() const { return port_; }
  // The messages still in the account's maildir.
  size_t stored() const {
    size_t count = 0;
    for (const char* sub : {"new", "cur"})
      for (const auto& entry : std::filesystem::directory_iterator(folder_ + "/mail/Maildir/" + sub)) {
        (void)entry;
        ++count;
      }
    return count;
  }
  std::string log() const { return ReadFile(folder_ + "/dovecot.log") + ReadFile(folder_ + "/output"); }

 private:
  std::string folder_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// The message as the queue item holds it, without the Received line and the
// loop guard the connector adds.
std::string withoutAddedLines(const std::string& spooled) {
  std::string rest = spooled.substr(spooled.find("\r\n") + 2);
  const size_t guard = rest.find("X-ZelvanePOPC: ");
  if (guard != std::string::npos) rest.erase(guard, rest.find("\r\n", guard) + 2 - guard);
  return rest;
}

class DovecotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZV_REQUIRE_DEPENDENCY(testsupport::FindExecutable({"/usr/sbin/dovecot"}) != "" &&
                              testsupport::FindExecutable({"/usr/lib/dovecot/pop3"}) != "",
                          "Dovecot's POP3 server (packages dovecot-core, dovecot-pop3d)");
    ZV_REQUIRE_DEPENDENCY(geteuid() == 0, "root, to run a private Dovecot,");
    ResetRetrievalConfiguration();
  }
  void TearDown() override {
    service.stop();
    dovecot.stop();
  }
  Account account() {
    Account a;
    a.port = dovecot.port();
    a.user = DovecotPeer::kUser;
    a.password = DovecotPeer::kPassword;
    return a;
  }
  static bool logged(const std::string& text, size_t times = 1) {
    return WaitFor([&] { return Count(DebugLog(), text) >= times; }, 30000);
  }
  const std::vector<std::string> messages{
      "From: <far@remote.test>\r\nSubject: first from dovecot\r\n\r\nOne.\r\n..two dots\r\n.\r\n",
      "From: <far@remote.test>\r\nSubject: second from dovecot\r\n\r\n" + std::string(20000, 'x') + "\r\n"};
  DovecotPeer dovecot;
  RetrievalService service;
};

TEST_F(DovecotTest, MessagesAreSpooledWholeAndDeletedOnTheServer) {
  ASSERT_TRUE(dovecot.start(messages)) << dovecot.log();
  WriteAccounts({account()});
  ASSERT_TRUE(service.start()) << service.output();
  ASSERT_TRUE(logged("Retrieved 2 messages for mailbox carol in post office example.test.\n"))
      << DebugLog() << dovecot.log();
  std::vector<std::string> spooled;
  for (const std::string& item : InboundItems()) spooled.push_back(withoutAddedLines(MessageFileOf(item)));
  std::sort(spooled.begin(), spooled.end());
  EXPECT_EQ(spooled, messages);
  // DELE takes effect at QUIT, once the items are on disk.
  EXPECT_TRUE(WaitFor([this] { return dovecot.stored() == 0; }, 30000)) << dovecot.log();
}

TEST_F(DovecotTest, LeftOnTheServerTheyAreFetchedOnceByTheirUniqueIds) {
  ASSERT_TRUE(dovecot.start(messages)) << dovecot.log();
  Account a = account();
  a.leaveOnServer = 1;
  a.newOnly = 1;
  WriteAccounts({a});
  ASSERT_TRUE(service.start()) << service.output();
  ASSERT_TRUE(logged("Retrieved 2 messages for mailbox carol in post office example.test.\n")) << DebugLog();
  // Later polls ask for the unique ids again and fetch nothing new.
  ASSERT_TRUE(WaitFor([] { return Count(ActivityLog(), "\tQUIT\tQUIT\t") >= 3; }, 30000)) << ActivityLog();
  EXPECT_EQ(InboundItems().size(), 2u);
  EXPECT_EQ(Count(DebugLog(), "Retrieved 2 messages"), 1u);
  EXPECT_EQ(dovecot.stored(), 2u);
}

}  // namespace
