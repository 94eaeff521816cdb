// Named mutexes between processes and between threads, with time-outs.
#include "platform/named_mutex.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "platform/home.h"
#include "test_support.h"

namespace {

using zv::NamedMutex;
using Clock = std::chrono::steady_clock;

class NamedMutexTest : public ::testing::Test {
 protected:
  zvtest::TempHome home;
};

long long millisecondsOf(const std::function<void()>& body) {
  auto start = Clock::now();
  body();
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A child process that takes the mutex, says so, and then either releases it
// or dies holding it when told to go on.
class Holder {
 public:
  Holder(const std::string& name, bool dieHolding) {
    if (pipe(ready_) != 0 || pipe(go_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      NamedMutex mutex(name);
      char c = mutex.lock(2000) ? 'L' : 'F';
      if (::write(ready_[1], &c, 1) != 1) _exit(2);
      if (::read(go_[0], &c, 1) != 1) _exit(2);
      if (dieHolding) _exit(0);  // the kernel drops the lock
      mutex.unlock();
      _exit(0);
    }
  }
  bool waitUntilHolding() {
    char c = 0;
    return ::read(ready_[0], &c, 1) == 1 && c == 'L';
  }
  void release() {
    char c = 'g';
    EXPECT_EQ(::write(go_[1], &c, 1), 1);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  ~Holder() {
    for (int fd : {ready_[0], ready_[1], go_[0], go_[1]}) close(fd);
  }

 private:
  int ready_[2] = {-1, -1}, go_[2] = {-1, -1};
  pid_t pid_ = -1;
};

TEST_F(NamedMutexTest, AnotherProcessHoldingItMakesTheWaitTimeOut) {
  Holder holder("ADDRESS-MAP", false);
  ASSERT_TRUE(holder.waitUntilHolding());
  NamedMutex mutex("ADDRESS-MAP");
  bool got = true;
  long long waited = millisecondsOf([&] { got = mutex.lock(150); });
  EXPECT_FALSE(got);
  EXPECT_GE(waited, 140);
  // A hundred times the time-out: only a wait that ignores it (or reads it in
  // other units) gets that far, however loaded the machine is.
  EXPECT_LT(waited, 150 * 100);
  NamedMutex other("AUTH");  // another name is free
  EXPECT_TRUE(other.lock(0));
  holder.release();
  EXPECT_TRUE(mutex.lock(2000));
  mutex.unlock();
}

TEST_F(NamedMutexTest, AHolderThatDiesReleasesIt) {
  Holder holder("Global\\Zelvane Log", true);
  ASSERT_TRUE(holder.waitUntilHolding());
  NamedMutex mutex("Global\\Zelvane Log");
  EXPECT_FALSE(mutex.lock(20));
  holder.release();
  EXPECT_TRUE(mutex.lock(2000));
}

TEST_F(NamedMutexTest, ReleasedByThisProcessAnotherProcessGetsIt) {
  NamedMutex mutex("RELEASED");
  ASSERT_TRUE(mutex.lock(0));
  mutex.unlock();
  Holder holder("RELEASED", false);
  EXPECT_TRUE(holder.waitUntilHolding());
  EXPECT_FALSE(mutex.lock(20));
  holder.release();
  EXPECT_TRUE(mutex.lock(2000));
  mutex.unlock();
}

TEST_F(NamedMutexTest, ALockFileRemovedBetweenLocksStillExcludes) {
  NamedMutex mutex("REMOVED");
  ASSERT_TRUE(mutex.lock(0));
  mutex.unlock();
  // Another process now opens a new file by the name; this one must lock that
  // file too, not the removed one it opened before.
  ASSERT_EQ(::unlink((zv::home::runDirectory() + "/mutex/REMOVED.lock").c_str()), 0);
  Holder holder("REMOVED", false);
  ASSERT_TRUE(holder.waitUntilHolding());
  EXPECT_FALSE(mutex.lock(20));
  holder.release();
  EXPECT_TRUE(mutex.lock(2000));
  mutex.unlock();
}

TEST_F(NamedMutexTest, ThreadsOfOneProcessExcludeEachOther) {
  NamedMutex first("AUTH");
  ASSERT_TRUE(first.lock());
  bool otherGot = true;
  std::thread([&] {
    NamedMutex second("AUTH");
    otherGot = second.lock(50);
  }).join();
  EXPECT_FALSE(otherGot);

  // Released from another thread, it is free for the next one.
  std::thread([&] { first.unlock(); }).join();
  std::thread([&] {
    NamedMutex second("AUTH");
    otherGot = second.lock(1000);
  }).join();
  EXPECT_TRUE(otherGot);
}

TEST_F(NamedMutexTest, TheHoldingThreadMayTakeItAgain) {
  NamedMutex outer("Log"), inner("Log");
  ASSERT_TRUE(outer.lock(100));
  ASSERT_TRUE(inner.lock(100));
  inner.unlock();
  bool otherGot = true;
  std::thread([&] { otherGot = NamedMutex("Log").lock(30); }).join();
  EXPECT_FALSE(otherGot);
  outer.unlock();
  std::thread([&] { otherGot = NamedMutex("Log").lock(1000); }).join();
  EXPECT_TRUE(otherGot);
}

TEST_F(NamedMutexTest, AWaitingThreadGetsItWhenReleased) {
  NamedMutex holder("Queue");
  ASSERT_TRUE(holder.lock());
  std::atomic<bool> triedWhileHeld{false}, got{false};
  std::promise<void> tried;
  std::thread waiter([&] {
    NamedMutex mine("Queue");
    triedWhileHeld = !mine.lock(0);
    tried.set_value();
    got = mine.lock(-1);
  });
  // The waiter has found it taken; from here on it waits (or is about to).
  tried.get_future().wait();
  EXPECT_FALSE(got);
  holder.unlock();
  waiter.join();
  EXPECT_TRUE(triedWhileHeld);
  EXPECT_TRUE(got);
}

}  // namespace
