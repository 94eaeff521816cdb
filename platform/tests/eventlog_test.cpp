// The event log file: written one line per event, read back exactly.
#include "platform/eventlog.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/home.h"
#include "test_support.h"

namespace {

using namespace zv::eventlog;

// Sends events through write() and checks what readEvents() gives back, field by field and in
// order. Two tests also touch the file itself: one compares its raw text, read by readText, and
// one appends broken lines between good writes. Another has several processes append at once. Each
// test runs on its own TempHome, so the log starts out absent.
std::string readText(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class EventLogTest : public ::testing::Test {
 protected:
  zvtest::TempHome home;
};

TEST_F(EventLogTest, EventsReadBackAsWritten) {
  // The strings hold what could break a tab-separated line: a tab, a line break, a backslash and
  // an empty string. The last event has no strings at all.
  const std::vector<Event> written = {
      {0, EVENTLOG_ERROR_TYPE, "Zelvane", 10000, {"Zelvane Postoffice Provider", "Failed to read address map file C:\\x."}},
      {0, EVENTLOG_WARNING_TYPE, "ZVIMAPS", 3, {"tab\there", "two\r\nlines", "back\\slash\\n", ""}},
      {0, EVENTLOG_INFORMATION_TYPE, "POP Connector Service", 0x40000001u, {}},
  };
  time_t before = time(nullptr);
  for (const Event& e : written) ASSERT_TRUE(write(e.type, e.source, e.eventId, e.strings));
  std::vector<Event> read = readEvents();
  ASSERT_EQ(read.size(), written.size());
  for (size_t i = 0; i < written.size(); ++i) {
    EXPECT_EQ(read[i].type, written[i].type);
    EXPECT_EQ(read[i].source, written[i].source);
    EXPECT_EQ(read[i].eventId, written[i].eventId);
    EXPECT_EQ(read[i].strings, written[i].strings);
    EXPECT_GE(read[i].time, before);
    EXPECT_LE(read[i].time, time(nullptr));
  }
  std::string text = readText(zv::home::eventLogFile());
  // Three events give three newlines; an unescaped break in "two\r\nlines" would make it four.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
  // Doubled backslashes keep a literal \n apart from an escaped newline, and the empty last string
  // shows as a closing tab.
  EXPECT_NE(text.find("\tWARNING\tZVIMAPS\t3\ttab\\there\ttwo\\r\\nlines\tback\\\\slash\\\\n\t\n"), std::string::npos);
}

TEST_F(EventLogTest, DamagedLinesAreSkipped) {
  ASSERT_TRUE(write(EVENTLOG_INFORMATION_TYPE, "First", 1, {"a"}));
  std::ofstream(zv::home::eventLogFile(), std::ios::app) << "garbage line\n2024-01-01T00:00:00Z\tBOGUS\tx\t1\n";
  ASSERT_TRUE(write(EVENTLOG_INFORMATION_TYPE, "Second", 2, {"b"}));
  std::ofstream(zv::home::eventLogFile(), std::ios::app) << "2024-01-01T00:00:00Z\tERROR\tunfinished\t7";
  std::vector<Event> read = readEvents();
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].source, "First");
  EXPECT_EQ(read[1].source, "Second");
}

TEST_F(EventLogTest, ConcurrentWritersKeepWholeLines) {
  constexpr int kProcesses = 4, kEach = 50;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = fork();
    if (pid == 0) {
      bool ok = true;
      std::string filler(500, static_cast<char>('a' + p));
      // write stands before && ok, so a failed write is remembered but does not stop the later
      // ones.
      for (int i = 0; i < kEach; ++i) ok = write(EVENTLOG_INFORMATION_TYPE, "Writer", p, {filler}) && ok;
      _exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::vector<Event> read = readEvents();
  ASSERT_EQ(read.size(), static_cast<size_t>(kProcesses * kEach));
  // The event id gives the letter: id 2 must carry 500 times 'c'.
  for (const Event& e : read) EXPECT_EQ(e.strings.at(0), std::string(500, static_cast<char>('a' + e.eventId)));
}

TEST_F(EventLogTest, NoFileMeansNoEvents) { EXPECT_TRUE(readEvents().empty()); }

}  // namespace
