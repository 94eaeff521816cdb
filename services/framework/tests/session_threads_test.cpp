// Session threads: every handed block runs once, a thread whose session
// ended serves the next client, and the stacks of ended threads are unmapped.
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include <condition_variable>
#include <mutex>
#include <functional>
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

// The stack the calling thread runs on: its lowest address and size.
std::pair<char*, size_t> ownStack() {
  pthread_attr_t attributes;
  void* lowest = nullptr;
  size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
    pthread_attr_getstack(&attributes, &lowest, &size);
    pthread_attr_destroy(&attributes);
  }
  return {static_cast<char*>(lowest), size};
}

bool mapped(char* address) {
  const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  unsigned char resident = 0;
  void* start = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(address) & ~(page - 1));
  return ::mincore(start, 1, &resident) == 0 || errno != ENOMEM;
}

std::mutex g_stackLock;
std::condition_variable g_stackChanged;
std::vector<std::pair<char*, size_t>> g_stacks;
bool g_hold = true;

void holdSession(AcceptedClient* connection) {
  delete connection;
  std::unique_lock<std::mutex> guard(g_stackLock);
  g_stacks.push_back(ownStack());
  g_stackChanged.notify_all();
  g_stackChanged.wait(guard, [] { return !g_hold; });
}

// How many of the stacks are still mapped, leaving out any that overlaps
// the stack `besides` (a new thread's stack may take the same addresses).
size_t stillMapped(const std::vector<std::pair<char*, size_t>>& stacks, std::pair<char*, size_t> besides = {}) {
  size_t count = 0;
  for (const auto& [lowest, size] : stacks) {
    const bool overlaps = besides.first && lowest < besides.first + besides.second && besides.first < lowest + size;
    if (!overlaps && mapped(lowest + size / 2)) ++count;
  }
  return count;
}

bool eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST(SessionThreads, StacksOfEndedThreadsAreUnmapped) {
  constexpr size_t kStack = 256 * 1024;
  static SessionThreads* threads = new SessionThreads(holdSession, kStack, std::chrono::milliseconds(20));
  constexpr size_t kSessions = 8;
  {
    std::lock_guard<std::mutex> guard(g_stackLock);
    g_stacks.clear();
    g_hold = true;
  }
  for (size_t i = 0; i < kSessions; ++i) ASSERT_TRUE(threads->start(block(static_cast<int>(i))));
  std::vector<std::pair<char*, size_t>> stacks;
  {
    std::unique_lock<std::mutex> guard(g_stackLock);
    g_stackChanged.wait(guard, [] { return g_stacks.size() >= kSessions; });
    stacks = g_stacks;
    g_stacks.clear();
    g_hold = false;
    g_stackChanged.notify_all();
  }
  for (const auto& [lowest, size] : stacks) {
    EXPECT_GE(size, kStack);
    EXPECT_TRUE(mapped(lowest + size / 2));
  }
  // Each thread that ends unmaps the stacks of those that ended before it;
  // the last one's stack waits for the next thread.
  EXPECT_TRUE(eventually([&] { return threads->waiting() == 0 && stillMapped(stacks) <= 1; }))
      << stillMapped(stacks) << " stacks mapped";
  EXPECT_TRUE(eventually([&] { return threads->endedStacks() == 1; }));
  {
    std::lock_guard<std::mutex> guard(g_stackLock);
    g_hold = true;
  }
  ASSERT_TRUE(threads->start(block(100)));
  std::pair<char*, size_t> current;
  {
    std::unique_lock<std::mutex> guard(g_stackLock);
    g_stackChanged.wait(guard, [] { return !g_stacks.empty(); });
    current = g_stacks.front();
    g_stacks.clear();
    g_hold = false;
    g_stackChanged.notify_all();
  }
  EXPECT_EQ(stillMapped(stacks, current), 0u);
}

}  // namespace
