// Client notification: delivery through the activity registry to a
// session's own connection, to other sessions' notification threads and to
// other services through NotifyRemote; the self-cleaning of dead lines; and
// the requests that arrive through ProcessServiceRequest.
#include <sys/stat.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/runtime/activity_registry.h"
#include "services/runtime/client_notification.h"
#include "services/runtime/framework_output.h"
#include "services/runtime/server_instance.h"
#include "services/framework/tests/test_support.h"
#include "testsupport/processes.h"

using namespace zv::runtime;

namespace {

// Two sessions of one mailbox, A on socket 10 and B on socket 11, are registered with a
// notification thread each, and the tests mostly notify as A. Functions installed as hooks record
// what would otherwise go to a client, a log, the console or another service, and the tests
// compare these records and the number of registry lines with what was sent. Owner gathers what
// one session received, under a mutex of its own because notification threads write to it.
struct Owner {
  std::mutex lock;
  std::string received;
  std::vector<NotificationRequest> requests;
};

// Guards the three texts below, which the hooks append to.
std::mutex g_logLock;
std::string g_debug;
std::string g_console;  // kept out of the test program's output
std::string g_activity;
// SetUp does not reset this, so a test that turns it off turns it on again.
bool g_logNotifications = true;

struct RemoteCall {
  std::string computer, family, request;
};
std::vector<RemoteCall> g_remoteCalls;
// What notifyRemote answers: 0 counts as delivered, 1 as a failed delivery.
int g_remoteResult = 0;

int sendToOwner(void* owner, const char* data, int length) {
  auto* o = static_cast<Owner*>(owner);
  std::lock_guard<std::mutex> guard(o->lock);
  o->received.append(data, static_cast<size_t>(length));
  return length;
}
void processNotification(void* owner, const NotificationRequest& request) {
  auto* o = static_cast<Owner*>(owner);
  std::lock_guard<std::mutex> guard(o->lock);
  o->requests.push_back(request);
}
void writeActivity(const char* text) {
  std::lock_guard<std::mutex> guard(g_logLock);
  // The added line break marks where one entry ends, which is why expected texts that end in \r\n
  // show a second \n.
  g_activity += std::string(text) + "\n";
}
int logNotifications() { return g_logNotifications ? 1 : 0; }
void captureDebug(const char* text) {
  std::lock_guard<std::mutex> guard(g_logLock);
  g_debug += text;
}
void captureConsole(const char* text) {
  std::lock_guard<std::mutex> guard(g_logLock);
  g_console += text;
}
int notifyRemote(const char* computer, const char* family, const char* request) {
  g_remoteCalls.push_back({computer, family, request});
  return g_remoteResult;
}

class NotificationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to come before register_, which puts ServerInstance into each registry line.
    CreateServerInstanceID(ServerInstance);
    // A new number per test gives each its own registry, so line counts start from nothing.
    folder_ = testsupport::homePath("notify-" + std::to_string(++counter_));
    ::mkdir(folder_.c_str(), 0755);
    SetActivityBlockRetryDelay(1);
    NotificationHooks hooks;
    hooks.SendToOwner = sendToOwner;
    hooks.ProcessNotification = processNotification;
    hooks.WriteActivityLogText = writeActivity;
    hooks.LogNotificationsEnabled = logNotifications;
    SetNotificationHooks(hooks);
    SetFrameworkDebugLogWriter(captureDebug);
    SetConsoleWriter(captureConsole);
    g_debug.clear();
    g_console.clear();
    g_activity.clear();
    g_remoteCalls.clear();
    g_remoteResult = 0;
    // The threads come before the lines, because each line carries the handle of its session's
    // thread.
    ASSERT_EQ(CreateNotificationThread(&threadA_, &ownerA_), 1);
    ASSERT_EQ(CreateNotificationThread(&threadB_, &ownerB_), 1);
    register_(&ownerA_, threadA_->Handle, 10, "IMAP");
    register_(&ownerB_, threadB_->Handle, 11, "IMAP");
  }
  void TearDown() override {
    // The threads are closed while the hooks they call are still in place.
    CloseNotificationThread(threadA_);
    CloseNotificationThread(threadB_);
    SetNotificationHooks(NotificationHooks{});
    SetNotifyRemoteFunction(nullptr);
    SetFrameworkDebugLogWriter(nullptr);
    SetConsoleWriter(nullptr);
    SetActivityBlockRetryDelay(1000);
  }
  // ASSERT_EQ needs a function that returns void, and on failure it leaves only this helper, not
  // the test that called it.
  void register_(Owner* owner, int64_t handle, int socket, const char* tag) {
    ActivitySession s;
    s.Postoffice = "example.test";
    s.Socket = socket;
    s.NotificationThread = handle;
    s.Owner = owner;
    ASSERT_EQ(SetClientState(&s, folder_.c_str(), "MAILHOST", "10.1.2.3", socket, tag, "CONNECTED", "Inbox",
                             ServerInstance),
              1);
  }
  // Session A (socket 10) notifies.
  int notify(int mode, const char* data, const char* message = nullptr) {
    ActivitySession a;
    a.Postoffice = "example.test";
    a.Socket = 10;
    // Data for the notifying session itself goes to this owner through SendToOwner, so no thread
    // handle is set here.
    a.Owner = &ownerA_;
    return NotifyClients(&a, folder_.c_str(), "MAILHOST", "10.1.2.3", 10, "IMAP", mode, "Inbox", ServerInstance, data,
                         -1, message, message ? -1 : 0);
  }
  // A registry that cannot be read counts as 0 lines.
  size_t lines() const { return ReadActivityLines(folder_ + "/_activity.tab").value_or(std::vector<std::string>{}).size(); }

  static inline int counter_ = 0;
  std::string folder_;
  Owner ownerA_, ownerB_;
  NotificationThread* threadA_ = nullptr;
  NotificationThread* threadB_ = nullptr;
};

