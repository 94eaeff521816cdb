// Trees removed and files written through opened folders: a link inside is
// removed as a name and never entered, a link at a file's name is never
// written through.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>

#include "platform/no_follow.h"
#include "test_support.h"
#include "testsupport/files.h"

namespace {

namespace fs = std::filesystem;

// Each test works on one folder through an opened descriptor while links planted in it point to a
// sibling folder that must stay as it was. SetUp fills the outside folder and opens the working
// one before a test body runs. The tests then build entries by path, call removeTreeAt or
// writeWholeAt with the descriptor and a name, and check the disk by path again. What lies outside
// is checked by comparing name sets from before and after, by reading keep.txt, or both.
class NoFollowTree : public ::testing::Test {
 protected:
  void SetUp() override {
    outside_ = home_.path("outside");
    testsupport::WriteBytes(outside_ + "/keep.txt", "kept");
    testsupport::WriteBytes(outside_ + "/deep/mail.MAI", "kept too");
    folder_ = home_.path("folder");
    fs::create_directories(folder_);
    // The folder has to exist by now, since it is opened here and not made. A refusal fails the
    // assertion, and gtest then skips the test body, so tests use the descriptor without checking
    // it.
    opened_ = zv::nofollow::openBelow(home_.root(), folder_);
    ASSERT_TRUE(opened_) << opened_.refusal;
  }

  // Collects paths relative to outside_, at first "deep", "deep/mail.MAI" and "keep.txt". The
  // iterator does not follow folder links by default. Only names are compared, so changed contents
  // need a check of their own.
  std::set<std::string> outside() const {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(outside_))
      names.insert(fs::relative(entry.path(), outside_).string());
    return names;
  }

  // Members are destroyed in reverse order, so opened_ goes before home_.
  zvtest::TempHome home_;
  std::string outside_, folder_;
  zv::nofollow::Folder opened_;
};

TEST_F(NoFollowTree, ATreeGoesWholeAndItsLinksAsNames) {
  const std::string tree = folder_ + "/alice";
  testsupport::WriteBytes(tree + "/Inbox/1.MAI", "mail");
  testsupport::WriteBytes(tree + "/Sent Items/2024/2.MAI", "sent");
  // The modes are set only after the file is written, because a 0500 folder takes no new entries
  // from an ordinary user. For the same reason 3.MAI cannot be unlinked until its folder is made
  // writable.
  testsupport::WriteBytes(tree + "/locked/3.MAI", "read-only");
  ::chmod((tree + "/locked/3.MAI").c_str(), 0400);
  ::chmod((tree + "/locked").c_str(), 0500);
  // Three kinds of link are covered: to a folder, to a file, and to nothing.
  fs::create_directory_symlink(outside_, tree + "/Inbox/escape");
  fs::create_symlink(outside_ + "/keep.txt", tree + "/Sent Items/keep.MAI");
  fs::create_symlink(home_.path("nowhere"), tree + "/dangling");
  const std::set<std::string> before = outside();

  EXPECT_TRUE(zv::nofollow::removeTreeAt(opened_.fd.get(), "alice")) << errno;
  // symlink_status looks at the name itself; a plain exists() would follow a leftover dangling
  // link and report it as gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  EXPECT_EQ(outside(), before);
  EXPECT_EQ(testsupport::ReadBytes(outside_ + "/keep.txt"), "kept");
}

// A folder of many entries (a postoffice's mailboxes) is emptied on a few
// threads: every kind of entry goes as it does alone, links as names.
TEST_F(NoFollowTree, AFolderOfManyEntriesGoesWholeAndItsLinksAsNames) {
  const std::string tree = folder_ + "/MAILROOT";
  // The remainder picks the kind, so each of the five gets 60 entries; box7, for example, has 7 %
  // 5 = 2 and holds a read-only folder.
  for (int i = 0; i < 300; ++i) {
    const std::string box = tree + "/box" + std::to_string(i);
    switch (i % 5) {
      case 0: testsupport::WriteBytes(box + "/Inbox/1.MAI", "mail"); break;
      case 1: fs::create_directory_symlink(outside_, box); break;
      case 2:
        testsupport::WriteBytes(box + "/locked/2.MAI", "read-only");
        ::chmod((box + "/locked").c_str(), 0500);
        break;
      case 3: testsupport::WriteBytes(box, "a file"); break;
      case 4:
        fs::create_directories(box + "/Inbox");
        fs::create_directory_symlink(outside_, box + "/Inbox/escape");
        break;
    }
  }
  const std::set<std::string> before = outside();
  EXPECT_TRUE(zv::nofollow::removeTreeAt(opened_.fd.get(), "MAILROOT")) << errno;
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  EXPECT_EQ(outside(), before);
}

