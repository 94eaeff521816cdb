// Sessions of one mailbox told of each other's changes: zvimaps with its
// command listener over loopback, and this test standing in for a service
// of another family on the same computer (its own command endpoint, a
// notification thread and a line in the mailbox's activity registry).
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/clock.h"
#include "services/runtime/activity_registry.h"
#include "services/runtime/client_notification.h"
#include "services/framework/command_client.h"
#include "services/framework/command_listener.h"
#include "services/runtime/server_instance.h"
#include "services/imap/tests/imap_test_support.h"

using namespace zv::runtime;
using namespace zv::svc;

namespace imaptest {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

constexpr const char* kOwnInstance = "0123456789ABCDEF0123456789ABCDEF";

std::string message(const std::string& subject, const std::string& extraHeaders = "") {
  return "From: sender@example.test\r\nTo: alice@example.test\r\nSubject: " + subject +
         "\r\nDate: Mon, 1 Jan 2024 10:00:00 +0000\r\n" + extraHeaders + "\r\nBody of " + subject + "\r\n";
}

// What reached this process's notification thread.
std::mutex g_lock;
std::vector<NotificationRequest> g_received;

void recordRequest(void*, const NotificationRequest& request) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_received.push_back(request);
}

size_t receivedCount() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_received.size();
}

class ImapNotificationTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ResetConfiguration(StandardLogins());
    mainPort_ = ListenOnFreePort();
    SetImapDword("Remote Notification Mode", 1);
    server_ = new ImapServer;
    ASSERT_TRUE(server_->start(mainPort_));
    ASSERT_TRUE(WaitFor([] { return fs::exists(CommandEndpointPath("IMAP")); }, 10000));

    std::memcpy(ServerInstance, kOwnInstance, 33);
    NotificationHooks hooks;
    hooks.ProcessNotification = recordRequest;
    SetNotificationHooks(hooks);
    ASSERT_EQ(CommandListener_Start("POP3"), 1);
    ASSERT_TRUE(WaitFor([] { return CommandListener_Listening(); }, 10000));
    ASSERT_EQ(CreateNotificationThread(&thread_, nullptr), 1);
  }
  static void TearDownTestSuite() {
    if (thread_) CloseNotificationThread(thread_);
    thread_ = nullptr;
    StopCommandListener();
    StopSuiteServer(server_);
  }

  void SetUp() override {
    ASSERT_TRUE(RemoveMailboxDirectory());
    fs::create_directories(MailboxDirectory() + "/Inbox");
    fs::create_directories(MailboxDirectory() + "/Trash");
    for (const char* file : {"1.MAI", "2.MAI", "3.MAI"})
      testsupport::WriteBytes(MailboxDirectory() + "/Inbox/" + file, message(file));
    testsupport::WriteBytes(MailboxDirectory() + "/Trash/1.MAI", message("t1", "X-Read: 1\r\n"));
    testsupport::WriteBytes(MailboxDirectory() + "/Trash/2.MAI",
                            message("t2", "X-Read: 1\r\nX-ZVTempFlags: \\Deleted\r\n"));
    std::lock_guard<std::mutex> hold(g_lock);
    g_received.clear();
  }

  static bool login(ImapConnection& connection, const std::string& folder) {
    return !ConnectGreeted(connection, mainPort_).empty() &&
           LastLine(connection.command("a1", kAliceLogin)) == "a1 OK LOGIN completed\r\n" &&
           LastLine(connection.command("a2", "SELECT " + folder)) == "a2 OK [READ-WRITE] SELECT completed\r\n" &&
           // The session's registry line is there once the next command answers.
           LastLine(connection.command("a3", "NOOP")) == "a3 OK NOOP completed\r\n";
  }

  static void logout(ImapConnection& connection) {
    connection.command("z9", "LOGOUT");
    EXPECT_TRUE(connection.closedWithin(10000));
  }

  static int mainPort_;
  static ImapServer* server_;
  static NotificationThread* thread_;
};

int ImapNotificationTest::mainPort_ = 0;
ImapServer* ImapNotificationTest::server_ = nullptr;
NotificationThread* ImapNotificationTest::thread_ = nullptr;

