// The mail layout: mailbox, public, contact and INBOX folders, custom
// postoffice roots (every path starts at the postoffice directory, below a
// caller's mail root or at the custom root), refused names and components,
// the Inbox made at login, the caches a deletion removes, the change flag's
// exact bytes, and a quota figure worked out at a custom root.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "store/api/mail_layout.h"
#include "store/api/option_provider.h"
#include "store/api/quota_size.h"
#include "store/files/delivered_counters.h"
#include "store/files/flag_files.h"
#include "store/files/session_paths.h"
#include "store/index/store_records.h"
#include "store/tests/store_test_home.h"
#include "store/xml/xml_document.h"

namespace zv::store {
namespace {

using storetest::Exists;
using storetest::MailRoot;
using storetest::ReadBytes;
using storetest::WriteBytes;

// One row of the folder table. Both expected paths are written relative to the mail root, because
// Check puts MailRoot() and a slash in front of them. They are separate columns because the two
// functions can give different answers for the same name: an empty folder is P/MAILROOT/M/INBOX by
// the folder rule but P/MAILROOT/M/ when resolved.
struct PathCase {
  const char* postoffice;
  const char* mailbox;
  const char* folder;
  const char* folderRule;  // below the mail root; null: refused
  const char* resolved;    // ResolveFolderDirectory below the mail root; null: refused
};

// Tests start with public folders enabled and MAILROOT/M/INBOX of P on disk
// in upper case.
class StorePaths : public ::testing::Test {
 protected:
  // Deleting the two values, rather than setting them, makes the tests run on the built-in
  // defaults. INBOX is made in upper case so that a client's "inbox" or "Inbox" can be seen to
  // take the spelling found on disk.
  void SetUp() override {
    storetest::DeleteRootValue("Public Folders Enabled");
    storetest::DeleteRootValue("Allow Custom Postoffice Paths");
    storetest::FreshPostoffice({"MAILROOT/M/INBOX"});
  }
  // The values outlive a test, so they are deleted again here. Without this, the 0 set by
  // PublicFoldersCanBeSwitchedOff would still hold for later tests that expect Public/Team below
  // PUBROOT.
  void TearDown() override {
    storetest::DeleteRootValue("Public Folders Enabled");
    storetest::DeleteRootValue("Allow Custom Postoffice Paths");
  }
  // Runs one row through both functions and compares each result with its own column, so a name
  // may be accepted by one and refused by the other. The label names the row in a failure message,
  // since many rows pass through the same lines.
  static void Check(const PathCase& c) {
    std::string rule, resolved;
    int ruleResult = FolderRuleDirectory(c.postoffice, c.mailbox, c.folder, rule);
    int resolveResult = ResolveFolderDirectory(c.postoffice, c.mailbox, c.folder, resolved);
    std::string label = std::string(c.postoffice) + " | " + c.mailbox + " | " + c.folder;
    if (c.folderRule) {
      EXPECT_EQ(ruleResult, 1) << label;
      EXPECT_EQ(rule, MailRoot() + "/" + c.folderRule) << label;
    } else {
      EXPECT_EQ(ruleResult, 0) << label;
      // A refusal must leave no half-built path behind. The string starts empty, so this shows
      // that nothing was written to it.
      EXPECT_EQ(rule, "") << label;
    }
    if (c.resolved) {
      EXPECT_EQ(resolveResult, 1) << label;
      EXPECT_EQ(resolved, MailRoot() + "/" + c.resolved) << label;
    } else {
      // For a refused name only the return value is checked here; the content of the resolved
      // string is left open.
      EXPECT_EQ(resolveResult, 0) << label;
    }
  }
};

TEST_F(StorePaths, MapFoldersToTheirDirectories) {
  // Public and $VCFROOT count only as a whole first component, in any case and with either slash,
  // so Publications and My Public stay mailbox folders. $VCFROOT is special to the folder rule
  // alone; resolving treats it as an ordinary folder name. Lower-case p and m find P and M on
  // disk, while Sub, which does not exist, keeps the caller's spelling. A ".." is refused wherever
  // it stands, even behind Public, and so are a leading slash, a doubled slash, and an empty or
  // multi-part postoffice or mailbox name.
  const PathCase cases[] = {
      {"P", "M", "", "P/MAILROOT/M/INBOX", "P/MAILROOT/M/"},
      {"P", "M", "inbox", "P/MAILROOT/M/INBOX", "P/MAILROOT/M/INBOX"},
      {"p", "m", "Inbox/Sub", "P/MAILROOT/M/INBOX/Sub", "P/MAILROOT/M/INBOX/Sub"},
      {"P", "M", "Inbox\\Sub", "P/MAILROOT/M/INBOX/Sub", "P/MAILROOT/M/INBOX/Sub"},
      {"P", "M", "Sent Items", "P/MAILROOT/M/Sent Items", "P/MAILROOT/M/Sent Items"},
      {"P", "M", "Public/Sales", "P/PUBROOT/Sales", "P/PUBROOT/Sales"},
      {"P", "M", "public\\Sales", "P/PUBROOT/Sales", "P/PUBROOT/Sales"},
      {"P", "M", "PUBLIC", "P/PUBROOT", "P/PUBROOT"},
      {"P", "M", "Public/", "P/PUBROOT", "P/PUBROOT"},
      {"P", "M", "Publications", "P/MAILROOT/M/Publications", "P/MAILROOT/M/Publications"},
      {"P", "M", "My Public", "P/MAILROOT/M/My Public", "P/MAILROOT/M/My Public"},
      {"P", "M", "$VCFROOT/Friends", "P/VCFROOT/Friends", "P/MAILROOT/M/$VCFROOT/Friends"},
      {"P", "M", "$vcfroot", "P/VCFROOT", "P/MAILROOT/M/$vcfroot"},
      {"P", "M", "..", nullptr, nullptr},
      {"P", "M", "Inbox/../../N", nullptr, nullptr},
      {"P", "M", "Public/..", nullptr, nullptr},
      {"P", "M", "Public/../../Q", nullptr, nullptr},
      {"P", "M", "$VCFROOT/../MAILROOT", nullptr, nullptr},
      {"P", "M", "/Inbox", nullptr, nullptr},
      {"P", "M", "Inbox//Sub", nullptr, nullptr},
      {"P", "..", "Inbox", nullptr, nullptr},
      {"P", "M/N", "Inbox", nullptr, nullptr},
      {"..", "M", "Inbox", nullptr, nullptr},
      {"", "M", "Inbox", nullptr, nullptr},
  };
  // The rows share one postoffice that is not reset between them, so the checks below see what the
  // whole table left on disk.
  for (const PathCase& c : cases) Check(c);
  EXPECT_TRUE(Exists(MailRoot() + "/P/VCFROOT/Friends"));  // the folder rule creates contact folders
  EXPECT_TRUE(Exists(MailRoot() + "/P/PUBROOT/Sales"));
  EXPECT_FALSE(Exists(MailRoot() + "/P/MAILROOT/M/INBOX/Sub"));  // but never mailbox folders
}

TEST_F(StorePaths, PublicFoldersCanBeSwitchedOff) {
  storetest::SetRootNumber("Public Folders Enabled", 0);
  // With the setting at 0, Public loses its meaning and both functions treat it as a plain folder
  // inside the mailbox.
  Check({"P", "M", "Public/Sales", "P/MAILROOT/M/Public/Sales", "P/MAILROOT/M/Public/Sales"});
  EXPECT_EQ(IsPublicFolderPath("Public/Sales"), 1);  // the test itself ignores the setting
}

TEST_F(StorePaths, CustomPostofficeRootsComeFromTheOptionProvider) {
  std::string custom = storetest::FreshFolder("custom-root");
  // The provider is released before the application directory changes, so that the lookups below
  // work with the directory set here and not with a provider obtained earlier.
  FreeOptionProvider();
  storetest::SetRootText("Application Directory", storetest::AnsweringOptionsDirectory());
  // The postoffice name is part of the variable name, so P and R get different answers. Q has no
  // variable and stands for a postoffice without the option.
  setenv("STORE_TEST_OPTION_1_P_PostofficeRoot", custom.c_str(), 1);
  setenv("STORE_TEST_OPTION_1_R_PostofficeRoot", "relative/path", 1);
  // The option alone is not enough: custom roots count only while this setting is on, as the check
  // after it is switched off shows.
  storetest::SetRootNumber("Allow Custom Postoffice Paths", 1);

  std::string directory;
  EXPECT_EQ(MailLayout::current().postofficeDirectory("P"), custom);
  EXPECT_EQ(ResolveFolderDirectory("P", "M", "Inbox", directory), 1);
  // The folder keeps the spelling Inbox here. The upper-case INBOX made by the fixture lies below
  // the mail root, and the new custom root has no folder whose spelling could be taken over.
  EXPECT_EQ(directory, custom + "/MAILROOT/M/Inbox");
  EXPECT_EQ(FolderRuleDirectory("P", "M", "Public/Sales", directory), 1);
  EXPECT_EQ(directory, custom + "/PUBROOT/Sales");
  EXPECT_EQ(MailLayout::current().postofficeDirectory("Q"), MailRoot() + "/Q");  // no option: below the mail root
  EXPECT_EQ(MailLayout::current().postofficeDirectory("R"), MailRoot() + "/R");  // not a full path: below the mail root

  // Delivered counters are written and taken in the same place.
  storetest::MakeFolder(custom + "/MAILROOT/M");
  EXPECT_EQ(WriteDeliveredMarker("P", "M", ""), 1);
  EXPECT_TRUE(Exists(custom + "/MAILROOT/M/_1.NEW"));
  EXPECT_EQ(WriteDeliveredMarker("P", "M", ""), 1);
  // Two markers were written, so the count taken is 2. Taking also clears markers from the folder,
  // which the next line checks at the custom root.
  EXPECT_EQ(TakeMailboxDeliveredCount("P", "M", nullptr), 2);
  EXPECT_FALSE(Exists(custom + "/MAILROOT/M/_2.NEW"));

  // P's option is still set at this point, so the return to the mail root comes from the setting
  // alone.
  storetest::SetRootNumber("Allow Custom Postoffice Paths", 0);
  EXPECT_EQ(MailLayout::current().postofficeDirectory("P"), MailRoot() + "/P");
  // Environment variables and the provider belong to the whole process, and the fixture's TearDown
  // does not reset them. The checks above use EXPECT, which carries on after a failure, so this
  // clean-up is still reached.
  unsetenv("STORE_TEST_OPTION_1_P_PostofficeRoot");
  unsetenv("STORE_TEST_OPTION_1_R_PostofficeRoot");
  FreeOptionProvider();
  storetest::SetRootText("Application Directory", storetest::EmptyAppDirectory());
}

TEST(PathTests, PublicTestsAndItemClasses) {
  struct Case {
    const char* path;
    int isPublic;
  };
  // One leading slash is tolerated but two are not, and the match covers the whole first component
  // in any case. Public/../x is not public, because a path with ".." could leave the public root.
  const Case publicCases[] = {{"Public", 1},     {"/Public/x", 1},      {"public\\x", 1}, {"PUBLIC/", 1},
                              {"Publications", 0}, {"My Public", 0},    {"xPublic", 0},   {"//Public", 0},
                              {"", 0},            {"Public/../x", 0}};
  for (const Case& c : publicCases) EXPECT_EQ(IsPublicFolderPath(c.path), c.isPublic) << c.path;

  // The class comes from the extension, in any case. "MAI" has no dot and therefore no extension,
  // so it gets the same class as a .CAL file, while ".MAI" has the extension with nothing before
  // it and is a note.
  EXPECT_STREQ(ItemClassOfFile("A.mai"), "IPM.Note");
  EXPECT_STREQ(ItemClassOfFile("B.VCF"), "IPM.Contact");
  EXPECT_STREQ(ItemClassOfFile("C.CAL"), "IPM.Appointment");
  EXPECT_STREQ(ItemClassOfFile("MAI"), "IPM.Appointment");
  EXPECT_STREQ(ItemClassOfFile(".MAI"), "IPM.Note");
}

TEST(PathTests, MailboxDirectoriesAndPathComparison) {
  std::string mailbox;
  // The result is cut after the component that follows MAILROOT, which is matched in any case but
  // returned as the caller spelled it. A separator must follow the mailbox name: /x/P/mailroot/M/
  // is accepted and /x/P/MAILROOT/M is not.
  EXPECT_EQ(MailboxDirectoryOfFolder("/x/P/MAILROOT/M/Inbox", mailbox), 1);
  EXPECT_EQ(mailbox, "/x/P/MAILROOT/M");
  EXPECT_EQ(MailboxDirectoryOfFolder("/x/P/mailroot/M/", mailbox), 1);
  EXPECT_EQ(mailbox, "/x/P/mailroot/M");
  EXPECT_EQ(MailboxDirectoryOfFolder("/x/P/MAILROOT/M", mailbox), 0);
  // The string still held the result of the previous call, so this shows that a failure clears it.
  EXPECT_EQ(mailbox, "");
  EXPECT_EQ(MailboxDirectoryOfFolder("/x/P/PUBROOT/Sales", mailbox), 0);

  // SamePath returns 0 for equal paths, in the manner of strcmp, so it must not be read as a truth
  // value. Case, the direction of slashes and one leading slash make no difference.
  EXPECT_EQ(SamePath("\\Inbox", "inbox"), 0);
  EXPECT_EQ(SamePath("/Inbox/Sub", "INBOX/SUB"), 0);
  EXPECT_NE(SamePath("Inbox", "Outbox"), 0);
  EXPECT_EQ(DirectoryExists(MailRoot().c_str()), 1);
  EXPECT_EQ(DirectoryExists((MailRoot() + "/none").c_str()), 0);
}

TEST(PathTests, ItemPathsComeFromTheItemsId) {
  storetest::FreshPostoffice({"MAILROOT/M/INBOX"});
  xml::XmlDocumentRef doc(xml::XmlDocument::Create());
  xml::XmlNode* element = doc->AppendChild(nullptr, doc->CreateElement("ELEMENT"));
  // Zero-filling leaves Node null and the directory field empty. The first call below relies on
  // the null node, and the later check of FolderDirectory on the empty field.
  StoreItemRecord item{};
  strcpy(item.Postoffice, "P");
  strcpy(item.Mailbox, "M");
  std::string path;
  EXPECT_EQ(ItemFilePath(&item, path), 0);  // no node
  item.Node = element;
  // The file name is taken from this attribute, so changing it changes the path without touching
  // the rest of the record.
  xml::SetAttribute(element, "ID", "ABC.MAI");
  EXPECT_EQ(ItemFilePath(&item, path), 1);
  EXPECT_EQ(path, MailRoot() + "/P/MAILROOT/M/INBOX/ABC.MAI");
  // Working out the item's path also stores its folder in the record. Nothing in this test sets
  // FolderDirectory directly.
  EXPECT_STREQ(item.FolderDirectory, (MailRoot() + "/P/MAILROOT/M/INBOX").c_str());
  EXPECT_EQ(ItemTempFilePath(&item, path), 1);
  // The temporary file sits in the same folder as the item and differs only by a leading
  // underscore, ABC.MAI becoming _ABC.MAI.
  EXPECT_EQ(path, MailRoot() + "/P/MAILROOT/M/INBOX/_ABC.MAI");
  xml::SetAttribute(element, "ID", "../x");
  // The ID is a file name and not a path, so one that climbs out of the folder is refused although
  // postoffice and mailbox are still valid.
  EXPECT_EQ(ItemFilePath(&item, path), 0);
}

TEST(SessionPaths, FollowTheSessionsFolder) {
  storetest::FreshPostoffice({"MAILROOT/M/INBOX"});
  SessionNames session{"P", "M@example.com", "Public/Team", "X.MAI"};
  std::string path;
  // The order of these calls matters. Team does not exist yet, so the existing-folder lookup fails
  // first; SessionFolderDirectory then makes the folder, and the same lookup succeeds afterwards.
  EXPECT_EQ(SessionExistingFolderDirectory(session, path), 0);
  EXPECT_EQ(SessionFolderDirectory(session, path), 1);
  EXPECT_EQ(path, MailRoot() + "/P/PUBROOT/Team");
  EXPECT_EQ(SessionExistingFolderDirectory(session, path), 1);
  EXPECT_EQ(SessionItemPath(session, path), 1);
  EXPECT_EQ(path, MailRoot() + "/P/PUBROOT/Team/X.MAI");
  EXPECT_EQ(SessionMailboxRoot(session, path), 1);
  // For a session in a public folder the root is PUBROOT, not the directory of the session's
  // mailbox.
  EXPECT_EQ(path, MailRoot() + "/P/PUBROOT");

  // An empty folder path stands for the Inbox, and the result takes the spelling INBOX from disk.
  session.folderPath = "";
  session.mailbox = "M";
  EXPECT_EQ(SessionFolderDirectory(session, path), 1);
  EXPECT_EQ(path, MailRoot() + "/P/MAILROOT/M/INBOX");
  EXPECT_EQ(SessionTempItemPath(session, path), 1);
  EXPECT_EQ(path, MailRoot() + "/P/MAILROOT/M/INBOX/_X.MAI");
  EXPECT_EQ(SessionNewItemPath(session, path), 1);
  // The generated name is 36 characters long after the slash. Four of them are the .MAI ending
  // checked next, which leaves 32 for the part before it.
  EXPECT_EQ(path.size(), (MailRoot() + "/P/MAILROOT/M/INBOX/").size() + 36);
  EXPECT_TRUE(path.ends_with(".MAI"));
  session.mailbox = "M@example.com";
  EXPECT_EQ(SessionMailboxDirectory(session, path), 1);
  EXPECT_EQ(path, MailRoot() + "/P/MAILROOT/M");

  session.itemFileName = "../../escape";
  EXPECT_EQ(SessionItemPath(session, path), 0);
  // The valid item name is put back so that the next refusal can come only from the folder path.
  session.itemFileName = "X.MAI";
  session.folderPath = "Inbox/../..";
  EXPECT_EQ(SessionFolderDirectory(session, path), 0);
}

// P has its own root while custom postoffice paths are allowed; R's option
// is not a full path, so R stays below the mail root.
class CustomPostofficeRoot : public ::testing::Test {
 protected:
  // The provider is freed before the application directory is replaced, and the variables and the
  // setting are in place before a test body asks for a path. The custom root is made afresh for
  // each test, so files from an earlier test cannot count.
  void SetUp() override {
    custom_ = storetest::FreshFolder("custom-po-root");
    FreeOptionProvider();
    storetest::SetRootText("Application Directory", storetest::AnsweringOptionsDirectory());
    setenv("STORE_TEST_OPTION_1_P_PostofficeRoot", custom_.c_str(), 1);
    setenv("STORE_TEST_OPTION_1_R_PostofficeRoot", "relative/path", 1);
    storetest::SetRootNumber("Allow Custom Postoffice Paths", 1);
  }
  // Undoes the process-wide state from SetUp. The provider is freed here too, so later tests do
  // not go on using one that answers with P's custom root.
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
  // The paths are computed while this array is being built, before the loop starts, so the whole
  // table runs with custom roots allowed. The directory /srv/mail need not exist. A refused name
  // gives an empty string rather than a shortened path. P's custom root stands on its own even
  // with an empty mail root, whereas Q then has nothing to start from. Backslashes in a mail root
  // come out as forward slashes.
  const struct {
    const char* what;
    std::string path;
    std::string expected;
  } cases[] = {
      {"custom root", MailLayout(root).postofficeDirectory("P"), custom_},
      {"custom root not asked for", MailLayout(root, false).postofficeDirectory("P"), root + "/P"},
      {"no option", MailLayout(root).postofficeDirectory("Q"), root + "/Q"},
      {"relative option", MailLayout(root).postofficeDirectory("R"), root + "/R"},
      {"mailboxes", MailLayout(root).mailboxesDirectory("P"), custom_ + "/MAILROOT"},
      {"mailbox", MailLayout(root).mailboxDirectory("P", "M"), custom_ + "/MAILROOT/M"},
      {"folder", MailLayout(root).mailboxFolder("P", "M", "Inbox"), custom_ + "/MAILROOT/M/Inbox"},
      {"sub-folder", MailLayout(root).mailboxFolder("Q", "M", "Sent Items/2024"), root + "/Q/MAILROOT/M/Sent Items/2024"},
      {"Windows mail root", MailLayout("C:\\data\\POSTOFFICES").mailboxDirectory("Q", "M"), "C:/data/POSTOFFICES/Q/MAILROOT/M"},
      {"bad postoffice", MailLayout(root).mailboxDirectory("../P", "M"), ""},
      {"empty postoffice", MailLayout(root).postofficeDirectory(""), ""},
      {"bad mailbox", MailLayout(root).mailboxDirectory("P", ".."), ""},
      {"empty mailbox", MailLayout(root).mailboxDirectory("P", ""), ""},
      {"folder leaving the mailbox", MailLayout(root).mailboxFolder("P", "M", "../N"), ""},
      {"no mail root", MailLayout("").postofficeDirectory("Q"), ""},
      {"no mail root, custom root", MailLayout("").postofficeDirectory("P"), custom_},
  };
  for (const auto& c : cases) EXPECT_EQ(c.path, c.expected) << c.what;

