// Paths: separators, the case-insensitive resolver, sorted listings, the
// wildcard rules, whole-file replacement and the Win32 error codes.
#include "platform/paths.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "test_support.h"
#include "testsupport/files.h"

namespace {

using namespace zv::path;

void touch(const std::string& file, const std::string& text = "x") { std::ofstream(file) << text; }

class PathsTest : public ::testing::Test {
 protected:
  zvtest::TempHome home;
};

TEST(PathText, SeparatorsJoinParentAndName) {
  EXPECT_EQ(toNative("C:\\a\\b/c"), "C:/a/b/c");
  struct Case {
    const char *a, *b, *joined;
  } joins[] = {{"/a", "b", "/a/b"}, {"/a/", "b", "/a/b"}, {"/a", "/b", "/a/b"},  {"a\\", "\\b\\c", "a/b/c"},
               {"", "b", "b"},      {"/a", "", "/a"},     {"/", "b", "/b"}};
  for (const Case& c : joins) EXPECT_EQ(join(c.a, c.b), c.joined) << c.a << " + " << c.b;
  struct Split {
    const char *path, *parent, *name;
  } splits[] = {{"/a/b/c.txt", "/a/b", "c.txt"}, {"a\\b", "a", "b"}, {"/a", "/", "a"},
                {"name", "", "name"},           {"/a/b/", "/a", "b"}, {"/", "", ""}};
  for (const Split& s : splits) {
    EXPECT_EQ(parent(s.path), s.parent) << s.path;
    EXPECT_EQ(fileName(s.path), s.name) << s.path;
  }
}

TEST_F(PathsTest, ResolveMatchesComponentsWithoutCase) {
  ASSERT_TRUE(createDirectories(home.path("data/POSTOFFICES/Main/Inbox")));
  touch(home.path("data/POSTOFFICES/Main/Inbox/_index.xml"));
  EXPECT_EQ(resolve(home.path("DATA\\postoffices\\main\\INBOX\\_INDEX.XML")),
            home.path("data/POSTOFFICES/Main/Inbox/_index.xml"));
  // From the first missing component on, the rest stays as given.
  EXPECT_EQ(resolve(home.path("Data/PostOffices/New/Sub/File.TXT")), home.path("data/POSTOFFICES/New/Sub/File.TXT"));
  ASSERT_TRUE(createDirectories(home.path("DATA/postoffices/NEW")));
  EXPECT_TRUE(exists(home.path("data/POSTOFFICES/New")));
  std::vector<std::string> names;
  for (const DirEntry& e : list(home.path("data/POSTOFFICES"))) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Main", "NEW"}));  // missing ones get the case given
}

TEST_F(PathsTest, AnExactMatchWinsOverOtherCases) {
  touch(home.path("Mail"), "upper");
  touch(home.path("mail"), "lower");
  std::string text;
  ASSERT_TRUE(readFile(home.path("mail"), text));
  EXPECT_EQ(text, "lower");
  ASSERT_TRUE(readFile(home.path("Mail"), text));
  EXPECT_EQ(text, "upper");
  EXPECT_EQ(resolve(home.path("MAIL")), home.path("Mail"));  // the first in byte order
}

// Several names of one folder at once answer as resolve() answers each.
TEST_F(PathsTest, NamesResolvedTogetherAreThoseResolvedOneByOne) {
  ::mkdir(home.path("r").c_str(), 0700);
  touch(home.path("r/_activity.tab"));
  touch(home.path("r/_Activity.BLK"));
  touch(home.path("r/_ACTIVITY.BLK"));
  touch(home.path("r/_activity.blK"));
  // The last is there as spelt after names that are not, beside a spelling
  // first in byte order.
  const std::vector<std::string_view> names = {"_activity.tab", "_activity.blk", "_activity.tmp", "_ACTIVITY.TAB",
                                               "_activity.blK"};
  for (const std::string& folder : {home.path("r"), home.path("r") + "/", home.path("missing")}) {
    std::vector<std::string> oneByOne;
    for (std::string_view name : names) oneByOne.push_back(resolve(join(folder, name)));
    EXPECT_EQ(resolveNames(folder, names), oneByOne) << folder;
  }
  EXPECT_EQ(resolveNames(home.path("r"), names)[1], home.path("r/_ACTIVITY.BLK"));
  EXPECT_EQ(resolveNames(home.path("r"), names)[2], home.path("r/_activity.tmp"));
  EXPECT_EQ(resolveNames(home.path("r"), names)[4], home.path("r/_activity.blK"));
}

// A folder's own name known to have no other spelling there is answered as
// spelt; other names, other spellings of it and other folders are looked up
// as ever, and so is the name itself once the scope ends.
TEST_F(PathsTest, SoleSpellingsAnswerOnlyTheirNamesInTheirFolder) {
  ::mkdir(home.path("a").c_str(), 0700);
  ::mkdir(home.path("b").c_str(), 0700);
  touch(home.path("a/Other.TXT"));
  touch(home.path("b/_INDEX.XML"));
  {
    SoleSpellings sole(home.path("a") + "/", {"_index.xml"});
    EXPECT_EQ(resolve(home.path("a/_index.xml")), home.path("a/_index.xml"));
    EXPECT_EQ(resolve(home.path("a/other.txt")), home.path("a/Other.TXT"));
    EXPECT_EQ(resolve(home.path("b/_index.xml")), home.path("b/_INDEX.XML"));
    // Made as spelt meanwhile: found as spelt.
    touch(home.path("a/_index.xml"));
    EXPECT_TRUE(exists(home.path("a/_index.xml")));
    ::unlink(home.path("a/_index.xml").c_str());
  }
  touch(home.path("a/_Index.xml"));
  EXPECT_EQ(resolve(home.path("a/_index.xml")), home.path("a/_Index.xml"));
}

// A name that is missing in every spelling is answered from the folder's
// last listing while the folder is unchanged: a spelling that comes since is
// found, even when the folder's modification time is set back.
TEST_F(PathsTest, AMissingNameIsFoundOnceAnySpellingOfItComes) {
  for (int files : {300, 2}) {
    SCOPED_TRACE(files);
    const std::string folder = home.path("Folder" + std::to_string(files));
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    for (int i = 0; i < files; ++i) touch(folder + "/" + std::to_string(i) + ".MAI");
    // Stamps well before the listing, so that the listing may be remembered.
    const timespec old[2] = {{1700000000, 0}, {1700000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), old, 0), 0);
    struct Case {
      const char* arrives;   // the spelling that comes
      const char* lookedUp;  // the spelling asked for
      bool setBack;          // the folder's modification time set back after
    };
    for (const Case& c : {Case{"_Index.Xml", "_index.xml", false}, Case{"_folder.dat", "_FOLDER.DAT", true},
                          Case{"Sub.tmp", "SUB.TMP", false}}) {
      SCOPED_TRACE(c.arrives);
      // A listing is remembered only once the clock has passed the folder's
      // last change.
      struct stat now {};
      ASSERT_EQ(::stat(folder.c_str(), &now), 0);
      for (timespec t{};
           clock_gettime(CLOCK_REALTIME_COARSE, &t) == 0 &&
           (t.tv_sec < now.st_ctim.tv_sec || (t.tv_sec == now.st_ctim.tv_sec && t.tv_nsec <= now.st_ctim.tv_nsec));)
        std::this_thread::yield();
      // Asked twice while missing: the second answer may come from the listing.
      EXPECT_EQ(resolve(folder + "/" + c.lookedUp), folder + "/" + c.lookedUp);
      EXPECT_EQ(resolve(folder + "/" + c.lookedUp), folder + "/" + c.lookedUp);
      touch(folder + "/" + c.arrives);
      if (c.setBack) {
        ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), old, 0), 0);
      }
      EXPECT_EQ(resolve(folder + "/" + c.lookedUp), folder + "/" + c.arrives);
      EXPECT_TRUE(exists(folder + "/" + c.lookedUp));
      // Gone again: missing again.
      ASSERT_EQ(::unlink((folder + "/" + c.arrives).c_str()), 0);
      ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), old, 0), 0);
      EXPECT_EQ(resolve(folder + "/" + c.lookedUp), folder + "/" + c.lookedUp);
      EXPECT_FALSE(exists(folder + "/" + c.lookedUp));
    }
  }
}

