// TableCache over a small table: what a caching process sees after another
// process rewrites the file, and what it does without the file or the mutex.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "common/registry_access.h"
#include "platform/named_mutex.h"
#include "platform/registry.h"
#include "providers/tab/caches/cache_settings.h"
#include "providers/tab/caches/table_cache.h"
#include "providers/tab/engine/tab_table.h"
#include "providers/tab/tests/tab_test_home.h"

namespace {

constexpr char kTable[] = "CACHE-TEST";
constexpr char kMutex[] = "CACHE-TEST";
constexpr char kProvidersKey[] = ZV_ROOT_KEY "\\Providers";

std::string tableFile() { return tabtest::ConfigFile("CACHE-TEST.TAB"); }

zv::tab::TableCacheSettings caching(uint32_t refreshSeconds, int mutexWaitMs = 2000) {
  zv::tab::TableCacheSettings settings;
  settings.enabled = true;
  settings.refreshSeconds = refreshSeconds;
  settings.mutexWaitMs = mutexWaitMs;
  return settings;
}

// The index of the first line equal to text, as a backend's lookup finds it.
std::optional<size_t> lineOf(zv::tab::TableCache& cache, const std::string& text, size_t from = 0) {
  return cache.find(from, [&](const std::string& line) { return line == text; });
}

// Runs body in another process and waits for it; true when it exited with 0.
template <typename Body>
bool inOtherProcess(Body body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body() ? 0 : 1);
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The writer's road of another process: block, rewrite, apply.
bool appendLineElsewhere(const std::string& line) {
  return inOtherProcess([&] {
    return zv::tab::RewriteTable(kTable, [&](zv::tab::TableLines& lines) { lines.push_back(line); }) ==
           zv::tab::RewriteResult::Applied;
  });
}

class TableCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { tabtest::ResetConfiguration(); }
};

TEST_F(TableCacheTest, OnlyTheSuitesOwnProgramsCache) {
  // This test program is not one of the suite's programs, whatever Cache Mode says.
  ASSERT_TRUE(zv::reg::setDword(zv::reg::Hive::LocalMachine, kProvidersKey, "Cache Mode", 1));
  ASSERT_TRUE(zv::reg::setDword(zv::reg::Hive::LocalMachine, kProvidersKey, "Cache Refresh Frequency", 5));
  zv::tab::TableCacheSettings settings = zv::tab::ReadTableCacheSettings();
  EXPECT_FALSE(settings.enabled);
  EXPECT_EQ(settings.refreshSeconds, 5u);
  zv::reg::deleteValue(zv::reg::Hive::LocalMachine, kProvidersKey, "Cache Mode");
  zv::reg::deleteValue(zv::reg::Hive::LocalMachine, kProvidersKey, "Cache Refresh Frequency");
  EXPECT_EQ(zv::tab::ReadTableCacheSettings().refreshSeconds, 60u);

  tabtest::WriteBytes(tableFile(), "a");
  zv::tab::TableCache cache(kTable, kMutex);
  cache.start(settings);
  EXPECT_FALSE(cache.inUse());
  EXPECT_EQ(lineOf(cache, "a"), std::nullopt);
  // A caller that asks for the cache gets it anyway.
  cache.startOnDemand(settings);
  EXPECT_TRUE(cache.inUse());
  EXPECT_EQ(lineOf(cache, "a"), 0u);
}

TEST_F(TableCacheTest, AChangeByAnotherProcessArrivesAtTheNextCheckAfterTheRefreshInterval) {
  tabtest::WriteBytes(tableFile(), "first\r\n\r\nsecond");
  zv::tab::TableCache cache(kTable, kMutex);
  const auto beforeAnyCheck = std::chrono::steady_clock::now();
  cache.start(caching(2));
  ASSERT_TRUE(cache.inUse());
  EXPECT_EQ(lineOf(cache, "second"), 2u);
  EXPECT_EQ(lineOf(cache, ""), 1u);  // empty lines are there for the backend to skip
  EXPECT_EQ(lineOf(cache, "first", 1), std::nullopt);  // a find from a later line

  auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(appendLineElsewhere("third"));
  // Only while the interval is surely not over yet (a busy machine may have
  // taken longer for the change).
  if (std::chrono::steady_clock::now() - beforeAnyCheck < std::chrono::milliseconds(1500)) {
    EXPECT_EQ(lineOf(cache, "third"), std::nullopt) << "checked before the refresh interval was over";
  }

  std::this_thread::sleep_until(started + std::chrono::milliseconds(2100));
  EXPECT_EQ(lineOf(cache, "third"), 3u);
}

