// The mailbox activity registry: the file's lines as sessions come and go,
// stale lines of an earlier run, the count per folder, and the block file
// between holders (a dead holder's block is taken over at once, a live
// holder's is never broken).
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

#include <gtest/gtest.h>

#include "services/runtime/activity_registry.h"
#include "platform/lock_file.h"
#include "services/framework/tests/test_support.h"

using namespace zv::runtime;

namespace {

constexpr const char* kInstance = "0123456789ABCDEF0123456789ABCDEF";
constexpr const char* kOldInstance = "FEDCBA9876543210FEDCBA9876543210";

class ActivityRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = testsupport::homePath("mailbox-" + std::to_string(++counter_));
    ::mkdir(folder_.c_str(), 0755);
    SetActivityBlockRetryDelay(1);
    session_.Postoffice = "example.test";
    session_.NotificationThread = 42;
  }
  void TearDown() override { SetActivityBlockRetryDelay(1000); }

  std::string registry() const { return testsupport::readFileOr(folder_ + "/_activity.tab"); }
  bool exists(const char* name) const {
    struct stat info {};
    return ::stat((folder_ + "/" + name).c_str(), &info) == 0;
  }
  int select(const char* tag, int socket, const char* folderName, const char* instance = kInstance) {
    session_.Socket = socket;
    return SetClientState(&session_, folder_.c_str(), "MAILHOST", "10.1.2.3", socket, tag, "CONNECTED", folderName,
                          instance);
  }

  static inline int counter_ = 0;
  std::string folder_;
  ActivitySession session_;
};

TEST_F(ActivityRegistryTest, LinesFollowTheSessions) {
  ASSERT_EQ(select("IMAP", 7, "Inbox"), 1);
  const ActivityEntry first = ParseActivityLine(registry());
  EXPECT_EQ(registry(), "MAILHOST\tIMAP\tCONNECTED\t10.1.2.3\t7\t" + std::to_string(first.Registered) +
                            "\tInbox\t42\t" + kInstance);
  EXPECT_GT(first.Registered, 0);

  // The same session selecting another folder keeps one line.
  ASSERT_EQ(select("IMAP", 7, "Sent"), 1);
  EXPECT_EQ(registry().find('\n'), std::string::npos);
  EXPECT_EQ(ParseActivityLine(registry()).Folder, "Sent");

  // A POP3 session with the same address and socket number has a line of its own.
  ASSERT_EQ(select("POP", 7, "Inbox"), 1);
  EXPECT_EQ(ReadActivityLines(folder_ + "/_activity.tab")->size(), 2u);
  session_.SelectedFolder = "Inbox";
  EXPECT_EQ(GetConnectionCount(&session_, folder_.c_str()), 1);
  session_.SelectedFolder = "";
  EXPECT_EQ(GetConnectionCount(&session_, folder_.c_str()), 2);

  ASSERT_EQ(CloseClientState(&session_, folder_.c_str(), "MAILHOST", "10.1.2.3", 7, "IMAP", kInstance), 1);
  EXPECT_EQ(ParseActivityLine(registry()).Agent, "POP");
  ASSERT_EQ(CloseClientState(&session_, folder_.c_str(), "MAILHOST", "10.1.2.3", 7, "POP", kInstance), 1);
  EXPECT_FALSE(exists("_activity.tab"));
  EXPECT_FALSE(exists("_activity.tmp"));
  EXPECT_FALSE(exists("_activity.blk"));
}

// A registry spelt otherwise (copied in from a store that ignored case) is
// the one read, kept and emptied; none is made beside it.
TEST_F(ActivityRegistryTest, ARegistrySpeltOtherwiseIsTheOneKept) {
  const std::string other = folder_ + "/_ACTIVITY.TAB";
  const std::string line = std::string("OTHERHOST\tPOP\tCONNECTED\t10.9.9.9\t3\t1\tInbox\t0\t") + kInstance;
  testsupport::writeFile(other, line);
  ASSERT_EQ(select("IMAP", 7, "Inbox"), 1);
  EXPECT_FALSE(exists("_activity.tab"));
  ASSERT_EQ(ReadActivityLines(other)->size(), 2u);
  ASSERT_EQ(select("IMAP", 7, "Inbox"), 1);  // already there: left as it is
  EXPECT_EQ(ReadActivityLines(other)->size(), 2u);
  session_.SelectedFolder = "";
  EXPECT_EQ(GetConnectionCount(&session_, folder_.c_str()), 2);
  ASSERT_EQ(CloseClientState(&session_, folder_.c_str(), "MAILHOST", "10.1.2.3", 7, "IMAP", kInstance), 1);
  EXPECT_EQ(testsupport::readFileOr(other), line);
  EXPECT_FALSE(exists("_activity.tab"));
  EXPECT_FALSE(exists("_activity.tmp"));
  EXPECT_FALSE(exists("_activity.blk"));
}

TEST_F(ActivityRegistryTest, TheRegistryFileIsOwnerOnlyUnderAWideUmask) {
  testsupport::ScopedUmask umask(022);
  ASSERT_EQ(select("IMAP", 7, "Inbox"), 1);
  ASSERT_EQ(select("POP", 8, "Inbox"), 1);  // rewritten whole
  EXPECT_EQ(testsupport::ModeOf(folder_ + "/_activity.tab"), 0600);
}