// Subfolders this process makes go into the remembered listing of their
// folder; one another process makes sends the next look-up to the folder.
TEST_F(PathsTest, OwnNewSubfoldersAreRememberedAndOthersAreListed) {
  const std::string folder = home.path("Root");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(::mkdir((folder + "/box" + std::to_string(i)).c_str(), 0755), 0);
  const timespec old[2] = {{1700000000, 0}, {1700000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), old, 0), 0);
  struct stat now {};
  ASSERT_EQ(::stat(folder.c_str(), &now), 0);
  for (timespec t{};
       clock_gettime(CLOCK_REALTIME_COARSE, &t) == 0 &&
       (t.tv_sec < now.st_ctim.tv_sec || (t.tv_sec == now.st_ctim.tv_sec && t.tv_nsec <= now.st_ctim.tv_nsec));)
    std::this_thread::yield();
  EXPECT_EQ(resolve(folder + "/missing"), folder + "/missing");
  const uint64_t listed = caseFreeListings();
  struct Case {
    const char* made;      // the spelling made here
    const char* lookedUp;  // the spelling asked for after
  };
  for (const Case& c : {Case{"New1", "new1"}, Case{"second", "SECOND"}, Case{"Third/Deeper", "THIRD/Deeper"}}) {
    SCOPED_TRACE(c.made);
    ASSERT_TRUE(createDirectories(folder + "/" + c.made));
    EXPECT_EQ(resolve(folder + "/" + c.lookedUp), folder + "/" + c.made);
    EXPECT_EQ(resolve(folder + "/missing"), folder + "/missing");
  }
  // Made below an opened folder, then noted: remembered the same way.
  Seen seen;
  const std::string opened = resolve(folder + "/Opened", seen);
  ASSERT_TRUE(seen.missing);
  const int root = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(root, 0);
  ASSERT_EQ(::mkdirat(root, "Opened", 0700), 0);
  ::close(root);
  noteMadeFolder(opened, seen);
  EXPECT_EQ(resolve(folder + "/OPENED"), folder + "/Opened");
  EXPECT_EQ(resolve(folder + "/missing"), folder + "/missing");
  EXPECT_EQ(caseFreeListings(), listed);

  // Made by another process: the folder is listed again and the name found.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(::mkdir((folder + "/Foreign").c_str(), 0755) == 0 ? 0 : 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(resolve(folder + "/foreign"), folder + "/Foreign");
  EXPECT_GT(caseFreeListings(), listed);
  // And a name this process makes after that is found too.
  ASSERT_TRUE(createDirectories(folder + "/Fourth"));
  EXPECT_EQ(resolve(folder + "/fourth"), folder + "/Fourth");
  // Once the kept names are dropped, the folder is listed again and answers
  // as before.
  forgetCaseFreeListings();
  const uint64_t beforeForget = caseFreeListings();
  EXPECT_EQ(resolve(folder + "/fourth"), folder + "/Fourth");
  EXPECT_EQ(resolve(folder + "/missing"), folder + "/missing");
  EXPECT_GT(caseFreeListings(), beforeForget);
}