TEST_F(NotificationTest, LocalDataReachesEverySessionByItsMatchMode) {
  ASSERT_EQ(notify(NOTIFY_ALL, "* 3 EXISTS\r\n"), 1);
  EXPECT_EQ(ownerA_.received, "* 3 EXISTS\r\n");  // its own connection, directly
  // Read without any wait, so the test also relies on NotifyClients returning only after B's
  // thread has delivered.
  EXPECT_EQ(ownerB_.received, "* 3 EXISTS\r\n");  // through its notification thread
  EXPECT_EQ(g_activity, "->10.1.2.3:10 * 3 EXISTS\r\n\n->10.1.2.3:11 * 3 EXISTS\r\n\n");

  ownerA_.received.clear();
  ownerB_.received.clear();
  // NOTIFY_OTHERS leaves out the session that notifies, so A stays empty while B gets the data.
  ASSERT_EQ(notify(NOTIFY_OTHERS, "* 4 EXISTS\r\n"), 1);
  EXPECT_EQ(ownerA_.received, "");
  EXPECT_EQ(ownerB_.received, "* 4 EXISTS\r\n");
  EXPECT_EQ(lines(), 2u);
}

TEST_F(NotificationTest, ADeadSessionsLineIsRemoved) {
  // No thread has this handle, so the line stands for a session that ended without removing it.
  register_(&ownerB_, 999999, 12, "IMAP");
  ASSERT_EQ(lines(), 3u);
  g_logNotifications = false;
  ASSERT_EQ(notify(NOTIFY_OTHERS, "* 5 EXISTS\r\n"), 1);
  g_logNotifications = true;
  // Only the line for socket 12 goes: three lines become two, and A and B stay registered.
  EXPECT_EQ(lines(), 2u);
  // The text is compared literally and ends in a backslash and the letter n, two characters, not a
  // line break.
  EXPECT_NE(g_debug.find("Warning: Removing orphaned connecton from activity connection file. Server=MAILHOST, Port= "
                         "12\\n"),
            std::string::npos);
  // B was still notified, but with logging off nothing is written to the activity log.
  EXPECT_EQ(g_activity, "");
}

TEST_F(NotificationTest, OtherServicesAreReachedThroughNotifyRemote) {
  // The POP tag differs from the notifier's IMAP, so this line is served through NotifyRemote, and
  // 77 needs no thread in this process.
  register_(&ownerB_, 77, 20, "POP");
  SetNotifyRemoteFunction(notifyRemote);
  ASSERT_EQ(notify(NOTIFY_OTHERS, nullptr, "MSG\tADD\texample.test\talice\tInbox\t\tITEM.MAI"), 1);
  ASSERT_EQ(g_remoteCalls.size(), 1u);
  EXPECT_EQ(g_remoteCalls[0].computer, "MAILHOST");
  EXPECT_EQ(g_remoteCalls[0].family, "POP");
  // The request is the marker, the handle from the registry line, the instance and the unchanged
  // message, joined by tabs.
  EXPECT_EQ(g_remoteCalls[0].request,
            std::string("[ZV_NOTIFY]\t77\t") + ServerInstance + "\tMSG\tADD\texample.test\talice\tInbox\t\tITEM.MAI");
  // A delivery that fails removes the line.
  g_remoteResult = 1;
  ASSERT_EQ(notify(NOTIFY_OTHERS, nullptr, "MSG\tADD\tx\ty\tInbox\t\tITEM.MAI"), 1);
  // The POP line is dropped after the failed call, which leaves the two IMAP lines from SetUp.
  EXPECT_EQ(lines(), 2u);
  EXPECT_NE(g_debug.find("Warning: NotifyRemote function failed. Unable to notify protocol server POP\n"),
            std::string::npos);
}

