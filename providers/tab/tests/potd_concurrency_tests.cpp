// Many writers of one table at once, as threads and as processes that each
// load ZVAIPOTD themselves: no add may be lost and no line torn.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "providers/tab/engine/tab_table.h"
#include "providers/tab/tests/potd_library.h"
#include "providers/tab/tests/tab_test_home.h"

namespace {

using tabtest::ConfigFile;

// Lets eight writers add to one MAILBOX.TAB at the same time, first as threads sharing the loaded
// library, then as forked processes. Each writer uses names of its own, such as "w3-17", so no add
// may be refused as a duplicate and each refusal counts as a failure. When all writers have ended,
// expectEveryLineOnce reads the table and checks that each name is there once and each line is
// whole.
std::string mailboxName(int writer, int n) { return "w" + std::to_string(writer) + "-" + std::to_string(n); }

// Every expected mailbox exactly once, every line whole.
void expectEveryLineOnce(int writers, int addsEach) {
  std::string bytes = tabtest::ReadBytes(ConfigFile("POSTOFFICES/Busy/MAILBOX.TAB"));
  // Two line ends in a row would mean an empty line, and the table must not end in a line end
  // either.
  ASSERT_EQ(bytes.find("\r\n\r\n"), std::string::npos);
  EXPECT_NE(bytes.substr(bytes.size() - 2), "\r\n");
  std::map<std::string, int> seen;
  for (const std::string& line : zv::tab::SplitTableLines(bytes)) {
    size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    // All writers store the same columns after the name, so a line mixed from two writes would
    // show up here.
    EXPECT_EQ(line.substr(tab), "\t1\t-1\t0\t") << line;
    ++seen[line.substr(0, tab)];
  }
  // The size must be checked before the loop: looking up a missing name in the map inserts it with
  // 0 and would raise the count.
  EXPECT_EQ(seen.size(), static_cast<size_t>(writers * addsEach));
  for (int w = 0; w < writers; ++w)
    for (int n = 0; n < addsEach; ++n) EXPECT_EQ(seen[mailboxName(w, n)], 1) << mailboxName(w, n);
}

class ConcurrentWriters : public ::testing::Test {
 protected:
  void SetUp() override {
    tabtest::ResetConfiguration();
    tabtest::MakeFolder(ConfigFile("POSTOFFICES/Busy"));
  }
};

TEST_F(ConcurrentWriters, ThreadsAddingToOneTable) {
  constexpr int kThreads = 8, kAdds = 100;
  const auto& lib = tabtest::PotdLibrary::get();
  std::vector<std::thread> threads;
  // Each thread has its own slot, so the counters need no lock.
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int n = 0; n < kAdds; ++n) {
        MailboxRecord record = tabtest::Mailbox("Busy", mailboxName(t, n).c_str(), 1, -1, 0);
        if (lib.MailboxAdd(&record) != 1) ++failures[t];
        // The name was added just before by this same thread, so it has to be found even while
        // others rewrite the table.
        MailboxRecord reader = tabtest::Mailbox("Busy", mailboxName(t, n).c_str());
        if (lib.MailboxGet(&reader) != 1) ++failures[t];  // readers meet writers too
      }
    });
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
  expectEveryLineOnce(kThreads, kAdds);
}

TEST_F(ConcurrentWriters, ProcessesAddingToOneTable) {
  constexpr int kProcesses = 8, kAdds = 200;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      void* library = ::dlopen(ZV_APP_DIR "/ZVAIPOTD.so", RTLD_NOW | RTLD_LOCAL);
      if (library == nullptr) ::_exit(100);
      auto add = reinterpret_cast<int (*)(MailboxRecord*)>(::dlsym(library, "MailboxAdd"));
      if (add == nullptr) ::_exit(101);
      int failures = 0;
      for (int n = 0; n < kAdds; ++n) {
        MailboxRecord record = tabtest::Mailbox("Busy", mailboxName(p, n).c_str(), 1, -1, 0);
        if (add(&record) != 1) ++failures;
      }
      ::_exit(std::min(failures, 99));
    }
    children.push_back(pid);
  }
  for (size_t p = 0; p < children.size(); ++p) {
    int status = 0;
    // Each child must have ended before the table is read below.
    ASSERT_EQ(::waitpid(children[p], &status, 0), children[p]);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "process " << p << " failed adds";
  }
  expectEveryLineOnce(kProcesses, kAdds);
}

}  // namespace