// A folder large enough to have its entries looked at on several threads
// lists each entry once, in order, with its own size, stamp and kind.
TEST_F(PathsTest, ALargeFolderListsEveryEntryWithItsOwnStamp) {
  const std::string folder = home.path("Large");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  constexpr int kEntries = 3001;
  auto nameOf = [](int i) {
    char name[32];
    snprintf(name, sizeof name, "%05d.MAI", i);
    return std::string(name);
  };
  for (int i = 0; i < kEntries; ++i) {
    const std::string path = folder + "/" + nameOf(i);
    if (i % 500 == 7) {
      ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
      continue;
    }
    touch(path, std::string(static_cast<size_t>(i % 97), 'x'));
    const timespec stamp[2] = {{1700000000 + i, 0}, {1700000000 + i, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), stamp, 0), 0);
  }
  const std::vector<DirEntry> entries = list(folder, "*.MAI");
  ASSERT_EQ(entries.size(), static_cast<size_t>(kEntries));
  for (int i = 0; i < kEntries; ++i) {
    const DirEntry& entry = entries[static_cast<size_t>(i)];
    ASSERT_EQ(entry.name, nameOf(i));
    EXPECT_EQ(entry.isDirectory, i % 500 == 7) << entry.name;
    if (entry.isDirectory) continue;
    EXPECT_EQ(entry.size, static_cast<uint64_t>(i % 97)) << entry.name;
    EXPECT_EQ(entry.modified, static_cast<time_t>(1700000000 + i)) << entry.name;
  }
  // Handed over in pieces: full ones but the last, together the listing by name.
  std::vector<size_t> sizes;
  std::vector<DirEntry> pieces;
  ASSERT_TRUE(listNamesInPieces(folder, "*.MAI", nullptr, 512, [&](std::vector<DirEntry>&& piece) {
    sizes.push_back(piece.size());
    for (DirEntry& entry : piece) pieces.push_back(std::move(entry));
  }));
  ASSERT_EQ(sizes.size(), static_cast<size_t>(kEntries + 511) / 512);
  for (size_t i = 0; i + 1 < sizes.size(); ++i) EXPECT_EQ(sizes[i], 512u);
  std::sort(pieces.begin(), pieces.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  ASSERT_EQ(pieces.size(), static_cast<size_t>(kEntries));
  for (int i = 0; i < kEntries; ++i) {
    EXPECT_EQ(pieces[static_cast<size_t>(i)].name, nameOf(i));
    EXPECT_EQ(pieces[static_cast<size_t>(i)].isDirectory, i % 500 == 7);
  }
  setLastError(0);
  EXPECT_FALSE(listNamesInPieces(home.path("missing"), "*", nullptr, 512, [](std::vector<DirEntry>&&) { FAIL(); }));
  EXPECT_EQ(lastError(), 3u);
}

// A folder large enough to be read by parts of its hash range (where the
// file system indexes it so) lists every entry once, in pieces as in one.
TEST_F(PathsTest, ALargeFolderInPiecesListsEveryEntryOnce) {
  const std::string folder = home.path("Ranges");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  std::vector<std::string> names;
  for (unsigned i = 0; i < 9000; ++i) {
    char name[48];
    snprintf(name, sizeof name, "%08X%024X.MAI", i * 2654435761u, i);
    names.push_back(name);
    touch(folder + "/" + name, "");
  }
  ASSERT_EQ(::mkdir((folder + "/Sub").c_str(), 0755), 0);
  names.push_back("Sub");
  std::sort(names.begin(), names.end());
  std::vector<std::string> listed;
  bool subIsFolder = false;
  ASSERT_TRUE(listNamesInPieces(folder, "*", nullptr, 1024, [&](std::vector<DirEntry>&& piece) {
    for (const DirEntry& entry : piece) {
      listed.push_back(entry.name);
      if (entry.name == "Sub") subIsFolder = entry.isDirectory;
    }
  }));
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, names);
  EXPECT_TRUE(subIsFolder);
}

