// EventLog and EventLogRecord over the platform's event store.
#include <string>

#include <gtest/gtest.h>

#include "admin/console/event_log.h"
#include "admin/console/tests/console_test_home.h"
#include "platform/automation/automation_error.h"
#include "platform/eventlog.h"
#include "platform/home.h"
#include "platform/timezone.h"
#include "testsupport/files.h"

namespace consoletest {
namespace {

using zv::automation::AutomationError;
using zv::automation::Variant;
using zv::console::EventLog;

// Checks how EventLog turns the entries of the platform's event store into records, keeps them
// from one read to the next, and reports failure. The fixture empties the store's file and writes
// three events before each test, so the expected counts, order and record numbers rest on that
// seed. A test sets the log type, machine and read flags, opens the log with refresh and fetches
// with readLog, which throws unless a refresh has succeeded. errorNumber turns such a throw into a
// number to compare. The last test needs no store and runs the type and identifier conversions
// alone.
class EventLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home();
    testsupport::WriteBytes(zv::home::eventLogFile(), "");
    ASSERT_TRUE(zv::eventlog::write(1, "ZVIMAPS", 0xC0000064u, {"Zelvane IMAP Service error: 98", "Port 143 taken"}));
    ASSERT_TRUE(zv::eventlog::write(2, "ZVPOC", 0x8001u, {}));
    ASSERT_TRUE(zv::eventlog::write(4, "ZVRADMS", 7, {"started"}));
  }
  // Returns 0 when body throws nothing, and then leaves source and description as they were. An
  // exception of another type passes through and fails the test.
  static int32_t errorNumber(const std::function<void()>& body, std::string* source = nullptr,
                             std::string* description = nullptr) {
    try {
      body();
    } catch (const AutomationError& error) {
      if (source) *source = error.info().source;
      if (description) *description = error.info().description;
      return error.info().number;
    }
    return 0;
  }
};

TEST_F(EventLogTest, RecordsAreReadInOrderWithTheirFields) {
  EventLog log;
  log.setEventLogType("Application");
  log.setMachineName("");
  log.setReadFlag(zv::console::kEventLogSequentialRead | zv::console::kEventLogForwardsRead);
  log.refresh();
  log.readLog();
  ASSERT_EQ(log.countRecords(), 3);
  const auto& first = log.getRecord(Variant::longValue(1));
  EXPECT_EQ(first.RecordNumber, 1);
  // The identifier shows its low 16 bits as a signed number: 0xC0000064 keeps 0x0064, which is
  // 100.
  EXPECT_EQ(first.EventID, "100");
  EXPECT_EQ(first.EventType, "Error");
  EXPECT_EQ(first.EventCategory, "None");
  EXPECT_EQ(first.UserName, "N/A");
  EXPECT_EQ(first.Source, "ZVIMAPS");
  EXPECT_FALSE(first.ComputerName.empty());
  EXPECT_EQ(first.Strings, "Zelvane IMAP Service error: 98\r\nPort 143 taken");
  EXPECT_EQ(first.Data, "");
  EXPECT_EQ(first.TimeGenerated.type(), Variant::Type::Date);
  // The local date of the event's second, with the bias of that moment.
  time_t now = time(nullptr);
  // Day 25569 of a Date is 1970-01-01. The bias is taken off the UTC seconds, so a bias of -60
  // minutes adds an hour, and 86400 turns seconds into days.
  double expected = 25569.0 + static_cast<double>(now - 60 * zv::tz::biasMinutesAt(now)) / 86400.0;
  EXPECT_NEAR(first.TimeGenerated.rawDate(), expected, 120.0 / 86400.0);
  const auto& second = log.getRecord(Variant::text("2"));
  // 0x8001 is 32769, above the signed 16-bit maximum, so it reads as 32769 - 65536 = -32767.
  EXPECT_EQ(second.EventID, "-32767");
  EXPECT_EQ(second.EventType, "Warning");
  EXPECT_EQ(second.Strings, "");
  EXPECT_EQ(log.getRecord(Variant::longValue(3)).EventType, "Information");

  // Read to the end: a second read adds nothing, a new event comes on the next.
  log.readLog();
  EXPECT_EQ(log.countRecords(), 3);
  ASSERT_TRUE(zv::eventlog::write(8, "ZVRADMS", 9, {"audit"}));
  log.readLog();
  EXPECT_EQ(log.countRecords(), 4);
  EXPECT_EQ(log.getRecord(Variant::longValue(4)).EventType, "Audit Success");
  // Again after Refresh: the first record is there already.
  log.refresh();
  EXPECT_NE(errorNumber([&] { log.readLog(); }), 0);
  // The failed read neither drops the records already held nor adds to them.
  EXPECT_EQ(log.countRecords(), 4);
  EXPECT_NE(errorNumber([&] { log.getRecord(Variant::longValue(5)); }), 0);
  EXPECT_NE(errorNumber([&] { log.getRecord(Variant::text("77")); }), 0);
}