TEST_F(ActivityRegistryTest, ARestartedServiceDropsItsEarlierRunsLines) {
  ASSERT_EQ(select("IMAP", 5, "Inbox", kOldInstance), 1);
  ASSERT_EQ(select("POP", 6, "Inbox", kOldInstance), 1);
  // The IMAP service runs again: its old line goes, the POP3 line stays.
  ASSERT_EQ(select("IMAP-SSL", 9, "Inbox", kInstance), 1);
  const auto lines = ReadActivityLines(folder_ + "/_activity.tab");
  ASSERT_EQ(lines->size(), 2u);
  EXPECT_EQ(ParseActivityLine((*lines)[0]).Agent, "POP");
  EXPECT_EQ(ParseActivityLine((*lines)[1]).Agent, "IMAP-SSL");
}

TEST_F(ActivityRegistryTest, RefusesCallsWithoutPostofficeOrState) {
  session_.Postoffice = "";
  testing::internal::CaptureStdout();
  EXPECT_EQ(select("IMAP", 3, "Inbox"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[3] SetClientState was called with no AccountName specified\n");
  session_.Postoffice = "example.test";
  EXPECT_EQ(SetClientState(&session_, folder_.c_str(), "MAILHOST", "10.1.2.3", 3, "IMAP", "", "Inbox", kInstance), 0);
  EXPECT_FALSE(exists("_activity.tab"));
  // A missing mailbox folder fails at once.
  EXPECT_EQ(SetClientState(&session_, (folder_ + "/missing").c_str(), "MAILHOST", "10.1.2.3", 3, "IMAP", "CONNECTED",
                           "Inbox", kInstance),
            0);
}

TEST_F(ActivityRegistryTest, ADeadHoldersBlockIsTakenOverAndALiveOneIsNeverBroken) {
  // A block left behind: nobody holds its lock.
  testsupport::writeFile(folder_ + "/_activity.blk", "");
  ASSERT_EQ(select("IMAP", 4, "Inbox"), 1);
  EXPECT_FALSE(exists("_activity.blk"));

  // A live holder (another open file description holding the lock).
  int holder = -1;
  ASSERT_EQ(zv::lockfile::take(folder_ + "/_activity.blk", 0600, holder), zv::lockfile::Take::Taken);
  const std::string before = registry();
  EXPECT_EQ(select("IMAP", 5, "Inbox"), 0);
  EXPECT_EQ(registry(), before);
  EXPECT_TRUE(exists("_activity.blk"));
  EXPECT_EQ(zv::lockfile::release(holder, folder_ + "/_activity.blk"), zv::lockfile::Removal::Removed);
  EXPECT_EQ(select("IMAP", 5, "Inbox"), 1);
}

TEST_F(ActivityRegistryTest, TheBlockIsHeldUntilReleased) {
  const std::string block = folder_ + "/_activity.blk";
  int handle = -1;
  ASSERT_EQ(WaitForAccessToFile(block.c_str(), &handle, 1), 1);
  EXPECT_GE(handle, 0);
  EXPECT_EQ(WaitForAccessToFile(block.c_str(), nullptr, 0), 0);
  EXPECT_EQ(ReleaseAccessToFile(block.c_str(), handle), 1);
  // Kept for the thread without a handle, and released by path.
  ASSERT_EQ(WaitForAccessToFile(block.c_str(), nullptr, 0), 1);
  EXPECT_EQ(ReleaseAccessToFile(block.c_str(), -1), 1);
  EXPECT_EQ(ReleaseAccessToFile(block.c_str(), -1), 2);
}

// Threads of one process wait for each other's block in the process: one
// gets it as soon as the other lets it go, not after a wait between
// attempts (a full minute here), and not while the other holds it.
TEST_F(ActivityRegistryTest, AThreadWaitingForTheBlockGetsItOnceAnotherThreadLetsItGo) {
  SetActivityBlockRetryDelay(60000);
  const std::string block = folder_ + "/_activity.blk";
  int first = -1;
  ASSERT_EQ(WaitForAccessToFile(block.c_str(), &first, 1), 1);
  std::future<int> second = std::async(std::launch::async, [&] {
    int handle = -1;
    const int taken = WaitForAccessToFile(block.c_str(), &handle, 1);
    if (taken == 1) ReleaseAccessToFile(block.c_str(), handle);
    return taken;
  });
  EXPECT_EQ(second.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  EXPECT_EQ(ReleaseAccessToFile(block.c_str(), first), 1);
  ASSERT_EQ(second.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(second.get(), 1);
  EXPECT_FALSE(exists("_activity.blk"));
}

TEST(ActivityLine, StaleAndSameSessionTests) {
  ActivityEntry e = ParseActivityLine("HOST\tIMAP-SSL\tCONNECTED\t10.0.0.1\t12\t1000\tInbox\t3\tAAAA");
  EXPECT_EQ(e.Socket, 12);
  EXPECT_EQ(e.NotificationHandle, 3);
  EXPECT_EQ(ServiceFamily(e.Agent), "IMAP");
  EXPECT_TRUE(IsStaleActivityLine(e, "host", "IMAP", "BBBB"));
  EXPECT_FALSE(IsStaleActivityLine(e, "host", "IMAP", "aaaa"));
  EXPECT_FALSE(IsStaleActivityLine(e, "other", "IMAP", "BBBB"));
  EXPECT_FALSE(IsStaleActivityLine(e, "host", "POP", "BBBB"));
  EXPECT_FALSE(IsStaleActivityLine(e, "", "IMAP", "BBBB"));
  EXPECT_FALSE(IsStaleActivityLine(e, "host", "IMAP", ""));
  EXPECT_TRUE(IsSameActivitySession(e, "", "", -1, ""));
  EXPECT_TRUE(IsSameActivitySession(e, "HOST", "imap-ssl", 12, "10.0.0.1"));
  EXPECT_FALSE(IsSameActivitySession(e, "HOST", "IMAP", 12, "10.0.0.1"));
  EXPECT_FALSE(IsSameActivitySession(e, "HOST", "IMAP-SSL", 13, ""));
}

}  // namespace