TEST_F(TableCacheTest, ARewriteWithinTheSameSecondIsStillSeen) {
  tabtest::WriteBytes(tableFile(), "one");
  zv::tab::TableCache cache(kTable, kMutex);
  cache.start(caching(0));
  EXPECT_EQ(lineOf(cache, "one"), 0u);
  // Same length, written at once: only a stamp finer than the write time's
  // second tells the versions apart.
  for (const char* next : {"two", "six", "ten"}) {
    ASSERT_TRUE(inOtherProcess([&] {
      return zv::tab::RewriteTable(kTable, [&](zv::tab::TableLines& lines) { lines = {next}; }) ==
             zv::tab::RewriteResult::Applied;
    }));
    EXPECT_EQ(lineOf(cache, next), 0u) << next;
  }
}

TEST_F(TableCacheTest, ADeletedFileKeepsTheLinesAndAnEmptiedOneDropsThem) {
  tabtest::WriteBytes(tableFile(), "kept\r\nalso");
  zv::tab::TableCache cache(kTable, kMutex);
  cache.start(caching(0));
  ASSERT_EQ(::unlink(tableFile().c_str()), 0);
  EXPECT_EQ(lineOf(cache, "also"), 1u);

  tabtest::WriteBytes(tableFile(), "back");
  EXPECT_EQ(lineOf(cache, "back"), 0u);
  EXPECT_EQ(lineOf(cache, "kept"), std::nullopt);

  // The last line removed: the table exists without lines.
  ASSERT_TRUE(inOtherProcess([] {
    return zv::tab::RewriteTable(kTable, [](zv::tab::TableLines& lines) { lines.clear(); }) ==
           zv::tab::RewriteResult::Applied;
  }));
  EXPECT_EQ(tabtest::ReadBytes(tableFile()), "");
  EXPECT_EQ(lineOf(cache, "back"), std::nullopt);
}

TEST_F(TableCacheTest, ALookupThatCannotGetTheMutexFindsNothing) {
  tabtest::WriteBytes(tableFile(), "line");
  zv::tab::TableCache cache(kTable, kMutex);
  cache.start(caching(60, 300));
  ASSERT_EQ(lineOf(cache, "line"), 0u);

  int toParent[2], toChild[2];
  ASSERT_EQ(pipe(toParent), 0);
  ASSERT_EQ(pipe(toChild), 0);
  pid_t holder = fork();
  if (holder == 0) {
    zv::NamedMutex mutex(kMutex);
    char c = mutex.lock(5000) ? 'y' : 'n';
    (void)!write(toParent[1], &c, 1);
    (void)!read(toChild[0], &c, 1);  // held until the parent is done
    _exit(0);
  }
  char held = 0;
  ASSERT_EQ(read(toParent[0], &held, 1), 1);
  ASSERT_EQ(held, 'y');

  auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(lineOf(cache, "line"), std::nullopt);
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(250));

  char go = 'g';
  ASSERT_EQ(write(toChild[1], &go, 1), 1);
  int status = 0;
  waitpid(holder, &status, 0);
  EXPECT_EQ(lineOf(cache, "line"), 0u);  // released when its holder went
  for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) close(fd);
}

TEST_F(TableCacheTest, AStoppedCacheAnswersNothingAndCanStartAgain) {
  tabtest::WriteBytes(tableFile(), "x");
  zv::tab::TableCache cache(kTable, kMutex);
  cache.start(caching(60));
  cache.stop();
  EXPECT_FALSE(cache.inUse());
  EXPECT_EQ(lineOf(cache, "x"), std::nullopt);
  cache.start(caching(60));
  EXPECT_EQ(lineOf(cache, "x"), 0u);
}

}  // namespace