TEST_F(EventLogTest, BackwardsFromTheNewest) {
  EventLog log;
  // The log's name is taken in lower case too, and "localhost" opens this machine's log as the
  // empty name does.
  log.setEventLogType("application");
  log.setMachineName("localhost");
  log.setReadFlag(zv::console::kEventLogSequentialRead | zv::console::kEventLogBackwardsRead);
  log.refresh();
  log.readLog();
  ASSERT_EQ(log.countRecords(), 3);
  // The number is a place in the order read, not a record number: backwards, place 1 holds the
  // event written last.
  EXPECT_EQ(log.getRecord(Variant::longValue(1)).RecordNumber, 3);
  EXPECT_EQ(log.getRecord(Variant::longValue(3)).Source, "ZVIMAPS");
  log.readLog();
  EXPECT_EQ(log.countRecords(), 3);
  // Flags the store does not take read nothing, quietly.
  EventLog seeking;
  seeking.setEventLogType("Application");
  seeking.setReadFlag(zv::console::kEventLogSeekRead | zv::console::kEventLogForwardsRead);
  seeking.refresh();
  seeking.readLog();
  EXPECT_EQ(seeking.countRecords(), 0);
}

TEST_F(EventLogTest, OtherMachinesAndUnopenedLogsAreErrors) {
  EventLog log;
  log.setEventLogType("Application");
  std::string source, description;
  EXPECT_EQ(errorNumber([&] { log.readLog(); }, &source), 10000);
  EXPECT_EQ(source, "EventLog::ReadLog");
  log.setMachineName("mailhost.example");
  EXPECT_EQ(errorNumber([&] { log.refresh(); }, &source, &description), 10000);
  EXPECT_EQ(source, "EventLog::Refresh");
  EXPECT_EQ(description, "Could not open 'Application'EventLog on 'mailhost.example'.");
  // A failed refresh leaves no log open, so reading still fails.
  EXPECT_EQ(errorNumber([&] { log.readLog(); }), 10000);
  log.setMachineName("");
  log.setEventLogType("Security");
  // The machine is the local one again, so here the log type alone makes refresh fail.
  EXPECT_EQ(errorNumber([&] { log.refresh(); }), 10000);
}

TEST(EventLogFields, TypesAndIdentifiers) {
  struct Case {
    uint16_t type;
    const char* name;
  };
  // Types are matched as whole values, not as bits: 3 is 1 | 2 and yet has no name.
  for (const Case& c : {Case{0, "Success"}, Case{1, "Error"}, Case{2, "Warning"}, Case{4, "Information"},
                        Case{8, "Audit Success"}, Case{16, "Audit Failure"}, Case{3, ""}, Case{32, ""}})
    EXPECT_EQ(zv::console::eventTypeName(c.type), c.name) << c.type;
  EXPECT_EQ(zv::console::eventIdCode(0xC0000064u), "100");
  EXPECT_EQ(zv::console::eventIdCode(0x8001u), "-32767");
  EXPECT_EQ(zv::console::eventIdCode(0x7FFFu), "32767");
}

}  // namespace
}  // namespace consoletest
