// Store paths: mailbox, public, contact and INBOX folders, custom postoffice
// roots, and the names and components that are refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "store/delivered_counters.h"
#include "store/option_provider.h"
#include "store/session_paths.h"
#include "store/store_paths.h"
#include "store/tests/store_test_home.h"
#include "store/xml/xml_document.h"

namespace zv::store {
namespace {

using storetest::Exists;
using storetest::MailRoot;

// Runs the path functions against a real directory tree and compares each answer with a literal
// path below the mail root. Table rows go through StorePaths::Check, which puts the same names to
// FolderRuleDirectory and ResolveFolderDirectory, so a row shows where the two agree and where
// they part. Some calls create directories and settings persist in the registry, so the order of
// steps inside a test matters. The tests outside the fixture that need the postoffice P on disk
// build it themselves.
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
  void SetUp() override {
    storetest::DeleteRootValue("Public Folders Enabled");
    storetest::DeleteRootValue("Allow Custom Postoffice Paths");
    storetest::FreshPostoffice({"MAILROOT/M/INBOX"});
  }
  // PathTests and SessionPaths do not use this fixture, yet SessionPaths expects Public/Team below
  // PUBROOT. A switch left off by a test here would break it.
  void TearDown() override {
    storetest::DeleteRootValue("Public Folders Enabled");
    storetest::DeleteRootValue("Allow Custom Postoffice Paths");
  }
  // Both functions run before anything is compared, so ResolveFolderDirectory sees the disk after
  // the rule has made its directories. The label names the failing row, since every row reports
  // from the same lines.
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
      // A refusal must also leave the output string empty, not half built.
      EXPECT_EQ(rule, "") << label;
    }
    if (c.resolved) {
      EXPECT_EQ(resolveResult, 1) << label;
      EXPECT_EQ(resolved, MailRoot() + "/" + c.resolved) << label;
    } else {
      EXPECT_EQ(resolveResult, 0) << label;
    }
  }
};

TEST_F(StorePaths, MapFoldersToTheirDirectories) {
  // Components found on disk take the disk's spelling: "p", "m", "Inbox/Sub" gives
  // P/MAILROOT/M/INBOX/Sub, where the absent Sub keeps its own. An empty folder means INBOX to the
  // rule but the mailbox itself, with a trailing slash, to the resolver. Public counts only as a
  // whole first component, so Publications stays in the mailbox. $VCFROOT leads to the contact
  // root in the rule alone. Parent steps, empty components and separators inside a mailbox name
  // are refused by both.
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
  for (const PathCase& c : cases) Check(c);
  EXPECT_TRUE(Exists(MailRoot() + "/P/VCFROOT/Friends"));  // the folder rule creates contact folders
  EXPECT_TRUE(Exists(MailRoot() + "/P/PUBROOT/Sales"));
  // ResolveFolderDirectory answered 1 for this folder, so its success does not mean that the
  // directory exists.
  EXPECT_FALSE(Exists(MailRoot() + "/P/MAILROOT/M/INBOX/Sub"));  // but never mailbox folders
}

TEST_F(StorePaths, PublicFoldersCanBeSwitchedOff) {
  // With the setting at 0, Public is an ordinary folder name and Public/Sales lands inside the
  // mailbox.
  storetest::SetRootNumber("Public Folders Enabled", 0);
  Check({"P", "M", "Public/Sales", "P/MAILROOT/M/Public/Sales", "P/MAILROOT/M/Public/Sales"});
  EXPECT_EQ(IsPublicFolderPath("Public/Sales"), 1);  // the test itself ignores the setting
}

