// Session threads: every handed block runs once, and a thread whose session
// ended serves the next client.
#include <pthread.h>

#include <condition_variable>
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

}  // namespace