// Paths that exist as spelt and paths that need the walk give what the walk
// gives, through links, past missing components and around "." and "..".
TEST_F(PathsTest, ResolveGivesTheWalksAnswerForEveryKindOfPath) {
  ASSERT_TRUE(createDirectories(home.path("data/Mixed/Sub")));
  touch(home.path("data/Mixed/Sub/file.txt"));
  touch(home.path("data/123"));
  touch(home.path("data/abc"));
  touch(home.path("data/ABC"));
  touch(home.path("data/xyz"));
  touch(home.path("data/xYz"));
  ASSERT_EQ(symlink("Mixed", home.path("data/Link").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", home.path("data/Dangling").c_str()), 0);
  struct Case {
    const char *given, *resolved;
  } cases[] = {
      {"data/Mixed/Sub/file.txt", "data/Mixed/Sub/file.txt"},
      {"DATA/mixed/SUB/FILE.TXT", "data/Mixed/Sub/file.txt"},
      {"data/Link/Sub/file.txt", "data/Link/Sub/file.txt"},
      {"data/LINK/sub/File.Txt", "data/Link/Sub/file.txt"},
      {"data/Dangling", "data/Dangling"},
      {"data/dangling", "data/Dangling"},
      {"data/dangling/below", "data/Dangling/below"},
      {"data/Missing/Sub", "data/Missing/Sub"},
      {"data/MIXED/missing/FILE.TXT", "data/Mixed/missing/FILE.TXT"},
      {"data/123", "data/123"},
      {"data/456/Sub", "data/456/Sub"},
      {"data/Abc", "data/ABC"},  // the first in byte order
      {"data/XYZ", "data/xYz"},
      {"data/Mixed/", "data/Mixed"},
      {"data//mixed", "data/Mixed"},
      {"data/./Mixed", "data/./Mixed"},
      {"data/Mixed/../mixed", "data/Mixed/../Mixed"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolve(home.path(c.given)), home.path(c.resolved)) << c.given;
    // What the resolver says it saw is what a look at its answer finds.
    Seen seen;
    const std::string resolved = resolve(home.path(c.given), seen);
    EXPECT_EQ(resolved, home.path(c.resolved)) << c.given;
    EXPECT_FALSE(seen.exists && seen.missing) << c.given;
    struct stat now {};
    const bool there = ::lstat(resolved.c_str(), &now) == 0;
    if (seen.exists) {
      ASSERT_TRUE(there) << c.given;
      EXPECT_EQ(seen.info.st_ino, now.st_ino) << c.given;
      EXPECT_EQ(seen.info.st_mode, now.st_mode) << c.given;
    }
    if (seen.missing) {
      EXPECT_FALSE(there) << c.given;
      struct stat folder {};
      ASSERT_EQ(::lstat(parent(resolved).c_str(), &folder), 0) << c.given;
      EXPECT_EQ(seen.folder.st_ino, folder.st_ino) << c.given;
    }
  }
  // A plain path there, and a missing name in a folder there, are told.
  Seen seen;
  resolve(home.path("data/Mixed/Sub/file.txt"), seen);
  EXPECT_TRUE(seen.exists);
  resolve(home.path("data/Mixed/Sub/new.txt"), seen);
  EXPECT_TRUE(seen.missing);
  EXPECT_EQ(resolve("/"), "/");
}

TEST_F(PathsTest, ListingShowsLinksAsTheirTargetsAndDanglingLinksAsLinks) {
  ASSERT_TRUE(createDirectories(home.path("box/Sub")));
  touch(home.path("box/file"), "abc");
  touch(home.path("box/B"));
  touch(home.path("box/b"));
  ASSERT_EQ(symlink("Sub", home.path("box/ToSub").c_str()), 0);
  ASSERT_EQ(symlink("file", home.path("box/ToFile").c_str()), 0);
  ASSERT_EQ(symlink("gone-away", home.path("box/Gone").c_str()), 0);
  struct Expected {
    const char* name;
    bool isDirectory;
    uint64_t size;
  } expected[] = {{"B", false, 1},    {"b", false, 1},      {"file", false, 3},   {"Gone", false, 9},
                  {"Sub", true, 0},   {"ToFile", false, 3}, {"ToSub", true, 0}};
  std::vector<DirEntry> entries = list(home.path("BOX"));
  ASSERT_EQ(entries.size(), std::size(expected));
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].name, expected[i].name) << i;
    EXPECT_EQ(entries[i].isDirectory, expected[i].isDirectory) << expected[i].name;
    EXPECT_EQ(entries[i].size, expected[i].size) << expected[i].name;
    EXPECT_GT(entries[i].created, 0) << expected[i].name;
  }
  // By name: the same entries in the same order; only the links are
  // looked at (their targets), the others have no size.
  std::vector<DirEntry> named = listNames(home.path("BOX"));
  ASSERT_EQ(named.size(), std::size(expected));
  for (size_t i = 0; i < named.size(); ++i) {
    EXPECT_EQ(named[i].name, expected[i].name) << i;
    EXPECT_EQ(named[i].isDirectory, expected[i].isDirectory) << expected[i].name;
    const bool link = named[i].name.rfind("To", 0) == 0 || named[i].name == "Gone";
    EXPECT_EQ(named[i].size, link ? expected[i].size : 0u) << expected[i].name;
  }
  setLastError(0);
  EXPECT_TRUE(listNames(home.path("missing")).empty());
  EXPECT_EQ(lastError(), 3u);
  DirEntry one;
  ASSERT_TRUE(zv::path::stat(home.path("box/tosub"), one));
  EXPECT_TRUE(one.isDirectory);
  ASSERT_TRUE(zv::path::stat(home.path("box/gone"), one));
  EXPECT_EQ(one.name, "Gone");
  EXPECT_EQ(one.size, 9u);
}

