// The connector's logs written from filled contexts: the W3C header and
// lines of a set of field switches, "+" for blanks carried into the
// activity line, free text of debug mode 5, roll-over at a change of date
// and a missing folder.
#include <filesystem>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "connectors/popretrieval/retrieval_context.h"
#include "connectors/popretrieval/retrieval_logs.h"
#include "connectors/popretrieval/retrieval_settings.h"
#include "connectors/popretrieval/tests/popc_test_support.h"
#include "services/runtime/log_clock.h"

using namespace zv::runtime;

namespace {

using namespace popctest;
using namespace zv::popc;
namespace fs = std::filesystem;

constexpr const char* kW3CKey = "SOFTWARE\\Zelvane\\Zelvane\\CONNECTORS\\POP\\Logging\\W3C";
// The value names in the settings table, in the order of W3CFieldSwitch. Two differ from the
// column names in the log: cs-uri-stem and cs-uri-query appear there as cs-uristem and
// cs-uriquery.
const char* const kSwitches[] = {"date", "time", "c-ip", "agent", "account", "s-ip", "s-port",
                                 "cs-method", "cs-uri-stem", "cs-uri-query", "s-computername", "sc-bytes",
                                 "cs-bytes", "time-taken"};

// The two addresses differ so that swapped columns would show. The byte counts fit the texts with
// their CR LF: "STAT" gives 4 + 2 = 6, "+OK 2 320" gives 9 + 2 = 11.
RetrievalContext filledContext() {
  RetrievalContext c;
  c.Socket = 7;
  c.RemoteAddress = "127.0.0.1";
  c.LocalAddress = "127.0.0.9";
  c.Postoffice = "example.test";
  c.ComputerName = "host";
  c.CommandVerb = "STAT";
  c.CommandText = "STAT";
  c.ReplyText = "+OK 2 320";
  c.BytesSent = 6;
  c.BytesReceived = 11;
  return c;
}

// The log clock is a plain function without an argument, so the time it returns has to live
// outside it.
time_t g_now = 0;
time_t fakeClock() { return g_now; }

class RetrievalLogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRetrievalConfiguration();
    // Files of an earlier test would break the patterns that match a whole log. The folder is made
    // again here because the logs do not create it.
    fs::remove_all(LogFolder());
    fs::create_directories(LogFolder());
  }
  // The logs and their clock outlive the fixture object, so they are closed and the fake clock
  // removed for the next test.
  void TearDown() override {
    CloseActivityLog();
    CloseW3CLog();
    CloseDebugLog();
    SetLogClock(nullptr);
  }
  // Settings come first, then the log configuration, then the files; a test therefore sets its
  // values before calling this.
  void start() {
    ReadStartSettings();
    ConfigureRetrievalLogs();
    OpenActivityLog();
    OpenW3CLog();
    OpenDebugLog();
  }
};

TEST_F(RetrievalLogsTest, FieldsLineAndValuesFollowTheSwitches) {
  // All switches go off first, so the result does not depend on their defaults.
  for (const char* name : kSwitches) poptest::SetDword(kW3CKey, name, 0);
  for (const char* name : {"date", "time", "cs-method"}) poptest::SetDword(kW3CKey, name, 1);
  start();
  RetrievalContext c = filledContext();
  WriteW3CLogLine(c);
  const std::string w3c = W3CLog();
  // Each field name and each value is followed by a blank, the last one too.
  const std::regex expected(
      "#Software: Zelvane POP Retrieval Service Version 1\\.1\n#Version: 1\\.1\n#Date: [0-9/]+ [0-9:]+\n"
      "#Fields: date time cs-method \n[0-9]{2}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} STAT \n");
  EXPECT_TRUE(std::regex_match(w3c, expected)) << w3c;
}

