// Plain folders: adding, removing and renaming directories below a path,
// the "*." listing, and paths that lead out of the mail root.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "store/api/plain_folders.h"
#include "store/tests/store_test_home.h"

namespace zv::store {
namespace {

using storetest::Exists;
using storetest::MailRoot;
using storetest::WriteBytes;

std::string Base() { return MailRoot() + "/P/MAILROOT/m"; }

// Both texts are cut to their fields and always terminated. The name may be left out where only
// the path matters, as in a listing.
PlainFolderRecord Record(const std::string& path, const char* name = "") {
  PlainFolderRecord record{};
  snprintf(record.Path, sizeof record.Path, "%s", path.c_str());
  snprintf(record.Name, sizeof record.Name, "%s", name);
  return record;
}

// The one record carries the path in and each name out. A refused path and an empty result look
// the same here, so tests of refusal call FolderFindFirst themselves.
std::vector<std::string> ListAll(const std::string& path) {
  std::vector<std::string> names;
  PlainFolderRecord record = Record(path);
  for (int found = FolderFindFirst(record); found; found = FolderFindNext(record)) names.push_back(record.Name);
  return names;
}

class PlainFolders : public ::testing::Test {
 protected:
  void SetUp() override { storetest::FreshPostoffice({"MAILROOT/m"}); }
};

// The name decides, not the kind of entry: the directory Sent.Old is left out for its extension,
// while the plain file NOTES is listed.
TEST_F(PlainFolders, ListingTakesNamesWithoutAnExtension) {
  storetest::MakeFolder(Base() + "/Inbox");
  storetest::MakeFolder(Base() + "/Sent.Old");
  WriteBytes(Base() + "/NOTES", "a file without extension");
  WriteBytes(Base() + "/_index.xml", "<BASEELEMENT/>");
  EXPECT_EQ(ListAll(Base()), (std::vector<std::string>{".", "..", "Inbox", "NOTES"}));

  // After the end it stays at the end; closing says 0 as well.
  PlainFolderRecord record = Record(Base());
  ASSERT_EQ(FolderFindFirst(record), 1);
  while (FolderFindNext(record)) {
  }
  EXPECT_EQ(FolderFindNext(record), 0);
  EXPECT_EQ(FolderFindClose(record), 0);
  // This time the listing is closed with entries still to come, and the next call must give 0
  // instead of going on.
  ASSERT_EQ(FolderFindFirst(record), 1);
  EXPECT_EQ(FolderFindClose(record), 0);
  EXPECT_EQ(FolderFindNext(record), 0);
}

TEST_F(PlainFolders, EachThreadHasItsOwnListing) {
  storetest::MakeFolder(Base() + "/A");
  storetest::MakeFolder(Base() + "/Other/B");
  PlainFolderRecord record = Record(Base());
  ASSERT_EQ(FolderFindFirst(record), 1);  // "."
  std::vector<std::string> elsewhere;
  // A whole listing runs on the other thread between two steps of this one. With shared state,
  // this thread would then be at the end instead of at its second entry.
  std::thread([&] { elsewhere = ListAll(Base() + "/Other"); }).join();
  EXPECT_EQ(elsewhere, (std::vector<std::string>{".", "..", "B"}));
  ASSERT_EQ(FolderFindNext(record), 1);
  EXPECT_STREQ(record.Name, "..");
  ASSERT_EQ(FolderFindNext(record), 1);
  EXPECT_STREQ(record.Name, "A");
}

TEST_F(PlainFolders, AddRemoveAndRename) {
  PlainFolderRecord add = Record(Base(), "Projects");
  ASSERT_EQ(FolderAdd(add), 1);
  EXPECT_TRUE(std::filesystem::is_directory(Base() + "/Projects"));
  EXPECT_EQ(FolderAdd(add), 0);                            // exists
  EXPECT_EQ(FolderAdd(Record(Base() + "/No/Such", "X")), 0);  // the parent must exist
  EXPECT_FALSE(Exists(Base() + "/No"));
  PlainFolderRecord get = Record(Base(), "anything");
  // Succeeds although no entry has that name, and leaves the name as it was given.
  EXPECT_EQ(FolderGet(get), 1);
  EXPECT_STREQ(get.Name, "anything");

  // Rename, never over an existing entry (of any case); a change of case only is a rename.
  storetest::MakeFolder(Base() + "/taken");
  // On a file system that tells case apart, TAKEN would be free; the clash with taken has to be
  // found by comparing without case.
  EXPECT_EQ(FolderEdit(Record(Base(), "Projects"), Record(Base(), "TAKEN")), 0);
  // The source is found in any case too, and the two paths may differ, so an edit can also move a
  // folder under another parent.
  ASSERT_EQ(FolderEdit(Record(Base(), "projects"), Record(Base() + "/taken", "Moved")), 1);
  EXPECT_TRUE(std::filesystem::is_directory(Base() + "/taken/Moved"));
  // The only entry matching the new name is the folder being renamed, so it must not count as
  // taken.
  ASSERT_EQ(FolderEdit(Record(Base() + "/taken", "Moved"), Record(Base() + "/taken", "MOVED")), 1);
  EXPECT_TRUE(std::filesystem::is_directory(Base() + "/taken/MOVED"));

  // Only an empty directory is removed.
  WriteBytes(Base() + "/taken/MOVED/keep.MAI", "keep");
  EXPECT_EQ(FolderRemove(Record(Base() + "/taken", "MOVED")), 0);
  EXPECT_TRUE(Exists(Base() + "/taken/MOVED/keep.MAI"));
  std::filesystem::remove(Base() + "/taken/MOVED/keep.MAI");
  EXPECT_EQ(FolderRemove(Record(Base() + "/taken", "moved")), 1);
  EXPECT_FALSE(Exists(Base() + "/taken/MOVED"));
}

// Each call is refused by its return value, and the checks at the end make sure that nothing was
// created, moved or removed on the way.
TEST_F(PlainFolders, PathsOutsideTheMailRootAreRefused) {
  std::string outside = storetest::FreshFolder("plain-outside");
  storetest::MakeFolder(outside + "/Victim");
  ASSERT_EQ(::symlink(outside.c_str(), (Base() + "/link").c_str()), 0);
  // The mail root with a 2 added begins with the same text as the root but is a different folder,
  // so a bare prefix comparison would let it through.
  const std::vector<std::string> paths = {
      outside,
      Base() + "/../../../../../work/plain-outside",
      Base() + "/link",
      MailRoot() + "2",
      "relative/path",
  };
  for (const std::string& path : paths) {
    EXPECT_EQ(FolderAdd(Record(path, "New")), 0) << path;
    EXPECT_EQ(FolderRemove(Record(path, "Victim")), 0) << path;
    EXPECT_EQ(FolderEdit(Record(path, "Victim"), Record(Base(), "Taken")), 0) << path;
    PlainFolderRecord list = Record(path);
    EXPECT_EQ(FolderFindFirst(list), 0) << path;
  }
  // Names are single components.
  storetest::MakeFolder(Base() + "/Inbox");
  // Parent steps, separators and the empty name are refused for adding, for removing and as the
  // target of a rename. Inbox is the source each time, so it must still be there afterwards.
  for (const char* name : {"..", "Inbox/..", "link/Victim", ""}) {
    EXPECT_EQ(FolderAdd(Record(Base(), name)), 0) << name;
    EXPECT_EQ(FolderRemove(Record(Base(), name)), 0) << name;
    EXPECT_EQ(FolderEdit(Record(Base(), "Inbox"), Record(Base(), name)), 0) << name;
  }
  EXPECT_TRUE(std::filesystem::is_directory(Base() + "/Inbox"));
  EXPECT_TRUE(std::filesystem::is_directory(outside + "/Victim"));
  EXPECT_FALSE(Exists(outside + "/New"));
  EXPECT_FALSE(Exists(Base() + "/Taken"));
  // The mail root itself may be listed.
  EXPECT_GE(ListAll(MailRoot()).size(), 3u);
}

}  // namespace
}  // namespace zv::store