TEST_F(NotificationTest, SeveralMessagesReachEachRemoteSessionInOrder) {
  register_(&ownerB_, 77, 20, "POP");
  register_(&ownerB_, 78, 21, "POP");
  SetNotifyRemoteFunction(notifyRemote);
  ActivitySession a;
  a.Postoffice = "example.test";
  a.Socket = 10;
  a.Owner = &ownerA_;
  const std::vector<std::string> messages = {"MSG\tDEL\tx\ty\tInbox\t\tA.MAI", "MSG\tDEL\tx\ty\tInbox\t\tB.MAI"};
  ASSERT_EQ(NotifyClientsOfEach(&a, folder_.c_str(), "MAILHOST", "10.1.2.3", 10, "IMAP", NOTIFY_OTHERS, "Inbox",
                                ServerInstance, messages),
            1);
  std::vector<std::string> requests;
  for (const auto& call : g_remoteCalls) requests.push_back(call.request);
  const std::string head = std::string("[ZV_NOTIFY]\t");
  // Requests are grouped by session, not by message: 77 gets both messages in order, then 78 gets
  // both.
  EXPECT_EQ(requests, (std::vector<std::string>{head + "77\t" + ServerInstance + "\t" + messages[0],
                                                head + "77\t" + ServerInstance + "\t" + messages[1],
                                                head + "78\t" + ServerInstance + "\t" + messages[0],
                                                head + "78\t" + ServerInstance + "\t" + messages[1]}));
  EXPECT_EQ(ownerB_.received, "");  // local sessions learn of it otherwise
  // A session whose first delivery fails gets no more and loses its line.
  g_remoteCalls.clear();
  g_remoteResult = 1;
  ASSERT_EQ(NotifyClientsOfEach(&a, folder_.c_str(), "MAILHOST", "10.1.2.3", 10, "IMAP", NOTIFY_OTHERS, "Inbox",
                                ServerInstance, messages),
            1);
  // Two sessions with one failed attempt each make 2 calls; trying every message would have made
  // 4.
  EXPECT_EQ(g_remoteCalls.size(), 2u);
  // Four lines less the two POP lines that failed.
  EXPECT_EQ(lines(), 2u);
}

TEST_F(NotificationTest, AMailboxWithoutRegistryHasNobodyToNotify) {
  ActivitySession a;
  a.Postoffice = "example.test";
  // A mailbox without a registry answers 2, which keeps it apart from the 0 of a refused call
  // below.
  EXPECT_EQ(NotifyClients(&a, (folder_ + "/none").c_str(), "MAILHOST", "", 1, "IMAP", NOTIFY_ALL, "", ServerInstance,
                          "x", -1, nullptr, 0),
            2);
  a.Postoffice = "";
  EXPECT_EQ(NotifyClients(&a, folder_.c_str(), "MAILHOST", "", 1, "IMAP", NOTIFY_ALL, "", ServerInstance, "x", -1,
                          nullptr, 0),
            0);
  EXPECT_EQ(g_console, "[1] NotifyClients was called with no AccountName specified\n");
}

