// Event reports, error codes and texts, waits and the logging hook.
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "common/event_report.h"
#include "common/logging_hook.h"
#include "common/tests/test_home.h"
#include "common/win_compat.h"
#include "platform/eventlog.h"
#include "platform/loader.h"
#include "platform/paths.h"

namespace {

zv::eventlog::Event lastEvent() {
  auto events = zv::eventlog::readEvents();
  return events.empty() ? zv::eventlog::Event{} : events.back();
}

TEST(ReportEventLog, TwoStringsUnderTheLibraryName) {
  common_test::testRoot();
  zv::path::setLastError(5);
  ReportEventLog(EVENTLOG_ERROR_TYPE_CODE, "", "ignored category", ZV_EVENT_GENERAL, "Timed out waiting to block for X.");
  auto event = lastEvent();
  EXPECT_EQ(event.type, 1);
  EXPECT_EQ(event.source, "Zelvane");
  EXPECT_EQ(event.eventId, ZV_EVENT_GENERAL);
  ASSERT_EQ(event.strings.size(), 2u);
  EXPECT_EQ(event.strings[0], "Zelvane error: 5");
  EXPECT_EQ(event.strings[1], "Timed out waiting to block for X.");

  SetLibraryDisplayName("Zelvane Postoffice Provider");
  zv::path::setLastError(0);
  ReportEventLog(EVENTLOG_INFORMATION_TYPE_CODE, "ZV-PR-FILTER", nullptr, ZV_EVENT_DETAIL, "started");
  event = lastEvent();
  EXPECT_EQ(event.type, 4);
  EXPECT_EQ(event.source, "ZV-PR-FILTER");
  EXPECT_EQ(event.eventId, ZV_EVENT_DETAIL);
  ASSERT_EQ(event.strings.size(), 2u);
  EXPECT_EQ(event.strings[0], "Zelvane Postoffice Provider error: 0");
  SetLibraryDisplayName("");
  EXPECT_STREQ(GetLibraryDisplayName(), "Zelvane");

  ReportEventLog(EVENTLOG_ERROR_TYPE_CODE, std::string(300, 's').c_str(), "", ZV_EVENT_GENERAL, "long source");
  EXPECT_EQ(lastEvent().source, std::string(255, 's'));
}

TEST(Errors, HResultFromWin32) {
  const struct {
    uint32_t lastError;
    uint32_t code;
    uint32_t result;
  } cases[] = {
      {0, 5, 0x80070005u},      {0, 0x12345, 0x80072345u}, {2, 0, 0x80070002u},
      {0, 0, 0},                {0, 0x80004005u, 0x80004005u},
  };
  for (const auto& c : cases) {
    zv::path::setLastError(c.lastError);
    EXPECT_EQ(HResultFromWin32(c.code), c.result) << c.code;
  }
}

TEST(Errors, LastErrorTextNeedsRoomFor14More) {
  zv::path::setLastError(2);
  std::string message = zv::path::errorText(2);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  ASSERT_FALSE(message.empty());
  char output[512];
  EXPECT_EQ(GetLastErrorText(output, sizeof output), output);
  EXPECT_EQ(std::string(output), message + " (0x2)");
  char small[512];
  strcpy(small, "untouched");
  GetLastErrorText(small, static_cast<int>(message.size()) + 13);
  EXPECT_STREQ(small, "");
  GetLastErrorText(small, static_cast<int>(message.size()) + 14);
  EXPECT_EQ(std::string(small), message + " (0x2)");
}

TEST(Waits, PlainWaitsWithTimeOuts) {
  int event = eventfd(0, EFD_CLOEXEC);
  ASSERT_GE(event, 0);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitWithMessageLoop(event, 30), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(25));
  uint64_t one = 1;
  ASSERT_EQ(write(event, &one, sizeof one), static_cast<ssize_t>(sizeof one));
  EXPECT_EQ(WaitWithMessageLoop(event, 5000), 1);
  close(event);
  EXPECT_EQ(WaitWithMessageLoop(-1, 10), 0);

  start = std::chrono::steady_clock::now();
  EXPECT_EQ(SleepWithMessageLoop(20), 1);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
  EXPECT_EQ(SleepWithMessageLoop(0), 1);
  PumpMessages();
}

TEST(Waits, WindowsFolderIsTheHome) {
  char folder[1024];
  EXPECT_EQ(GetWindowsDirectoryChecked(folder), 1);
  EXPECT_EQ(std::string(folder), common_test::testRoot());
}

struct ReceivedLine {
  intptr_t callerValue = 0, extra1 = 0, extra2 = 0;
  int code = 0;
  std::string text;
};
ReceivedLine received;

void keepLine(intptr_t callerValue, intptr_t extra1, intptr_t extra2, int code, const char* text) {
  received = {callerValue, extra1, extra2, code, text};
}

TEST(LoggingHook, ForwardsToTheLoadedLibrary) {
  zv::loader::LibraryHandle probe = zv::loader::load(ZV_TEST_BIN_DIR "/LOGPROBE.DLL");
  ASSERT_NE(probe, nullptr) << zv::loader::lastErrorText();
  EXPECT_EQ(ForwardSetLoggingFunction(probe, 11, keepLine, 22, 33), 1);
  EXPECT_EQ(received.callerValue, 11);
  EXPECT_EQ(received.extra1, 22);
  EXPECT_EQ(received.extra2, 33);
  EXPECT_EQ(received.code, 7);
  EXPECT_EQ(received.text, "probe line");
  EXPECT_EQ(ForwardSetLoggingFunction(probe, 11, nullptr, 22, 33), 2);  // the export's own answer
  zv::loader::unload(probe);
  EXPECT_EQ(ForwardSetLoggingFunction(nullptr, 11, keepLine, 22, 33), 0);
}

}  // namespace
