// The block protocol between writers and readers of one table: exclusive
// block files, a live holder's advisory lock, the take-over of a dead
// holder's block and the readers' wait. Holders in other processes are real
// child processes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "common/files.h"
#include "providers/tab/engine/tab_table.h"
#include "providers/tab/engine/table_block.h"
#include "providers/tab/engine/table_files.h"
#include "providers/tab/tests/potd_library.h"
#include "providers/tab/tests/tab_test_home.h"

namespace {

using namespace zv::tab;
using tabtest::ConfigFile;
using tabtest::ReadBytes;
using tabtest::WriteBytes;
using Clock = std::chrono::steady_clock;

constexpr const char* kTable = "POSTOFFICES\\Main\\MAILBOX";
const char* const kTimedOut = "Timed out waiting to block for POSTOFFICES\\Main\\MAILBOX.";
const char* const kFailedToRemove = "Failed to remove block for POSTOFFICES\\Main\\MAILBOX.";

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Another process holding the table's block as a live writer does: the file
// created exclusively and locked, until the test lets it go.
class BlockHolder {
 public:
  BlockHolder(const std::string& blockPath, time_t ageSeconds) {
    int ready[2], release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      int fd = ::open(blockPath.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
      if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) ::_exit(2);
      timespec times[2] = {{::time(nullptr) - ageSeconds, 0}, {::time(nullptr) - ageSeconds, 0}};
      ::futimens(fd, times);
      char byte = 'r';
      if (::write(ready[1], &byte, 1) != 1) ::_exit(3);
      while (::read(release[0], &byte, 1) > 0) {
      }
      ::_exit(0);  // dies holding the file: it stays behind, unlocked
    }
    ::close(ready[1]);
    ::close(release[0]);
    releaseFd_ = release[1];
    char byte = 0;
    started_ = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
  }
  ~BlockHolder() { stop(); }
  bool started() const { return started_; }
  void stop() {
    if (pid_ <= 0) return;
    ::close(releaseFd_);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int releaseFd_ = -1;
  bool started_ = false;
};

class TableBlocks : public ::testing::Test {
 protected:
  void SetUp() override {
    tabtest::ResetConfiguration();
    LoadConfigurationDirectory();
    tabtest::MakeFolder(ConfigFile("POSTOFFICES/Main"));
    WriteBytes(ConfigFile("POSTOFFICES/Main/MAILBOX.TAB"), "old\t1\t-1\t0\t");
    // Waits of two seconds for writers; a block older than one second is stale.
    tabtest::SetTimeout("Write Wait Timeout", 1);
    tabtest::SetTimeout("Write Deadlock Timeout", 1);
    tabtest::SetTimeout("Read Wait Timeout", 0);
  }
  std::string blockPath() const { return ConfigFile("POSTOFFICES/Main/MAILBOX.BLK"); }
  std::string tablePath() const { return ConfigFile("POSTOFFICES/Main/MAILBOX.TAB"); }
  const tabtest::PotdLibrary& lib = tabtest::PotdLibrary::get();
};

TEST_F(TableBlocks, BlockFileExistsExactlyWhileHeld) {
  EXPECT_EQ(IsTableBlocked(kTable), 0);
  ASSERT_EQ(AcquireTableBlock(kTable, nullptr, false), 1);
  EXPECT_EQ(IsTableBlocked(kTable), 1);
  EXPECT_EQ(ReadBytes(blockPath()), "");
  EXPECT_EQ(ReleaseTableBlock(kTable, nullptr), 1);
  EXPECT_EQ(IsTableBlocked(kTable), 0);
  EXPECT_EQ(ReleaseTableBlock(kTable, nullptr), 0);  // nothing left to delete

  TableBlock handle;
  ASSERT_EQ(AcquireTableBlock(kTable, &handle, true), 1);
  EXPECT_GE(handle.fd, 0);
  EXPECT_EQ(ReleaseTableBlock(kTable, &handle), 1);
  EXPECT_EQ(handle.fd, -1);
  EXPECT_FALSE(tabtest::FileExists(blockPath()));
}

TEST_F(TableBlocks, StaleBlockOfADeadHolderIsTakenOverAfterTheWait) {
  // Far apart, so that waiting the wrong one shows on any machine.
  tabtest::SetTimeout("Write Deadlock Timeout", 60);
  WriteBytes(blockPath(), "");
  tabtest::SetAge(blockPath(), 120);  // left by a writer that crashed two minutes ago
  int timedOut = tabtest::CountEvents(kTimedOut);

  auto start = Clock::now();
  MailboxRecord record = tabtest::Mailbox("Main", "new", 1, -1, 0);
  EXPECT_EQ(lib.MailboxAdd(&record), 1);
  double waited = secondsSince(start);

  EXPECT_GE(waited, 1.9);  // Write Wait Timeout + 1 seconds
  EXPECT_LT(waited, 30.0);  // far below the Write Deadlock Timeout
  EXPECT_EQ(tabtest::CountEvents(kTimedOut), timedOut + 1);  // one wait, not a second round
  auto event = tabtest::LastEvent(kTimedOut);
  ASSERT_TRUE(event.has_value());
  EXPECT_EQ(event->type, 1);  // error
  EXPECT_EQ(event->source, "Zelvane");
  EXPECT_EQ(event->eventId, 10000u);
  EXPECT_TRUE(event->strings[0].starts_with("Zelvane Postoffice Service error: ")) << event->strings[0];
  EXPECT_EQ(ReadBytes(tablePath()), "old\t1\t-1\t0\t\r\nnew\t1\t-1\t0\t");
  EXPECT_FALSE(tabtest::FileExists(blockPath()));
}

TEST_F(TableBlocks, LiveHolderKeepsItsBlockEvenWhenOld) {
  for (time_t age : {time_t{0}, time_t{600}}) {
    SCOPED_TRACE(age);
    BlockHolder holder(blockPath(), age);
    ASSERT_TRUE(holder.started());
    int timedOut = tabtest::CountEvents(kTimedOut);

    MailboxRecord record = tabtest::Mailbox("Main", "new", 1, -1, 0);
    auto start = Clock::now();
    EXPECT_EQ(lib.MailboxAdd(&record), 0);
    EXPECT_GE(secondsSince(start), 1.9);

    EXPECT_EQ(tabtest::CountEvents(kTimedOut), timedOut + 1);
    EXPECT_EQ(ReadBytes(tablePath()), "old\t1\t-1\t0\t");
    EXPECT_TRUE(tabtest::FileExists(blockPath()));
    EXPECT_EQ(ReleaseTableBlock(kTable, nullptr), 0);  // not ours, holder alive
    EXPECT_TRUE(tabtest::FileExists(blockPath()));

    holder.stop();  // now a dead holder's block
    EXPECT_EQ(ReleaseTableBlock(kTable, nullptr), 1);
  }
  // Both attempts found the block older than Write Deadlock Timeout and could not remove it.
  EXPECT_GE(tabtest::CountEvents(kFailedToRemove), 2);
  auto event = tabtest::LastEvent(kFailedToRemove);
  ASSERT_TRUE(event.has_value());
  EXPECT_EQ(event->type, 1);
  EXPECT_EQ(event->eventId, 0x40000001u);
}

TEST_F(TableBlocks, YoungBlockIsNotStale) {
  tabtest::SetTimeout("Write Deadlock Timeout", 70);
  WriteBytes(blockPath(), "");  // nobody holds it, but it is younger than the deadlock time-out
  int failed = tabtest::CountEvents(kFailedToRemove);
  MailboxRecord record = tabtest::Mailbox("Main", "new", 1, -1, 0);
  EXPECT_EQ(lib.MailboxAdd(&record), 0);
  EXPECT_TRUE(tabtest::FileExists(blockPath()));
  EXPECT_EQ(tabtest::CountEvents(kFailedToRemove), failed);
  EXPECT_EQ(ReadBytes(tablePath()), "old\t1\t-1\t0\t");
}

TEST_F(TableBlocks, ReaderRemovesADeadHoldersBlockAfterItsWait) {
  WriteBytes(blockPath(), "");
  tabtest::SetAge(blockPath(), 120);
  MailboxRecord record = tabtest::Mailbox("Main", "old");
  auto start = Clock::now();
  EXPECT_EQ(lib.MailboxGet(&record), 1);
  EXPECT_GE(secondsSince(start), 0.9);  // Read Wait Timeout + 1 seconds
  EXPECT_FALSE(tabtest::FileExists(blockPath()));
  EXPECT_EQ(record.Status, 1);
}

TEST_F(TableBlocks, ReaderReadsPastALiveBlockWithoutRemovingIt) {
  BlockHolder holder(blockPath(), 600);
  ASSERT_TRUE(holder.started());
  MailboxRecord record = tabtest::Mailbox("Main", "old");
  EXPECT_EQ(lib.MailboxGet(&record), 1);
  EXPECT_TRUE(tabtest::FileExists(blockPath()));
}

TEST_F(TableBlocks, WritersInOneProcessWaitForEachOther) {
  tabtest::SetTimeout("Write Wait Timeout", 80);
  ASSERT_EQ(AcquireTableBlock(kTable, nullptr, false), 1);
  std::thread releaser([] {
    // Another thread's block: it is alive, so this thread cannot remove it.
    EXPECT_EQ(ReleaseTableBlock(kTable, nullptr), 0);
  });
  releaser.join();
  EXPECT_TRUE(tabtest::FileExists(blockPath()));

  std::promise<void> waiting;
  std::atomic<bool> released{false};
  std::atomic<Clock::rep> releasedAt{0};
  std::thread waiter([&] {
    waiting.set_value();
    EXPECT_EQ(AcquireTableBlock(kTable, nullptr, false), 1);
    EXPECT_TRUE(released) << "taken while the other thread held it";
    // Looked again while waiting: far below the 80 seconds it may wait.
    EXPECT_LT(secondsSince(Clock::time_point(Clock::duration(releasedAt.load()))), 10.0);
    EXPECT_EQ(ReleaseTableBlock(kTable, nullptr), 1);
  });
  waiting.get_future().wait();
  // Time for the waiter to find the block taken and start polling.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  releasedAt = Clock::now().time_since_epoch().count();
  released = true;
  EXPECT_EQ(ReleaseTableBlock(kTable, nullptr), 1);
  waiter.join();
}

TEST_F(TableBlocks, MissingFolderFailsAtOnce) {
  tabtest::SetTimeout("Write Wait Timeout", 80);
  auto start = Clock::now();
  EXPECT_EQ(AcquireTableBlock("POSTOFFICES\\Nowhere\\MAILBOX", nullptr, false), 0);
  EXPECT_LT(secondsSince(start), 20.0);  // far below the 80 seconds a wait would take
  EXPECT_GE(tabtest::CountEventsStartingWith("An error occured when accessing the resource: \"" +
                                             ConfigFile("POSTOFFICES/Nowhere/MAILBOX.BLK")),
            1);
}

}  // namespace
