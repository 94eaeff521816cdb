// Bounds a peer meets before and after logging in, over loopback with the
// real service: the login time limit against a client that trickles
// commands, the cap on one address's connections that have not logged in,
// the failed-command bound against a run of wrong logins, and APPEND's size
// and quota checks before the client is asked for the octets.
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "store/api/folder_status.h"
#include "services/imap/tests/imap_test_support.h"
#include "testsupport/files.h"
#include "testsupport/libraries.h"

namespace imaptest {
namespace {

class ImapBoundsTest : public ::testing::Test {
 protected:
  void start(const std::vector<std::pair<std::string, unsigned>>& settings,
             const std::function<void()>& configure = {}) {
    ResetConfiguration(StandardLogins());
    port_ = ListenOnFreePort();
    for (const auto& [name, value] : settings) SetImapDword(name, value);
    if (configure) configure();
    server_ = std::make_unique<ImapServer>();
    ASSERT_TRUE(server_->start(port_)) << server_->output();
  }
  void TearDown() override {
    if (server_) {
      EXPECT_EQ(server_->stop(), 0);
    }
  }
  std::unique_ptr<ImapServer> server_;
  int port_ = 0;
};

// A client that keeps the connection busy but never logs in is closed at
// the login time limit; one that logged in is not.
TEST_F(ImapBoundsTest, AClientThatNeverLogsInIsClosedAtTheLoginTimeLimit) {
  start({{"Login Time Limit", 2}});
  const struct {
    bool logsIn;
    int rounds;  // NOOPs sent at most: past the limit for the one that stays
    bool closed;
  } cases[] = {{false, 200, true}, {true, 40, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logsIn ? "logged in" : "never logged in");
    ImapConnection client;
    ASSERT_FALSE(ConnectGreeted(client, port_).empty());
    if (c.logsIn) {
      ASSERT_EQ(LastLine(client.command("l", kAliceLogin)), "l OK LOGIN completed\r\n");
    }
    // The client trickles a NOOP every 100 ms, so the receive time-out never
    // runs out; closed counts once a NOOP goes unanswered.
    bool closed = false;
    for (int i = 0; i < c.rounds && !closed; ++i) {
      closed = LastLine(client.command("n", "NOOP")).empty();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(closed, c.closed);
  }
}

// One address holds at most the configured number of connections that have
// not logged in; one that logs in gives its place back.
TEST_F(ImapBoundsTest, OneAddressHoldsOnlySoManyConnectionsBeforeLogin) {
  start({{"Maximum Unauthenticated Connections Per Address", 3}});
  std::vector<std::unique_ptr<ImapConnection>> held;
  for (int i = 0; i < 3; ++i) {
    held.push_back(std::make_unique<ImapConnection>());
    ASSERT_FALSE(ConnectGreeted(*held.back(), port_).empty());
  }
  const std::string busy =
      "* BYE Service temporarily refused connection from IP (127.0.0.1) because the server is too busy.\r\n";
  ImapConnection refused;
  ASSERT_TRUE(refused.connect(port_));
  EXPECT_EQ(refused.readAll(3000), busy);
  EXPECT_TRUE(refused.closedWithin(3000));
  ASSERT_EQ(LastLine(held[0]->command("l", kAliceLogin)), "l OK LOGIN completed\r\n");
  ImapConnection admitted;
  EXPECT_FALSE(ConnectGreeted(admitted, port_).empty());
  EXPECT_EQ(LastLine(admitted.command("n", "NOOP")), "n OK NOOP completed\r\n");
}

// 300 wrong LOGINs and then the right one, all sent at once: the session
// ends after the failed-command bound, and the right one is never answered.
TEST_F(ImapBoundsTest, ARunOfWrongLoginsEndsAtTheFailedCommandBound) {
  const struct {
    unsigned bound;
    size_t answered;
  } cases[] = {{5, 5}, {0, 15}};  // 0: the setting left at its default
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bound);
    std::vector<std::pair<std::string, unsigned>> settings = {{"Failed Login Delay", 1},
                                                               {"Maximum Failed Login Delay", 4}};
    if (c.bound) settings.push_back({"Maximum Conversation Errors", c.bound});
    start(settings, [&] {
      if (!c.bound)
        zv::reg::deleteValue(zv::reg::Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane\\Services\\IMAP",
                             "Maximum Conversation Errors");
    });
    ImapConnection client;
    ASSERT_FALSE(ConnectGreeted(client, port_).empty());
    std::string burst;
    for (int i = 0; i < 300; ++i)
      burst += "w" + std::to_string(i) + " LOGIN " + kMailbox + "@" + kPostoffice + " wrong\r\n";
    burst += "right " + kAliceLogin + "\r\n";
    client.send(burst);
    const std::string answers = client.readAll(20000);
    size_t refused = 0;
    for (size_t at = answers.find(" NO LOGIN- Invalid username or password."); at != std::string::npos;
         at = answers.find(" NO LOGIN- Invalid username or password.", at + 1))
      ++refused;
    EXPECT_EQ(refused, c.answered) << answers;
    EXPECT_EQ(answers.find("right OK"), std::string::npos);
    EXPECT_NE(answers.find("* BYE Too many failed commands; closing the connection.\r\n"), std::string::npos);
    EXPECT_TRUE(client.closedWithin(5000));
    server_->stop();
    server_.reset();
  }
}

// APPEND is refused before "+ go ahead" when the message is over the
// maximum size or the mailbox's quota; a literal the client sends unasked
// ends the connection, as its octets cannot be told from commands.
TEST_F(ImapBoundsTest, AppendRefusesTooLargeLiteralsBeforeAskingForThem) {
  start({}, [] {
    // alice may hold 8 KB; no message may pass 1 MB.
    testsupport::WriteBytes(HomePath("config/POSTOFFICES/") + kPostoffice + "/MAILBOX.TAB",
                            std::string(kMailbox) + "\t1\t8\t0\t");
    SetDword("SOFTWARE\\Zelvane\\Zelvane", "Maximum Message Size", 1024);
  });
  const struct {
    std::string literal;
    std::string reply;
    bool staysOpen;
  } cases[] = {
      {"{4294967296}", "a NO [TOOBIG] APPEND The message is larger than the server accepts\r\n", true},
      {"{1048577}", "a NO [TOOBIG] APPEND The message is larger than the server accepts\r\n", true},
      {"{20000}", "a NO [OVERQUOTA] APPEND The message would exceed the mailbox's quota\r\n", true},
      {"{4294967296+}", "a NO [TOOBIG] APPEND The message is larger than the server accepts\r\n", false},
      {"{1099511627776}", "a BAD APPEND Invalid arguments\r\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.literal);
    ImapConnection client;
    ASSERT_FALSE(ConnectGreeted(client, port_).empty());
    ASSERT_EQ(LastLine(client.command("l", kAliceLogin)), "l OK LOGIN completed\r\n");
    ASSERT_TRUE(client.send("a APPEND INBOX " + c.literal + "\r\n"));
    EXPECT_EQ(client.readLine(), c.reply);
    if (c.staysOpen)
      EXPECT_EQ(LastLine(client.command("n", "NOOP")), "n OK NOOP completed\r\n");
    else
      EXPECT_TRUE(client.closedWithin(5000));
  }
  // A message that fits is still taken.
  ImapConnection client;
  ASSERT_FALSE(ConnectGreeted(client, port_).empty());
  ASSERT_EQ(LastLine(client.command("l", kAliceLogin)), "l OK LOGIN completed\r\n");
  const std::string message = "Subject: fits\r\n\r\nok\r\n";
  ASSERT_TRUE(client.send("a APPEND INBOX {" + std::to_string(message.size()) + "}\r\n"));
  EXPECT_EQ(client.readLine(), "+ go ahead\r\n");
  ASSERT_TRUE(client.send(message + "\r\n"));
  EXPECT_EQ(client.readLine(), "a OK APPEND file copied\r\n");
}

// Started as root with a service user named, the service binds its port and
// then serves as that user: its process holds no root id, and what it writes
// for a client belongs to the user, owner-only.
TEST_F(ImapBoundsTest, StartedAsRootItServesAsTheServiceUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root (the suite runs as root in CI)";
  const passwd* user = getpwnam("nobody");
  ASSERT_NE(user, nullptr);
  const uid_t uid = user->pw_uid;
  const gid_t gid = user->pw_gid;
  // What the service loads once it is the user must be within its reach:
  // the build's folder may be closed to it.
  testsupport::ReadableAppFolder app(ZV_APP_DIR);
  ASSERT_TRUE(app.complete()) << app.error();
  start({}, [&] {
    SetString("SOFTWARE\\Zelvane\\Zelvane", "Application Directory", app.path());
    SetString("SOFTWARE\\Zelvane\\Zelvane", "Service User", "nobody");
    // What the setup's --service-user does for an installation: the
    // installation folder stays root's, and so does the folder root loads
    // the libraries from.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Home())) {
      if (entry.path().string().rfind(Home() + "/app", 0) == 0) continue;
      ASSERT_EQ(0, lchown(entry.path().c_str(), uid, gid)) << entry.path();
    }
    ASSERT_EQ(0, chmod(Home().c_str(), 0755));
  });
  // The port takes connections once bound; a client is served (greeted)
  // only after the process left root.
  ImapConnection client;
  ASSERT_FALSE(ConnectGreeted(client, port_).empty());
  const std::string status = ReadFile("/proc/" + std::to_string(server_->pid()) + "/status");
  const std::string ids = std::to_string(uid) + "\t" + std::to_string(uid) + "\t" + std::to_string(uid) + "\t" +
                          std::to_string(uid);
  EXPECT_NE(status.find("\nUid:\t" + ids + "\n"), std::string::npos) << status;
  ASSERT_EQ(LastLine(client.command("l", kAliceLogin)), "l OK LOGIN completed\r\n");
  const std::string message = "Subject: as the user\r\n\r\nhi\r\n";
  // The first APPEND sizes the mailbox for its quota before it asks.
  ASSERT_TRUE(client.send("a APPEND INBOX {" + std::to_string(message.size()) + "}\r\n"));
  ASSERT_EQ(client.readLine(60000), "+ go ahead\r\n");
  ASSERT_TRUE(client.send(message + "\r\n"));
  ASSERT_EQ(client.readLine(60000), "a OK APPEND file copied\r\n");
  int written = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(MailboxDirectory())) {
    struct stat info {};
    ASSERT_EQ(0, lstat(entry.path().c_str(), &info));
    EXPECT_EQ(info.st_uid, uid) << entry.path();
    if (S_ISREG(info.st_mode)) {
      EXPECT_EQ(info.st_mode & 0777, 0600u) << entry.path();
      ++written;
    }
  }
  EXPECT_GT(written, 0);
  EXPECT_EQ(server_->stop(), 0);
  server_.reset();
  for (const auto& entry : std::filesystem::recursive_directory_iterator(Home())) lchown(entry.path().c_str(), 0, 0);
}

