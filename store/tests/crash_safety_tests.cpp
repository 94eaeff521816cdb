// A process killed while it rewrites a message file or a folder index
// leaves the old version or the new one, never a torn file; one killed at
// any step of an expunge, a flag change, a copy or a delivery leaves a
// folder whose index and files agree once it is opened again: nothing
// lost, nothing listed twice, no index that names a missing file.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/paths.h"
#include "store/api/delivery.h"
#include "store/api/file_replace.h"
#include "store/api/mail_folder.h"
#include "store/api/mailbox_delivery.h"
#include "store/api/message_file_listing.h"
#include "store/api/message_headers.h"
#include "store/index/expunge_journal.h"
#include "store/index/folder_scan.h"
#include "store/index/index_lock.h"
#include "store/index/store_index.h"
#include "store/index/work_files.h"
#include "store/tests/message_fixtures.h"

namespace zv::store {
namespace {

using storetest::MessageName;
using storetest::MessageText;
using storetest::ReadBytes;
using storetest::WriteBytes;

int pausePipe = -1;
const char* renameStopTarget = "";  // the end of the target's name; "" for any

// In the child: tells the parent the new file is written, then waits to be killed.
bool pauseBeforeRename(const char* stage, const char* target) {
  if (strcmp(stage, "written") == 0 && std::string_view(target).ends_with(renameStopTarget)) {
    char byte = 'w';
    if (::write(pausePipe, &byte, 1) == 1)
      for (;;) ::pause();
  }
  return true;
}

// In the child: tells the parent the commit reached stage, then waits to be killed.
const char* commitStopStage = "";
void pauseAtCommitStage(const char* stage) {
  if (strcmp(stage, commitStopStage) == 0) {
    char byte = 's';
    if (::write(pausePipe, &byte, 1) == 1)
      for (;;) ::pause();
  }
}

// Runs work in a child that stops at the commit stage given, then kills it.
template <typename Work>
void killAtCommitStage(const char* stage, Work work) {
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipeEnds[0]);
    pausePipe = pipeEnds[1];
    commitStopStage = stage;
    SetMailFolderStepHook(pauseAtCommitStage);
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

// Runs work in a child that stops just before the rename of a file whose
// name ends in target, then kills it.
template <typename Work>
void killBeforeRename(Work work, const char* target = "") {
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipeEnds[0]);
    pausePipe = pipeEnds[1];
    renameStopTarget = target;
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

// The folder opened again: its index names only files that are there,
// each once; the names it lists.
std::set<std::string> agreeingFolder(const std::string& folder) {
  std::set<std::string> listed;
  auto opened = MailFolder::open(folder);
  EXPECT_TRUE(opened);
  if (!opened) return listed;
  for (const FolderMessage& message : opened->snapshot()->messages()) {
    EXPECT_TRUE(storetest::Exists(folder + "/" + message.id)) << message.id << " is indexed but gone";
    EXPECT_TRUE(listed.insert(message.id).second) << message.id << " is listed twice";
  }
  return listed;
}

// The work files and journals of the folder (names that are no messages).
std::vector<std::string> workFilesOf(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (zv::path::isTemporaryFileName(name) || name == kExpungeJournalFileName) found.push_back(name);
  }
  return found;
}

// The folder opened again after the kill, by a process started anew or by
// this one, which had it open before.
std::set<std::string> reopened(const std::string& folder, bool asNewProcess) {
  if (asNewProcess) {
    ForgetParsedIndexes();
    ForgetAllMessageFiles();
    ForgetFolderWorkFileLooks();
  }
  return agreeingFolder(folder);
}

// Killed at any step of an expunge, the folder shows every message from
// before or none of the expunged ones, once opened again: the next open
// leaves no work file or journal behind, a rescan brings no expunged
// message back, and the files of those gone are gone.
TEST_F(CrashSafety, AnExpungeKilledAtEachStepLeavesAllMessagesOrNoneOfTheExpunged) {
  struct Step {
    const char* what;
    const char* stage;     // of the commit, or the file whose rename is stopped before
    bool beforeRename;
    bool indexSaved;       // the expunged messages are gone from the index
  } steps[] = {
      {"before the journal is renamed into place", "_EXPUNGE.JNL", true, false},
      {"with the journal on disk, before the index takes its place", "journaled", false, false},
      {"before the index is renamed into place", "_index.xml", true, false},
      {"after the index was saved, before any file went", "saved", false, true},
      {"after the first file went", "removed", false, true},
      {"with every file set aside, before their removal", "set aside", false, true},
  };
  const std::set<unsigned> kept = {1, 3, 5, 7, 9}, expunged = {2, 4, 6, 8, 10};
  // The files go at the commit, or by a thread of the commit that the
  // caller waits for; the folder is opened again by this process, which had
  // it open before, or by a new one.
  for (int round = 0; round < 4 * static_cast<int>(std::size(steps)); ++round) {
    const Step& step = steps[round / 4];
    const bool deferred = round % 2 == 1, asNewProcess = round % 4 >= 2;
    SCOPED_TRACE(std::string(step.what) + (deferred ? ", removals on the commit's thread" : "") +
                 (asNewProcess ? ", opened by a new process" : ""));
    folder_ = storetest::FreshInbox();
    for (unsigned n = 1; n <= 10; ++n) WriteBytes(folder_ + "/" + MessageName(n), MessageText({"Subject: s"}));
    {
      auto folder = MailFolder::open(folder_);
      ASSERT_TRUE(folder);
      MailFolder::Change change(*folder);
      for (unsigned n : expunged) ASSERT_TRUE(change.setFlags(MessageName(n), "\\DELETED"));
      ASSERT_TRUE(change.commit());
    }
    auto expunge = [&] {
      auto folder = MailFolder::open(folder_);
      MailFolder::Change change(*folder);
      if (deferred) change.deferRemovals();
      change.expunge();
      change.commit();
      if (deferred) change.removeExpunged();
    };
    if (step.beforeRename)
      killBeforeRename(expunge, step.stage);
    else
      killAtCommitStage(step.stage, expunge);
    const std::set<std::string> listed = reopened(folder_, asNewProcess);
    EXPECT_EQ(workFilesOf(folder_), std::vector<std::string>{}) << "left after the next open";
    for (unsigned n : kept) EXPECT_TRUE(listed.count(MessageName(n))) << "kept message " << n << " lost";
    EXPECT_EQ(listed.size(), step.indexSaved ? kept.size() : kept.size() + expunged.size());
    for (unsigned n : expunged)
      EXPECT_EQ(storetest::Exists(folder_ + "/" + MessageName(n)), !step.indexSaved) << "message file " << n;
    // A rescan finds what the open showed, no more.
    ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
    EXPECT_EQ(agreeingFolder(folder_), listed);
    // An expunged message's \Deleted mark stays with it while it is there.
    if (!step.indexSaved) {
      for (const storetest::IndexedItem& item : storetest::IndexedItems(folder_)) {
        EXPECT_EQ(item.flags.find("\\DELETED") != std::string::npos,
                  expunged.count(static_cast<unsigned>(std::stoul(item.id.substr(0, 32), nullptr, 16))) > 0)
            << item.id;
      }
    }
  }
}

// The rescan that follows a kill, before any open, brings no expunged
// message back either: it finishes the journal first.
TEST_F(CrashSafety, ARescanAfterAKilledExpungeFinishesItsJournalFirst) {
  for (unsigned n = 1; n <= 4; ++n) WriteBytes(folder_ + "/" + MessageName(n), MessageText({"Subject: s"}));
  {
    auto folder = MailFolder::open(folder_);
    ASSERT_TRUE(folder);
    MailFolder::Change change(*folder);
    for (unsigned n : {2u, 3u}) ASSERT_TRUE(change.setFlags(MessageName(n), "\\DELETED"));
    ASSERT_TRUE(change.commit());
  }
  killAtCommitStage("saved", [&] {
    auto folder = MailFolder::open(folder_);
    MailFolder::Change change(*folder);
    change.expunge();
    change.commit();
  });
  ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
  std::set<std::string> names;
  for (const storetest::IndexedItem& item : storetest::IndexedItems(folder_)) names.insert(item.id);
  EXPECT_EQ(names, (std::set<std::string>{MessageName(1), MessageName(4)}));
  EXPECT_FALSE(storetest::Exists(folder_ + "/" + std::string(kExpungeJournalFileName)));
}

// A journal never takes a file that only shares a name with one it names
// (another file made under that name since), nor a message the index still
// names.
TEST_F(CrashSafety, AJournalTakesOnlyTheFilesItNamed) {
  for (unsigned n = 1; n <= 3; ++n) WriteBytes(folder_ + "/" + MessageName(n), MessageText({"Subject: s"}));
  ASSERT_TRUE(MailFolder::open(folder_));
  const std::string fresh = MessageName(7);
  WriteBytes(folder_ + "/" + fresh, "Subject: made again\r\n\r\nb\r\n");
  struct stat info {};
  ASSERT_EQ(::stat((folder_ + "/" + MessageName(2)).c_str(), &info), 0);
  // 2 is indexed (the expunge never took); 7 is another file than the one named.
  WriteBytes(folder_ + "/" + kExpungeJournalFileName,
             "ZVEXPUNGE 1\n" + std::to_string(info.st_ino) + "\t\t" + MessageName(2) + "\n" +
                 std::to_string(info.st_ino + 100000) + "\t\t" + fresh + "\n");
  EXPECT_TRUE(FinishExpungeJournalLocked(folder_));
  EXPECT_TRUE(storetest::Exists(folder_ + "/" + MessageName(2)));
  EXPECT_TRUE(storetest::Exists(folder_ + "/" + fresh));
  EXPECT_FALSE(storetest::Exists(folder_ + "/" + kExpungeJournalFileName));
}

// An append (a copy, a delivery) killed while its message is written
// leaves its work file, which the next open of the folder removes (also
// when that open scans the folder for new files its change flag tells of);
// a live writer's is left alone.
TEST_F(CrashSafety, AnAppendKilledHalfWayLeavesNothingAfterTheNextOpen) {
  for (const bool flagged : {false, true}) {
    SCOPED_TRACE(flagged ? "new files and the change flag" : "nothing new");
    folder_ = storetest::FreshInbox();
    WriteBytes(folder_ + "/" + MessageName(1), MessageText({"Subject: s"}));
    ASSERT_TRUE(MailFolder::open(folder_));
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipeEnds[0]);
      NewMessageFile file;
      if (!file.create(folder_, NewTimeOrderedMessageName())) _exit(1);
      file.write(MessageText({"Subject: half"}, std::string(100000, 'h')));
      char byte = 'w';
      if (::write(pipeEnds[1], &byte, 1) == 1)
        for (;;) ::pause();
      _exit(0);
    }
    ::close(pipeEnds[1]);
    char byte = 0;
    ASSERT_EQ(::read(pipeEnds[0], &byte, 1), 1);
    ::close(pipeEnds[0]);
    // Written by a live writer (this process) meanwhile: it stays.
    NewMessageFile live;
    ASSERT_TRUE(live.create(folder_, NewTimeOrderedMessageName()));
    ASSERT_EQ(workFilesOf(folder_).size(), 2u);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    std::set<std::string> expected{MessageName(1)};
    if (flagged) {
      WriteBytes(folder_ + "/" + MessageName(2), MessageText({"Subject: new"}));
      WriteBytes(folder_ + "/_CHANGE.DTY", "changed");
      expected.insert(MessageName(2));
    }
    EXPECT_EQ(reopened(folder_, false), expected);
    EXPECT_EQ(workFilesOf(folder_).size(), 1u) << "the dead writer's file is gone, the live one's stays";
    ASSERT_TRUE(live.write("Subject: live\r\n\r\nb\r\n"));
    ASSERT_TRUE(live.commit());
    EXPECT_EQ(workFilesOf(folder_), std::vector<std::string>{});
  }
}

