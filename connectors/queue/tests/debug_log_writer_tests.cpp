// Formatted debug lines: the whole text while it fits the connector's line
// buffer, cut at its size less one byte beyond, always to the writer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connectors/queue/debug_log_writer.h"

namespace {

using namespace zv::queue;

std::vector<std::string> written;
void record(const char* text) { written.emplace_back(text); }

TEST(DebugLogWriter, FormatsAndCutsAtTheLineSize) {
  struct Case {
    size_t lineSize;
    size_t argumentLength;
    size_t expectedLength;  // of "[x] " + argument + "\n"
  };
  for (const Case& c : {Case{8192, 10, 15}, Case{16, 10, 15}, Case{16, 11, 15}, Case{4096, 5000, 4095}}) {
    written.clear();
    const DebugLogWriter log{&record, c.lineSize};
    const std::string argument(c.argumentLength, 'a');
    WriteDebugLogFormat(log, "[%s] %s\n", "x", argument.c_str());
    ASSERT_EQ(written.size(), 1u);
    const std::string whole = "[x] " + argument + "\n";
    EXPECT_EQ(written[0], whole.substr(0, c.expectedLength)) << c.lineSize << " " << c.argumentLength;
  }
}

}  // namespace