TEST_F(ImapNotificationTest, ExpungeIsAnnouncedToTheMailboxsSessionsOfOtherServices) {
  // This process's session stands in the registry as a POP3 session.
  char computer[256] = "";
  GetLocalComputerName(computer);
  ActivitySession own;
  own.Postoffice = kPostoffice;
  own.Socket = 5;
  own.NotificationThread = thread_->Handle;
  ASSERT_EQ(SetClientState(&own, MailboxDirectory().c_str(), computer, "127.0.0.9", 5, "POP3", "CONNECTED", "Inbox",
                           kOwnInstance),
            1);
  ImapConnection reader;  // a second IMAP session of the mailbox
  ASSERT_TRUE(login(reader, "Trash"));
  ImapConnection writer;
  ASSERT_TRUE(login(writer, "Trash"));

  const Lines expunged = writer.command("e1", "EXPUNGE");
  EXPECT_EQ(expunged, (Lines{"* 2 EXPUNGE\r\n", "* 1 EXISTS\r\n", "e1 OK EXPUNGE completed\r\n"}));
  ASSERT_TRUE(WaitFor([] { return receivedCount() >= 1; }, 10000));
  {
    std::lock_guard<std::mutex> hold(g_lock);
    ASSERT_EQ(g_received.size(), 1u);
    const NotificationRequest& got = g_received[0];
    EXPECT_EQ(got.Prefix, "[ZV_NOTIFY]");
    EXPECT_EQ(got.Handle, thread_->Handle);
    EXPECT_EQ(got.Instance, kOwnInstance);
    EXPECT_EQ(got.Action, "DEL");
    EXPECT_EQ(got.ActionCode, 2);
    EXPECT_EQ(got.Object, "MSG");
    EXPECT_EQ(got.Postoffice, kPostoffice);
    EXPECT_EQ(got.Mailbox, kMailbox);
    EXPECT_EQ(got.Folder, "Trash");
    EXPECT_EQ(got.Extra, "");
    ASSERT_FALSE(got.Lines.empty());
    EXPECT_EQ(got.Lines[0], "2.MAI");
  }
  // The delivered line stays; the IMAP session of this process is given no
  // raw text and learns of the removal, then the new count, with its next
  // command.
  const Lines registry = SplitText(ReadFile(MailboxDirectory() + "/_activity.tab"), '\n');
  EXPECT_EQ(registry.size(), 3u);
  EXPECT_EQ(reader.command("n1", "NOOP"),
            (Lines{"* 2 EXPUNGE\r\n", "* 1 EXISTS\r\n", "* 0 RECENT\r\n", "n1 OK NOOP completed\r\n"}));
  logout(writer);
  logout(reader);
  ASSERT_EQ(CloseClientState(&own, MailboxDirectory().c_str(), computer, "127.0.0.9", 5, "POP3", kOwnInstance), 1);
  EXPECT_FALSE(fs::exists(MailboxDirectory() + "/_activity.tab"));
}

TEST_F(ImapNotificationTest, ARequestThroughTheCommandEndpointReachesTheAddressedSession) {
  ImapConnection reader;
  ASSERT_TRUE(login(reader, "INBOX"));
  const Lines fields = SplitText(ReadFile(MailboxDirectory() + "/_activity.tab"), '\t');
  ASSERT_EQ(fields.size(), 9u);
  const std::string addressed = "[ZV_NOTIFY]\t" + fields[7] + "\t" + fields[8] + "\t";
  const std::string body = std::string("\tMSG\t") + kPostoffice + "\t" + kMailbox + "\tINBOX\t\tAB.MAI";

  // A session waiting in IDLE is brought up to date at once: the message
  // another server added (its file and the folder's change flag) is
  // counted, with no guess at a count the view does not have.
  ASSERT_TRUE(reader.send("i1 IDLE\r\n"));
  ASSERT_EQ(reader.readLine(), "+ IDLE accepted, awaiting DONE command.\r\n");
  testsupport::WriteBytes(MailboxDirectory() + "/Inbox/4.MAI", "Subject: four\r\n\r\nbody\r\n");
  testsupport::WriteBytes(MailboxDirectory() + "/Inbox/_CHANGE.DTY", "x");
  // Another process's instance is ignored; this one's reaches the session.
  EXPECT_EQ(CommandListener_Call("IMAP", COMMAND_PROCESS_SERVICE_REQUEST,
                                 ("[ZV_NOTIFY]\t" + fields[7] + "\t" + kOwnInstance + "\tADD" + body).c_str()),
            0);
  EXPECT_EQ(CommandListener_Call("IMAP", COMMAND_PROCESS_SERVICE_REQUEST, (addressed + "ADD" + body).c_str()), 0);
  EXPECT_EQ(reader.readLine(15000), "* 4 EXISTS\r\n");
  EXPECT_EQ(reader.readLine(), "* 4 RECENT\r\n");
  EXPECT_TRUE(WaitFor([] { return server_->output().find("Method: ADD\n") != std::string::npos; }, 10000));
  ASSERT_TRUE(reader.send("DONE\r\n"));
  EXPECT_EQ(reader.readLine(), "i1 OK IDLE terminated by remote client\r\n");
  // The view has the message: the next command finds the same count.
  EXPECT_EQ(reader.command("n1", "NOOP"), (Lines{"* 4 EXISTS\r\n", "* 4 RECENT\r\n", "n1 OK NOOP completed\r\n"}));
  logout(reader);
}

}  // namespace
}  // namespace imaptest