// Files this process set aside moments ago hold no lock, but their
// writer is alive: an open of the folder leaves them to it.
TEST_F(CrashSafety, FilesALiveProcessSetAsideStay) {
  WriteBytes(folder_ + "/" + MessageName(1), MessageText({"Subject: s"}));
  const std::string aside = zv::path::temporaryFileName("", "_", MessageName(2));
  WriteBytes(folder_ + "/" + aside, "set aside just now");
  EXPECT_EQ(reopened(folder_, true), std::set<std::string>{MessageName(1)});
  EXPECT_EQ(workFilesOf(folder_), std::vector<std::string>{aside});
}

TEST_F(CrashSafety, FlagChangesKilledAtAnyMomentLeaveWholeFilesAndOneIndex) {
  std::vector<std::string> texts;
  for (unsigned n = 1; n <= 60; ++n) {
    texts.push_back(MessageText({"Subject: s"}, std::string(4000 + n, 'b') + "\r\n"));
    WriteBytes(folder_ + "/" + MessageName(n), texts.back());
  }
  ASSERT_TRUE(MailFolder::open(folder_));
  for (int attempt = 0; attempt < 6; ++attempt) {
    killAtRandom(
        [&](unsigned round) {
          auto folder = MailFolder::open(folder_);
          MailFolder::Change change(*folder);
          const bool seen = round % 2 == 0;
          for (unsigned n = 1; n <= 60; ++n)
            change.setFlags(MessageName(n), seen ? "\\SEEN" : "", seen);
          change.commit();
        },
        3000 + attempt * 5000);
    const std::set<std::string> listed = agreeingFolder(folder_);
    EXPECT_EQ(listed.size(), 60u) << "attempt " << attempt;
    // The index holds the flags: no message file was touched.
    for (unsigned n = 1; n <= 60; ++n)
      EXPECT_EQ(ReadBytes(folder_ + "/" + MessageName(n)), texts[n - 1])
          << "message " << n << " changed after attempt " << attempt;
  }
}

