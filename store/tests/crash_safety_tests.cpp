// A process killed while it rewrites a message file or a folder index
// leaves the old version or the new one, never a torn file.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "store/file_replace.h"
#include "store/folder_scan.h"
#include "store/index_lock.h"
#include "store/message_headers.h"
#include "store/store_index.h"
#include "store/tests/message_fixtures.h"

namespace zv::store {
namespace {

using storetest::MessageName;
using storetest::MessageText;
using storetest::ReadBytes;
using storetest::WriteBytes;

int pausePipe = -1;

// In the child: tells the parent the new file is written, then waits to be killed.
bool pauseBeforeRename(const char* stage, const char*) {
  if (strcmp(stage, "written") == 0) {
    char byte = 'w';
    if (::write(pausePipe, &byte, 1) == 1)
      for (;;) ::pause();
  }
  return true;
}

// Runs work in a child that stops just before its rename, then kills it.
template <typename Work>
void killBeforeRename(Work work) {
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipeEnds[0]);
    pausePipe = pipeEnds[1];
    SetFileReplaceHook(pauseBeforeRename);
    work();
    _exit(0);
  }
  ::close(pipeEnds[1]);
  char byte = 0;
  ASSERT_EQ(::read(pipeEnds[0], &byte, 1), 1);
  ::close(pipeEnds[0]);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status));
}

// Runs work over and over in a child and kills it a while after its first
// round (the moment is what varies; the verdict holds for any).
template <typename Work>
void killAtRandom(Work work, int delayMicroseconds) {
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipeEnds[0]);
    for (unsigned round = 0;; ++round) {
      work(round);
      if (round == 0) {
        const char byte = 1;
        if (::write(pipeEnds[1], &byte, 1) != 1) _exit(1);
        ::close(pipeEnds[1]);
      }
    }
  }
  ::close(pipeEnds[1]);
  char byte = 0;
  EXPECT_EQ(::read(pipeEnds[0], &byte, 1), 1);
  ::close(pipeEnds[0]);
  ::usleep(static_cast<useconds_t>(delayMicroseconds));
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
}

class CrashSafety : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = storetest::FreshInbox();
    SetIndexLockTimeouts(300, 300);
  }
  void TearDown() override { ResetIndexLockTimeouts(); }
  std::string folder_;
};

TEST_F(CrashSafety, AMessageRewriteKilledBeforeItsRenameLeavesTheOldFile) {
  std::string path = folder_ + "/" + MessageName(1);
  std::string original = MessageText({"Subject: s"}, std::string(200000, 'b'));
  WriteBytes(path, original);
  killBeforeRename([&] { SetMessageHeader(path.c_str(), "X-Score", "9"); });
  EXPECT_EQ(ReadBytes(path), original);
  // What the dead writer left behind is no message of the folder.
  ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
  EXPECT_EQ(storetest::IndexedItems(folder_).size(), 1u);
}

TEST_F(CrashSafety, MessageRewritesKilledAtAnyMomentLeaveOneWholeVersion) {
  std::string path = folder_ + "/" + MessageName(1);
  std::string body(300000, 'b');
  auto version = [&](unsigned round) { return MessageText({"Subject: s", round % 2 ? "X-Score: 1" : "X-Score: 22"}, body); };
  WriteBytes(path, version(0));
  for (int attempt = 0; attempt < 8; ++attempt) {
    killAtRandom([&](unsigned round) { SetMessageHeader(path.c_str(), "X-Score", round % 2 ? "1" : "22"); },
                 2000 + attempt * 1500);
    std::string now = ReadBytes(path);
    EXPECT_TRUE(now == version(0) || now == version(1)) << "torn after attempt " << attempt << ", " << now.size();
  }
}

TEST_F(CrashSafety, AnIndexSaveKilledBeforeItsRenameLeavesTheOldIndex) {
  for (unsigned n : {1u, 2u}) WriteBytes(folder_ + "/" + MessageName(n), MessageText({"Subject: s"}));
  ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
  std::string before = ReadBytes(folder_ + "/_index.xml");
  WriteBytes(folder_ + "/" + MessageName(3), MessageText({"Subject: new"}));
  killBeforeRename([&] { Direct_StoreIndex_InsertItem("P", "M", "Inbox", MessageName(3).c_str()); });
  EXPECT_EQ(ReadBytes(folder_ + "/_index.xml"), before);
  // The dead holder's lock does not keep the next delivery out for long.
  storetest::SetAgeSeconds(folder_ + "/_index.blk", 10);
  EXPECT_EQ(Direct_StoreIndex_InsertItem("P", "M", "Inbox", MessageName(3).c_str()), 1);
  EXPECT_EQ(storetest::IndexedItems(folder_).size(), 3u);
}

TEST_F(CrashSafety, IndexWritersKilledAtAnyMomentLeaveAReadableIndex) {
  for (unsigned n = 1; n <= 300; ++n) WriteBytes(folder_ + "/" + MessageName(n), MessageText({"Subject: s"}));
  ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
  for (int attempt = 0; attempt < 6; ++attempt) {
    killAtRandom(
        [&](unsigned round) {
          Direct_StoreIndex_UpdateItem("P", "M", "Inbox", MessageName(1 + round % 300).c_str(),
                                       round % 2 ? "+\\Seen" : "-\\Seen");
        },
        5000 + attempt * 4000);
    auto items = storetest::IndexedItems(folder_);
    EXPECT_EQ(items.size(), 300u) << "attempt " << attempt;
    ::unlink((folder_ + "/_index.blk").c_str());  // the killed writer's lock
  }
}

}  // namespace
}  // namespace zv::store