// A server killed while an APPEND's octets arrive leaves the message's
// temporary file behind; the next server's first look at the folder removes
// it, and the folder holds nothing of the half message.
TEST_F(ImapBoundsTest, AServerKilledDuringAnAppendLeavesNothingOnceTheFolderIsReadAgain) {
  start({});
  const auto temporaries = [] {
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(MailboxDirectory(), error))
      if (entry.path().filename().string().ends_with(".zvtmp")) found.push_back(entry.path().string());
    return found;
  };
  const auto existsLine = [](const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
      if (line.starts_with("* ") && line.ends_with(" EXISTS\r\n")) return line;
    return std::string();
  };
  std::string before;
  {
    ImapConnection client;
    ASSERT_FALSE(ConnectGreeted(client, port_).empty());
    ASSERT_EQ(LastLine(client.command("l", kAliceLogin)), "l OK LOGIN completed\r\n");
    const std::vector<std::string> selected = client.command("s", "SELECT INBOX");
    ASSERT_EQ(LastLine(selected), "s OK [READ-WRITE] SELECT completed\r\n");
    before = existsLine(selected);
    ASSERT_FALSE(before.empty());
    ASSERT_TRUE(client.send("a APPEND INBOX {400000}\r\n"));
    ASSERT_EQ(client.readLine(), "+ go ahead\r\n");
    ASSERT_TRUE(client.send("Subject: half\r\n\r\n" + std::string(200000, 'x')));
    ASSERT_TRUE(WaitFor([&] { return !temporaries().empty(); }, 20000)) << "no temporary file appeared";
    ASSERT_EQ(0, ::kill(server_->pid(), SIGKILL));
    EXPECT_TRUE(client.closedWithin(10000));
  }
  server_->stop();
  server_.reset();
  ASSERT_EQ(temporaries().size(), 1u);
  // The same installation again (start() would make a fresh one).
  server_ = std::make_unique<ImapServer>();
  ASSERT_TRUE(server_->start(port_)) << server_->output();
  ImapConnection client;
  ASSERT_FALSE(ConnectGreeted(client, port_).empty());
  ASSERT_EQ(LastLine(client.command("l", kAliceLogin)), "l OK LOGIN completed\r\n");
  EXPECT_EQ(existsLine(client.command("s", "SELECT INBOX")), before);
  EXPECT_TRUE(temporaries().empty());
}

