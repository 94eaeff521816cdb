// IDLE against zvimaps over loopback: DONE and what follows it, another
// command in its place, new mail and another session's EXPUNGE pushed while
// idling, nothing pushed when nothing changed, and the idle time-out. The
// folder check runs every 100 ms here so that the tests wait for events,
// not for the default ten seconds; with checks ten minutes apart, a
// delivery into a large folder is still pushed, once, from its counter.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/imap/tests/imap_test_support.h"

namespace imaptest {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

std::string inbox(const std::string& file) { return MailboxDirectory() + "/Inbox/" + file; }

std::string message(const std::string& subject, const std::string& extraHeaders = "") {
  return "From: sender@example.test\r\nTo: alice@example.test\r\nSubject: " + subject + "\r\n" + extraHeaders +
         "\r\nBody of " + subject + "\r\n";
}

constexpr const char* kAccepted = "+ IDLE accepted, awaiting DONE command.\r\n";

class IdleServer : public ::testing::Test {
 protected:
  static void startServer(unsigned idleTimeout, unsigned checkInterval = 100) {
    ResetConfiguration(StandardLogins());
    port_ = ListenOnFreePort();
    SetImapDword("Idle Check Interval", checkInterval);
    SetImapDword("Idle Timeout", idleTimeout);
    monitoringPort_ = FreePort();
    SetImapDword("Monitoring Status", 1);
    SetImapDword("Monitoring Port", static_cast<unsigned>(monitoringPort_));
    server_ = new ImapServer;
    ASSERT_TRUE(server_->start(port_));
  }
  static void TearDownTestSuite() { StopSuiteServer(server_); }

  void SetUp() override {
    ASSERT_TRUE(RemoveMailboxDirectory());
    fs::create_directories(MailboxDirectory() + "/Inbox");
    fs::create_directories(MailboxDirectory() + "/Trash");
    testsupport::WriteBytes(inbox("1.MAI"), message("one", "X-Read: 1\r\n"));
    testsupport::WriteBytes(inbox("2.MAI"), message("two", "X-ZVTempFlags: \\Deleted\r\n"));
    testsupport::WriteBytes(inbox("3.MAI"), message("three"));
  }

  static void open(ImapConnection& c, const std::string& folder = "INBOX") {
    ASSERT_FALSE(ConnectGreeted(c, port_).empty());
    ASSERT_EQ(LastLine(c.command("a1", kAliceLogin)), "a1 OK LOGIN completed\r\n");
    ASSERT_EQ(LastLine(c.command("a2", "SELECT " + folder)), "a2 OK [READ-WRITE] SELECT completed\r\n");
  }
  static void leave(ImapConnection& c) {
    c.command("z9", "LOGOUT");
    EXPECT_TRUE(c.closedWithin(10000));
  }

  // The monitoring agent's answer to one method.
  static std::string counter(const char* method) {
    testsupport::LineClient monitor;
    if (!monitor.connect(monitoringPort_)) return "no agent";
    monitor.readUntil("\r\n\r\n");
    monitor.send(std::string("<DATA><ACTION>GET</ACTION><METHOD>") + method + "</METHOD></DATA>");
    const std::string reply = monitor.readUntil("</RESULT>");
    const size_t start = reply.find("<VALUE>");
    const size_t end = reply.find("</VALUE>");
    return start == std::string::npos || end == std::string::npos ? reply : reply.substr(start + 7, end - start - 7);
  }