TEST_F(StorePaths, CustomPostofficeRootsComeFromTheOptionProvider) {
  std::string custom = storetest::FreshFolder("custom-root");
  // The provider is freed before the application directory changes, and again before it changes
  // back, so that lookups do not lean on one obtained from the previous directory.
  FreeOptionProvider();
  storetest::SetRootText("Application Directory", storetest::AnsweringOptionsDirectory());
  // The postoffice name is part of the variable's name: P gets a full path, R a relative one and Q
  // nothing, which covers the three outcomes checked below.
  setenv("STORE_TEST_OPTION_1_P_PostofficeRoot", custom.c_str(), 1);
  setenv("STORE_TEST_OPTION_1_R_PostofficeRoot", "relative/path", 1);
  storetest::SetRootNumber("Allow Custom Postoffice Paths", 1);

  std::string directory;
  EXPECT_EQ(PostofficeDirectory("P", directory), 1);
  EXPECT_EQ(directory, custom);
  EXPECT_EQ(ResolveFolderDirectory("P", "M", "Inbox", directory), 1);
  // Inbox keeps the caller's spelling here because the custom root is still empty; below the mail
  // root the INBOX on disk would have decided it.
  EXPECT_EQ(directory, custom + "/MAILROOT/M/Inbox");
  EXPECT_EQ(FolderRuleDirectory("P", "M", "Public/Sales", directory), 1);
  EXPECT_EQ(directory, custom + "/PUBROOT/Sales");
  EXPECT_EQ(PostofficeDirectory("Q", directory), 1);  // no option: below the mail root
  EXPECT_EQ(directory, MailRoot() + "/Q");
  EXPECT_EQ(PostofficeDirectory("R", directory), 1);  // not a full path: below the mail root
  EXPECT_EQ(directory, MailRoot() + "/R");

  // Delivered counters are written and taken in the same place.
  storetest::MakeFolder(custom + "/MAILROOT/M");
  EXPECT_EQ(WriteDeliveredMarker("P", "M", ""), 1);
  EXPECT_TRUE(Exists(custom + "/MAILROOT/M/_1.NEW"));
  EXPECT_EQ(WriteDeliveredMarker("P", "M", ""), 1);
  // Two writes of one delivery each are taken together as 2, and no _2.NEW may remain afterwards.
  EXPECT_EQ(TakeMailboxDeliveredCount("P", "M", nullptr), 2);
  EXPECT_FALSE(Exists(custom + "/MAILROOT/M/_2.NEW"));

  // The option for P is still set at this point, so the return to the mail root comes from the
  // switch alone.
  storetest::SetRootNumber("Allow Custom Postoffice Paths", 0);
  EXPECT_EQ(PostofficeDirectory("P", directory), 1);
  EXPECT_EQ(directory, MailRoot() + "/P");
  unsetenv("STORE_TEST_OPTION_1_P_PostofficeRoot");
  unsetenv("STORE_TEST_OPTION_1_R_PostofficeRoot");
  FreeOptionProvider();
  // TearDown restores only the two settings it names, so the application directory and the
  // variables must be put back here.
  storetest::SetRootText("Application Directory", storetest::EmptyAppDirectory());
}

TEST(PathTests, PublicTestsAndItemClasses) {
  struct Case {
    const char* path;
    int isPublic;
  };
  // One leading slash is accepted and two are not. A path with a parent step is not public even
  // though it starts with Public.
  const Case publicCases[] = {{"Public", 1},     {"/Public/x", 1},      {"public\\x", 1}, {"PUBLIC/", 1},
                              {"Publications", 0}, {"My Public", 0},    {"xPublic", 0},   {"//Public", 0},
                              {"", 0},            {"Public/../x", 0}};
  for (const Case& c : publicCases) EXPECT_EQ(IsPublicFolderPath(c.path), c.isPublic) << c.path;

  EXPECT_STREQ(ItemClassOfFile("A.mai"), "IPM.Note");
  EXPECT_STREQ(ItemClassOfFile("B.VCF"), "IPM.Contact");
  EXPECT_STREQ(ItemClassOfFile("C.CAL"), "IPM.Appointment");
  // Without a dot, MAI is a bare name and gets the same class as a .CAL file; with the dot it is
  // an extension, even with nothing before it.
  EXPECT_STREQ(ItemClassOfFile("MAI"), "IPM.Appointment");
  EXPECT_STREQ(ItemClassOfFile(".MAI"), "IPM.Note");
}