// stat, exists and readFile take a path that exists as spelt at once and
// answer every other path as they do for its resolved form.
TEST_F(PathsTest, FileLooksAnswerAsForTheResolvedPath) {
  ASSERT_TRUE(createDirectories(home.path("Look/Sub")));
  touch(home.path("Look/File.txt"), "abc");
  touch(home.path("Look/file.TXT"), "other");
  ASSERT_EQ(::symlink(home.path("Look/File.txt").c_str(), home.path("Look/Link").c_str()), 0);
  ASSERT_EQ(::symlink(home.path("Look/nowhere").c_str(), home.path("Look/Dangling").c_str()), 0);
  const char* names[] = {"Look/File.txt", "Look/file.TXT", "look/FILE.TXT", "Look/Link", "LOOK/link",
                         "Look/Dangling", "Look/Sub",      "look/sub/",     "Look/./Sub", "Look/Missing",
                         "Missing/File.txt"};
  for (const char* name : names) {
    const std::string path = home.path(name);
    const std::string resolved = resolve(path);
    DirEntry direct, viaResolved;
    const bool found = zv::path::stat(path, direct);
    ASSERT_EQ(found, zv::path::stat(resolved, viaResolved)) << name;
    if (found) {
      EXPECT_EQ(direct.name, viaResolved.name) << name;
      EXPECT_EQ(direct.isDirectory, viaResolved.isDirectory) << name;
      EXPECT_EQ(direct.size, viaResolved.size) << name;
    }
    EXPECT_EQ(exists(path), exists(resolved)) << name;
    std::string text, resolvedText;
    EXPECT_EQ(readFile(path, text), readFile(resolved, resolvedText)) << name;
    EXPECT_EQ(text, resolvedText) << name;
  }
  std::string text;
  ASSERT_TRUE(readFile(home.path("look/FILE.TXT"), text));
  EXPECT_EQ(text, "abc");  // the first spelling in byte order
}

TEST_F(PathsTest, ListingIsSortedByUpperCasedNameAndFiltered) {
  for (const char* name : {"b.msg", "A.msg", "_x.msg", "a2.msg", "C", "readme"}) touch(home.path(name));
  ASSERT_EQ(mkdir(home.path("Sub").c_str(), 0755), 0);
  touch(home.path(".b.msg.1.2.3.zvtmp"));  // a replacement still being written
  std::vector<std::string> names;
  for (const DirEntry& e : list(home.root(), "*")) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"A.msg", "a2.msg", "b.msg", "C", "readme", "Sub", "_x.msg"}));
  names.clear();
  for (const DirEntry& e : list(home.root(), "*.MSG")) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"A.msg", "a2.msg", "b.msg", "_x.msg"}));

  std::vector<DirEntry> sub = list(home.root(), "sub");
  ASSERT_EQ(sub.size(), 1u);
  EXPECT_TRUE(sub[0].isDirectory);
  std::vector<DirEntry> file = list(home.root(), "README");
  ASSERT_EQ(file.size(), 1u);
  EXPECT_FALSE(file[0].isDirectory);
  EXPECT_EQ(file[0].size, 1u);
  EXPECT_GT(file[0].modified, 0);
  EXPECT_GT(file[0].created, 0);

  setLastError(0);
  EXPECT_TRUE(list(home.root(), "*.none").empty());
  EXPECT_EQ(lastError(), 2u);
  EXPECT_TRUE(list(home.path("missing"), "*").empty());
  EXPECT_EQ(lastError(), 3u);
}

