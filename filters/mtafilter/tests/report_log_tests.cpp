// The report log's bytes: the header and Start line of every open, the End
// line of every close, text-mode line ends, the roll-over after the write
// that finds a new date, mode 0, a missing folder, and the level limit of the
// DNS library's texts.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "common/registry_access.h"
#include "filters/mtafilter/plugin_settings.h"
#include "filters/mtafilter/report_log.h"
#include "services/runtime/log_clock.h"
#include "testsupport/files.h"
#include "testsupport/processes.h"
#include "testsupport/temp_home.h"

using namespace zv::runtime;

namespace {

using zv::mtafilter::ReportLog;

// The home is built on the first call and lives until the process ends, so the tests share one
// root and keep apart through the fresh folder each SetUp makes.
testsupport::TempHome& Home() {
  static testsupport::TempHome home("mtafilter-log-tests");
  return home;
}

// SetLogClock is given a plain function, which can carry no state, so the time it returns sits
// here. A test moves time by assigning to it between writes.
time_t clockNow = 0;
time_t testClock() { return clockNow; }

// std::tm counts years from 1900 and months from 0, so March 2026 goes in as 126 and 2. With
// tm_isdst at -1, mktime works out daylight saving itself; a fixed 0 would shift the hour wherever
// it is in force on that date.
time_t localTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm when{};
  when.tm_year = year - 1900;
  when.tm_mon = month - 1;
  when.tm_mday = day;
  when.tm_hour = hour;
  when.tm_min = minute;
  when.tm_sec = second;
  when.tm_isdst = -1;
  return std::mktime(&when);
}

// The line ends are spelled out as CR LF because the tests compare the raw bytes of the file, not
// its text.
const std::string kHeader = "Time\tAction\tMessageID\tConnector\tFilter\tResult\tAccount\tSender\tIPAddress\tData\tSubject\r\n";

std::string startLine(const std::string& stamp) { return stamp + "\tStart\t-\t-\t-\t-\t-\t-\t-\t-\r\n"; }
std::string endLine(const std::string& stamp) { return stamp + "\tEnd\t-\t-\t-\t-\t-\t-\t-\t-\r\n"; }

class ReportLogFile : public ::testing::Test {
 protected:
  void SetUp() override {
    Home();
    // The log appends to a file named after the date, and every test starts on the same date, so
    // leftovers from an earlier test would break the exact comparisons.
    folder = testsupport::FreshFolder(Home().path("reports"));
    setMode(1);
    clockNow = localTime(2026, 3, 14, 10, 20, 30);
    SetLogClock(&testClock);
  }
  // Takes testClock out again, so code that runs after this fixture doesn't get the frozen time.
  void TearDown() override { SetLogClock(nullptr); }
  void setMode(uint32_t mode) { WriteRegistryDword(zv::mtafilter::kFilterKey, "Activity Log Enabled", mode); }
  // The log receives a function that reads the mode, not the mode itself, so the value stored by
  // setMode reaches it through the registry. Call setMode before open, as the tests do.
  std::unique_ptr<ReportLog> makeLog(const std::string& where) {
    return std::make_unique<ReportLog>(where, [] { return zv::mtafilter::GetActivityLogEnabled(); },
                                       zv::mtafilter::kLogMutexName);
  }
  std::string folder;
};

TEST_F(ReportLogFile, OpenWritesHeaderAndStartCloseWritesEndAndALaterLoadAppends) {
  const std::string path = folder + "/MTAFILTER-Report-260314.log";
  // Both loads run at the same frozen second, so the second must add an identical block, header
  // included, after the first.
  for (int load = 0; load < 2; ++load) {
    auto log = makeLog(folder);
    log->open();
    // The caller passes neither stamp nor CR: the log puts the time and a tab in front and the
    // text-mode file turns LF into CR LF. The two tabs after DELETE leave the Account column
    // empty.
    log->WriteDebugLog("Executed\tITEM1\tSMTP\tLinks\tDELETE\t\t[SMTP:a@b.test]\t10.0.0.1\tCRITERIA=URLBL\tHi\n");
    log->close();
  }
  const std::string stamp = "03/14/26 10:20:30";
  const std::string once = kHeader + startLine(stamp) + stamp +
                           "\tExecuted\tITEM1\tSMTP\tLinks\tDELETE\t\t[SMTP:a@b.test]\t10.0.0.1\tCRITERIA=URLBL\tHi\r\n" +
                           endLine(stamp);
  EXPECT_EQ(testsupport::ReadBytes(path), once + once);
}

