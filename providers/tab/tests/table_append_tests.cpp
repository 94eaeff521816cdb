// Adds outside a change batch, which append their line to the table: the
// bytes (table and backup) a whole rewrite writes, a failed append that
// leaves the table as it was, and readers in another process that see each
// appended line whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/change_batch.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "providers/tab/engine/tab_table.h"
#include "providers/tab/engine/table_files.h"
#include "providers/tab/engine/table_operations.h"
#include "providers/tab/tests/tab_test_home.h"

namespace {

using namespace zv::tab;
using tabtest::ConfigFile;
using tabtest::ReadBytes;
using tabtest::WriteBytes;

std::string appendedLineKey(std::string_view line) { return zv::path::upperCase(line.substr(0, line.find('\t'))); }

AddOutcome addLine(const char* table, const std::string& line) {
  const std::string key = appendedLineKey(line);
  return AddUnlessPresentKeyed(table, {}, line, appendedLineKey, key,
                               [&](const std::string& other) { return appendedLineKey(other) == key; });
}

// The same add as its own change batch: the table rewritten whole.
AddOutcome addRewriting(const char* table, const std::string& line) {
  zv::batch::Scope batch;
  AddOutcome outcome = addLine(table, line);
  EXPECT_TRUE(batch.Commit());
  return outcome;
}

class TableAppend : public ::testing::Test {
 protected:
  void SetUp() override {
    tabtest::ResetConfiguration();
    LoadConfigurationDirectory();
  }
};

TEST_F(TableAppend, AddsWriteTheBytesOfAWholeRewrite) {
  // Each table as it may be found: missing, empty, in the rewrite's form,
  // and in forms only a rewrite brings to it (a line end after the last
  // line, LF line ends).
  const std::vector<const char*> seeds = {nullptr, "", "a\t1", "a\t1\r\nb\t2", "a\t1\r\n", "a\t1\nb\t2"};
  const std::vector<std::string> adds = {"c\t3", "A\t9", "d\t4", "", "e\t5", "C\t7"};
  for (const char* seed : seeds) {
    SCOPED_TRACE(seed == nullptr ? "missing" : seed);
    tabtest::ResetConfiguration();
    if (seed != nullptr) {
      WriteBytes(ConfigFile("APPENDED.TAB"), seed);
      WriteBytes(ConfigFile("REWRITTEN.TAB"), seed);
    }
    for (const std::string& line : adds) {
      SCOPED_TRACE(line);
      const AddOutcome appended = addLine("APPENDED", line);
      const AddOutcome rewritten = addRewriting("REWRITTEN", line);
      EXPECT_EQ(appended.result, rewritten.result);
      EXPECT_EQ(appended.duplicate, rewritten.duplicate);
      EXPECT_EQ(ReadBytes(ConfigFile("APPENDED.TAB")), ReadBytes(ConfigFile("REWRITTEN.TAB")));
      // The backup is the table as it was before each add that grew it.
      EXPECT_EQ(ReadBytes(ConfigFile("APPENDED.SAV")), ReadBytes(ConfigFile("REWRITTEN.SAV")));
      EXPECT_EQ(tabtest::FileExists(ConfigFile("APPENDED.SAV")), tabtest::FileExists(ConfigFile("REWRITTEN.SAV")));
    }
    // A walk of the kept copy sees what a fresh read sees.
    TableLines read;
    ASSERT_EQ(ReadTableFile(ConfigFile("APPENDED.TAB"), read), TableOpen::Ok);
    const TableLines* walked = ReadTableForWalk("APPENDED");
    ASSERT_NE(walked, nullptr);
    EXPECT_EQ(*walked, read);
  }
}

TEST_F(TableAppend, AnotherWritersChangeIsSeenBeforeTheNextAdd) {
  EXPECT_TRUE(addLine("SHARED", "a\t1").added());
  EXPECT_TRUE(addLine("SHARED", "b\t2").added());
  // Replaced whole by someone else: the kept copy is read again, so its
  // line is found as a duplicate and none of its lines is lost.
  WriteBytes(ConfigFile("SHARED.TAB"), "a\t1\r\nb\t2\r\nx\t8");
  EXPECT_TRUE(addLine("SHARED", "X\t9").duplicate);
  EXPECT_TRUE(addLine("SHARED", "c\t3").added());
  EXPECT_EQ(ReadBytes(ConfigFile("SHARED.TAB")), "a\t1\r\nb\t2\r\nx\t8\r\nc\t3");
}

// In a read span a walk takes a table found current a moment ago as it is,
// but this process's own change is seen at once, and once the span is over
// so is another writer's.
TEST_F(TableAppend, AWalkInAReadSpanSeesItsOwnAddsAtOnceAndAnotherWriterAfterIt) {
  WriteBytes(ConfigFile("SPANNED.TAB"), "a\t1");
  auto walked = [] {
    const TableLines* lines = ReadTableForWalk("SPANNED");
    return lines != nullptr ? *lines : TableLines{"(unreadable)"};
  };
  {
    const zv::reg::ReadSpan span;
    EXPECT_EQ(walked(), (TableLines{"a\t1"}));
    EXPECT_TRUE(addLine("SPANNED", "b\t2").added());
    EXPECT_EQ(walked(), (TableLines{"a\t1", "b\t2"}));
    std::thread([] { EXPECT_TRUE(addLine("SPANNED", "c\t3").added()); }).join();
    EXPECT_EQ(walked(), (TableLines{"a\t1", "b\t2", "c\t3"}));
  }
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    WriteBytes(ConfigFile("SPANNED.TAB"), "x\t9");
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(walked(), (TableLines{"x\t9"}));
}

TEST_F(TableAppend, AFailedAppendLeavesTheTableAsItWas) {
  const std::string seed = "a\t1\r\nb\t2";
  WriteBytes(ConfigFile("FULL.TAB"), seed);
  ASSERT_TRUE(addLine("FULL", "c\t3").added());
  const std::string before = ReadBytes(ConfigFile("FULL.TAB"));
  // A file size limit that the next line crosses halfway: a short write.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {};
    limit.rlim_cur = limit.rlim_max = before.size() + 4;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
    const AddOutcome outcome = addLine("FULL", "long-name\tnot written");
    _exit(outcome.result == RewriteResult::WriteFailed && !outcome.added() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadBytes(ConfigFile("FULL.TAB")), before);
  EXPECT_FALSE(tabtest::FileExists(ConfigFile("FULL.BLK")));
  // The table takes the next add as if nothing had happened.
  EXPECT_TRUE(addLine("FULL", "d\t4").added());
  EXPECT_EQ(ReadBytes(ConfigFile("FULL.TAB")), before + "\r\nd\t4");
}

TEST_F(TableAppend, ReadersInAnotherProcessSeeEachLineWhole) {
  // Long lines, so that appends cross the file's pages.
  auto lineOf = [](int n) { return "k" + std::to_string(n) + "\t" + std::string(3000, static_cast<char>('a' + n % 26)); };
  constexpr int kLines = 400;
  ASSERT_TRUE(addLine("READ", lineOf(0)).added());
  pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    for (int n = 1; n < kLines; ++n)
      if (!addLine("READ", lineOf(n)).added()) _exit(1);
    _exit(0);
  }
  size_t seen = 0;
  int torn = 0, status = 1;
  for (;;) {
    const bool writerDone = waitpid(writer, &status, WNOHANG) == writer;
    TableLines lines;
    ASSERT_EQ(ReadTableFile(ConfigFile("READ.TAB"), lines), TableOpen::Ok);
    for (size_t n = 0; n < lines.size(); ++n)
      if (lines[n] != lineOf(static_cast<int>(n))) ++torn;
    seen = lines.size();
    if (writerDone) break;
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(seen, static_cast<size_t>(kLines));
}

}  // namespace
