// Change batches over the postoffice backend, loaded as its front loads it:
// many changes written as one replacement, nothing written when the batch
// fails or is dropped, other processes that read or write the table meanwhile.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "platform/change_batch.h"
#include "platform/paths.h"
#include "providers/tab/engine/tab_table.h"
#include "providers/tab/engine/table_files.h"
#include "providers/tab/engine/table_operations.h"
#include "providers/tab/tests/potd_library.h"
#include "providers/tab/tests/tab_test_home.h"

namespace {

using tabtest::ConfigFile;
using tabtest::ReadBytes;

constexpr char kBatchTable[] = "POSTOFFICES/Batch/MAILBOX.TAB";
constexpr char kBatchSeed[] = "keep1\t1\t-1\t0\t\r\nedit1\t1\t-1\t0\t\r\ngone1\t1\t-1\t0\t";

std::string name(const char* prefix, int n) { return prefix + std::to_string(n); }

class TableBatch : public ::testing::Test {
 protected:
  void SetUp() override {
    tabtest::ResetConfiguration();
    tabtest::WriteBytes(ConfigFile(kBatchTable), kBatchSeed);
  }
  const tabtest::PotdLibrary& lib = tabtest::PotdLibrary::get();

  int add(const std::string& mailbox) {
    MailboxRecord record = tabtest::Mailbox("Batch", mailbox.c_str(), 1, -1, 0);
    return lib.MailboxAdd(&record);
  }
  // Adds, an edit and a removal, as one request of the console makes them.
  void change(int adds) {
    for (int n = 0; n < adds; ++n) ASSERT_EQ(add(name("new", n)), 1) << n;
    MailboxRecord match = tabtest::Mailbox("Batch", "edit1"), values = tabtest::Mailbox("Batch", "edit1", 1, 500, 0);
    ASSERT_EQ(lib.MailboxEdit(&match, &values), 1);
    MailboxRecord gone = tabtest::Mailbox("Batch", "gone1");
    ASSERT_EQ(lib.MailboxRemove(&gone), 1);
  }
  bool blockLeft() { return tabtest::FileExists(ConfigFile("POSTOFFICES/Batch/MAILBOX.BLK")); }
};

TEST_F(TableBatch, WritesTheSameBytesAsSingleChangesOnce) {
  change(200);
  const std::string single = ReadBytes(ConfigFile(kBatchTable));
  tabtest::WriteBytes(ConfigFile(kBatchTable), kBatchSeed);

  zv::batch::Scope batch;
  change(200);
  // Nothing on disk yet; this thread's reads see the changes.
  EXPECT_EQ(ReadBytes(ConfigFile(kBatchTable)), kBatchSeed);
  MailboxRecord found = tabtest::Mailbox("Batch", "new199");
  EXPECT_EQ(lib.MailboxGet(&found), 1);
  MailboxRecord length = tabtest::Mailbox("Batch", "");
  EXPECT_EQ(lib.MailboxGetLength(&length), 202);
  EXPECT_EQ(add("new7"), 0);  // still a duplicate within the batch
  EXPECT_TRUE(batch.Commit());
  EXPECT_EQ(ReadBytes(ConfigFile(kBatchTable)), single);
  EXPECT_FALSE(blockLeft());
}

TEST_F(TableBatch, DroppedOrFailedBatchLeavesTheTableAsItWas) {
  {
    zv::batch::Scope dropped;
    change(50);
  }
  EXPECT_EQ(ReadBytes(ConfigFile(kBatchTable)), kBatchSeed);
  EXPECT_FALSE(blockLeft());

  // The new contents cannot be written halfway through the commit.
  const std::string temp = ConfigFile("POSTOFFICES/Batch/MAILBOX.TMP");
  ASSERT_EQ(::mkdir(temp.c_str(), 0700), 0);
  zv::batch::Scope failed;
  change(50);
  EXPECT_FALSE(failed.Commit());
  EXPECT_EQ(ReadBytes(ConfigFile(kBatchTable)), kBatchSeed);
  EXPECT_FALSE(blockLeft());
  ::rmdir(temp.c_str());
}

TEST_F(TableBatch, ANewTableIsCreatedWholeAtCommit) {
  tabtest::MakeFolder(ConfigFile("POSTOFFICES/Fresh"));
  zv::batch::Scope batch;
  for (int n = 0; n < 3; ++n) {
    MailboxRecord record = tabtest::Mailbox("Fresh", name("m", n).c_str(), 1, -1, 0);
    ASSERT_EQ(lib.MailboxAdd(&record), 1);
  }
  EXPECT_FALSE(tabtest::FileExists(ConfigFile("POSTOFFICES/Fresh/MAILBOX.TAB")));
  EXPECT_TRUE(batch.Commit());
  EXPECT_EQ(ReadBytes(ConfigFile("POSTOFFICES/Fresh/MAILBOX.TAB")),
            "m0\t1\t-1\t0\t\r\nm1\t1\t-1\t0\t\r\nm2\t1\t-1\t0\t");
}

// The engine of this program and the backend's own copy in one batch: a read
// by the one applies what the other holds first, neither waits for the other.
TEST_F(TableBatch, AnotherEngineOfTheThreadGetsTheTableApplied) {
  tabtest::SetTimeout("Read Wait Timeout", 30);
  zv::tab::LoadConfigurationDirectory();
  zv::batch::Scope batch;
  ASSERT_EQ(add("seen"), 1);
  zv::tab::TableLines lines;
  ASSERT_TRUE(zv::tab::ReadTable("POSTOFFICES\\Batch\\MAILBOX", lines));
  EXPECT_EQ(lines.back(), "seen\t1\t-1\t0\t");
  EXPECT_FALSE(blockLeft());
  ASSERT_EQ(add("after"), 1);
  EXPECT_TRUE(batch.Commit());
  EXPECT_EQ(zv::tab::SplitTableLines(ReadBytes(ConfigFile(kBatchTable))).back(), "after\t1\t-1\t0\t");
}

// Keyed changes and look-ups by a key of the first column, folded to upper
// case: inside a batch the held table's index must give the lines the
// matcher's scan gives (key case, duplicates, keys changed by an edit, lines
// appended), so the batch writes the bytes the single changes write.
constexpr char kKeyedTable[] = "KEYED";
constexpr char kKeyedSeed[] = "Ann\t1\r\nbob\t2\r\nANN\t3\r\n\r\ncarl\t4\r\naNN\t1";

std::string firstColumnKey(std::string_view line) { return zv::path::upperCase(line.substr(0, line.find('\t'))); }

bool sameFirstColumn(const std::string& line, const std::string& name) {
  return firstColumnKey(line) == zv::path::upperCase(name);
}

struct KeyedStep {
  char what;         // 'e' edit the first line of name, 'a' add unless the same line is there, 'f' find
  const char* name;  // the key's spelling asked for
  const char* line;  // the new line (e, a); the lines expected found, joined by '|' (f)
};

constexpr KeyedStep kKeyedSteps[] = {
    {'f', "ann", "Ann\t1|ANN\t3|aNN\t1"},
    {'e', "aNn", "Ann\t10"},    // the first of three spellings
    {'e', "BOB", "Dave\t2"},    // the key changes
    {'f', "bob", ""},
    {'f', "DAVE", "Dave\t2"},
    {'a', "dave", "dave\t2"},   // the same line in another case: a duplicate
    {'a', "Bob", "Bob\t2"},     // its old key is free again
    {'a', "ann", "ann\t3"},     // a duplicate of the third line
    {'a', "Eve", "Eve\t5"},
    {'e', "eve", "Ann\t5"},     // an appended line edited to a key held thrice
    {'f', "ANN", "Ann\t10|ANN\t3|aNN\t1|Ann\t5"},
    {'e', "zed", "zed\t0"},     // no line of the key: nothing changes
};

std::string keyedFound(const zv::tab::TableLines& lines, const std::string& name) {
  std::string found;
  auto take = [&](const std::string& line) {
    if (!sameFirstColumn(line, name)) return;
    found += (found.empty() ? "" : "|") + line;
  };
  if (const std::vector<size_t>* ofKey = zv::tab::KeyedPositions(lines, firstColumnKey, zv::path::upperCase(name)))
    for (size_t at : *ofKey) take(lines[at]);
  else
    for (const std::string& line : lines) take(line);
  return found;
}

void runKeyedSteps(bool inBatch) {
  for (const KeyedStep& step : kKeyedSteps) {
    SCOPED_TRACE(std::string(1, step.what) + step.name + (inBatch ? " in the batch" : " alone"));
    const std::string name = step.name, line = step.line;
    switch (step.what) {
      case 'e':
        ASSERT_EQ(zv::tab::RewriteKeyed(kKeyedTable, firstColumnKey, zv::path::upperCase(name),
                                        [&](zv::tab::TableLines& lines, std::span<const size_t> ofKey) {
                                          for (size_t at : ofKey)
                                            if (sameFirstColumn(lines[at], name)) {
                                              lines[at] = line;
                                              return;
                                            }
                                        }),
                  zv::tab::RewriteResult::Applied);
        break;
      case 'a': {
        const zv::tab::AddOutcome outcome = zv::tab::AddUnlessPresentKeyed(
            kKeyedTable, zv::tab::TablePolicy{}, line, firstColumnKey, zv::path::upperCase(name),
            [&](const std::string& there) { return zv::path::upperCase(there) == zv::path::upperCase(line); });
        ASSERT_EQ(outcome.result, zv::tab::RewriteResult::Applied);
        break;
      }
      case 'f': {
        const zv::tab::TableLines* lines = zv::tab::ReadTableForWalk(kKeyedTable);
        ASSERT_NE(lines, nullptr);
        EXPECT_EQ(keyedFound(*lines, name), line);
        break;
      }
    }
  }
}

TEST_F(TableBatch, KeyedChangesFindWhatTheMatcherFinds) {
  zv::tab::LoadConfigurationDirectory();
  tabtest::WriteBytes(ConfigFile("KEYED.TAB"), kKeyedSeed);
  runKeyedSteps(false);
  const std::string single = ReadBytes(ConfigFile("KEYED.TAB"));
  EXPECT_EQ(zv::tab::SplitTableLines(single),
            (zv::tab::TableLines{"Ann\t10", "Dave\t2", "ANN\t3", "", "carl\t4", "aNN\t1", "Bob\t2", "Ann\t5"}));

  tabtest::WriteBytes(ConfigFile("KEYED.TAB"), kKeyedSeed);
  zv::batch::Scope batch;
  runKeyedSteps(true);
  // A change the index cannot follow (a removal) makes it again.
  ASSERT_EQ(zv::tab::RewriteTable(kKeyedTable, [](zv::tab::TableLines& lines) { lines.erase(lines.begin()); }),
            zv::tab::RewriteResult::Applied);
  const zv::tab::TableLines* lines = zv::tab::ReadTableForWalk(kKeyedTable);
  ASSERT_NE(lines, nullptr);
  EXPECT_EQ(keyedFound(*lines, "ann"), "ANN\t3|aNN\t1|Ann\t5");
  EXPECT_EQ(ReadBytes(ConfigFile("KEYED.TAB")), kKeyedSeed);
  EXPECT_TRUE(batch.Commit());
  zv::tab::TableLines expected = zv::tab::SplitTableLines(single);
  expected.erase(expected.begin());
  EXPECT_EQ(zv::tab::SplitTableLines(ReadBytes(ConfigFile("KEYED.TAB"))), expected);
}

// Member steps over a group (one address a line, compared without regard to
// case), with each call's result; alone and in a batch, where the table's
// index by address picks the lines, they give the same results and bytes.
constexpr char kMemberTable[] = "POSTOFFICES/Batch/GROUPS/staff.TAB";
constexpr char kMemberSeed[] = "[SMTP:ann@x]\r\n[SMTP:BOB@x]\r\n\r\n[SMTP:Ann@X]";

struct MemberStep {
  char what;  // 'a' add, 'e' edit, 'r' remove, 'g' get
  const char* address;
  int result;
  const char* newAddress = "";
};

constexpr MemberStep kMemberSteps[] = {
    {'g', "[smtp:ANN@X]", 1},
    {'a', "[SMTP:ann@X]", 0},  // a duplicate in another case
    {'a', "[SMTP:carl@x]", 1},
    {'e', "[SMTP:bob@X]", 1, "[SMTP:dave@x]"},  // the key changes
    {'g', "[SMTP:bob@x]", 0},
    {'a', "[SMTP:Bob@x]", 1},  // its old key is free again
    {'g', "[SMTP:DAVE@x]", 1},
    {'r', "[SMTP:ann@x]", 1},  // two lines go
    {'g', "[SMTP:ann@x]", 0},
    {'a', "[SMTP:ANN@x]", 1},
    {'e', "[SMTP:carl@x]", 1, "[SMTP:Ann@x]"},  // to a key already there
    {'g', "[SMTP:carl@x]", 0},
    {'a', "[SMTP:ann@x]", 0},
};

void runMemberSteps(const tabtest::PotdLibrary& lib, bool inBatch) {
  for (size_t n = 0; n < std::size(kMemberSteps); ++n) {
    const MemberStep& step = kMemberSteps[n];
    SCOPED_TRACE("step " + std::to_string(n + 1) + (inBatch ? " in the batch" : " alone"));
    GroupMemberRecord record = tabtest::Member("Batch", "staff", step.address);
    GroupMemberRecord values = tabtest::Member("Batch", "staff", step.newAddress);
    switch (step.what) {
      case 'a': EXPECT_EQ(lib.GroupMemberAdd(&record), step.result); break;
      case 'e': EXPECT_EQ(lib.GroupMemberEdit(&record, &values), step.result); break;
      case 'r': EXPECT_EQ(lib.GroupMemberRemove(&record), step.result); break;
      case 'g': EXPECT_EQ(lib.GroupMemberGet(&record), step.result); break;
    }
  }
}

TEST_F(TableBatch, GroupMemberStepsInABatchWriteWhatSingleStepsWrite) {
  tabtest::WriteBytes(ConfigFile(kMemberTable), kMemberSeed);
  runMemberSteps(lib, false);
  const std::string single = ReadBytes(ConfigFile(kMemberTable));
  EXPECT_EQ(single, "[SMTP:dave@x]\r\n\r\n[SMTP:Ann@x]\r\n[SMTP:Bob@x]\r\n[SMTP:ANN@x]");

  tabtest::WriteBytes(ConfigFile(kMemberTable), kMemberSeed);
  zv::batch::Scope batch;
  runMemberSteps(lib, true);
  EXPECT_EQ(ReadBytes(ConfigFile(kMemberTable)), kMemberSeed);
  ASSERT_TRUE(batch.Commit());
  EXPECT_EQ(ReadBytes(ConfigFile(kMemberTable)), single);
}

// A child process that loads the backend itself and waits for a byte on
// `go` before it runs `work`; its exit code is work's result.
template <class Work>
pid_t child(int go, Work work) {
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  void* library = ::dlopen(ZV_APP_DIR "/ZVAIPOTD.so", RTLD_NOW | RTLD_LOCAL);
  char byte = 0;
  if (library == nullptr || ::read(go, &byte, 1) != 1) ::_exit(100);
  ::_exit(work(library));
}

int exitCode(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST_F(TableBatch, OtherProcessesSeeAllOrNothingAndLoseNoEdit) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // A reader: the table's length is the old one or the whole batch's (with
  // the single line or without).
  pid_t reader = child(fds[0], [](void* library) {
    auto length = reinterpret_cast<int (*)(MailboxRecord*)>(::dlsym(library, "MailboxGetLength"));
    MailboxRecord record = tabtest::Mailbox("Batch", "");
    const int lines = length(&record);
    return lines == 3 || lines == 3 + 100 || lines == 3 + 100 + 1 ? 0 : 10 + lines % 100;
  });
  // A writer of one line while the batch holds the table.
  pid_t writer = child(fds[0], [](void* library) {
    auto add = reinterpret_cast<int (*)(MailboxRecord*)>(::dlsym(library, "MailboxAdd"));
    MailboxRecord record = tabtest::Mailbox("Batch", "single", 1, -1, 0);
    return add(&record) == 1 ? 0 : 1;
  });
  {
    zv::batch::Scope batch;
    for (int n = 0; n < 100; ++n) ASSERT_EQ(add(name("new", n)), 1);
    ASSERT_EQ(::write(fds[1], "gg", 2), 2);
    EXPECT_TRUE(batch.Commit());
  }
  ::close(fds[1]);
  ::close(fds[0]);
  EXPECT_EQ(exitCode(reader), 0);
  EXPECT_EQ(exitCode(writer), 0);
  const zv::tab::TableLines lines = zv::tab::SplitTableLines(ReadBytes(ConfigFile(kBatchTable)));
  ASSERT_EQ(lines.size(), 3u + 100u + 1u);
  EXPECT_EQ(lines[3], "new0\t1\t-1\t0\t");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "single\t1\t-1\t0\t"), lines.end());
}

}  // namespace