TEST_F(ReportLogFile, TheWriteThatFindsANewDateStillLandsInTheOldFileThenTheNewOneOpens) {
  clockNow = localTime(2026, 3, 14, 23, 59, 59);
  auto log = makeLog(folder);
  log->open();
  log->WriteDebugLog("one\n");
  // Two seconds later the date differs. "two" therefore carries the 03/15 stamp inside the 260314
  // file, followed by that file's End line, and "three" is the first text in the 260315 file.
  clockNow = localTime(2026, 3, 15, 0, 0, 1);
  log->WriteDebugLog("two\n");
  log->WriteDebugLog("three\n");
  const std::string before = "03/14/26 23:59:59", after = "03/15/26 00:00:01";
  EXPECT_EQ(testsupport::ReadBytes(folder + "/MTAFILTER-Report-260314.log"),
            kHeader + startLine(before) + before + "\tone\r\n" + after + "\ttwo\r\n" + endLine(after));
  // The log is still open here, so the new file has no End line yet, and its text must already be
  // readable without a close.
  EXPECT_EQ(testsupport::ReadBytes(folder + "/MTAFILTER-Report-260315.log"),
            kHeader + startLine(after) + after + "\tthree\r\n");
}

TEST_F(ReportLogFile, ModeZeroAndAMissingFolderWriteNothing) {
  setMode(0);
  {
    auto log = makeLog(folder);
    log->open();
    log->WriteDebugLog("dropped\n");
    log->close();
  }
  EXPECT_TRUE(testsupport::ListBelow(folder).empty());

  setMode(1);
  // A failed open creates neither the folder nor a file, and a write after it must be harmless.
  auto log = makeLog(folder + "/missing");
  log->open();
  EXPECT_FALSE(log->isOpen());
  log->WriteDebugLog("dropped\n");
  EXPECT_FALSE(testsupport::Exists(folder + "/missing"));
}

TEST_F(ReportLogFile, TheConsoleModePrintsTheStampedTextAndModeZeroPrintsNothing) {
  struct Case {
    uint32_t mode;
    const char* printed;
  } cases[] = {{0, ""}, {2, "03/14/26 10:20:30 hello\n"}, {7, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    setMode(c.mode);
    const testsupport::ChildOutcome outcome = testsupport::RunInChild(
        [&] {
          auto log = makeLog(folder);
          log->open();
          log->WriteDebugLog("hello\n");
          log->close();
          // Output sent to a file is buffered, so it is flushed before the child ends.
          std::fflush(stdout);
          return 0;
        },
        Home().path("console.txt"));
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.output, c.printed);
    EXPECT_TRUE(testsupport::ListBelow(folder).empty());
  }
}

TEST_F(ReportLogFile, DnsTextsPassUpToTheLevelLimit) {
  struct Case {
    uint32_t limit;
    int level;
    bool written;
  } cases[] = {{5, 6, false}, {5, 5, true}, {5, 0, true}, {7, 6, true}, {0, 1, false}};
  const std::string path = folder + "/MTAFILTER-Report-260314.log";
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "limit " << c.limit << " level " << c.level);
    // Each case uses the same file name, so text from the case before would otherwise satisfy the
    // searches below.
    testsupport::FreshFolder(folder);
    auto log = makeLog(folder);
    log->setDnsLevelLimit(c.limit);
    log->open();
    // The callback gets the log as an integer holding its address, so the log must outlive any
    // call made with it.
    zv::mtafilter::DNSLogCallback(reinterpret_cast<intptr_t>(log.get()), 0, 0, c.level, "ZV-IXXXX: dns text\r\n");
    EXPECT_EQ(log->WriteDnsText(c.level, "again\n"), c.written ? 1 : 0);
    const std::string bytes = testsupport::ReadBytes(path);
    // The library's own CR LF comes out as a text-mode file writes it.
    EXPECT_EQ(bytes.find("\tZV-IXXXX: dns text\r\r\n") != std::string::npos, c.written) << bytes;
    EXPECT_EQ(bytes.find("\tagain\r\n") != std::string::npos, c.written) << bytes;
  }
}

}  // namespace