// A flag change the server answered OK is on disk: a server killed right
// after the reply, and one started anew, shows it. The folder is large
// enough for the change to be written after the index's other elements
// (not a new index), the way a change of a few messages is saved.
TEST_F(ImapBoundsTest, AFlagChangeAnsweredOkOutlivesAKilledServer) {
  start({});
  std::filesystem::remove_all(MailboxDirectory() + "/Inbox");
  std::filesystem::create_directories(MailboxDirectory() + "/Inbox");
  constexpr int kMessages = 60;
  for (int n = 1; n <= kMessages; ++n) {
    char name[64];
    std::snprintf(name, sizeof name, "/Inbox/%032X.MAI", n);
    testsupport::WriteBytes(MailboxDirectory() + name, "From: a@example.test\r\nSubject: message " +
                                                          std::to_string(n) + "\r\n\r\nbody\r\n");
  }
  const std::string index = MailboxDirectory() + "/Inbox/_index.xml";
  {
    ImapConnection client;
    ASSERT_FALSE(ConnectGreeted(client, port_).empty());
    ASSERT_EQ(LastLine(client.command("l", kAliceLogin)), "l OK LOGIN completed\r\n");
    ASSERT_EQ(LastLine(client.command("s", "SELECT INBOX")), "s OK [READ-WRITE] SELECT completed\r\n");
    const uintmax_t whole = std::filesystem::file_size(index);
    EXPECT_EQ(LastLine(client.command("f", "UID STORE 17 +FLAGS.SILENT (\\Flagged \\Answered)")),
              "f OK UID command completed\r\n");
    EXPECT_EQ(LastLine(client.command("g", "STORE 40 FLAGS.SILENT (\\Seen)")), "g OK STORE Command Completed\r\n");
    // Written after the others: the file grew by the changed elements alone.
    EXPECT_GT(std::filesystem::file_size(index), whole);
    EXPECT_LT(std::filesystem::file_size(index), whole + 4096);
    ASSERT_EQ(0, ::kill(server_->pid(), SIGKILL));
    EXPECT_TRUE(client.closedWithin(10000));
  }
  server_->stop();
  server_.reset();
  // The folder's counts followed both changes.
  const std::string counts = testsupport::ReadBytes(MailboxDirectory() + "/Inbox/_FOLDER.DAT");
  ASSERT_EQ(counts.size(), sizeof(FolderStatus));
  FolderStatus status{};
  std::memcpy(&status, counts.data(), sizeof status);
  EXPECT_EQ(status.Messages, kMessages);
  EXPECT_EQ(status.Flagged, 1);
  EXPECT_EQ(status.Answered, 1);
  EXPECT_EQ(status.Seen, 1);
  server_ = std::make_unique<ImapServer>();
  ASSERT_TRUE(server_->start(port_)) << server_->output();
  ImapConnection client;
  ASSERT_FALSE(ConnectGreeted(client, port_).empty());
  ASSERT_EQ(LastLine(client.command("l", kAliceLogin)), "l OK LOGIN completed\r\n");
  ASSERT_EQ(LastLine(client.command("s", "EXAMINE INBOX")), "s OK [READ-ONLY] SELECT completed\r\n");
  const std::vector<std::string> flags = client.command("f", "FETCH 16:18,40 (UID FLAGS)");
  std::string text;
  for (const std::string& line : flags) text += line;
  EXPECT_EQ(text,
            "* 16 FETCH (UID 16 FLAGS ())\r\n* 17 FETCH (UID 17 FLAGS (\\Flagged \\Answered))\r\n"
            "* 18 FETCH (UID 18 FLAGS ())\r\n* 40 FETCH (UID 40 FLAGS (\\Seen))\r\nf OK FETCH command completed\r\n");
}

}  // namespace
}  // namespace imaptest
