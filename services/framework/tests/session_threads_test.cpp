// Session threads: every handed block runs once, a thread whose session
// ended serves the next client, and the stacks of threads that ended are
// given back.
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "services/framework/session_threads.h"

using namespace zv::svc;

namespace {

std::mutex g_lock;
std::condition_variable g_changed;
std::vector<int> g_ran;  // the Socket of each block run
std::set<pthread_t> g_threads;

void recordSession(AcceptedClient* connection) {
  const int socket = connection->Socket;
  delete connection;
  std::lock_guard<std::mutex> guard(g_lock);
  g_ran.push_back(socket);
  g_threads.insert(pthread_self());
  g_changed.notify_all();
}

void waitForRuns(size_t count) {
  std::unique_lock<std::mutex> guard(g_lock);
  g_changed.wait(guard, [count] { return g_ran.size() >= count; });
}

AcceptedClient* block(int socket) {
  auto* connection = new AcceptedClient{};
  connection->Socket = socket;
  return connection;
}

TEST(SessionThreads, RunsEveryBlockOnce) {
  static SessionThreads* threads = new SessionThreads(recordSession, 256 * 1024);
  {
    std::lock_guard<std::mutex> guard(g_lock);
    g_ran.clear();
  }
  constexpr int kStarters = 4;
  constexpr int kEach = 200;
  std::vector<std::thread> starters;
  for (int s = 0; s < kStarters; ++s)
    starters.emplace_back([s] {
      for (int i = 0; i < kEach; ++i) ASSERT_TRUE(threads->start(block(s * kEach + i)));
    });
  for (std::thread& t : starters) t.join();
  waitForRuns(kStarters * kEach);
  std::lock_guard<std::mutex> guard(g_lock);
  std::set<int> distinct(g_ran.begin(), g_ran.end());
  EXPECT_EQ(g_ran.size(), static_cast<size_t>(kStarters * kEach));
  EXPECT_EQ(distinct.size(), static_cast<size_t>(kStarters * kEach));
}

TEST(SessionThreads, OneAfterAnotherReusesThreads) {
  static SessionThreads* threads = new SessionThreads(recordSession, 0);
  {
    std::lock_guard<std::mutex> guard(g_lock);
    g_ran.clear();
    g_threads.clear();
  }
  // Sessions one at a time: once the first thread waits, later clients are
  // served by it rather than by a thread each.
  constexpr size_t kSessions = 50;
  for (size_t i = 0; i < kSessions; ++i) {
    ASSERT_TRUE(threads->start(block(static_cast<int>(i))));
    waitForRuns(i + 1);
    while (threads->waiting() == 0) std::this_thread::yield();
  }
  std::lock_guard<std::mutex> guard(g_lock);
  // Only a thread that waited past its limit is ever replaced.
  EXPECT_LT(g_threads.size(), kSessions);
}

// Sessions that hold their threads until let go, each noting the stack it
// ran on.
struct HeldSessions {
  std::mutex lock;
  std::condition_variable changed;
  size_t running = 0;
  bool release = false;
  std::vector<std::pair<uintptr_t, size_t>> stacks;
};
HeldSessions g_held;

void heldSession(AcceptedClient* connection) {
  delete connection;
  pthread_attr_t attributes;
  void* lowest = nullptr;
  size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
    pthread_attr_getstack(&attributes, &lowest, &size);
    pthread_attr_destroy(&attributes);
  }
  // The session writes deep into its stack, as a long command does.
  volatile char deep[64 * 1024];
  for (size_t i = 0; i < sizeof deep; i += 512) deep[i] = 1;
  std::unique_lock<std::mutex> guard(g_held.lock);
  g_held.stacks.emplace_back(reinterpret_cast<uintptr_t>(lowest), size);
  ++g_held.running;
  g_held.changed.notify_all();
  g_held.changed.wait(guard, [] { return g_held.release; });
  --g_held.running;
}

// Whether any page of the range is still mapped in the process.
bool mapped(uintptr_t start, size_t size) {
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> pages(size / page + 1);
  for (uintptr_t at = start; at < start + size; at += page)
    if (::mincore(reinterpret_cast<void*>(at), page, pages.data()) == 0) return true;
  return false;
}

// Waits until the pool holds at most `most` stacks; false when it still
// holds more after a long while (the test then fails instead of hanging).
bool stacksComeDownTo(SessionThreads& threads, size_t most) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (threads.stacksMapped() > most) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(SessionThreads, ThreadsThatEndedGiveTheirStacksBack) {
  constexpr size_t kStack = 256 * 1024;
  static SessionThreads* threads = new SessionThreads(heldSession, kStack, std::chrono::milliseconds(50));
  constexpr size_t kSessions = 12;
  for (size_t i = 0; i < kSessions; ++i) ASSERT_TRUE(threads->start(block(static_cast<int>(i))));
  {
    std::unique_lock<std::mutex> guard(g_held.lock);
    g_held.changed.wait(guard, [] { return g_held.running == kSessions; });
    // Every session on a stack of its own, of the size asked for, which the
    // pool holds while they run.
    std::set<uintptr_t> distinct;
    for (const auto& [start, size] : g_held.stacks) {
      distinct.insert(start);
      EXPECT_GE(size, kStack - 64 * 1024);
      EXPECT_TRUE(mapped(start, size));
    }
    EXPECT_EQ(distinct.size(), kSessions);
    EXPECT_EQ(threads->stacksMapped(), kSessions);
    g_held.release = true;
    g_held.changed.notify_all();
  }
  // Once the threads have waited out their limit and ended, the stack of
  // the last one to end is all that stays.
  ASSERT_TRUE(stacksComeDownTo(*threads, 1));
  size_t stillMapped = 0;
  for (const auto& [start, size] : g_held.stacks) stillMapped += mapped(start, size) ? 1 : 0;
  EXPECT_LE(stillMapped, 1u);
  // A later client gets a thread and a stack again.
  {
    std::lock_guard<std::mutex> guard(g_held.lock);
    g_held.release = false;
    g_held.stacks.clear();
  }
  ASSERT_TRUE(threads->start(block(100)));
  {
    std::unique_lock<std::mutex> guard(g_held.lock);
    g_held.changed.wait(guard, [] { return g_held.running == 1; });
    EXPECT_GE(threads->stacksMapped(), 1u);
    g_held.release = true;
    g_held.changed.notify_all();
  }
  EXPECT_TRUE(stacksComeDownTo(*threads, 1));
}

}  // namespace
