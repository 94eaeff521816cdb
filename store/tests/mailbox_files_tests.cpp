// Mailbox paths, size caches and the change flag: the postoffice directory
// below a caller's mail root or at the postoffice's custom root, refused
// names, the Inbox made at login, the caches a deletion removes, the flag's
// exact bytes, and a quota figure worked out at a custom root.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/mailbox_files.h"
#include "store/option_provider.h"
#include "store/quota_size.h"
#include "store/tests/store_test_home.h"

namespace zv::store {
namespace {

using storetest::Exists;
using storetest::MailRoot;
using storetest::ReadBytes;
using storetest::WriteBytes;

// P has its own root while custom postoffice paths are allowed; R's option
// is not a full path, so R stays below the mail root.
class CustomPostofficeRoot : public ::testing::Test {
 protected:
  // The provider is released first so that the following lookups work with the new application
  // directory. Variables and setting are then in place before a test asks for a path, and the
  // custom root is fresh for each test.
  void SetUp() override {
    custom_ = storetest::FreshFolder("custom-po-root");
    FreeOptionProvider();
    storetest::SetRootText("Application Directory", storetest::AnsweringOptionsDirectory());
    setenv("STORE_TEST_OPTION_1_P_PostofficeRoot", custom_.c_str(), 1);
    setenv("STORE_TEST_OPTION_1_R_PostofficeRoot", "relative/path", 1);
    storetest::SetRootNumber("Allow Custom Postoffice Paths", 1);
  }
  // The setting, the variables and the provider outlast a test, so they are reset here; otherwise
  // P would keep its custom root in later tests.
  void TearDown() override {
    storetest::SetRootNumber("Allow Custom Postoffice Paths", 0);
    unsetenv("STORE_TEST_OPTION_1_P_PostofficeRoot");
    unsetenv("STORE_TEST_OPTION_1_R_PostofficeRoot");
    FreeOptionProvider();
    storetest::SetRootText("Application Directory", storetest::EmptyAppDirectory());
  }
  std::string custom_;
};

TEST_F(CustomPostofficeRoot, EveryMailboxPathStartsAtThePostofficeDirectory) {
  const std::string root = "/srv/mail";
  // The calls are made while the array is built, so all rows are computed with custom roots
  // allowed, and /srv/mail need not exist. The false argument turns the custom root off for one
  // call, even though setting and option are both present. An invalid name gives an empty string.
  // An empty mail root is fatal for Q but not for P, whose custom root is complete in itself.
  const struct {
    const char* what;
    std::string path;
    std::string expected;
  } cases[] = {
      {"custom root", PostofficeDirectoryIn(root, "P"), custom_},
      {"custom root not asked for", PostofficeDirectoryIn(root, "P", false), root + "/P"},
      {"no option", PostofficeDirectoryIn(root, "Q"), root + "/Q"},
      {"relative option", PostofficeDirectoryIn(root, "R"), root + "/R"},
      {"mailboxes", MailboxesDirectoryIn(root, "P"), custom_ + "/MAILROOT"},
      {"mailbox", MailboxDirectoryIn(root, "P", "M"), custom_ + "/MAILROOT/M"},
      {"folder", MailboxFolderIn(root, "P", "M", "Inbox"), custom_ + "/MAILROOT/M/Inbox"},
      {"sub-folder", MailboxFolderIn(root, "Q", "M", "Sent Items/2024"), root + "/Q/MAILROOT/M/Sent Items/2024"},
      {"Windows mail root", MailboxDirectoryIn("C:\\data\\POSTOFFICES", "Q", "M"), "C:/data/POSTOFFICES/Q/MAILROOT/M"},
      {"bad postoffice", MailboxDirectoryIn(root, "../P", "M"), ""},
      {"empty postoffice", PostofficeDirectoryIn(root, ""), ""},
      {"bad mailbox", MailboxDirectoryIn(root, "P", ".."), ""},
      {"empty mailbox", MailboxDirectoryIn(root, "P", ""), ""},
      {"folder leaving the mailbox", MailboxFolderIn(root, "P", "M", "../N"), ""},
      {"no mail root", PostofficeDirectoryIn("", "Q"), ""},
      {"no mail root, custom root", PostofficeDirectoryIn("", "P"), custom_},
  };
  for (const auto& c : cases) EXPECT_EQ(c.path, c.expected) << c.what;

  // The option for P remains set, so this shows that the setting is read on each call and decides
  // alone whether the option counts.
  storetest::SetRootNumber("Allow Custom Postoffice Paths", 0);
  EXPECT_EQ(PostofficeDirectoryIn(root, "P"), root + "/P");
}

TEST_F(CustomPostofficeRoot, MailboxFoldersAreMadeAtTheCustomRoot) {
  storetest::FreshPostoffice();
  EXPECT_TRUE(CreateMailboxFolders(MailRoot(), "P", "M"));
  EXPECT_TRUE(Exists(custom_ + "/MAILROOT/M/Inbox"));
  // Folders must be made in one place only; a second set below the mail root would split the
  // mailbox.
  EXPECT_FALSE(Exists(MailRoot() + "/P/MAILROOT/M"));
  EXPECT_FALSE(CreateMailboxFolders(MailRoot(), "P", "../N"));
  // Taken from custom_/MAILROOT, ../N would mean custom_/N, so this looks where an accepted name
  // would have made its folder.
  EXPECT_FALSE(Exists(custom_ + "/N"));
}

TEST_F(CustomPostofficeRoot, AQuotaFigureIsWorkedOutAtTheCustomRoot) {
  storetest::FreshPostoffice();
  // The file lengths are exact multiples of 1024, so the expected figures involve no rounding.
  WriteBytes(custom_ + "/MAILROOT/M/Inbox/A.MAI", std::string(3072, 'a'));
  WriteBytes(custom_ + "/MAILROOT/M/Sent Items/B.MAI", std::string(2048, 'b'));
  // The same mailbox below the mail root would give other figures.
  WriteBytes(MailRoot() + "/P/MAILROOT/M/Inbox/C.MAI", std::string(9216, 'c'));

  MailboxSizing inbox{"P", "M", 1, -1, 55};
  // A return of 0 goes with a valid figure here, while WholeMailboxSize returns 1 below, so a
  // caller cannot treat the two values alike.
  EXPECT_EQ(InboxSize(MailRoot(), inbox), 0);
  // 3072 / 1024 = 3; the decoy below the mail root would give 9.
  EXPECT_EQ(inbox.size, 3);
  EXPECT_EQ(ReadBytes(custom_ + "/MAILROOT/M/Inbox/_DIRSIZE.TMP"), "3");
  MailboxSizing whole{"P", "M", 1, -1, 55};
  EXPECT_EQ(WholeMailboxSize(MailRoot(), 3600, whole), 1);
  // Inbox and Sent Items together: 3 + 2 = 5. The figure is cached as plain digits in the mailbox
  // directory, separately from the Inbox's cache.
  EXPECT_EQ(whole.size, 5);
  EXPECT_EQ(ReadBytes(custom_ + "/MAILROOT/M/_DIRSIZE.TMP"), "5");
  EXPECT_FALSE(Exists(MailRoot() + "/P/MAILROOT/M/_DIRSIZE.TMP"));

  // A deletion in the Inbox takes both caches with it.
  RemoveSizeCaches(custom_ + "/MAILROOT/M/Inbox");
  EXPECT_FALSE(Exists(custom_ + "/MAILROOT/M/Inbox/_DIRSIZE.TMP"));
  // The mailbox total contains the Inbox, so its cache one level up goes too although the call
  // named only the Inbox.
  EXPECT_FALSE(Exists(custom_ + "/MAILROOT/M/_DIRSIZE.TMP"));
  RemoveSizeCaches(custom_ + "/MAILROOT/M/Inbox");  // already gone: no error
}

TEST(ChangeFlag, IsWrittenWholeWithTheFlagText) {
  std::string folder = storetest::FreshFolder("flagged");
  EXPECT_EQ(WriteDirtyFlag(folder), 1);
  EXPECT_EQ(ReadBytes(folder + "/_CHANGE.DTY"),
            "This file is a flag file that denotes that this folder has been changed");
  // Neither an empty name nor a missing folder may be reported as flagged; the caller learns of
  // both through the return value 0.
  EXPECT_EQ(WriteDirtyFlag(""), 0);
  EXPECT_EQ(WriteDirtyFlag(folder + "/missing"), 0);
}

TEST(FolderNames, OneCheckForEveryClientName) {
  using V = std::vector<std::string>;
  // Either slash separates components, and an empty component is refused at the start, in the
  // middle or at the end. The wholly empty name is the exception: it is accepted with no
  // components.
  const struct {
    const char* name;
    bool accepted;
    V components;
  } cases[] = {
      {"", true, V{}},
      {"INBOX", true, V{"INBOX"}},
      {"Sent Items/2024", true, V{"Sent Items", "2024"}},
      {"a\\b/c", true, V{"a", "b", "c"}},
      {"..", false, V{}},
      {".", false, V{}},
      {"x/..", false, V{}},
      {"Public/..", false, V{}},
      {"a//b", false, V{}},
      {"/a", false, V{}},
      {"a/", false, V{}},
      {"a\x01b", false, V{}},
      {"a\tb", false, V{}},
  };
  for (const auto& c : cases) {
    // The list begins with an entry so that a result added to old content, or a refusal that
    // leaves it in place, fails the comparison.
    std::vector<std::string> components{"left over"};
    EXPECT_EQ(SplitFolderName(c.name, components), c.accepted) << c.name;
    EXPECT_EQ(components, c.components) << c.name;
  }
  std::vector<std::string> components;
  // With the length 3 the NUL stays inside the string; without it the name would end after "a" and
  // be accepted.
  EXPECT_FALSE(SplitFolderName(std::string("a\0b", 3), components)) << "NUL";
  // Only the first component decides, it must match as a whole, and its case does not matter. An
  // empty list is not public.
  EXPECT_TRUE(IsPublicFolderName({"public", "x"}));
  EXPECT_FALSE(IsPublicFolderName({"Publications"}));
  EXPECT_FALSE(IsPublicFolderName({}));
}

TEST(FolderNames, NamesResolveOnlyBelowTheirRoot) {
  const std::string root = storetest::FreshFolder("folder-names");
  const std::string mailbox = root + "/PO/MAILROOT/M";
  // Writing the files puts the folders on disk, so the rows below can compare a caller's spelling
  // with the real one.
  WriteBytes(mailbox + "/INBOX/Sub/keep", "");
  WriteBytes(root + "/PO/PUBROOT/Shared/keep", "");
  WriteBytes(root + "/PO/MAILROOT/Other/Secret/keep", "");
  // The link points from M into a neighbouring mailbox. The test stops if it cannot be made, since
  // Link would then pass as an ordinary new folder.
  ASSERT_EQ(::symlink((root + "/PO/MAILROOT/Other").c_str(), (mailbox + "/Link").c_str()), 0);
  // A folder need not exist to be located: New/Folder is accepted and keeps its spelling, while
  // PUBLIC/shared turns into PUBROOT/Shared from disk. With public folders off, Public/Shared lies
  // inside the mailbox and isPublic is false.
  const struct {
    const char* name;
    bool publicEnabled;
    bool accepted;
    bool isPublic;
    std::string directory;
  } cases[] = {
      {"", true, true, false, mailbox},
      {"inbox/sub", true, true, false, mailbox + "/INBOX/Sub"},
      {"New/Folder", true, true, false, mailbox + "/New/Folder"},
      {"Public", true, true, true, root + "/PO/PUBROOT"},
      {"PUBLIC/shared", true, true, true, root + "/PO/PUBROOT/Shared"},
      {"Public/Shared", false, true, false, mailbox + "/Public/Shared"},
      {"Publications", true, true, false, mailbox + "/Publications"},
      {"../Other", true, false, false, ""},
      {"Public/../MAILROOT", true, false, false, ""},
      {"Link/Secret", true, false, false, ""},
      {"Link", true, false, false, ""},
  };
  for (const auto& c : cases) {
    FolderNameLocation location;
    // A caller that overlooked the refusal must not find an old directory here, so the expected
    // value for refused rows is an empty string.
    location.directory = "left over";
    EXPECT_EQ(LocateFolderName(root, "PO", "M", c.name, c.publicEnabled, location), c.accepted) << c.name;
    EXPECT_EQ(location.isPublic, c.isPublic) << c.name;
    EXPECT_EQ(location.directory, c.directory) << c.name;
  }
  FolderNameLocation location;
  // These two calls pass a valid folder name, which leaves the postoffice and then the mailbox as
  // the cause of the refusal.
  EXPECT_FALSE(LocateFolderName(root, "..", "M", "INBOX", true, location));
  EXPECT_FALSE(LocateFolderName(root, "PO", "../M", "INBOX", true, location));
  EXPECT_FALSE(Exists(mailbox + "/New")) << "locating creates nothing";
}

}  // namespace
}  // namespace zv::store