  // The setting is consulted anew for a new layout: the same root and postoffice that gave the
  // custom directory above now give the one below the mail root.
  storetest::SetRootNumber("Allow Custom Postoffice Paths", 0);
  EXPECT_EQ(MailLayout(root).postofficeDirectory("P"), root + "/P");
}

TEST_F(CustomPostofficeRoot, MailboxFoldersAreMadeAtTheCustomRoot) {
  storetest::FreshPostoffice();
  EXPECT_TRUE(MailLayout(MailRoot()).createMailboxFolders("P", "M"));
  EXPECT_TRUE(Exists(custom_ + "/MAILROOT/M/Inbox"));
  EXPECT_FALSE(Exists(MailRoot() + "/P/MAILROOT/M"));
  EXPECT_FALSE(MailLayout(MailRoot()).createMailboxFolders("P", "../N"));
  // Counted from custom_/MAILROOT, the name ../N would land in custom_/N, so that is where a
  // wrongly accepted name would show.
  EXPECT_FALSE(Exists(custom_ + "/N"));
}

TEST_F(CustomPostofficeRoot, AQuotaFigureIsWorkedOutAtTheCustomRoot) {
  storetest::FreshPostoffice();
  WriteBytes(custom_ + "/MAILROOT/M/Inbox/A.MAI", std::string(3072, 'a'));
  WriteBytes(custom_ + "/MAILROOT/M/Sent Items/B.MAI", std::string(2048, 'b'));
  // The same mailbox below the mail root would give other figures.
  WriteBytes(MailRoot() + "/P/MAILROOT/M/Inbox/C.MAI", std::string(9216, 'c'));

  // Both records start with a size of their own in the initialiser, which the call must replace
  // with the figure it works out.
  MailboxSizing inbox{"P", "M", 1, -1, 55};
  // The two sizing functions differ in their return value here, 0 for the Inbox and 1 for the
  // whole mailbox, so the results cannot be tested with one shared success check.
  EXPECT_EQ(InboxSize(MailRoot(), inbox), 0);
  // Sizes are in units of 1024 bytes: 3072 / 1024 = 3. Reading the copy below the mail root
  // instead would give 9216 / 1024 = 9.
  EXPECT_EQ(inbox.size, 3);
  EXPECT_EQ(ReadBytes(custom_ + "/MAILROOT/M/Inbox/_DIRSIZE.TMP"), "3");
  MailboxSizing whole{"P", "M", 1, -1, 55};
  EXPECT_EQ(WholeMailboxSize(MailRoot(), 3600, whole), 1);
  // The whole mailbox adds Sent Items to the Inbox: (3072 + 2048) / 1024 = 5. Its cache lies in
  // the mailbox directory, apart from the Inbox's own.
  EXPECT_EQ(whole.size, 5);
  EXPECT_EQ(ReadBytes(custom_ + "/MAILROOT/M/_DIRSIZE.TMP"), "5");
  EXPECT_FALSE(Exists(MailRoot() + "/P/MAILROOT/M/_DIRSIZE.TMP"));

  // A deletion in the Inbox takes both caches with it.
  RemoveSizeCaches(custom_ + "/MAILROOT/M/Inbox");
  // The call was given the Inbox alone, yet the cache one level up must go as well, because the
  // mailbox total includes the Inbox and would be stale.
  EXPECT_FALSE(Exists(custom_ + "/MAILROOT/M/Inbox/_DIRSIZE.TMP"));
  EXPECT_FALSE(Exists(custom_ + "/MAILROOT/M/_DIRSIZE.TMP"));
  RemoveSizeCaches(custom_ + "/MAILROOT/M/Inbox");  // already gone: no error
}

TEST(ChangeFlag, IsWrittenWholeWithTheFlagText) {
  std::string folder = storetest::FreshFolder("flagged");
  EXPECT_EQ(WriteDirtyFlag(folder), 1);
  // The comparison is exact, so even a line break added at the end would fail it.
  EXPECT_EQ(ReadBytes(folder + "/_CHANGE.DTY"),
            "This file is a flag file that denotes that this folder has been changed");
  EXPECT_EQ(WriteDirtyFlag(""), 0);
  // A missing folder is reported as a failure; the flag is not a reason to create it.
  EXPECT_EQ(WriteDirtyFlag(folder + "/missing"), 0);
}

TEST(FolderNames, OneCheckForEveryClientName) {
  using V = std::vector<std::string>;
  // An empty name is valid and yields no components, which stands for the mailbox itself. Both
  // slashes separate, but an empty part is refused wherever it falls, as in /a, a/ and a//b.
  // Control characters such as a tab are refused too.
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
    // Starting with an entry in the list shows that it is replaced on success and emptied on
    // refusal, never appended to.
    std::vector<std::string> components{"left over"};
    EXPECT_EQ(SplitFolderName(c.name, components), c.accepted) << c.name;
    EXPECT_EQ(components, c.components) << c.name;
  }
  std::vector<std::string> components;
  // The length is given explicitly because a string built from the bare literal would end at the
  // NUL and be the valid name "a".
  EXPECT_FALSE(SplitFolderName(std::string("a\0b", 3), components)) << "NUL";
  EXPECT_TRUE(IsPublicFolderName({"public", "x"}));
  EXPECT_FALSE(IsPublicFolderName({"Publications"}));
  EXPECT_FALSE(IsPublicFolderName({}));
}

TEST(FolderNames, NamesResolveOnlyBelowTheirRoot) {
  const std::string root = storetest::FreshFolder("folder-names");
  const std::string mailbox = root + "/PO/MAILROOT/M";
  // The small files exist to bring their folders onto the disk in a known spelling. Other is a
  // second mailbox beside M, so reaching its Secret folder from M would mean leaving the mailbox.
  WriteBytes(mailbox + "/INBOX/Sub/keep", "");
  WriteBytes(root + "/PO/PUBROOT/Shared/keep", "");
  WriteBytes(root + "/PO/MAILROOT/Other/Secret/keep", "");
  // This must be an ASSERT: without the link, Link would be just a folder that does not exist yet
  // and would be accepted like New/Folder, so the last two rows would test nothing.
  ASSERT_EQ(::symlink((root + "/PO/MAILROOT/Other").c_str(), (mailbox + "/Link").c_str()), 0);
  // Existing components take the spelling on disk, so inbox/sub becomes INBOX/Sub, and missing
  // ones keep the caller's. A link that leads out of the mailbox is refused both as the last
  // component and on the way to another.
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
    // The old value shows that a refused name clears the directory instead of leaving an earlier,
    // usable path in it.
    location.directory = "left over";
    EXPECT_EQ(MailLayout(root).locateFolderName("PO", "M", c.name, c.publicEnabled, location), c.accepted) << c.name;
    EXPECT_EQ(location.isPublic, c.isPublic) << c.name;
    EXPECT_EQ(location.directory, c.directory) << c.name;
  }
  FolderNameLocation location;
  // The folder name is valid in both calls, so the refusals come from the postoffice and the
  // mailbox, which are checked as well.
  EXPECT_FALSE(MailLayout(root).locateFolderName("..", "M", "INBOX", true, location));
  EXPECT_FALSE(MailLayout(root).locateFolderName("PO", "../M", "INBOX", true, location));
  EXPECT_FALSE(Exists(mailbox + "/New")) << "locating creates nothing";
}

}  // namespace
}  // namespace zv::store