// Empty folders go as they are, full ones are emptied first, whether the
// folder holding them is emptied on one thread or on a few.
TEST_F(NoFollowTree, EmptyAndFullFoldersGoWholeInANarrowAndAWideFolder) {
  struct Shape {
    const char* name;
    // A plain function pointer takes only lambdas without captures, so the outside folder is
    // passed as an argument.
    void (*make)(const std::string& box, const std::string& outside);
  };
  const Shape shapes[] = {
      {"empty Inbox", [](const std::string& box, const std::string&) { fs::create_directories(box + "/Inbox"); }},
      {"empty folders in folders",
       [](const std::string& box, const std::string&) { fs::create_directories(box + "/Inbox/a/b/c"); }},
      {"Inbox with mail",
       [](const std::string& box, const std::string&) { testsupport::WriteBytes(box + "/Inbox/1.MAI", "mail"); }},
      {"an empty and a full folder",
       [](const std::string& box, const std::string&) {
         fs::create_directories(box + "/Inbox/empty");
         testsupport::WriteBytes(box + "/Inbox/full/2.MAI", "mail");
       }},
      {"Inbox holding only a link to a folder",
       [](const std::string& box, const std::string& outside) {
         fs::create_directories(box + "/Inbox");
         fs::create_directory_symlink(outside, box + "/Inbox/escape");
       }},
      {"a link to an empty folder in place of Inbox",
       [](const std::string& box, const std::string& outside) {
         // Making a link does not create its parent, so the box comes first.
         fs::create_directories(box);
         fs::create_directory_symlink(outside + "/empty", box + "/Inbox");
       }},
  };
  // Made before the snapshot, so that "empty" is in both sets and its removal through a link would
  // show.
  fs::create_directories(outside_ + "/empty");
  const std::set<std::string> before = outside();
  // With 3 boxes only the first three shapes occur; with 100 all six do, the first four 17 times
  // and the last two 16 times. The second round reuses the name MAILROOT and so relies on the
  // first having removed it.
  for (const size_t boxes : {size_t{3}, size_t{100}}) {
    SCOPED_TRACE(boxes);
    const std::string tree = folder_ + "/MAILROOT";
    for (size_t i = 0; i < boxes; ++i)
      shapes[i % std::size(shapes)].make(tree + "/box" + std::to_string(i), outside_);
    EXPECT_TRUE(zv::nofollow::removeTreeAt(opened_.fd.get(), "MAILROOT")) << errno;
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
    EXPECT_EQ(outside(), before);
  }
  // Each shape alone, below a folder emptied on one thread.
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    // Every shape uses the name "box", so a remnant of one would spill into the next.
    shape.make(folder_ + "/box", outside_);
    EXPECT_TRUE(zv::nofollow::removeTreeAt(opened_.fd.get(), "box")) << errno;
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder_ + "/box")));
    EXPECT_EQ(outside(), before);
  }
}

TEST_F(NoFollowTree, ALinkInPlaceOfTheTreeIsRemovedAsALink) {
  fs::create_directory_symlink(outside_, folder_ + "/alias");
  const std::set<std::string> before = outside();
  EXPECT_TRUE(zv::nofollow::removeTreeAt(opened_.fd.get(), "alias"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder_ + "/alias")));
  EXPECT_EQ(outside(), before);
}

TEST_F(NoFollowTree, NamesThatAreNoEntryOfTheFolderRemoveNothing) {
  fs::create_directories(folder_ + "/sub");
  struct Case {
    const char* name;
    int error;
  };
  // "missing" is a well-formed name that is not there, hence ENOENT; the empty, dotted and slashed
  // names give EINVAL, even "sub/..", whose parts exist.
  for (const Case& c : {Case{"missing", ENOENT}, Case{"..", EINVAL}, Case{".", EINVAL}, Case{"", EINVAL},
                        Case{"../outside", EINVAL}, Case{"sub/..", EINVAL}}) {
    SCOPED_TRACE(c.name);
    // Cleared so that a value left from the previous case cannot satisfy the check.
    errno = 0;
    EXPECT_FALSE(zv::nofollow::removeTreeAt(opened_.fd.get(), c.name));
    EXPECT_EQ(errno, c.error);
  }
  EXPECT_TRUE(fs::is_directory(folder_ + "/sub"));
  EXPECT_TRUE(fs::exists(outside_ + "/keep.txt"));
}

TEST_F(NoFollowTree, AWholeFileIsNeverWrittenThroughALinkAtItsName) {
  const int folder = opened_.fd.get();
  ASSERT_TRUE(zv::nofollow::writeWholeAt(folder, "new.MAI", "first", false));
  EXPECT_EQ(testsupport::ReadBytes(folder_ + "/new.MAI"), "first");
  // Without replace an entry of the name stays as it is.
  errno = 0;
  EXPECT_FALSE(zv::nofollow::writeWholeAt(folder, "new.MAI", "second", false));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(testsupport::ReadBytes(folder_ + "/new.MAI"), "first");

  fs::create_symlink(outside_ + "/keep.txt", folder_ + "/DEFAULT.MAI");
  // The link itself counts as the existing entry, so the call fails although nothing but a link
  // has that name.
  EXPECT_FALSE(zv::nofollow::writeWholeAt(folder, "DEFAULT.MAI", "welcome", false));
  EXPECT_TRUE(fs::is_symlink(folder_ + "/DEFAULT.MAI"));
  // With replace the link goes as a name; what it led to is untouched.
  EXPECT_TRUE(zv::nofollow::writeWholeAt(folder, "DEFAULT.MAI", "welcome", true));
  EXPECT_FALSE(fs::is_symlink(folder_ + "/DEFAULT.MAI"));
  EXPECT_EQ(testsupport::ReadBytes(folder_ + "/DEFAULT.MAI"), "welcome");
  EXPECT_EQ(testsupport::ReadBytes(outside_ + "/keep.txt"), "kept");
  // No temporary file is left behind.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder_)) names.insert(entry.path().filename().string());
  // Comparing the exact set catches a leftover under whatever name it was given.
  EXPECT_EQ(names, (std::set<std::string>{"DEFAULT.MAI", "new.MAI"}));
}

}  // namespace
