// Daily log files: names by local date, banners, the roll-over after a date
// change, the modes, and the mutex wait that drops a line.
#include <sys/stat.h>

#include <atomic>
#include <ctime>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/named_mutex.h"
#include "services/runtime/daily_log.h"
#include "services/runtime/log_clock.h"
#include "services/framework/tests/test_support.h"

using namespace zv::runtime;

using testsupport::readFileOr;

namespace {

std::atomic<time_t> g_now{0};
time_t testClock() { return g_now.load(); }

time_t localTime(int year, int month, int day, int hour, int minute, int second) {
  struct tm t = {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

class DailyLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLogClock(testClock);
    static int counter = 0;
    folder_ = testsupport::homePath("daily-logs-" + std::to_string(++counter));
  }
  void TearDown() override { SetLogClock(nullptr); }
  static LogModeGetter fixedMode(std::atomic<uint32_t>& mode) {
    return [&mode] { return mode.load(); };
  }
  std::string folder_;
};

TEST_F(DailyLogTest, NamesFollowTheLocalDate) {
  std::atomic<uint32_t> mode{1};
  g_now = localTime(2024, 3, 5, 12, 0, 0);
  const struct {
    const char* pattern;
    const char* name;
  } cases[] = {
      {"IMAP-Debug-%y%m%d.log", "IMAP-Debug-240305.log"},
      {"POP-Activity-%y%m%d.log", "POP-Activity-240305.log"},
      {"POC-Debug-%y%m%d.log", "POC-Debug-240305.log"},
  };
  for (const auto& c : cases) {
    DailyLogFile log(c.pattern, fixedMode(mode));
    EXPECT_EQ(log.formName(), c.name);
  }
  EXPECT_EQ(FormatLogTimestamp(localTime(2024, 3, 5, 7, 8, 9)), "03/05/24 07:08:09");
}

TEST_F(DailyLogTest, TheFolderAndTheFileItMakesAreOwnerOnlyUnderAWideUmask) {
  std::atomic<uint32_t> mode{1};
  DailyLogFile log("T-Activity-%y%m%d.log", fixedMode(mode));
  log.setFolder(folder_);
  g_now = localTime(2024, 3, 5, 12, 0, 0);
  {
    testsupport::ScopedUmask umask(022);
    ASSERT_EQ(log.open(), 1);
    ASSERT_TRUE(log.isOpen());
    EXPECT_TRUE(log.write("line\n"));
  }
  log.close();
  EXPECT_EQ(testsupport::ModeOf(folder_), 0700);
  EXPECT_EQ(testsupport::ModeOf(folder_ + "/T-Activity-240305.log"), 0600);
}

TEST_F(DailyLogTest, ModeZeroCreatesNeitherFolderNorFile) {
  std::atomic<uint32_t> mode{0};
  DailyLogFile log("T-Debug-%y%m%d.log", fixedMode(mode));
  log.setFolder(folder_);
  EXPECT_EQ(log.open(), 1);
  EXPECT_FALSE(log.isOpen());
  struct stat st;
  EXPECT_NE(::stat(folder_.c_str(), &st), 0);
  EXPECT_TRUE(log.write("nothing\n"));
  EXPECT_EQ(log.close(), 1);
  EXPECT_NE(::stat(folder_.c_str(), &st), 0);
}

TEST_F(DailyLogTest, ALineAfterMidnightStillGoesToTheOldDayThenTheNewFileStarts) {
  std::atomic<uint32_t> mode{1};
  DailyLogFile log("T-Debug-%y%m%d.log", fixedMode(mode), "FrameworkTestDebugLog");
  log.setFolder(folder_);
  g_now = localTime(2024, 3, 5, 23, 59, 59);
  ASSERT_EQ(log.open(), 1);
  ASSERT_TRUE(log.isOpen());
  EXPECT_TRUE(log.write("first\n"));
  g_now = localTime(2024, 3, 6, 0, 0, 1);
  EXPECT_TRUE(log.write("second\n"));
  EXPECT_EQ(log.currentName(), "T-Debug-240306.log");
  g_now = localTime(2024, 3, 6, 0, 0, 2);
  EXPECT_TRUE(log.write("third\n"));
  log.close();

  EXPECT_EQ(readFileOr(folder_ + "/T-Debug-240305.log"),
            "[03/05/24 23:59:59]****************** LOG FILE STARTED *******************\n"
            "03/05/24 23:59:59\tfirst\n"
            "03/06/24 00:00:01\tsecond\n"
            "[03/06/24 00:00:01]****************** LOG FILE CLOSED ********************\n");
  EXPECT_EQ(readFileOr(folder_ + "/T-Debug-240306.log"),
            "[03/06/24 00:00:01]****************** LOG FILE STARTED *******************\n"
            "03/06/24 00:00:02\tthird\n"
            "[03/06/24 00:00:02]****************** LOG FILE CLOSED ********************\n");
}

TEST_F(DailyLogTest, SwitchingToFileModeWhileRunningOpensTheFileThroughTheRollOver) {
  std::atomic<uint32_t> mode{0};
  DailyLogFile log("T-Activity-%y%m%d.log", fixedMode(mode));
  log.setFolder(folder_);
  g_now = localTime(2024, 3, 5, 10, 0, 0);
  log.open();
  mode = 1;
  EXPECT_TRUE(log.write("opens the file\n"));
  EXPECT_TRUE(log.write("lands in it\n"));
  EXPECT_EQ(readFileOr(folder_ + "/T-Activity-240305.log"),
            "[03/05/24 10:00:00]****************** LOG FILE STARTED *******************\n"
            "03/05/24 10:00:00\tlands in it\n");
}

TEST_F(DailyLogTest, ConsolePassOnAndOffModes) {
  std::atomic<uint32_t> mode{2};
  DailyLogFile log("T-Debug-%y%m%d.log", fixedMode(mode));
  log.setFolder(folder_);
  std::string passedOn;
  log.setPassOn([&](std::string_view text) { passedOn += text; });
  g_now = localTime(2024, 3, 5, 10, 0, 0);
  testing::internal::CaptureStdout();
  log.write("to the console\n");
  mode = 5;
  log.write("to the activity log\n");
  mode = 4;
  log.write("nowhere\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "03/05/24 10:00:00 to the console\n");
  EXPECT_EQ(passedOn, "to the activity log\n");
  struct stat st;
  EXPECT_NE(::stat(folder_.c_str(), &st), 0);
}

TEST_F(DailyLogTest, AWriterThatCannotGetTheMutexDropsItsLine) {
  std::atomic<uint32_t> mode{1};
  DailyLogFile log("T-Debug-%y%m%d.log", fixedMode(mode), "FrameworkTestBusyLog");
  log.setFolder(folder_);
  log.setMutexWait(50);
  g_now = localTime(2024, 3, 5, 10, 0, 0);
  log.open();
  std::promise<void> held, release;
  std::thread holder([&] {
    zv::NamedMutex other("FrameworkTestBusyLog");
    other.lock();
    held.set_value();
    release.get_future().wait();
    other.unlock();
  });
  held.get_future().wait();
  EXPECT_FALSE(log.write("dropped\n"));
  release.set_value();
  holder.join();
  EXPECT_TRUE(log.write("written\n"));
  const std::string text = readFileOr(folder_ + "/T-Debug-240305.log");
  EXPECT_EQ(text.find("dropped"), std::string::npos);
  EXPECT_NE(text.find("written"), std::string::npos);
}

TEST_F(DailyLogTest, AnEmptyFolderSettingMeansTheInstallationsLogsFolder) {
  std::atomic<uint32_t> mode{1};
  DailyLogFile log("T-Empty-%y%m%d.log", fixedMode(mode));
  g_now = localTime(2024, 3, 5, 10, 0, 0);
  log.open();
  EXPECT_TRUE(log.isOpen());
  log.close();
  EXPECT_NE(readFileOr(testsupport::homePath("logs/T-Empty-240305.log")).find("LOG FILE STARTED"),
            std::string::npos);
}

}  // namespace
