// W3C extended logs: file names by rollover frequency, the header at every
// open, field lists and lines, and the roll-over by hour.
#include <atomic>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "services/runtime/log_clock.h"
#include "services/framework/tests/test_support.h"
#include "services/runtime/w3c_log.h"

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

class W3CLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLogClock(testClock);
    static int counter = 0;
    folder_ = testsupport::homePath("w3c-logs-" + std::to_string(++counter));
  }
  void TearDown() override { SetLogClock(nullptr); }

  std::unique_ptr<W3CLogFile> makeLog() {
    auto log = std::make_unique<W3CLogFile>(
        "#Software: Zelvane IMAP Server", "#Version: 1.2", [this] { return mode_.load(); },
        [this] { return frequency_.load(); }, "FrameworkTestW3CLog");
    log->setFolder(folder_);
    log->setFields({{"date", true}, {"time", true}, {"c-ip", false}, {"cs-method", true}, {"sc-bytes", true}});
    return log;
  }

  std::string folder_;
  std::atomic<uint32_t> mode_{1};
  std::atomic<uint32_t> frequency_{0};
};

TEST_F(W3CLogTest, FileNamesByRolloverFrequency) {
  g_now = localTime(2024, 3, 5, 14, 30, 0);  // a Tuesday in week 10 (weeks start on Monday)
  const struct {
    uint32_t frequency;
    const char* name;
  } cases[] = {{0, "ex24030514.log"}, {1, "ex240305.log"}, {2, "ex240310.log"}, {3, "ex2403.log"},
               {4, "extend#.log"},    {5, "extend#.log"},  {6, "ex24030514.log"}};
  auto log = makeLog();
  for (const auto& c : cases) {
    frequency_ = c.frequency;
    EXPECT_EQ(log->formName(), c.name) << "frequency " << c.frequency;
  }
}

TEST_F(W3CLogTest, HeaderAtEveryOpenAndLinesOfTheEnabledFields) {
  g_now = localTime(2024, 3, 5, 14, 30, 0);
  frequency_ = 1;
  {
    auto log = makeLog();
    log->open();
    EXPECT_EQ(log->enabledFieldCount(), 4);
    W3CLine line;
    line.add("24-03-05");
    line.add("14:30:00");
    line.add("FETCH 1:* (FLAGS BODY[])");
    line.addNumber(1234);
    EXPECT_TRUE(log->writeLine(line.str()));
    log->close();
  }
  g_now = localTime(2024, 3, 5, 15, 0, 0);
  auto log = makeLog();
  log->open();  // the file exists: the header is written again
  log->close();
  EXPECT_EQ(readFileOr(folder_ + "/ex240305.log"),
            "#Software: Zelvane IMAP Server\n#Version: 1.2\n#Date: 03/05/24 14:30:00\n"
            "#Fields: date time cs-method sc-bytes\n"
            "24-03-05 14:30:00 FETCH+1:*+(FLAGS+BODY[]) 1234\n"
            "#Software: Zelvane IMAP Server\n#Version: 1.2\n#Date: 03/05/24 15:00:00\n"
            "#Fields: date time cs-method sc-bytes\n");
}

TEST_F(W3CLogTest, FieldListsAndTextValues) {
  EXPECT_EQ(W3CFieldList({{"date", false}, {"time", true}, {"c-ip", true}}), " time c-ip");
  EXPECT_EQ(W3CFieldList({{"date", false}, {"time", false}}), "");
  EXPECT_EQ(W3CFieldList({{"date", true}, {"cs-username", true}}), "date cs-username");
  EXPECT_EQ(W3CText("a b  c"), "a+b++c");
  EXPECT_EQ(W3CText(std::string(600, 'x')).size(), 512u);
  W3CLine empty;
  EXPECT_EQ(empty.str(), "");
}

TEST_F(W3CLogTest, AllFieldsOffGivesAnEmptyListAndEmptyLines) {
  g_now = localTime(2024, 3, 5, 14, 30, 0);
  frequency_ = 4;
  auto log = makeLog();
  log->setFields({{"date", false}, {"time", false}});
  log->open();
  EXPECT_EQ(log->enabledFieldCount(), 0);
  log->writeLine(W3CLine().str());
  log->close();
  EXPECT_EQ(readFileOr(folder_ + "/extend#.log"),
            "#Software: Zelvane IMAP Server\n#Version: 1.2\n#Date: 03/05/24 14:30:00\n#Fields: \n\n");
}

TEST_F(W3CLogTest, HourlyRollOverAfterTheFirstLineOfTheNewHour) {
  frequency_ = 0;
  g_now = localTime(2024, 3, 5, 10, 59, 59);
  auto log = makeLog();
  log->open();
  log->writeLine("one");
  g_now = localTime(2024, 3, 5, 11, 0, 1);
  log->writeLine("two");
  log->writeLine("three");
  log->close();
  const std::string header10 =
      "#Software: Zelvane IMAP Server\n#Version: 1.2\n#Date: 03/05/24 10:59:59\n#Fields: date time cs-method "
      "sc-bytes\n";
  const std::string header11 =
      "#Software: Zelvane IMAP Server\n#Version: 1.2\n#Date: 03/05/24 11:00:01\n#Fields: date time cs-method "
      "sc-bytes\n";
  EXPECT_EQ(readFileOr(folder_ + "/ex24030510.log"), header10 + "one\ntwo\n");
  EXPECT_EQ(readFileOr(folder_ + "/ex24030511.log"), header11 + "three\n");
}

TEST_F(W3CLogTest, ConsoleModeHandsTheLineToTheDebugWriter) {
  mode_ = 2;
  auto log = makeLog();
  std::string debug;
  log->writeLine("a line", [&](std::string_view text) { debug += text; });
  EXPECT_EQ(debug, "a line\n");
}

}  // namespace