TEST_F(CrashSafety, CopiesKilledAtAnyMomentLeaveOnlyWholeMessages) {
  const std::string body = std::string(200000, 'c');
  const std::string text = MessageText({"Subject: copied", "X-ZVTempFlags: \\SEEN"}, body);
  // Indexing takes the flag line into the index and adds a UID line: the
  // message is whole when its header begins as written and its body is all there.
  auto whole = [&](const std::string& name) {
    const std::string now = ReadBytes(folder_ + "/" + name);
    return now.starts_with("Subject: copied\r\n") && now.ends_with("\r\n\r\n" + body);
  };
  for (int attempt = 0; attempt < 5; ++attempt) {
    killAtRandom(
        [&](unsigned) {
          NewMessageFile file;
          if (!file.create(folder_, NewTimeOrderedMessageName())) return;
          for (size_t at = 0; at < text.size(); at += 65536) file.write(std::string_view(text).substr(at, 65536));
          if (!file.commit()) return;
          auto folder = MailFolder::at(folder_);
          MailFolder::Change change(*folder);
          change.add(file.itemName());
          change.notify();
          change.commit();
        },
        2000 + attempt * 3000);
    for (const std::string& name : agreeingFolder(folder_)) EXPECT_TRUE(whole(name)) << name << " is not whole";
  }
  // Every message file there is whole, indexed or found by the next scan.
  ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
  for (const std::string& name : agreeingFolder(folder_)) EXPECT_TRUE(whole(name)) << name << " is not whole";
}

