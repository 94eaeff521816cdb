// A folder's message files: the kept listing is handed out again while the
// folder is unchanged and always equals a fresh reading after a change
// (added, deleted, replaced at the same name with the folder's time put
// back, renamed, not a regular file), told by a watch and by the stamp
// alone; with a watch, files beside the messages cost no new reading and a
// file rewritten in place does; by the stamp, a listing read in the tick of
// a change is not kept; the kept listings stay within their bound, least
// recently used first out.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/paths.h"
#include "store/api/message_file_listing.h"
#include "store/tests/store_test_home.h"

namespace zv::store {
namespace {

using storetest::WriteBytes;

struct Listed {
  std::string Name;
  uint64_t Size;
  time_t Created;
  bool operator==(const Listed&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Listed& l) {
  return out << l.Name << " " << l.Size << " " << l.Created;
}

// What a fresh reading finds: the platform's listing, regular files only.
std::vector<Listed> FreshReading(const std::string& folder) {
  std::vector<Listed> out;
  for (const zv::path::DirEntry& e : zv::path::list(folder, "*.MAI")) {
    struct stat info {};
    if (::lstat((folder + "/" + e.name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    out.push_back({e.name, e.size, e.created});
  }
  return out;
}

std::vector<Listed> Kept(const std::string& folder) {
  MessageFileList found = ListMessageFiles(folder, "*.MAI");
  EXPECT_EQ(found.Error, 0u);
  std::vector<Listed> out;
  for (const MessageFile& f : *found.Files) out.push_back({f.Name, f.Size, f.Created});
  return out;
}

uint64_t Reads() { return MessageFileSnapshots().Reads; }

// Puts a fixed modification time on a path, well in the past.
void SetTime(const std::string& path, time_t seconds) {
  struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// A folder of three messages and one other file, all older than any tick.
std::string SettledFolder(const std::string& name, time_t stamp) {
  const std::string folder = zv::path::resolve(storetest::FreshFolder(name));
  WriteBytes(folder + "/B1.MAI", "bee");
  WriteBytes(folder + "/a0.mai", "a");
  WriteBytes(folder + "/C2.MAI", "ceeeee");
  WriteBytes(folder + "/notes.txt", "x");
  for (const char* file : {"B1.MAI", "a0.mai", "C2.MAI", "notes.txt"}) SetTime(folder + "/" + file, stamp);
  SetTime(folder, stamp);
  return folder;
}

// Runs with a watch on the folder and with the stamp alone.
class MessageFileListingBy : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { SetMessageFileWatches(GetParam()); }
  void TearDown() override { SetMessageFileWatches(true); }
};

INSTANTIATE_TEST_SUITE_P(WatchOrStamp, MessageFileListingBy, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Watch" : "Stamp"; });

TEST_P(MessageFileListingBy, EqualsAFreshReadingAfterEveryChange) {
  const time_t stamp = ::time(nullptr) - 100;
  struct Case {
    const char* what;
    std::function<void(const std::string&)> change;
  };
  const std::vector<Case> cases = {
      {"added", [](const std::string& f) { WriteBytes(f + "/D3.MAI", "dd"); }},
      {"deleted", [](const std::string& f) { ASSERT_EQ(::unlink((f + "/B1.MAI").c_str()), 0); }},
      {"replaced whole at the same name, new size",
       [&](const std::string& f) {
         WriteBytes(f + "/.B1.MAI.new", "a longer message");
         ASSERT_EQ(::rename((f + "/.B1.MAI.new").c_str(), (f + "/B1.MAI").c_str()), 0);
         SetTime(f + "/B1.MAI", stamp);
       }},
      {"renamed", [](const std::string& f) { ASSERT_EQ(::rename((f + "/C2.MAI").c_str(), (f + "/E4.MAI").c_str()), 0); }},
      {"renamed to another case", [](const std::string& f) { ASSERT_EQ(::rename((f + "/a0.mai").c_str(), (f + "/A0.MAI").c_str()), 0); }},
      {"a folder and a link that are no messages",
       [](const std::string& f) {
         ASSERT_EQ(::mkdir((f + "/F5.MAI").c_str(), 0700), 0);
         ASSERT_EQ(::symlink((f + "/B1.MAI").c_str(), (f + "/G6.MAI").c_str()), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = SettledFolder("listing-change", stamp);
    ForgetMessageFiles(folder);
    ASSERT_EQ(Kept(folder), FreshReading(folder));
    const uint64_t read = Reads();
    ASSERT_EQ(Kept(folder), FreshReading(folder));
    EXPECT_EQ(Reads(), read) << "an unchanged folder is not read again";

    c.change(folder);
    // The folder's time put back as it was: a change within one tick of
    // the stamp.
    SetTime(folder, stamp);
    EXPECT_EQ(Kept(folder), FreshReading(folder));
    EXPECT_EQ(Reads(), read + 1);
  }
}

TEST(MessageFileListing, ByTheStampAListingReadInTheTickOfAChangeIsNotKept) {
  SetMessageFileWatches(false);
  const std::string folder = zv::path::resolve(storetest::FreshFolder("listing-recent"));
  WriteBytes(folder + "/A.MAI", "a");
  const uint64_t read = Reads();
  EXPECT_EQ(Kept(folder).size(), 1u);
  EXPECT_EQ(Kept(folder).size(), 1u);
  EXPECT_EQ(Reads(), read + 2);
  SetMessageFileWatches(true);
}

TEST(MessageFileListing, WithAWatchOnlyChangesOfMessagesCountAndInPlaceWritesDo) {
  const std::string folder = zv::path::resolve(storetest::FreshFolder("listing-watch"));
  WriteBytes(folder + "/A.MAI", "a");
  ForgetMessageFiles(folder);
  ASSERT_EQ(Kept(folder), FreshReading(folder));
  uint64_t read = Reads();
  // A lock taken and given back, a flag file replaced whole.
  WriteBytes(folder + "/TempLock.1.lck", "");
  ASSERT_EQ(::link((folder + "/TempLock.1.lck").c_str(), (folder + "/TempLock").c_str()), 0);
  ASSERT_EQ(::unlink((folder + "/TempLock.1.lck").c_str()), 0);
  ASSERT_EQ(::unlink((folder + "/TempLock").c_str()), 0);
  ASSERT_TRUE(zv::path::writeFileAtomic(folder + "/_CHANGE.DTY", "flag"));
  EXPECT_EQ(Kept(folder), FreshReading(folder));
  EXPECT_EQ(Reads(), read);

  const int fd = ::open((folder + "/A.MAI").c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "more", 4), 4);
  ::close(fd);
  EXPECT_EQ(Kept(folder), FreshReading(folder));
  EXPECT_EQ(Reads(), read + 1);
}

// A child made by fork that lists the folder too must not take the
// parent's news of the change away (they would share one watch queue).
TEST(MessageFileListing, AChildThatListsTheFolderLeavesTheParentsWatchAlone) {
  const std::string folder = zv::path::resolve(storetest::FreshFolder("listing-fork"));
  WriteBytes(folder + "/A.MAI", "a");
  ForgetMessageFiles(folder);
  ASSERT_EQ(Kept(folder), FreshReading(folder));
  const pid_t child = ::fork();
  if (child == 0) {
    // Another listing of the folder: the child reads the watch's news.
    ListMessageFiles(folder, "_*.DTY");
    WriteBytes(folder + "/B.MAI", "b");
    ListMessageFiles(folder, "_*.DTY");
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(Kept(folder), FreshReading(folder));
  EXPECT_EQ(Kept(folder).size(), 2u);
}

TEST(MessageFileListing, AFolderThisProcessChangedIsReadAgain) {
  const std::string folder = SettledFolder("listing-forget", ::time(nullptr) - 100);
  Kept(folder);
  const uint64_t read = Reads();
  ForgetMessageFiles(folder);
  Kept(folder);
  EXPECT_EQ(Reads(), read + 1);
}

// A delivery changes the folder and drops its listing each time: the
// folder's watch stays for the next listing instead of being made again.
TEST(MessageFileListing, AFolderThatGetsOneMessageAtATimeKeepsItsWatch) {
  const std::string folder = SettledFolder("listing-deliveries", ::time(nullptr) - 100);
  Kept(folder);
  const uint64_t added = MessageFileSnapshots().WatchesAdded;
  for (int i = 0; i < 5; ++i) {
    WriteBytes(folder + "/D" + std::to_string(i) + ".MAI", "delivered");
    ForgetMessageFiles(folder);
    EXPECT_EQ(Kept(folder), FreshReading(folder)) << i;
    // A change the process did not announce is seen by the kept watch.
    WriteBytes(folder + "/E" + std::to_string(i) + ".MAI", "dropped");
    EXPECT_EQ(Kept(folder), FreshReading(folder)) << i;
  }
  EXPECT_EQ(MessageFileSnapshots().WatchesAdded, added);
  // A folder put anew at the path gets a watch of its own.
  const std::string moved = folder + ".old";
  ASSERT_EQ(::rename(folder.c_str(), moved.c_str()), 0);
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  WriteBytes(folder + "/N.MAI", "new folder");
  EXPECT_EQ(Kept(folder), FreshReading(folder));
  EXPECT_EQ(MessageFileSnapshots().WatchesAdded, added + 1);
}

TEST(MessageFileListing, AMissingFolderIsPathNotFound) {
  const std::string folder = zv::path::resolve(storetest::FreshFolder("listing-missing")) + "/none";
  MessageFileList found = ListMessageFiles(folder, "*.MAI");
  EXPECT_EQ(found.Error, 3u);
  ASSERT_NE(found.Files, nullptr);
  EXPECT_TRUE(found.Files->empty());
}

TEST(MessageFileListing, KeptListingsStayWithinTheirBound) {
  const size_t limit = MessageFileSnapshotLimit();
  const time_t stamp = ::time(nullptr) - 100;
  const std::string one = SettledFolder("listing-bound-1", stamp);
  const std::string two = SettledFolder("listing-bound-2", stamp);
  const std::string three = SettledFolder("listing-bound-3", stamp);
  for (const std::string& f : {one, two, three}) ForgetMessageFiles(f);
  SetMessageFileSnapshotLimit(9);  // two folders of three messages, each one more
  Kept(one);
  Kept(two);
  Kept(three);
  EXPECT_EQ(MessageFileSnapshots().Listings, 2u);
  EXPECT_EQ(MessageFileSnapshots().Files, 6u);

  uint64_t read = Reads();
  Kept(three);
  EXPECT_EQ(Reads(), read) << "the most recent listing is kept";
  Kept(one);
  EXPECT_EQ(Reads(), read + 1) << "the least recently used went first";

  SetMessageFileSnapshotLimit(3);  // smaller than any folder: nothing is kept
  EXPECT_EQ(MessageFileSnapshots().Files, 0u);
  read = Reads();
  EXPECT_EQ(Kept(two), FreshReading(two));
  EXPECT_EQ(Kept(two), FreshReading(two));
  EXPECT_EQ(Reads(), read + 2);
  SetMessageFileSnapshotLimit(limit);
}

}  // namespace
}  // namespace zv::store