  static int port_;
  static int monitoringPort_;
  static ImapServer* server_;
};

int IdleServer::port_ = 0;
int IdleServer::monitoringPort_ = 0;
ImapServer* IdleServer::server_ = nullptr;

class ImapIdleTest : public IdleServer {
 protected:
  static void SetUpTestSuite() { startServer(28800); }
};

class ImapIdleTimeoutTest : public IdleServer {
 protected:
  static void SetUpTestSuite() { startServer(1); }
};

class ImapIdleSeldomCheckedTest : public IdleServer {
 protected:
  static void SetUpTestSuite() { startServer(28800, 600000); }
};

TEST_F(ImapIdleTest, DoneEndsIdleAndWhatFollowsItRunsNext) {
  ImapConnection c;
  open(c);
  ASSERT_TRUE(c.send("i1 IDLE\r\n"));
  EXPECT_EQ(c.readLine(), kAccepted);
  ASSERT_TRUE(c.send("DONE\r\nn1 NOOP\r\n"));
  EXPECT_EQ(c.readLine(), "i1 OK IDLE terminated by remote client\r\n");
  EXPECT_EQ(c.readUntil("n1 OK NOOP completed\r\n"), "* 3 EXISTS\r\n* 2 RECENT\r\nn1 OK NOOP completed\r\n");

  // Any other line ends IDLE, and is not run.
  ASSERT_TRUE(c.send("i2 IDLE\r\n"));
  EXPECT_EQ(c.readLine(), kAccepted);
  ASSERT_TRUE(c.send("n2 NOOP\r\n"));
  EXPECT_EQ(c.readLine(), "i2 OK IDLE terminated by server because of invalid command\r\n");
  EXPECT_EQ(c.command("n3", "CHECK"), Lines{"n3 OK CHECK Completed\r\n"});
  leave(c);
}

TEST_F(ImapIdleTest, NewMailAndAnotherSessionsExpungeArePushedAndNothingElse) {
  ImapConnection idler;
  open(idler);
  ImapConnection other;
  open(other);
  ASSERT_TRUE(idler.send("i1 IDLE\r\n"));
  ASSERT_EQ(idler.readLine(), kAccepted);
  // Many checks pass with nothing to say.
  EXPECT_EQ(idler.readLine(1000), "");
  EXPECT_EQ(counter("GetTotalConnections"), "2");
  EXPECT_EQ(counter("GetTotalIdleConnections"), "1");
  EXPECT_EQ(counter("GetTotalExecutingConnections"), "0");

  // Another session removes message 2: the idler learns it by number.
  EXPECT_EQ(other.command("e1", "EXPUNGE"), (Lines{"* 2 EXPUNGE\r\n", "* 2 EXISTS\r\n", "e1 OK EXPUNGE completed\r\n"}));
  EXPECT_EQ(idler.readLine(10000), "* 2 EXPUNGE\r\n");

  // A delivery: the file and the mailbox's delivered marker.
  testsupport::WriteBytes(inbox("4.MAI"), message("four"));
  testsupport::WriteBytes(MailboxDirectory() + "/_1.NEW", "");
  EXPECT_EQ(idler.readLine(10000), "* 3 EXISTS\r\n");
  EXPECT_EQ(idler.readLine(), "* 2 RECENT\r\n");  // three and four
  ASSERT_TRUE(idler.send("DONE\r\n"));
  EXPECT_EQ(idler.readLine(), "i1 OK IDLE terminated by remote client\r\n");
  // The idler's view has the new message: nothing more to report but counts.
  EXPECT_EQ(idler.command("n1", "NOOP"), (Lines{"* 3 EXISTS\r\n", "* 2 RECENT\r\n", "n1 OK NOOP completed\r\n"}));
  leave(other);
  leave(idler);
}

TEST_F(ImapIdleTest, FetchNumbersAreTheClientsUntilItIsToldOfAnExpunge) {
  ImapConnection reader;
  open(reader);
  ImapConnection other;
  open(other);
  ASSERT_EQ(LastLine(other.command("e1", "EXPUNGE")), "e1 OK EXPUNGE completed\r\n");
  // Message 3 is still number 3 for the reader, and number 2 is gone.
  EXPECT_EQ(reader.command("f1", "FETCH 3 (BODY.PEEK[HEADER.FIELDS (SUBJECT)])"),
            (Lines{"* 3 FETCH (BODY[HEADER.FIELDS (SUBJECT)] {18}\r\n", "Subject: three\r\n", "\r\n",
                   ")\r\n", "f1 OK FETCH command completed\r\n"}));
  EXPECT_EQ(LastLine(reader.command("f2", "FETCH 2 (FLAGS)")),
            "f2 NO [EXPUNGEISSUED] Some of the requested messages no longer exist\r\n");
  // No EXPUNGE during STORE or SEARCH either: 3 is still 3.
  const Lines stored = reader.command("s1", "STORE 3 +FLAGS (\\Flagged)");
  ASSERT_EQ(stored.size(), 2u) << testing::PrintToString(stored);
  EXPECT_EQ(stored[0].rfind("* 3 FETCH (FLAGS (", 0), 0u) << stored[0];
  EXPECT_EQ(stored[1], "s1 OK STORE Command Completed\r\n");
  EXPECT_EQ(reader.command("s2", "SEARCH FLAGGED"), (Lines{"* SEARCH 3\r\n", "s2 OK SEARCH command completed\r\n"}));
  EXPECT_EQ(reader.command("n1", "NOOP"),
            (Lines{"* 2 EXPUNGE\r\n", "* 2 EXISTS\r\n", "* 1 RECENT\r\n", "n1 OK NOOP completed\r\n"}));
  EXPECT_EQ(reader.command("f3", "FETCH 2 (UID)"), (Lines{"* 2 FETCH (UID 3)\r\n", "f3 OK FETCH command completed\r\n"}));
  leave(other);
  leave(reader);
}

TEST_F(ImapIdleSeldomCheckedTest, ADeliveryIntoALargeFolderIsPushedOnceFromItsCounter) {
  for (int i = 4; i <= 3000; ++i)
    testsupport::WriteBytes(inbox(std::to_string(i) + ".MAI"), message("bulk " + std::to_string(i)));
  ImapConnection idler;
  open(idler);
  ASSERT_TRUE(idler.send("i1 IDLE\r\n"));
  ASSERT_EQ(idler.readLine(), kAccepted);
  testsupport::WriteBytes(inbox("3001.MAI"), message("delivered"));
  testsupport::WriteBytes(MailboxDirectory() + "/_1.NEW", "");
  // Long before the next check of the folder.
  EXPECT_EQ(idler.readLine(60000), "* 3001 EXISTS\r\n");
  EXPECT_EQ(idler.readLine(), "* 3000 RECENT\r\n");
  // Told once: the looks that follow find nothing new.
  EXPECT_EQ(idler.readLine(1500), "");
  ASSERT_TRUE(idler.send("DONE\r\n"));
  EXPECT_EQ(idler.readLine(), "i1 OK IDLE terminated by remote client\r\n");
  EXPECT_EQ(LastLine(idler.command("n1", "NOOP")), "n1 OK NOOP completed\r\n");
  leave(idler);
}

TEST_F(ImapIdleTimeoutTest, AnIdleSessionPastTheTimeOutIsToldAndClosed) {
  ImapConnection c;
  open(c);
  ASSERT_TRUE(c.send("i1 IDLE\r\n"));
  EXPECT_EQ(c.readLine(), kAccepted);
  EXPECT_EQ(c.readLine(15000), "* BYE Session terminated by server because idle timeout was exceeded\r\n");
  EXPECT_TRUE(c.closedWithin(10000));
}

}  // namespace
}  // namespace imaptest