// The copies of one COPY, put on disk and in place together and then
// indexed in one commit: a kill at any moment leaves each whole or absent.
TEST_F(CrashSafety, CopiesCommittedTogetherKilledAtAnyMomentLeaveOnlyWholeMessages) {
  const std::string body = std::string(50000, 'c');
  const std::string text = MessageText({"Subject: copied", "X-ZVTempFlags: \\SEEN"}, body);
  auto whole = [&](const std::string& name) {
    const std::string now = ReadBytes(folder_ + "/" + name);
    return now.starts_with("Subject: copied\r\n") && now.ends_with("\r\n\r\n" + body);
  };
  for (int attempt = 0; attempt < 5; ++attempt) {
    killAtRandom(
        [&](unsigned) {
          std::vector<std::unique_ptr<NewMessageFile>> files;
          for (int n = 0; n < 20; ++n) {
            auto file = std::make_unique<NewMessageFile>();
            if (!file->create(folder_, NewTimeOrderedMessageName())) return;
            for (size_t at = 0; at < text.size(); at += 65536) file->write(std::string_view(text).substr(at, 65536));
            if (!file->finish()) return;
            files.push_back(std::move(file));
          }
          const std::vector<std::string> placed = NewMessageFile::commitAll(files);
          auto folder = MailFolder::at(folder_);
          MailFolder::Change change(*folder);
          for (const std::string& name : placed) change.add(name, true);
          change.commit();
        },
        2000 + attempt * 3000);
    for (const std::string& name : agreeingFolder(folder_)) EXPECT_TRUE(whole(name)) << name << " is not whole";
  }
  ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
  for (const std::string& name : agreeingFolder(folder_)) EXPECT_TRUE(whole(name)) << name << " is not whole";
}

TEST_F(CrashSafety, DeliveriesKilledAtAnyMomentAreIndexedOnce) {
  storetest::SetRootNumber("Store Event Notification Mode", 4);
  ForgetDeliverySettings();
  const std::string source = storetest::Home() + "/queued.MAI";
  const std::string text = MessageText({"Subject: delivered"}, std::string(30000, 'd'));
  WriteBytes(source, text);
  const std::string mailbox = storetest::MailRoot() + "/P/MAILROOT/M";
  for (int attempt = 0; attempt < 5; ++attempt) {
    killAtRandom(
        [&](unsigned round) {
          // A delivery made again after a crash files the same item name.
          const std::string item = MessageName(1 + round / 2);
          if (FileMessageCopy(source, folder_, item) == 1) AnnounceDeliveredMessage(folder_, item, mailbox, true);
        },
        3000 + attempt * 4000);
    const std::set<std::string> listed = agreeingFolder(folder_);
    for (const std::string& name : listed)
      EXPECT_TRUE(ReadBytes(folder_ + "/" + name).ends_with("\r\n\r\n" + std::string(30000, 'd'))) << name;
  }
  storetest::DeleteRootValue("Store Event Notification Mode");
  ForgetDeliverySettings();
}

}  // namespace
}  // namespace zv::store