TEST(PathTests, MailboxDirectoriesAndPathComparison) {
  std::string mailbox;
  EXPECT_EQ(MailboxDirectoryOfFolder("/x/P/MAILROOT/M/Inbox", mailbox), 1);
  EXPECT_EQ(mailbox, "/x/P/MAILROOT/M");
  EXPECT_EQ(MailboxDirectoryOfFolder("/x/P/mailroot/M/", mailbox), 1);
  EXPECT_EQ(mailbox, "/x/P/mailroot/M");
  // Something must follow the mailbox name, if only a slash. The string still held the previous
  // answer, so the next check shows that failure clears it.
  EXPECT_EQ(MailboxDirectoryOfFolder("/x/P/MAILROOT/M", mailbox), 0);
  EXPECT_EQ(mailbox, "");
  EXPECT_EQ(MailboxDirectoryOfFolder("/x/P/PUBROOT/Sales", mailbox), 0);

  // Zero means equal, as with strcmp. Case, the kind of slash and a leading slash make no
  // difference.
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
  StoreItemRecord item{};
  strcpy(item.Postoffice, "P");
  strcpy(item.Mailbox, "M");
  std::string path;
  EXPECT_EQ(ItemFilePath(&item, path), 0);  // no node
  item.Node = element;
  xml::SetAttribute(element, "ID", "ABC.MAI");
  EXPECT_EQ(ItemFilePath(&item, path), 1);
  EXPECT_EQ(path, MailRoot() + "/P/MAILROOT/M/INBOX/ABC.MAI");
  // ItemFilePath also stores the folder in the record; the record was zeroed, and its unset folder
  // led to INBOX.
  EXPECT_STREQ(item.FolderDirectory, (MailRoot() + "/P/MAILROOT/M/INBOX").c_str());
  EXPECT_EQ(ItemTempFilePath(&item, path), 1);
  EXPECT_EQ(path, MailRoot() + "/P/MAILROOT/M/INBOX/_ABC.MAI");
  xml::SetAttribute(element, "ID", "../x");
  EXPECT_EQ(ItemFilePath(&item, path), 0);
}

TEST(SessionPaths, FollowTheSessionsFolder) {
  storetest::FreshPostoffice({"MAILROOT/M/INBOX"});
  SessionNames session{"P", "M@example.com", "Public/Team", "X.MAI"};
  std::string path;
  // This must come before SessionFolderDirectory, which creates the folder; the same question then
  // answers 1.
  EXPECT_EQ(SessionExistingFolderDirectory(session, path), 0);
  EXPECT_EQ(SessionFolderDirectory(session, path), 1);
  EXPECT_EQ(path, MailRoot() + "/P/PUBROOT/Team");
  EXPECT_EQ(SessionExistingFolderDirectory(session, path), 1);
  EXPECT_EQ(SessionItemPath(session, path), 1);
  EXPECT_EQ(path, MailRoot() + "/P/PUBROOT/Team/X.MAI");
  EXPECT_EQ(SessionMailboxRoot(session, path), 1);
  EXPECT_EQ(path, MailRoot() + "/P/PUBROOT");

  session.folderPath = "";
  session.mailbox = "M";
  EXPECT_EQ(SessionFolderDirectory(session, path), 1);
  EXPECT_EQ(path, MailRoot() + "/P/MAILROOT/M/INBOX");
  EXPECT_EQ(SessionTempItemPath(session, path), 1);
  EXPECT_EQ(path, MailRoot() + "/P/MAILROOT/M/INBOX/_X.MAI");
  EXPECT_EQ(SessionNewItemPath(session, path), 1);
  // The new name has 36 characters: 32 generated ones and the 4 of ".MAI".
  EXPECT_EQ(path.size(), (MailRoot() + "/P/MAILROOT/M/INBOX/").size() + 36);
  EXPECT_TRUE(path.ends_with(".MAI"));
  // The domain part is dropped, so this session reaches the same directory as plain M.
  session.mailbox = "M@example.com";
  EXPECT_EQ(SessionMailboxDirectory(session, path), 1);
  EXPECT_EQ(path, MailRoot() + "/P/MAILROOT/M");

  session.itemFileName = "../../escape";
  EXPECT_EQ(SessionItemPath(session, path), 0);
  // A valid file name is put back so that the next refusal can only come from the folder path.
  session.itemFileName = "X.MAI";
  session.folderPath = "Inbox/../..";
  EXPECT_EQ(SessionFolderDirectory(session, path), 0);
}

}  // namespace
}  // namespace zv::store