TEST_F(PathsTest, SubdirectoriesLeaveOutFilesAndLinks) {
  for (const char* name : {"b.MAI", "a.MAI", "readme"}) touch(home.path(name));
  for (const char* name : {"Sent Items", "inbox", "Archive.2023", ".hidden"})
    ASSERT_EQ(mkdir(home.path(name).c_str(), 0755), 0);
  ASSERT_EQ(symlink(home.path("inbox").c_str(), home.path("Linked").c_str()), 0);
  ASSERT_EQ(symlink(home.path("gone").c_str(), home.path("Dangling").c_str()), 0);
  const struct {
    const char* pattern;
    std::vector<std::string> names;
  } cases[] = {
      {"*", {".hidden", "Archive.2023", "inbox", "Sent Items"}},
      {"*.*", {".hidden", "Archive.2023", "inbox", "Sent Items"}},
      {"*.", {"inbox", "Sent Items"}},
      {"IN*", {"inbox"}},
  };
  for (const auto& c : cases) EXPECT_EQ(listSubdirectories(home.root(), c.pattern), c.names) << c.pattern;
  // A folder of files only, then with a folder among them.
  for (const char* name : {"inbox/1.MAI", "inbox/2.MAI"}) touch(home.path(name));
  EXPECT_TRUE(listSubdirectories(home.path("inbox")).empty());
  ASSERT_EQ(mkdir(home.path("inbox/Sub").c_str(), 0755), 0);
  EXPECT_EQ(listSubdirectories(home.path("inbox")), std::vector<std::string>{"Sub"});
  EXPECT_TRUE(listSubdirectories(home.path("missing")).empty());
  EXPECT_TRUE(listSubdirectories(home.path("readme")).empty());
}

// A folder's subfolders, remembered once its stamps are older than a
// listing, answer as a fresh listing after every change of the folder.
TEST_F(PathsTest, RememberedSubdirectoriesFollowEveryChange) {
  const std::string box = home.path("box");
  ASSERT_EQ(mkdir(box.c_str(), 0755), 0);
  for (const char* name : {"Inbox", "Sent", "Trash"}) ASSERT_EQ(mkdir((box + "/" + name).c_str(), 0755), 0);
  touch(box + "/_index.xml");
  // Until the coarse clock has passed the folder's stamps (a listing then
  // may be remembered).
  auto settled = [&] {
    struct stat own {};
    for (;;) {
      EXPECT_EQ(::stat(box.c_str(), &own), 0);
      timespec now{};
      clock_gettime(CLOCK_REALTIME_COARSE, &now);
      const timespec& newest = own.st_ctim;
      if (now.tv_sec > newest.tv_sec || (now.tv_sec == newest.tv_sec && now.tv_nsec > newest.tv_nsec)) return;
      std::this_thread::yield();
    }
  };
  auto listed = [&] { return listSubdirectories(box); };
  using Names = std::vector<std::string>;
  struct Step {
    const char* what;
    std::function<void()> change;
    Names names;
  } steps[] = {
      {"as made", [] {}, {"Inbox", "Sent", "Trash"}},
      {"a folder added", [&] { ASSERT_EQ(mkdir((box + "/Archive").c_str(), 0755), 0); },
       {"Archive", "Inbox", "Sent", "Trash"}},
      {"a folder removed", [&] { ASSERT_EQ(rmdir((box + "/Sent").c_str()), 0); }, {"Archive", "Inbox", "Trash"}},
      {"a folder renamed", [&] { ASSERT_EQ(rename((box + "/Trash").c_str(), (box + "/Bin").c_str()), 0); },
       {"Archive", "Bin", "Inbox"}},
      {"a folder made a file",
       [&] {
         ASSERT_EQ(rmdir((box + "/Archive").c_str()), 0);
         touch(box + "/Archive");
       },
       {"Bin", "Inbox"}},
      {"a link to a folder", [&] { ASSERT_EQ(symlink((box + "/Inbox").c_str(), (box + "/Alias").c_str()), 0); },
       {"Bin", "Inbox"}},
      {"a file added", [&] { touch(box + "/1.MAI"); }, {"Bin", "Inbox"}},
  };
  for (const Step& step : steps) {
    step.change();
    EXPECT_EQ(listed(), step.names) << step.what;  // perhaps not remembered
    settled();
    EXPECT_EQ(listed(), step.names) << step.what;  // remembered
    EXPECT_EQ(listed(), step.names) << step.what;  // from what was remembered
    EXPECT_EQ(listSubdirectories(box, "I*"), Names{"Inbox"}) << step.what;
  }
}

