// The folder tree: where a record's folder lies, `_folder.xml` and its dirty
// flag, the listing order, the per-thread list cache, and adding, renaming,
// copying and removing folders.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "store/files/folder_list.h"
#include "store/files/folder_tree.h"
#include "store/frame/thread_state.h"
#include "store/tests/store_test_home.h"

namespace zv::store {
namespace {

using storetest::Exists;
using storetest::MailRoot;
using storetest::ReadBytes;
using storetest::WriteBytes;

std::string PostofficeDir() { return MailRoot() + "/P"; }
std::string MailboxDir() { return PostofficeDir() + "/MAILROOT/m"; }

StoreFolderRecord Record(const char* folderPath, const char* name = "") {
  StoreFolderRecord record{};
  snprintf(record.Postoffice, sizeof record.Postoffice, "P");
  snprintf(record.Mailbox, sizeof record.Mailbox, "m");
  snprintf(record.FolderPath, sizeof record.FolderPath, "%s", folderPath);
  snprintf(record.Name, sizeof record.Name, "%s", name);
  return record;
}

std::vector<std::string> ListAll(const char* folderPath) {
  std::vector<std::string> names;
  StoreFolderRecord record = Record(folderPath);
  for (int found = StoreFolderFindFirst(record); found; found = StoreFolderFindNext(record))
    names.push_back(record.Name);
  return names;
}

std::string FolderXml(std::initializer_list<const char*> names) {
  std::string text = "<folderindex>";
  for (const char* name : names) text += std::string("<folder><name><![CDATA[") + name + "]]></name></folder>";
  return text + "</folderindex>";
}

class FolderTree : public ::testing::Test {
 protected:
  void SetUp() override {
    storetest::DeleteRootValue("Public Folders Enabled");
    storetest::FreshPostoffice({"MAILROOT/m", "PUBROOT", "VCFROOT"});
    // Every test rebuilds the same directories: no list cached by an
    // earlier test may stand for them.
    ReleaseThreadState();
  }
  void TearDown() override { storetest::DeleteRootValue("Public Folders Enabled"); }
};

TEST_F(FolderTree, RecordsNameTheirDirectory) {
  struct Case {
    const char* folderPath;
    const char* directory;  // below the postoffice; null: refused
  };
  const std::vector<Case> cases = {
      {"\\", "MAILROOT/m"},
      {"/", "MAILROOT/m"},
      {"", "MAILROOT/m"},
      {"Inbox", "MAILROOT/m/Inbox"},
      {"\\Inbox\\Sub\\", "MAILROOT/m/Inbox/Sub"},
      {"Inbox/Sub", "MAILROOT/m/Inbox/Sub"},
      {"Public", "PUBROOT"},
      {"public\\News", "PUBROOT/News"},
      {"Publications", "MAILROOT/m/Publications"},
      {"$VCFROOT", "VCFROOT"},
      {"$VCFROOT/abc", "VCFROOT/abc"},
      {"..", nullptr},
      {"Inbox/../../n", nullptr},
      {"\\\\Inbox", nullptr},
      {"Public/..", nullptr},
      {"$VCFROOT/../MAILROOT", nullptr},
      {"Inbox\x01", nullptr},
  };
  for (const Case& c : cases) {
    std::string directory;
    int result = StoreFolderDirectory(Record(c.folderPath), directory);
    if (c.directory) {
      EXPECT_EQ(result, 1) << c.folderPath;
      EXPECT_EQ(directory, PostofficeDir() + "/" + c.directory) << c.folderPath;
    } else {
      EXPECT_EQ(result, 0) << c.folderPath;
      EXPECT_EQ(directory, "") << c.folderPath;
    }
  }
  // Refused names of the record itself.
  StoreFolderRecord badMailbox = Record("\\");
  snprintf(badMailbox.Mailbox, sizeof badMailbox.Mailbox, "..");
  std::string directory;
  EXPECT_EQ(StoreFolderDirectory(badMailbox, directory), 0);
  StoreFolderRecord unterminated = Record("\\");
  memset(unterminated.FolderPath, 'a', sizeof unterminated.FolderPath);
  EXPECT_EQ(StoreFolderDirectory(unterminated, directory), 0);
}

TEST_F(FolderTree, PublicResolvesBelowTheMailboxWhilePublicFoldersAreOff) {
  storetest::SetRootNumber("Public Folders Enabled", 0);
  std::string directory;
  ASSERT_EQ(StoreFolderDirectory(Record("Public"), directory), 1);
  EXPECT_EQ(directory, MailboxDir() + "/Public");
}

TEST_F(FolderTree, TopLevelListsSpecialNamesCanonicallyInByteOrder) {
  for (const char* name : {"inbox", "Zeta", "alpha", "SENT ITEMS"}) storetest::MakeFolder(MailboxDir() + "/" + name);
  WriteBytes(MailboxDir() + "/notes.txt", "a file, not a folder");

  EXPECT_EQ(ListAll("\\"), (std::vector<std::string>{"Inbox", "Sent Items", "Zeta", "alpha"}));
  // The file keeps the order the directory was read in.
  EXPECT_EQ(ReadBytes(MailboxDir() + "/_folder.xml"), FolderXml({"alpha", "Inbox", "Sent Items", "Zeta"}));
  EXPECT_FALSE(Exists(MailboxDir() + "/_folder.dty"));
  EXPECT_NE(StoreFolder_GetHierarchyModificationDate(Record("\\")), 0u);

  // Below the top level the names stay as they are on disk.
  storetest::MakeFolder(MailboxDir() + "/Zeta/inbox");
  EXPECT_EQ(ListAll("Zeta"), (std::vector<std::string>{"inbox"}));
}

TEST_F(FolderTree, AFolderWithoutSubfoldersListsNothing) {
  storetest::MakeFolder(MailboxDir() + "/Inbox");
  StoreFolderRecord record = Record("Inbox");
  EXPECT_EQ(StoreFolderFindFirst(record), 0);
  EXPECT_EQ(ReadBytes(MailboxDir() + "/Inbox/_folder.xml"), "<folderindex></folderindex>");
  EXPECT_EQ(StoreFolderFindNext(record), 0);
  // A folder that does not exist has no list either.
  StoreFolderRecord missing = Record("Nowhere");
  EXPECT_EQ(StoreFolderFindFirst(missing), 0);
  EXPECT_FALSE(Exists(MailboxDir() + "/Nowhere"));
}

TEST_F(FolderTree, NamesThatXmlCannotHoldAsTheyAreStillRoundTrip) {
  for (const char* name : {"a]]>b", "R&D <x>", "caf\xe9"}) storetest::MakeFolder(MailboxDir() + "/" + name);
  EXPECT_EQ(ListAll("\\"), (std::vector<std::string>{"R&D <x>", "a]]>b", "caf\xe9"}));
}

TEST_F(FolderTree, ACleanListIsReusedUntilTheDirectoryIsMarkedDirty) {
  storetest::MakeFolder(MailboxDir() + "/A");
  EXPECT_EQ(ListAll("\\"), (std::vector<std::string>{"A"}));
  // Made behind the store's back: this thread's cached list stands.
  storetest::MakeFolder(MailboxDir() + "/B");
  EXPECT_EQ(ListAll("\\"), (std::vector<std::string>{"A"}));
  // Another thread has no cache and reads the file, which is clean too.
  std::vector<std::string> seenElsewhere;
  std::thread([&] { seenElsewhere = ListAll("\\"); }).join();
  EXPECT_EQ(seenElsewhere, (std::vector<std::string>{"A"}));

  MarkHierarchyDirty(MailboxDir());
  EXPECT_EQ(ReadBytes(MailboxDir() + "/_folder.dty"), "DIRTY");
  EXPECT_EQ(ListAll("\\"), (std::vector<std::string>{"A", "B"}));
}

TEST_F(FolderTree, AnEnumerationContinuesAfterItsLastNameWhenTheListChanges) {
  for (const char* name : {"A", "C", "D"}) storetest::MakeFolder(MailboxDir() + "/" + name);
  StoreFolderRecord record = Record("\\");
  ASSERT_EQ(StoreFolderFindFirst(record), 1);
  EXPECT_STREQ(record.Name, "A");
  ASSERT_EQ(StoreFolderFindNext(record), 1);
  EXPECT_STREQ(record.Name, "C");
  // Another writer adds B (before C) and removes D.
  StoreFolderRecord other = Record("\\", "B");
  ASSERT_EQ(StoreFolderAdd(other), 1);
  other = Record("\\", "D");
  ASSERT_EQ(StoreFolderRemove(other), 1);
  storetest::MakeFolder(MailboxDir() + "/E");
  MarkHierarchyDirty(MailboxDir());
  ASSERT_EQ(StoreFolderFindNext(record), 1);
  EXPECT_STREQ(record.Name, "E");
  EXPECT_EQ(StoreFolderFindNext(record), 0);
  EXPECT_EQ(StoreFolderFindClose(record), 1);
}

TEST_F(FolderTree, ABrokenListFileIsReported) {
  storetest::MakeFolder(MailboxDir() + "/A");
  WriteBytes(MailboxDir() + "/_folder.xml", "<folderindex><folder>");
  StoreFolderRecord record = Record("\\");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(StoreFolderFindFirst(record), 0);
  std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed.rfind("ERROR: Failed to load XML of folder index (" + MailboxDir() + "): ", 0), 0u) << printed;
  // Marking it dirty repairs it.
  MarkHierarchyDirty(MailboxDir());
  EXPECT_EQ(ListAll("\\"), (std::vector<std::string>{"A"}));
}

TEST_F(FolderTree, AddUsesCanonicalNamesOnlyAtTheTopLevel) {
  StoreFolderRecord top = Record("\\", "INBOX");
  ASSERT_EQ(StoreFolderAdd(top), 1);
  EXPECT_TRUE(std::filesystem::is_directory(MailboxDir() + "/Inbox"));
  EXPECT_EQ(ReadBytes(MailboxDir() + "/_folder.dty"), "DIRTY");

  StoreFolderRecord below = Record("Inbox", "INBOX");
  ASSERT_EQ(StoreFolderAdd(below), 1);
  EXPECT_TRUE(std::filesystem::is_directory(MailboxDir() + "/Inbox/INBOX"));
  EXPECT_EQ(ReadBytes(MailboxDir() + "/Inbox/_folder.dty"), "DIRTY");

  // An existing folder (in any case) or a missing parent fails, and the
  // parent is marked all the same.
  std::filesystem::remove(MailboxDir() + "/_folder.dty");
  StoreFolderRecord again = Record("/", "inbox");
  EXPECT_EQ(StoreFolderAdd(again), 0);
  EXPECT_TRUE(Exists(MailboxDir() + "/_folder.dty"));
  StoreFolderRecord orphan = Record("Missing", "Sub");
  EXPECT_EQ(StoreFolderAdd(orphan), 0);
  EXPECT_FALSE(Exists(MailboxDir() + "/Missing"));

  // Names that would leave the folder touch nothing.
  for (const char* name : {"..", "a/b", "a\\b", "."}) {
    StoreFolderRecord bad = Record("\\", name);
    EXPECT_EQ(StoreFolderAdd(bad), 0) << name;
  }
  EXPECT_FALSE(Exists(PostofficeDir() + "/MAILROOT/a"));
}

TEST_F(FolderTree, RenameMovesTheTreeAndMarksBothParents) {
  storetest::MakeFolder(MailboxDir() + "/Work/Old/Deep");
  storetest::MakeFolder(MailboxDir() + "/Archive");
  WriteBytes(MailboxDir() + "/Work/Old/Deep/x.MAI", "mail");
  StoreFolderRecord from = Record("Work", "Old");
  StoreFolderRecord to = Record("Archive", "New");
  ASSERT_EQ(StoreFolderEdit(from, to), 1);
  EXPECT_EQ(ReadBytes(MailboxDir() + "/Archive/New/Deep/x.MAI"), "mail");
  EXPECT_FALSE(Exists(MailboxDir() + "/Work/Old"));
  EXPECT_TRUE(Exists(MailboxDir() + "/Work/_folder.dty"));
  EXPECT_TRUE(Exists(MailboxDir() + "/Archive/_folder.dty"));

  // Never over an existing folder; a missing source fails.
  storetest::MakeFolder(MailboxDir() + "/Work/Taken");
  StoreFolderRecord back = Record("Archive", "New");
  StoreFolderRecord taken = Record("Work", "Taken");
  EXPECT_EQ(StoreFolderEdit(back, taken), 0);
  EXPECT_TRUE(Exists(MailboxDir() + "/Archive/New/Deep/x.MAI"));
  StoreFolderRecord gone = Record("Work", "Gone");
  EXPECT_EQ(StoreFolderEdit(gone, Record("Work", "Else")), 0);

  // A rename at the top level may change only the case.
  storetest::MakeFolder(MailboxDir() + "/inbox");
  ASSERT_EQ(StoreFolderEdit(Record("\\", "inbox"), Record("\\", "INBOX")), 1);
  EXPECT_TRUE(std::filesystem::is_directory(MailboxDir() + "/Inbox"));
  EXPECT_FALSE(Exists(MailboxDir() + "/inbox"));
}

TEST_F(FolderTree, CopyCopiesContentsAndMarksOnlyTheDestination) {
  storetest::MakeFolder(MailboxDir() + "/Inbox/Sub");
  WriteBytes(MailboxDir() + "/Inbox/a.MAI", "first");
  WriteBytes(MailboxDir() + "/Inbox/Sub/b.MAI", "second");
  storetest::MakeFolder(PostofficeDir() + "/PUBROOT/Shared");
  ASSERT_EQ(StoreFolderCopy(Record("\\", "INBOX"), Record("Public/Shared", "Copied")), 1);
  EXPECT_EQ(ReadBytes(PostofficeDir() + "/PUBROOT/Shared/Copied/a.MAI"), "first");
  EXPECT_EQ(ReadBytes(PostofficeDir() + "/PUBROOT/Shared/Copied/Sub/b.MAI"), "second");
  EXPECT_EQ(ReadBytes(MailboxDir() + "/Inbox/a.MAI"), "first");
  EXPECT_TRUE(Exists(PostofficeDir() + "/PUBROOT/Shared/_folder.dty"));
  EXPECT_FALSE(Exists(MailboxDir() + "/_folder.dty"));

  // Into itself, or from nowhere, fails.
  EXPECT_EQ(StoreFolderCopy(Record("\\", "Inbox"), Record("Inbox", "Again")), 0);
  EXPECT_EQ(StoreFolderCopy(Record("\\", "Nowhere"), Record("\\", "Else")), 0);
  EXPECT_FALSE(Exists(MailboxDir() + "/Else"));
}

TEST_F(FolderTree, RemoveDeletesTheTreeButNeverAWholeMailbox) {
  storetest::MakeFolder(MailboxDir() + "/Trash/Old");
  WriteBytes(MailboxDir() + "/Trash/Old/x.MAI", "mail");
  ASSERT_EQ(StoreFolderRemove(Record("\\", "trash")), 1);
  EXPECT_FALSE(Exists(MailboxDir() + "/Trash"));
  EXPECT_EQ(ReadBytes(MailboxDir() + "/_folder.dty"), "DIRTY");

  std::filesystem::remove(MailboxDir() + "/_folder.dty");
  EXPECT_EQ(StoreFolderRemove(Record("\\", "Trash")), 1);  // already gone
  EXPECT_TRUE(Exists(MailboxDir() + "/_folder.dty"));

  // An empty name would name the mailbox (or PUBROOT, VCFROOT) itself.
  WriteBytes(MailboxDir() + "/Inbox/keep.MAI", "keep");
  for (const char* folderPath : {"\\", "", "Public", "$VCFROOT"})
    EXPECT_EQ(StoreFolderRemove(Record(folderPath)), 0) << folderPath;
  EXPECT_EQ(ReadBytes(MailboxDir() + "/Inbox/keep.MAI"), "keep");
  EXPECT_TRUE(Exists(PostofficeDir() + "/PUBROOT"));
}

TEST_F(FolderTree, GetCountsMessagesNewAndUnread) {
  WriteBytes(MailboxDir() + "/Inbox/_index.xml",
             "<BASEELEMENT LASTUID=\"3\">"
             "<ELEMENT ID=\"a.MAI\" UID=\"1\"><READ>1</READ></ELEMENT>"
             "<ELEMENT ID=\"b.MAI\" UID=\"2\"><READ>0</READ><FLAGS>/RECENT</FLAGS></ELEMENT>"
             "<ELEMENT ID=\"c.MAI\" UID=\"3\"><FLAGS>/SEEN</FLAGS></ELEMENT>"
             "</BASEELEMENT>");
  StoreFolderRecord record = Record("\\", "Inbox");
  record.MessageCount = record.NewCount = record.UnreadCount = -5;
  ASSERT_EQ(StoreFolderGet(record), 1);
  EXPECT_EQ(record.MessageCount, 3);
  EXPECT_EQ(record.NewCount, 1);
  EXPECT_EQ(record.UnreadCount, 1);  // an element without READ is not counted

  StoreFolderRecord missing = Record("\\", "Nowhere");
  missing.MessageCount = 9;
  EXPECT_EQ(StoreFolderGet(missing), 1);
  EXPECT_EQ(missing.MessageCount, 0);
}

TEST_F(FolderTree, ContentsDateIsZeroWhileAChangeIsPending) {
  WriteBytes(MailboxDir() + "/Inbox/_index.xml", "<BASEELEMENT/>");
  StoreFolderRecord record = Record("Inbox");
  EXPECT_NE(StoreFolder_GetContentsModificationDate(record), 0u);
  WriteBytes(MailboxDir() + "/Inbox/_CHANGE.DTY", "changed");
  EXPECT_EQ(StoreFolder_GetContentsModificationDate(record), 0u);
  EXPECT_EQ(StoreFolder_GetHierarchyModificationDate(record), 0u);  // never listed
}

TEST_F(FolderTree, DeliveredCountTakesTheHighestMarker) {
  for (const char* name : {"_3.NEW", "_7.NEW", "_x.NEW"}) WriteBytes(MailboxDir() + "/" + name, "");
  StoreFolderRecord record = Record("\\");
  EXPECT_EQ(StoreGetDeliveredMessageCount(record), 7);
  for (const char* name : {"_3.NEW", "_7.NEW", "_x.NEW"}) EXPECT_FALSE(Exists(MailboxDir() + "/" + name)) << name;
  EXPECT_EQ(StoreGetDeliveredMessageCount(record), 0);
}

}  // namespace
}  // namespace zv::store