TEST_F(NotificationTest, ServiceRequestsReachTheAddressedSession) {
  const std::string handle = std::to_string(threadB_->Handle);
  ProcessServiceRequest(("[ZV_NOTIFY]\t" + handle + "\t" + ServerInstance + "\tDEL\tMSG\texample.test\talice\tInbox\t\t"
                         "ITEM.MAI")
                            .c_str());
  // Another process's instance: not for this one.
  ProcessServiceRequest(("[ZV_NOTIFY]\t" + handle + "\t00000000000000000000000000000000\tADD\tMSG\tp\tm\tInbox\t\tX")
                            .c_str());
  // In two pieces, handled once the empty line has come.
  ProcessServiceRequest(("{!k7}[ZV_NOTIFY]\t" + handle + "\t" + ServerInstance + "\tNEW\tMSG\tp\tm\tInbox\t\tFIRST").c_str());
  {
    // The inner block frees the mutex before the next request, since processNotification needs it
    // to record that request.
    std::lock_guard<std::mutex> guard(ownerB_.lock);
    // Only the first request has arrived: the one for another instance was dropped, and the
    // unfinished {!k7} piece is held back.
    EXPECT_EQ(ownerB_.requests.size(), 1u);
  }
  // The same {!k7} prefix joins this to the earlier piece. Its first \r\n ends the line FIRST, and
  // the empty line after SECOND completes the request.
  ProcessServiceRequest("{!k7}\r\nSECOND\r\n\r\n");
  std::lock_guard<std::mutex> guard(ownerB_.lock);
  ASSERT_EQ(ownerB_.requests.size(), 2u);
  const NotificationRequest& deleted = ownerB_.requests[0];
  EXPECT_EQ(deleted.ActionCode, 2);
  EXPECT_EQ(deleted.Object, "MSG");
  EXPECT_EQ(deleted.Mailbox, "alice");
  EXPECT_EQ(deleted.Lines, (std::vector<std::string>{"ITEM.MAI"}));
  EXPECT_EQ(ownerB_.requests[1].ActionCode, 3);
  EXPECT_EQ(ownerB_.requests[1].Lines, (std::vector<std::string>{"FIRST", "SECOND"}));
  EXPECT_EQ(ownerA_.requests.size(), 0u);
}

TEST_F(NotificationTest, PostedRawTextGoesToTheClientWithoutItsTerminator) {
  // With a length of -1 the text runs up to its terminator.
  EXPECT_EQ(PostToNotificationThread(threadA_->Handle, "* OK raw\r\n", -1), 1);
  // Comparing a std::string also compares its length, so a zero byte sent along would fail here.
  EXPECT_EQ(ownerA_.received, "* OK raw\r\n");
  // A handle that belongs to no thread is answered with 0.
  EXPECT_EQ(PostToNotificationThread(123456789, "x", -1), 0);
}

// A thread is not waited for when it is made: what is posted before it
// runs is handled once it does, and its poster waits until then.
TEST_F(NotificationTest, APostMadeAsTheThreadStartsIsHandled) {
  // Whether the post comes before the thread runs depends on scheduling, so many rounds give both
  // orders a chance.
  for (int i = 0; i < 200; ++i) {
    Owner owner;
    NotificationThread* thread = nullptr;
    ASSERT_EQ(CreateNotificationThread(&thread, &owner), 1);
    // The number makes each round's text its own.
    const std::string text = "* OK " + std::to_string(i) + "\r\n";
    ASSERT_EQ(PostToNotificationThread(thread->Handle, text.c_str(), -1), 1);
    {
      std::lock_guard<std::mutex> guard(owner.lock);
      ASSERT_EQ(owner.received, text);
    }
    // The thread holds a pointer to owner, so it is closed before owner goes out of scope.
    CloseNotificationThread(thread);
  }
}

TEST(NotificationRequestText, ActionsHaveTheirCodes) {
  const struct {
    const char* action;
    // The lower-case mod shows that the case of an action does not matter.
    int code;
  } cases[] = {{"ADD", 0}, {"mod", 1}, {"DEL", 2}, {"NEW", 3}, {"BDEL", 102}, {"MOVE", 200}};
  for (const auto& c : cases) {
    NotificationRequest r;
    char message[256];
    // Formatting and parsing are checked against each other: the message made here is put behind a
    // marker, handle and instance, then read back.
    FormatNotificationMessage(message, sizeof message, c.action, "FLD", "po", "mb", "Sub", "", "ID");
    EXPECT_TRUE(ParseNotificationRequest((std::string("[ZV_NOTIFY]\t5\tINST\t") + message).c_str(), r));
    // The action is printed on failure, since all the cases share this line.
    EXPECT_EQ(r.ActionCode, c.code) << c.action;
    EXPECT_EQ(r.Handle, 5);
    EXPECT_EQ(r.Instance, "INST");
    EXPECT_EQ(r.Folder, "Sub");
  }
}

// A service process may end while a session (one that outlived the stop's
// wait) still has its notification thread: ending the process must not
// abort on it.
TEST(NotificationThreadEnd, AProcessEndingWhileANotificationThreadRunsExitsCleanly) {
  // Runs in a child process because std::exit would end the whole test program.
  const testsupport::ChildOutcome outcome = testsupport::RunInChild([] {
    NotificationThread* thread = nullptr;
    // Exit code 3 tells a thread that could not be made from a failure while the process ends.
    if (!CreateNotificationThread(&thread, nullptr) || !thread) return 3;
    // std::exit runs the destructors of static objects while the notification thread still exists,
    // which is the situation under test; _exit would skip them.
    std::exit(0);
  });
  EXPECT_EQ(outcome.exitCode, 0);
}

}  // namespace