TEST(Wildcard, WindowsRules) {
  struct Case {
    const char *name, *pattern;
    bool matches;
  } cases[] = {
      {"anything", "*", true},         {"a.b.c", "*.*", true},         {"nodot", "*.*", true},
      {"nodot", "*.", true},           {"has.dot", "*.", false},       {"file.TXT", "*.txt", true},
      {"file.txt", "*.TXT", true},     {"file.txt1", "*.txt", false},  {"ab", "a?", true},
      {"a", "a?", false},              {"abc", "a?", false},           {"_index.xml", "_INDEX.XML", true},
      {"msg00001.MSG", "MSG*.msg", true}, {"x", "", true},             {"abcabd", "*abd", true},
      {"README", "README.*", true},    {"README.md", "README.*", true}, {"README", "READ", false},
      {"a*b", "a*b", true},            {"aXXb", "a*b", true},          {"aXXc", "a*b", false},
  };
  for (const Case& c : cases) EXPECT_EQ(wildcardMatch(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
}

TEST_F(PathsTest, WriteFileAtomicReplacesWholeAndKeepsTheMode) {
  std::string file = home.path("config.xml");
  ASSERT_TRUE(writeFileAtomic(file, "first"));
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  ASSERT_TRUE(writeFileAtomic(home.path("CONFIG.XML"), "second, longer"));  // resolves to the same file
  std::string text;
  ASSERT_TRUE(readFile(file, text));
  EXPECT_EQ(text, "second, longer");
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  std::vector<DirEntry> all = list(home.root(), "*");
  ASSERT_EQ(all.size(), 1u);  // no temporary file left
  EXPECT_EQ(all[0].name, "config.xml");

  EXPECT_FALSE(writeFileAtomic(home.path("no/such/folder/file"), "x"));
  EXPECT_EQ(lastError(), 3u);
  EXPECT_FALSE(readFile(home.path("missing.txt"), text));
  EXPECT_EQ(lastError(), 2u);
  EXPECT_EQ(text, "second, longer");  // a failed read leaves the output alone
}

// A process that has ended (reaped), and one that waits until it is killed:
// the writers a temporary file's name can point at.
pid_t endedProcess() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

class LiveProcess {
 public:
  LiveProcess() : pid_(::fork()) {
    if (pid_ == 0) {
      for (;;) ::pause();
    }
  }
  ~LiveProcess() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_;
};

// A sweep removes a temporary file only when nobody holds its lock and its
// writer is gone, or, where the writer cannot be told, when the file has
// not been written for an hour. Nothing else in the folder is touched.
TEST_F(PathsTest, SweepRemovesTheTemporaryFilesOfDeadWritersOnly) {
  const std::string folder = home.path("mail");
  ASSERT_TRUE(createDirectories(folder));
  const pid_t ended = endedProcess();
  LiveProcess live;
  const auto named = [](const char* prefix, pid_t pid) {
    return std::string(prefix) + "item.MAI." + std::to_string(pid) + ".3.0badf00d.zvtmp";
  };
  struct Case {
    std::string name;
    bool locked;      // this process holds the writer's lock
    time_t age;       // seconds since the last write
    bool directory;
    bool removed;
  } cases[] = {
      {named("_", ended), false, 0, false, true},         // killed writer
      {named(".", ended), false, 0, false, true},
      {named("_", ended) + "x", false, 0, false, false},  // not a temporary name
      {"_item.MAI", false, 0, false, false},
      {named("_", ended).replace(0, 1, "a"), false, 0, false, false},
      {"_other.MAI." + std::to_string(ended) + ".4.0badf00d.zvtmp", true, 0, false, false},  // lock held
      {named("_", live.pid()), false, 0, false, false},      // the writer lives
      {named(".", live.pid()), false, 7200, false, true},    // ... but stopped writing long ago
      {named(".", ::getpid()), false, 0, false, false},      // this process's own
      {".no-writer.zvtmp", false, 0, false, false},           // no writer named
      {"_no-writer.zvtmp", false, 7200, false, true},
      {"_dir." + std::to_string(ended) + ".1.0badf00d.zvtmp", false, 0, true, false},
  };
  std::vector<int> held;
  for (const Case& c : cases) {
    const std::string path = folder + "/" + c.name;
    if (c.directory) {
      ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
      continue;
    }
    touch(path);
    if (c.age) {
      ASSERT_TRUE(testsupport::SetAge(path, c.age));
    }
    if (c.locked) {
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::flock(fd, LOCK_EX), 0);
      held.push_back(fd);
    }
  }
  FileListing listing;
  ASSERT_EQ(listRegularFiles(folder, "*", listing), 0u);
  std::vector<std::string> files;
  for (const DirEntry& entry : listing.files) files.push_back(entry.name);
  std::sort(files.begin(), files.end());
  std::vector<std::string> plain = {"_item.MAI", named("_", ended) + "x", named("_", ended).replace(0, 1, "a")};
  std::sort(plain.begin(), plain.end());
  EXPECT_EQ(files, plain);
  EXPECT_EQ(listing.temporaries.size(), 8u);  // the folder is no file

  const size_t expected = std::count_if(std::begin(cases), std::end(cases), [](const Case& c) { return c.removed; });
  EXPECT_EQ(sweepDeadTemporaries(folder), expected);
  for (const Case& c : cases) EXPECT_EQ(::access((folder + "/" + c.name).c_str(), F_OK) != 0, c.removed) << c.name;
  EXPECT_EQ(sweepDeadTemporaries(folder), 0u);
  for (int fd : held) ::close(fd);
  // Once its lock is let go, the file of the ended writer goes too.
  EXPECT_EQ(sweepDeadTemporaries(folder, {cases[5].name, "missing.1.2.3.zvtmp"}), 1u);
}

// A folder large enough to be read on several threads lists what a walk
// of it finds: each regular file with its size, in listing order, and the
// newest write among them.
TEST_F(PathsTest, ALargeFolderListsEveryRegularFileWithItsSize) {
  const std::string folder = home.root() + "/large";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  constexpr int kFiles = 2100;
  std::map<std::string, uint64_t> made;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "M" + std::to_string(i) + ".MAI";
    testsupport::WriteBytes(folder + "/" + name, std::string(static_cast<size_t>(i % 97), 'x'));
    made[name] = static_cast<uint64_t>(i % 97);
  }
  ASSERT_EQ(::mkdir((folder + "/Sub.MAI").c_str(), 0700), 0);
  ASSERT_EQ(::symlink("M1.MAI", (folder + "/Link.MAI").c_str()), 0);
  ASSERT_TRUE(testsupport::SetAge(folder + "/M7.MAI", -3600));  // the newest write
  struct stat newest {};
  ASSERT_EQ(::stat((folder + "/M7.MAI").c_str(), &newest), 0);
  FileListing listing;
  ASSERT_EQ(listRegularFiles(folder, "*.MAI", listing), 0u);
  std::map<std::string, uint64_t> listed;
  for (const DirEntry& entry : listing.files) listed[entry.name] = entry.size;
  EXPECT_EQ(listed, made);
  ASSERT_EQ(listing.files.size(), made.size());
  EXPECT_TRUE(std::is_sorted(listing.files.begin(), listing.files.end(), [](const DirEntry& a, const DirEntry& b) {
    return listingLess(a.name, b.name);
  }));
  EXPECT_EQ(listing.newestModifiedNs, static_cast<int64_t>(newest.st_mtim.tv_sec) * 1'000'000'000 + newest.st_mtim.tv_nsec);
}

// A writer's own temporary file is locked from its creation, so a sweep
// run meanwhile by another process keeps it even when the writer's process
// number were taken for gone.
TEST_F(PathsTest, ATemporaryFileIsLockedByItsWriterFromItsCreation) {
  std::string path;
  const int fd = createTemporaryFile(home.root(), "_", "item.MAI", 0640, path);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(isTemporaryFileName(fileName(path))) << path;
  EXPECT_EQ(parent(path), home.root());
  struct stat info {};
  ASSERT_EQ(::fstat(fd, &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  const int other = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
  ::close(fd);
  EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  ::close(other);
  ::unlink(path.c_str());
}

TEST_F(PathsTest, CopyMoveAndRemove) {
  std::string a = home.path("a.txt"), b = home.path("b.txt");
  ASSERT_TRUE(writeFileAtomic(a, "A"));
  ASSERT_TRUE(copyFile(a, b, true));
  ASSERT_TRUE(writeFileAtomic(a, "A2"));
  EXPECT_FALSE(copyFile(a, b, true));
  EXPECT_EQ(lastError(), 80u);
  std::string text;
  ASSERT_TRUE(readFile(b, text));
  EXPECT_EQ(text, "A");
  ASSERT_TRUE(copyFile(a, home.path("B.TXT"), false));  // replaces b.txt
  ASSERT_TRUE(readFile(b, text));
  EXPECT_EQ(text, "A2");
  ASSERT_TRUE(writeFileAtomic(a, "A3"));
  ASSERT_TRUE(moveReplace(a, b));
  ASSERT_TRUE(readFile(b, text));
  EXPECT_EQ(text, "A3");
  EXPECT_FALSE(exists(a));
  EXPECT_FALSE(moveReplace(a, b));
  EXPECT_EQ(lastError(), 2u);
  ASSERT_TRUE(removeFile(home.path("B.txt")));
  EXPECT_FALSE(removeFile(b));
  EXPECT_EQ(lastError(), 2u);
}

TEST(Win32Errors, FromErrno) {
  struct Case {
    int err;
    uint32_t code;
  } cases[] = {{ENOENT, 2},  {ENOTDIR, 3},      {EACCES, 5},   {EPERM, 5},   {EBUSY, 32}, {EWOULDBLOCK, 32},
               {EEXIST, 183}, {EINVAL, 123},    {ENAMETOOLONG, 206}, {EISDIR, 5}, {0, 0}};
  for (const Case& c : cases) EXPECT_EQ(win32Error(c.err), c.code) << c.err;
  EXPECT_EQ(win32ErrorForPath(ENOENT, "/tmp/surely-missing-folder-x/file"), 3u);
  EXPECT_EQ(win32ErrorForPath(ENOENT, "/tmp/surely-missing-file-x"), 2u);
  EXPECT_EQ(errorText(2), "The system cannot find the file specified.");
  EXPECT_EQ(errorText(18), "There are no more files.");
}

TEST(Win32Errors, LastErrorIsPerThread) {
  setLastError(5);
  uint32_t inThread = 99;
  std::thread([&] { inThread = lastError(); }).join();
  EXPECT_EQ(inThread, 0u);
  EXPECT_EQ(lastError(), 5u);
}

}  // namespace
