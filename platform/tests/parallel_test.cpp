// Work over a few threads: every item once, and a helper with a file table
// of its own that leaves the process's files as they were.
#include "platform/parallel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace {

TEST(Parallel, EveryItemIsWorkedOnce) {
  std::vector<std::atomic<int>> seen(5000);
  zv::parallel::forEach(seen.size(), 8, [&](size_t i) { seen[i].fetch_add(1); });
  for (size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i].load(), 1) << i;
}

// A thread with a table of its own still reaches what the process had open;
// what it opens or closes then stays in its table.
TEST(Parallel, AThreadsOwnFileTableLeavesTheProcesssFilesAlone) {
  zvtest::TempHome home;
  const std::string kept = home.path("kept");
  const std::string opened = home.path("opened");
  std::ofstream(kept) << "kept";
  std::ofstream(opened) << "opened";
  const int keptFd = ::open(kept.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(keptFd, 0);
  bool own = false;
  int helperFd = -1;
  char first = 0;
  std::thread([&] {
    own = zv::parallel::ownFileTable();
    // The process's file, read and then closed in this thread's table.
    if (::pread(keptFd, &first, 1, 0) != 1) first = 0;
    if (own) ::close(keptFd);
    helperFd = ::open(opened.c_str(), O_RDONLY | O_CLOEXEC);
  }).join();
  EXPECT_EQ(first, 'k');
  char again = 0;
  EXPECT_EQ(::pread(keptFd, &again, 1, 0), 1) << "the process's file was closed by the helper";
  EXPECT_EQ(again, 'k');
  ASSERT_GE(helperFd, 0);
  struct stat helperFile {}, openedFile {};
  ASSERT_EQ(::stat(opened.c_str(), &openedFile), 0);
  const bool shared = ::fstat(helperFd, &helperFile) == 0 && helperFile.st_ino == openedFile.st_ino;
  // With a table of its own the helper's file went with it; without one
  // (a system that refuses) it is the process's.
  EXPECT_EQ(shared, !own);
  if (shared) ::close(helperFd);
  ::close(keptFd);
}

}  // namespace
