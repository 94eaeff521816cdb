// File lookups, ages, item names and recursive deletion on real folders.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "common/files.h"
#include "common/item_names.h"
#include "common/tests/test_home.h"

namespace {

namespace fs = std::filesystem;

void writeFile(const std::string& path, const std::string& data) { std::ofstream(path, std::ios::binary) << data; }

// Sets a file's last write time to now minus the given seconds.
void ageFile(const std::string& path, int64_t seconds) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  struct timespec times[2] = {now, now};
  times[1].tv_sec -= seconds;
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(Files, LookupsWithoutRegardToCaseAndWithWildcards) {
  std::string folder = common_test::freshFolder("lookups");
  fs::create_directories(folder + "/mailroot/Inbox");
  writeFile(folder + "/mailroot/Inbox/B.MAI", "bb");
  writeFile(folder + "/mailroot/Inbox/a.mai", "a");
  writeFile(folder + "/mailroot/Inbox/notes.txt", "notes!");

  const struct {
    std::string path;
    int exists;
    int64_t size;
  } cases[] = {
      {folder + "/mailroot/Inbox/B.MAI", 1, 2},
      {folder + "/MAILROOT/INBOX/b.mai", 1, 2},
      {folder + "\\MAILROOT\\Inbox\\notes.txt", 1, 6},
      {folder + "/mailroot/Inbox/*.MAI", 1, 1},  // the first match in name order is a.mai
      {folder + "/mailroot/Inbox/*.*", 1, 1},
      {folder + "/mailroot/Inbox/*.xml", 0, 0},
      {folder + "/mailroot/Inbox", 1, 0},  // a folder exists and has no size
      {folder + "/mailroot/Outbox/*.*", 0, 0},
      {folder + "/mailroot/Inbox/c.mai", 0, 0},
      {"", 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileExists(c.path.c_str()), c.exists) << c.path;
    EXPECT_EQ(GetFileSizeByName(c.path.c_str()), c.size) << c.path;
  }
}

TEST(Files, AgeOfAFreshFile) {
  std::string path = common_test::freshFolder("fresh") + "/new.tab";
  writeFile(path, "x");
  const struct {
    int unit;
    int64_t age;
  } cases[] = {{1, 0}, {2, 1}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {0, 0}, {8, 0}};
  for (const auto& c : cases) EXPECT_EQ(GetFileAge(path.c_str(), c.unit), c.age) << "unit " << c.unit;
  EXPECT_LT(GetFileAge(path.c_str(), 7), 1000);
  EXPECT_GE(GetFileAge(path.c_str(), 7), 0);
}

TEST(Files, AgeCountsEveryMonthAsThirtyDays) {
  std::string folder = common_test::freshFolder("aged");
  std::string forty = folder + "/forty.sav";
  std::string older = folder + "/older.sav";
  writeFile(forty, "x");
  writeFile(older, "x");
  ageFile(forty, 40 * 86400);          // reads as 10 February 1601
  ageFile(older, 400 * 86400 + 3725);  // 5 February 1602, 01:02:05
  const struct {
    const std::string* path;
    int unit;
    int64_t age;
  } cases[] = {
      {&forty, 1, 0},   {&forty, 2, 2},       {&forty, 3, 39},        {&forty, 4, 39 * 24},
      {&forty, 6, 39 * 86400},
      {&older, 1, 1},   {&older, 2, 14},      {&older, 3, 365 + 30 + 4},
      {&older, 4, 399 * 24 + 1}, {&older, 5, (399 * 24 + 1) * 60 + 2}, {&older, 6, ((399 * 24 + 1) * 60 + 2) * 60 + 5},
  };
  for (const auto& c : cases) EXPECT_EQ(GetFileAge(c.path->c_str(), c.unit), c.age) << *c.path << " unit " << c.unit;
  EXPECT_EQ(GetFileAge((folder + "/missing.sav").c_str(), 3), 0);
  EXPECT_EQ(GetFileAge((folder + "/FORTY.*").c_str(), 3), 39);
}

// 32 upper-case hexadecimal digits followed by the extension.
bool isItemName(const std::string& name, const std::string& extension) {
  if (name.size() != 32 + extension.size() || !name.ends_with(extension)) return false;
  for (size_t i = 0; i < 32; ++i)
    if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'A' && name[i] <= 'F'))) return false;
  return true;
}

TEST(Files, NewItemNames) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    char name[64];
    memset(name, 'Z', sizeof name);
    EXPECT_EQ(NewMessageFileName(name), 0);
    EXPECT_EQ(strlen(name), 36u);
    EXPECT_TRUE(isItemName(name, ".MAI")) << name;
    seen.insert(name);
  }
  EXPECT_EQ(seen.size(), 50u);
  char contact[37];
  NewContactFileName(contact);
  EXPECT_TRUE(isItemName(contact, ".VCF")) << contact;
}

TEST(DeleteDirectoryTree, RemovesReadOnlyFilesAndSubFolders) {
  std::string folder = common_test::freshFolder("tree") + "/Postoffice";
  fs::create_directories(folder + "/MAILROOT/Inbox/Deep");
  fs::create_directories(folder + "/Locked");
  writeFile(folder + "/readonly.tab", "r");
  chmod((folder + "/readonly.tab").c_str(), 0444);
  writeFile(folder + "/MAILROOT/Inbox/1.MAI", "m");
  writeFile(folder + "/MAILROOT/Inbox/Deep/2.MAI", "m");
  writeFile(folder + "/Locked/inside.txt", "i");
  writeFile(folder + "/MAILROOT/.hidden", "h");
  writeFile(folder + "/MAILROOT/._index.xml.12.0.0badcafe.zvtmp", "left by a crashed writer");
  chmod((folder + "/Locked").c_str(), 0555);

  EXPECT_EQ(DeleteDirectoryTree(folder.c_str()), 1);
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(fs::exists(common_test::testRoot() + "/tree"));
}

TEST(DeleteDirectoryTree, FollowsNoLinksAndResolvesCase) {
  std::string root = common_test::freshFolder("links");
  fs::create_directories(root + "/outside");
  writeFile(root + "/outside/keep.txt", "keep");
  fs::create_directories(root + "/victim/sub");
  fs::create_directory_symlink(root + "/outside", root + "/victim/sub/link");
  fs::create_directory_symlink(root + "/outside", root + "/alias");

  EXPECT_EQ(DeleteDirectoryTree((root + "\\VICTIM").c_str()), 1);
  EXPECT_FALSE(fs::exists(root + "/victim"));
  EXPECT_TRUE(fs::exists(root + "/outside/keep.txt"));

  EXPECT_EQ(DeleteDirectoryTree((root + "/alias").c_str()), 0);  // a link is not a folder to empty
  EXPECT_TRUE(fs::exists(root + "/outside/keep.txt"));
}

TEST(DeleteDirectoryTree, NothingToDelete) {
  std::string root = common_test::freshFolder("nothing");
  writeFile(root + "/file.txt", "f");
  fs::create_directories(root + "/empty");
  EXPECT_EQ(DeleteDirectoryTree(""), 0);
  EXPECT_EQ(DeleteDirectoryTree((root + "/missing").c_str()), 0);
  EXPECT_EQ(DeleteDirectoryTree((root + "/file.txt").c_str()), 0);
  EXPECT_TRUE(fs::exists(root + "/file.txt"));
  EXPECT_EQ(DeleteDirectoryTree((root + "/empty").c_str()), 1);
  EXPECT_FALSE(fs::exists(root + "/empty"));
}

}  // namespace