TEST_F(RetrievalLogsTest, BlanksBecomePlusInTheW3CLineAndInTheActivityLineAfterIt) {
  start();
  EXPECT_EQ(W3CFieldsHeader(),
            "date time c-ip agent account s-ip s-port cs-method cs-uristem cs-uriquery s-computername sc-bytes "
            "cs-bytes time-taken ");
  RetrievalContext c = filledContext();
  c.Postoffice = "my office";
  // The order matters: this call puts "+" for the blanks in the context itself, and the activity
  // line then shows "+OK+2+320". The other way round it would still have its blanks.
  WriteW3CLogLine(c);
  WriteActivityLogLine(c);
  const std::string w3c = W3CLog();
  EXPECT_NE(w3c.find(" 127.0.0.1 POP-IN my+office 127.0.0.9 7 STAT STAT +OK+2+320 host 6 11 "), std::string::npos)
      << w3c;
  EXPECT_EQ(w3c.back(), '\n');
  // "." does not match a line end, so exactly one line, the opening one, may stand before the
  // entry.
  const std::regex activity(".*\n[0-9/]+ [0-9:]+\tPOP-IN\t7\t127\\.0\\.0\\.1\tSTAT\tSTAT\t\\+OK\\+2\\+320\t6\t11\n");
  EXPECT_TRUE(std::regex_match(ActivityLog(), activity)) << ActivityLog();
}

TEST_F(RetrievalLogsTest, DebugModeFiveWritesFreeTextIntoTheActivityLog) {
  SetPopcDword("Debug Enabled", 5);
  start();
  WriteDebugLog("Polling for POP Retrieval\n");
  const std::regex line(".*\n[0-9/]+ [0-9:]+\tPolling for POP Retrieval\n");
  EXPECT_TRUE(std::regex_match(ActivityLog(), line)) << ActivityLog();
  EXPECT_TRUE(DebugLog().empty());
}

TEST_F(RetrievalLogsTest, DailyLogsRollOverAtAChangeOfDate) {
  struct tm day{};
  // Years count from 1900 and months from 0: 126 and 5 give June 2026. With tm_isdst at -1, mktime
  // works out daylight saving time itself.
  day.tm_year = 126;
  day.tm_mon = 5;
  day.tm_mday = 1;
  day.tm_hour = 23;
  day.tm_min = 59;
  day.tm_isdst = -1;
  g_now = mktime(&day);
  SetLogClock(fakeClock);
  start();
  WriteDebugLog("before midnight\n");
  // From 23:59:00 on 1 June to 00:01:00 on 2 June.
  g_now += 120;
  WriteDebugLog("after midnight\n");
  WriteDebugLog("next day\n");
  const std::string first = ReadFile(LogFolder() + "/POPC-Debug-260601.log");
  const std::string second = ReadFile(LogFolder() + "/POPC-Debug-260602.log");
  EXPECT_NE(first.find("\tbefore midnight\n"), std::string::npos);
  // The line that meets the new date still goes into the old file, which is then closed; the line
  // after it opens the new one.
  EXPECT_NE(first.find("\tafter midnight\n"), std::string::npos);
  EXPECT_TRUE(first.ends_with("]****************** LOG FILE CLOSED ********************\n")) << first;
  // The fake clock stands still between calls, so the opening line and the entry carry the same
  // time.
  const std::regex started("\\[06/02/26 00:01:00\\]\\*+ LOG FILE STARTED \\*+\n06/02/26 00:01:00\tnext day\n");
  EXPECT_TRUE(std::regex_match(second, started)) << second;
}

TEST_F(RetrievalLogsTest, AMissingFolderIsNotCreatedAndItsLinesAreDropped) {
  const std::string missing = LogFolder() + "/missing";
  SetPopcString("Debug Log File Directory", missing);
  SetPopcString("Activity Log Directory", missing);
  SetPopcString("W3C Logging Directory", missing);
  start();
  // None of these calls may fail or create the folder; the lines are simply lost.
  WriteDebugLog("dropped\n");
  RetrievalContext c = filledContext();
  WriteW3CLogLine(c);
  WriteActivityLogLine(c);
  EXPECT_FALSE(fs::exists(missing));
}

}  // namespace
