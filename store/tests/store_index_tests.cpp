// Folder index records: the open modes, the sorted view, item insertion and
// removal with their view numbers, the summaries, and the locked changes
// that deliveries make.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <tuple>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <functional>
#include <set>
#include <utility>
#include <vector>
#include <string>

#include "store/api/file_replace.h"
#include "store/api/folder_status.h"
#include "store/files/flag_files.h"
#include "store/frame/store_log.h"
#include "store/index/index_record.h"
#include "store/index/store_index.h"
#include "store/tests/message_fixtures.h"

namespace zv::store {
namespace {

using storetest::IndexedItems;
using storetest::MessageName;
using storetest::MessageText;
using storetest::ReadBytes;
using storetest::WriteBytes;

// Holds one index record for the length of a scope. Changes that were not saved are lost when the
// scope ends, so a test that wants them in the file has to save or commit them itself.
struct Record {
  std::unique_ptr<STOREINDEXTYPE> index = std::make_unique<STOREINDEXTYPE>();
  explicit Record(int32_t kind = 0, const char* folderPath = "Inbox") {
    memset(index.get(), 0, sizeof *index);
    StoreIndexInit(index.get());
    // The three names must be in the record before StoreIndex_SetPaths, which works out the paths
    // from them.
    strcpy(index->Postoffice, "P");
    strcpy(index->Mailbox, "M");
    strcpy(index->FolderPath, folderPath);
    index->Kind = kind;
    EXPECT_EQ(StoreIndex_SetPaths(index.get()), 1);
  }
  // One test also releases its record by hand, so StoreIndexRelease has to bear a second call on
  // the same record. It runs here before the unique_ptr frees the memory.
  ~Record() { StoreIndexRelease(index.get()); }
  STOREINDEXTYPE* operator->() { return index.get(); }
  STOREINDEXTYPE* get() { return index.get(); }
};

std::string sortedText(STOREINDEXTYPE* index) { return index->SortedIndex ? index->SortedIndex->SaveText() : ""; }

class StoreIndexTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = storetest::FreshInbox(); }
  // Writes the message file alone and leaves the index as it is. The index learns of the message
  // through a scan or an insert, so each test chooses when that happens.
  std::string add(const std::string& name, const char* subject = "s") {
    std::string header = std::string("Subject: ") + subject;
    std::string text = MessageText({header.c_str()});
    WriteBytes(folder_ + "/" + name, text);
    return text;
  }
  std::string folder_;
};

TEST_F(StoreIndexTest, OpenKeepsTheLoadedIndexWhileItsFileIsUnchanged) {
  add(MessageName(1));
  add(MessageName(2));
  Record record;
  // Open returns 1 when it loaded or built the index and 2 when it kept the one already in the
  // record.
  EXPECT_EQ(StoreIndex_Open(record.get(), ZV_STOREINDEX_CACHED), 1);  // built by a scan first
  EXPECT_EQ(record->FolderLength, 2);
  EXPECT_EQ(record->IndexLength, 2);
  EXPECT_EQ(record->LastUID, 2);
  EXPECT_EQ(record->IndexTime, -1);  // there was no file to note
  // The index file exists by now, but the noted -1 does not match it. This open therefore loads
  // the file and notes its stamp, and the next one can return 2.
  EXPECT_EQ(StoreIndex_Open(record.get(), ZV_STOREINDEX_CACHED), 1);
  EXPECT_EQ(StoreIndex_Open(record.get(), ZV_STOREINDEX_CACHED), 2);
  storetest::SetModified(folder_ + "/_index.xml", time(nullptr) + 60);
  EXPECT_EQ(StoreIndex_Open(record.get(), ZV_STOREINDEX_CACHED), 1);
  EXPECT_EQ(StoreIndex_Open(record.get(), ZV_STOREINDEX_CACHED), 2);
  // After a full rescan the record notes no stamp, so the next open loads.
  EXPECT_EQ(StoreIndex_Open(record.get(), ZV_STOREINDEX_REINDEX), 1);
  EXPECT_EQ(record->IndexTime, 0);
  EXPECT_EQ(StoreIndex_Open(record.get(), ZV_STOREINDEX_CACHED), 1);
}

TEST_F(StoreIndexTest, ANewIndexFileInTheSameTwoSecondsIsStillSeen) {
  add(MessageName(1));
  Record record;
  ASSERT_EQ(StoreIndex_Open(record.get(), ZV_STOREINDEX_CACHED), 1);
  struct stat info {};
  ::stat((folder_ + "/_index.xml").c_str(), &info);
  std::string other = "<BASEELEMENT LASTUID=\"9\"><ELEMENT ID=\"X.MAI\" UID=\"9\"/></BASEELEMENT>";
  WriteBytes(folder_ + "/_index.xml", other);
  // Same second as before: the DOS stamp alone cannot tell the files apart.
  timespec times[2] = {info.st_mtim, info.st_mtim};
  // The second stays the same and only the nanoseconds move. The remainder keeps the field in
  // range: 999999500 + 1000 becomes 500, still a different time within the same second.
  times[1].tv_nsec = (info.st_mtim.tv_nsec + 1000) % 1000000000;
  ::utimensat(AT_FDCWD, (folder_ + "/_index.xml").c_str(), times, 0);
  EXPECT_EQ(StoreIndex_Open(record.get(), ZV_STOREINDEX_CACHED), 1);
  // The scan gave a last UID of 1. A 9 stands in the new file alone, so that file was really read.
  EXPECT_EQ(record->LastUID, 9);
}

TEST_F(StoreIndexTest, CheckDirtyRescansAfterADeliveryOrAChangeFlag) {
  add(MessageName(1));
  Record record;
  ASSERT_EQ(StoreIndex_Open(record.get(), ZV_STOREINDEX_CHECKDIRTY), 1);  // no index: a rescan
  EXPECT_EQ(StoreIndex_Open(record.get(), ZV_STOREINDEX_CHECKDIRTY), 1);  // a rescan notes no stamp
  EXPECT_EQ(StoreIndex_Open(record.get(), ZV_STOREINDEX_CHECKDIRTY), 2);
  add(MessageName(2));
  // The delivery marker lies in the mailbox folder, while the change flag further down lies in the
  // message folder itself. The checked open removes each after its rescan; left in place, they
  // would be found again by the next open.
  std::string marker = storetest::MailRoot() + "/P/MAILROOT/M/_3.NEW";
  WriteBytes(marker, "");
  EXPECT_EQ(StoreIndex_Open(record.get(), ZV_STOREINDEX_CHECKDIRTY), 1);
  EXPECT_FALSE(storetest::Exists(marker));
  EXPECT_EQ(record->FolderLength, 2);
  add(MessageName(3));
  WriteDirtyFlag(folder_);
  EXPECT_EQ(StoreIndex_Open(record.get(), ZV_STOREINDEX_CHECKDIRTY), 1);
  EXPECT_FALSE(storetest::Exists(folder_ + "/_CHANGE.DTY"));
  EXPECT_EQ(record->FolderLength, 3);
}

TEST_F(StoreIndexTest, TheSortedViewOrdersByUidAsANumber) {
  // UIDs compare as numbers, so 3 comes before 12. The "x" goes in front of the numbers, while 2
  // and " 2 " are equal and keep their file order, B before D. IDX is the place in the index file
  // and SEQ the place in the view, both counted from 1: A.MAI is first in the file and last in the
  // view. The UID text is copied as it stands.
  WriteBytes(folder_ + "/_index.xml",
             "<BASEELEMENT LASTUID=\"12\"><ELEMENT ID=\"A.MAI\" UID=\"12\"/><ELEMENT ID=\"B.MAI\" UID=\"2\"/>"
             "<ELEMENT ID=\"C.MAI\" UID=\"x\"/><ELEMENT ID=\"D.MAI\" UID=\" 2 \"/><ELEMENT ID=\"E.MAI\" UID=\"3\"/>"
             "</BASEELEMENT>");
  Record record;
  ASSERT_EQ(StoreIndex_Open(record.get(), ZV_STOREINDEX_CACHED), 1);
  EXPECT_EQ(sortedText(record.get()),
            "<BASEELEMENT><ELEMENT ID=\"C.MAI\" UID=\"x\" IDX=\"3\" SEQ=\"1\"/>"
            "<ELEMENT ID=\"B.MAI\" UID=\"2\" IDX=\"2\" SEQ=\"2\"/><ELEMENT ID=\"D.MAI\" UID=\" 2 \" IDX=\"4\" SEQ=\"3\"/>"
            "<ELEMENT ID=\"E.MAI\" UID=\"3\" IDX=\"5\" SEQ=\"4\"/><ELEMENT ID=\"A.MAI\" UID=\"12\" IDX=\"1\" SEQ=\"5\"/>"
            "</BASEELEMENT>\n");
  EXPECT_EQ(record->IndexLength, 5);
}

TEST_F(StoreIndexTest, KindsDecideWhetherTheViewIsTheIndexItself) {
  // The UIDs run against the file order, so a sorted view can be told from the index: B has IDX 2
  // but SEQ 1.
  WriteBytes(folder_ + "/_index.xml", "<BASEELEMENT><ELEMENT ID=\"A\" UID=\"2\"/><ELEMENT ID=\"B\" UID=\"1\"/></BASEELEMENT>");
  for (int32_t kind : {1, 2}) {
    Record record(kind, "Inbox");
    ASSERT_EQ(StoreIndex_Open(record.get(), ZV_STOREINDEX_CACHED), 1);
    // This compares pointers: for kinds 1 and 2 the view is the index document itself, so a change
    // to one is a change to the other.
    EXPECT_EQ(record->SortedIndex, record->FolderIndex);
    EXPECT_EQ(record->IndexLength, 2);
  }
  Record tasks(3, "Inbox");
  ASSERT_EQ(StoreIndex_Open(tasks.get(), ZV_STOREINDEX_CACHED), 1);
  EXPECT_NE(tasks->SortedIndex, tasks->FolderIndex);
  EXPECT_NE(sortedText(tasks.get()).find("<ELEMENT ID=\"B\" UID=\"1\" IDX=\"2\" SEQ=\"1\"/>"), std::string::npos);
}

// The view's places of the items behind the new one stay as the view was
// made: each summary is still its item's own.
TEST_F(StoreIndexTest, InsertPlacesTheItemByNameAndLastInTheView) {
  add("A.MAI", "alpha");
  add("C.MAI", "gamma");
  Record record;
  ASSERT_EQ(StoreIndex_Open(record.get(), ZV_STOREINDEX_CACHED), 1);
  // The file has to be there before the insert, since the subject "beta" checked below comes from
  // it.
  add("B.MAI", "beta");
  EXPECT_EQ(StoreIndex_InsertItem(record.get(), "B.MAI", 1), 1);
  // A name already indexed and a name with a path step in it are both refused with 0. They use up
  // no UID, so LastUID is 3 below.
  EXPECT_EQ(StoreIndex_InsertItem(record.get(), "A.MAI", 1), 0);
  EXPECT_EQ(StoreIndex_InsertItem(record.get(), "../x.MAI", 1), 0);
  EXPECT_EQ(record->LastUID, 3);
  EXPECT_EQ(record->Dirty, 0);
  std::string uid;
  xml::GetAttribute(record->IndexNode, "ID", uid);
  EXPECT_EQ(uid, "B.MAI");
  // B.MAI and C.MAI both show IDX 2: B took that place in the index, and C keeps the number it had
  // when the view was made. B's UID of 3 puts it last in the view.
  EXPECT_EQ(sortedText(record.get()),
            "<BASEELEMENT><ELEMENT ID=\"A.MAI\" UID=\"1\" IDX=\"1\" SEQ=\"1\"/>"
            "<ELEMENT ID=\"C.MAI\" UID=\"2\" IDX=\"2\" SEQ=\"2\"/><ELEMENT ID=\"B.MAI\" UID=\"3\" IDX=\"2\" SEQ=\"3\"/>"
            "</BASEELEMENT>\n");
  EXPECT_EQ(record->CurrentSortedIndexNode.IndexNode, xml::NextSiblingElement(xml::NextSiblingElement(
                                                          xml::FirstChildElement(record->SortedIndex->DocumentElement()))));
  // Each item's summary is its own, also behind the inserted one.
  auto summary = std::make_unique<StoreItemSummary>();
  // C.MAI is now third in the index while its view entry still says 2, so a lookup that went by
  // IDX alone would hand it beta's summary.
  for (auto [id, subject, sequence] : {std::tuple{"A.MAI", "alpha", 1u}, std::tuple{"B.MAI", "beta", 3u},
                                       std::tuple{"C.MAI", "gamma", 2u}}) {
    memset(summary.get(), 0, sizeof *summary);
    ASSERT_EQ(GetStoreItemByMessageID(record.get(), id, 1, summary.get()), 1);
    EXPECT_STREQ(summary->Subject, subject);
    EXPECT_EQ(summary->Sequence, sequence);
    EXPECT_STREQ(summary->Flags, "\\RECENT");
    EXPECT_GT(summary->Size, 0);
    EXPECT_EQ(summary->Importance, 3);
  }
  // Detail 2 gives the view's numbers only.
  memset(summary.get(), 0, sizeof *summary);
  strcpy(summary->Subject, "untouched");
  ASSERT_EQ(GetStoreItemByMessageID(record.get(), "C.MAI", 2, summary.get()), 1);
  EXPECT_STREQ(summary->Subject, "untouched");
  EXPECT_STREQ(summary->Flags, "");
  EXPECT_EQ(summary->UID, 2u);
  EXPECT_EQ(summary->Position, 2u);
  EXPECT_EQ(GetStoreItemByMessageID(record.get(), "Z.MAI", 0, summary.get()), 0);
}

TEST_F(StoreIndexTest, RemoveRenumbersTheViewAndForgetsTheNodes) {
  for (const char* name : {"A.MAI", "B.MAI", "C.MAI"}) add(name, name);
  Record record;
  ASSERT_EQ(StoreIndex_Open(record.get(), ZV_STOREINDEX_CACHED), 1);
  // D.MAI is inserted and then removed so that the record's current nodes point at the item that
  // goes. They must become null, or later calls would use nodes no longer in the index.
  add("D.MAI");
  ASSERT_EQ(StoreIndex_InsertItem(record.get(), "D.MAI", 1), 1);
  EXPECT_EQ(StoreIndex_RemoveItem(record.get(), "D.MAI"), 1);
  EXPECT_EQ(record->IndexNode, nullptr);
  EXPECT_EQ(record->CurrentSortedIndexNode.IndexNode, nullptr);
  // Removing the first item moves the others up: B and C go from places 2 and 3 to 1 and 2, in IDX
  // and SEQ alike, while their UIDs 2 and 3 stay.
  EXPECT_EQ(StoreIndex_RemoveItem(record.get(), "A.MAI"), 1);
  EXPECT_EQ(StoreIndex_RemoveItem(record.get(), "A.MAI"), 0);
  EXPECT_EQ(sortedText(record.get()),
            "<BASEELEMENT><ELEMENT ID=\"B.MAI\" UID=\"2\" IDX=\"1\" SEQ=\"1\"/>"
            "<ELEMENT ID=\"C.MAI\" UID=\"3\" IDX=\"2\" SEQ=\"2\"/></BASEELEMENT>\n");
  EXPECT_EQ(record->FolderLength, 2);
  EXPECT_EQ(record->IndexLength, 2);
  auto summary = std::make_unique<StoreItemSummary>();
  ASSERT_EQ(GetStoreItemByMessageID(record.get(), "C.MAI", 1, summary.get()), 1);
  EXPECT_STREQ(summary->Subject, "C.MAI");
}

TEST_F(StoreIndexTest, SummariesAreWrittenIntoExistingChildrenOnly) {
  add("A.MAI");
  Record record;
  ASSERT_EQ(StoreIndex_Open(record.get(), ZV_STOREINDEX_CACHED), 1);
  auto summary = std::make_unique<StoreItemSummary>();
  memset(summary.get(), 0, sizeof *summary);
  strcpy(summary->Flags, "\\Seen \\Answered");
  strcpy(summary->Subject, "changed");
  summary->Importance = 1;
  // Flags and importance are taken over but the subject is not: it still reads "s" below.
  EXPECT_EQ(SetStoreItemByMessageID(record.get(), "A.MAI", 1, summary.get()), 1);
  EXPECT_EQ(SetStoreItemByMessageID(record.get(), "A.MAI", 7, summary.get()), 1);
  EXPECT_EQ(SetStoreItemByMessageID(record.get(), "Z.MAI", 0, summary.get()), 0);
  memset(summary.get(), 0, sizeof *summary);
  GetStoreItemByMessageID(record.get(), "A.MAI", 1, summary.get());
  EXPECT_STREQ(summary->Flags, "\\Seen \\Answered");
  EXPECT_STREQ(summary->Subject, "s");
  EXPECT_EQ(summary->Importance, 1);
  std::string text = record->FolderIndex->SaveText();
  EXPECT_NE(text.find("<READ>1</READ>"), std::string::npos);
  // Writing a summary does not raise Dirty, so a caller who wants StoreIndex_Commit to save it
  // sets the flag first.
  EXPECT_EQ(record->Dirty, 0);
}

TEST_F(StoreIndexTest, NullRecordsAreReported) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(GetStoreItemByMessageID(nullptr, "A", 0, nullptr), 0);
  EXPECT_EQ(StoreIndex_Commit(nullptr), 0);
  // This call returns 0 without a warning, so three calls give just two lines of output.
  EXPECT_EQ(StoreIndex_InsertItem(nullptr, "A", 1), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "WARNING!: StoreIndex is NULL when passed to GetStoreItemByMessageID\n"
            "WARNING!: StoreIndex is NULL when passed to StoreIndex_Commit\n");
}

TEST_F(StoreIndexTest, CommitSavesOnlyWhatChanged) {
  add("A.MAI");
  Record record;
  ASSERT_EQ(StoreIndex_Open(record.get(), ZV_STOREINDEX_CACHED), 1);
  const std::string index = folder_ + "/_index.xml";
  const FileStamp before = StampOfPath(index);
  EXPECT_EQ(StoreIndex_Commit(record.get()), 1);
  EXPECT_EQ(StampOfPath(index), before);
  record->Dirty = 1;
  EXPECT_EQ(StoreIndex_Commit(record.get()), 1);
  EXPECT_EQ(record->Dirty, 0);
  // The contents are the same as before, so it is the stamp that shows the save.
  EXPECT_NE(StampOfPath(index), before);
}

class Delivery : public StoreIndexTest {
 protected:
  void SetUp() override {
    StoreIndexTest::SetUp();
    // The gaps leave room for 0x15 between the first two names. The open writes the index with
    // UIDs 1 to 3, and its record is gone before the test body starts, so the tests begin with the
    // files alone.
    for (unsigned n : {0x10u, 0x20u, 0x30u}) add(MessageName(n));
    Record record;
    ASSERT_EQ(StoreIndex_Open(record.get(), ZV_STOREINDEX_CACHED), 1);
  }
};

TEST_F(Delivery, InsertPlacesTheItemInNameOrderWithTheNextUid) {
  add(MessageName(0x15), "delivered");
  EXPECT_EQ(Direct_StoreIndex_InsertItem("P", "M", "\\Inbox", MessageName(0x15).c_str()), 1);
  // A leading backslash makes no difference to the folder. The repeated insert returns 1 and adds
  // nothing, whereas StoreIndex_InsertItem answers 0 for an item it already has.
  EXPECT_EQ(Direct_StoreIndex_InsertItem("P", "M", "Inbox", MessageName(0x15).c_str()), 1);
  auto items = IndexedItems(folder_);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[1].id, MessageName(0x15));
  EXPECT_EQ(items[1].uid, "4");
  EXPECT_EQ(items[1].flags, "\\RECENT");
  EXPECT_EQ(storetest::LastUidOf(folder_), "4");
  EXPECT_FALSE(storetest::Exists(folder_ + "/_index.blk"));
  FolderStatus status{};
  memcpy(&status, ReadBytes(folder_ + "/_FOLDER.DAT").data(), sizeof status);
  EXPECT_EQ(status.Messages, 4);
  EXPECT_EQ(status.LastUid, 4);
  // In the sorted view the delivery comes last, in UID order.
  {
    Record record;
    ASSERT_EQ(StoreIndex_Open(record.get(), ZV_STOREINDEX_CACHED), 1);
    // The delivered item is second by name and fourth by UID, hence IDX 2 and SEQ 4.
    EXPECT_NE(sortedText(record.get()).find("<ELEMENT ID=\"" + MessageName(0x15) + "\" UID=\"4\" IDX=\"2\" SEQ=\"4\"/>"),
              std::string::npos)
        << sortedText(record.get());
  }
  // The empty folder path is the INBOX too, as for the handle API.
  add(MessageName(0x40));
  EXPECT_EQ(Direct_StoreIndex_InsertItem("P", "M", "", MessageName(0x40).c_str()), 1);
  EXPECT_EQ(IndexedItems(folder_).size(), 5u);
  EXPECT_EQ(Direct_StoreIndex_InsertItem("P", "M", "Missing", MessageName(0x40).c_str()), 0);
  EXPECT_EQ(Direct_StoreIndex_InsertItem("P", "../M", "Inbox", MessageName(0x40).c_str()), 0);
}

TEST_F(Delivery, UpdateAppliesFlagChangesAndKeepsReadInStep) {
  std::string id = MessageName(0x20);
  // A plus adds a flag at the end of the list and a minus takes one off. Names match without
  // regard to case, so "-\Recent" removes "\RECENT". The READ value follows \Seen, to 1 here and
  // back to 0 below.
  EXPECT_EQ(Direct_StoreIndex_UpdateItem("P", "M", "Inbox", id.c_str(), "+\\Seen +\\Flagged"), 1);
  auto items = IndexedItems(folder_);
  EXPECT_EQ(items[1].flags, "\\RECENT \\Seen \\Flagged");
  EXPECT_EQ(items[1].read, "1");
  EXPECT_EQ(Direct_StoreIndex_UpdateItem("P", "M", "Inbox", id.c_str(), "-\\Seen -\\Recent"), 1);
  items = IndexedItems(folder_);
  EXPECT_EQ(items[1].flags, "\\Flagged");
  EXPECT_EQ(items[1].read, "0");
  // Nothing to change: the index file stays as it is.
  struct stat before {}, after {};
  ::stat((folder_ + "/_index.xml").c_str(), &before);
  EXPECT_EQ(Direct_StoreIndex_UpdateItem("P", "M", "Inbox", id.c_str(), "+\\Flagged"), 1);
  // An ID that is not in the index is no error here: the call returns 1 and writes nothing.
  EXPECT_EQ(Direct_StoreIndex_UpdateItem("P", "M", "Inbox", "NONE.MAI", "+\\Seen"), 1);
  ::stat((folder_ + "/_index.xml").c_str(), &after);
  // This rests on a save putting a new file in the old one's place, so the same inode number means
  // that neither call saved.
  EXPECT_EQ(before.st_ino, after.st_ino);
}

TEST_F(Delivery, RemoveTakesTheElementOut) {
  EXPECT_EQ(Direct_StoreIndex_RemoveItem("P", "M", "Inbox", MessageName(0x10).c_str()), 1);
  // Removing an item that is already gone returns 1, unlike StoreIndex_RemoveItem, which answers
  // 0. Only a folder that cannot be found gives 0 here.
  EXPECT_EQ(Direct_StoreIndex_RemoveItem("P", "M", "Inbox", MessageName(0x10).c_str()), 1);
  EXPECT_EQ(IndexedItems(folder_).size(), 2u);
  EXPECT_EQ(Direct_StoreIndex_RemoveItem("P", "M", "Nowhere", MessageName(0x10).c_str()), 0);
}

TEST_F(Delivery, ABrokenIndexIsMarkedSoTheNextCheckedOpenRebuildsIt) {
  WriteBytes(folder_ + "/_index.xml", "<BASEELEMENT><broken");
  add(MessageName(0x40));
  testing::internal::CaptureStdout();
  // The index cannot be parsed, so the item cannot be placed in it. The call still returns 1 and
  // leaves the change flag; the checked open then scans the folder and finds all four messages,
  // 0x10 to 0x40.
  EXPECT_EQ(Direct_StoreIndex_InsertItem("P", "M", "Inbox", MessageName(0x40).c_str()), 1);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(storetest::Exists(folder_ + "/_CHANGE.DTY"));
  Record record;
  ASSERT_EQ(StoreIndex_Open(record.get(), ZV_STOREINDEX_CHECKDIRTY), 1);
  EXPECT_EQ(record->FolderLength, 4);
}

TEST_F(Delivery, ConcurrentDeliveriesFromSeveralProcessesAllLand) {
  constexpr int kProcesses = 4;
  constexpr int kEach = 8;
  // The message files all exist before the first fork, so the children compete for the index
  // alone. Their names do not collide: each process has a block of 100 numbers and uses 8 of it.
  for (int p = 0; p < kProcesses; ++p)
    for (int i = 0; i < kEach; ++i) add(MessageName(0x1000 + p * 100 + i));
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t child = fork();
    if (child == 0) {
      int failures = 0;
      for (int i = 0; i < kEach; ++i)
        failures += Direct_StoreIndex_InsertItem("P", "M", "Inbox", MessageName(0x1000 + p * 100 + i).c_str()) != 1;
      // The exit status carries the number of failed inserts, at most 8. With _exit the child
      // skips the exit handlers and buffered output it inherited from the test process.
      _exit(failures);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto items = IndexedItems(folder_);
  // 3 + 4 * 8 gives 35 items, 35 different UIDs and a last UID of 35. If one process wrote back an
  // index it had read before another's save, an item would be lost or a UID given twice.
  EXPECT_EQ(items.size(), 3u + kProcesses * kEach);
  std::set<std::string> uids;
  for (const auto& item : items) uids.insert(item.uid);
  EXPECT_EQ(uids.size(), items.size());
  EXPECT_EQ(storetest::LastUidOf(folder_), std::to_string(3 + kProcesses * kEach));
}

}  // namespace
}  // namespace zv::store

namespace zv::store {
namespace {

// What a SELECT or STATUS reads from a freshly opened record: the sorted
// view, its length and the folder status.
struct OpenedState {
  std::string view;
  int32_t length = 0;
  std::string status;
  int32_t folderLength = 0;
};

std::string statusBytes(xml::XmlDocument* document) {
  // The struct is compared as raw bytes and nothing sets it beforehand, so ComputeFolderStatus
  // must fill it whole.
  FolderStatus status;
  ComputeFolderStatus(document, &status);
  return std::string(reinterpret_cast<const char*>(&status), sizeof status);
}

OpenedState openedState() {
  // Each call uses a new record, so whatever an open reuses was kept outside the record. The texts
  // are copied out before the record is released.
  Record record;
  EXPECT_GE(StoreIndex_Open(record.get(), ZV_STOREINDEX_CACHED), 1);
  return {sortedText(record.get()), record->IndexLength, statusBytes(record->FolderIndex), record->FolderLength};
}

// The same computed from the file's text alone, past every kept result.
OpenedState computedState(const std::string& folder) {
  Record record;
  xml::XmlDocumentRef document(xml::XmlDocument::Create());
  // Loaded from text, the document has no tie to the file, as the MatchesItsFile check confirms,
  // so results kept for that file cannot stand in for it. The document and FolderLength, which an
  // open would set, are then put into the record by hand.
  EXPECT_TRUE(document->LoadText(ReadBytes(folder + "/_index.xml")));
  EXPECT_FALSE(document->MatchesItsFile());
  SetIndexDocument(record->FolderIndex, document.get());
  record->FolderLength = xml::CountChildNodes(document->DocumentElement());
  EXPECT_EQ(StoreIndex_Sort(record.get()), 1);
  return {sortedText(record.get()), record->IndexLength, statusBytes(record->FolderIndex), record->FolderLength};
}

void expectFresh(const std::string& folder, const char* step) {
  SCOPED_TRACE(step);
  OpenedState opened = openedState();
  OpenedState again = openedState();  // the second open uses what the first kept
  OpenedState computed = computedState(folder);
  EXPECT_EQ(opened.view, computed.view);
  EXPECT_EQ(opened.length, computed.length);
  EXPECT_EQ(opened.status, computed.status);
  EXPECT_EQ(again.view, computed.view);
  EXPECT_EQ(again.length, computed.length);
  EXPECT_EQ(again.status, computed.status);
  EXPECT_EQ(opened.folderLength, computed.folderLength);
  EXPECT_EQ(again.folderLength, computed.folderLength);
}

TEST_F(StoreIndexTest, KeptViewAndStatusFollowEveryChangeOfTheIndex) {
  add(MessageName(1));
  add(MessageName(2));
  add(MessageName(3));
  expectFresh(folder_, "first open");
  const std::string before = openedState().view;

  // Reads the summary first and changes the flags alone, so the importance written back is the
  // item's own. A failing ASSERT leaves the lambda, not the test.
  auto setFlags = [](STOREINDEXTYPE* index, const char* id, const char* flags) {
    auto summary = std::make_unique<StoreItemSummary>();
    memset(summary.get(), 0, sizeof *summary);
    ASSERT_EQ(GetStoreItemByMessageID(index, id, 0, summary.get()), 1);
    strcpy(summary->Flags, flags);
    ASSERT_EQ(SetStoreItemByMessageID(index, id, 1, summary.get()), 1);
  };
  // The next unused message number; the steps below create messages 4 to 7 in turn.
  int next = 4;
  // The steps build on each other, so their order matters. Message 1 gets its flags before it is
  // removed, and message 3 has to stay, since the checks after the loop remove it again.
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"insert and save",
       [&] {
         Record record;
         ASSERT_GE(StoreIndex_Open(record.get(), ZV_STOREINDEX_CACHED), 1);
         add(MessageName(next));
         ASSERT_EQ(StoreIndex_InsertItem(record.get(), MessageName(next++).c_str(), 1), 1);
         ASSERT_EQ(StoreIndex_Save(record.get()), 1);
       }},
      {"flags updated and saved",
       [&] {
         Record record;
         ASSERT_GE(StoreIndex_Open(record.get(), ZV_STOREINDEX_CACHED), 1);
         setFlags(record.get(), MessageName(1).c_str(), "\\Seen \\Flagged");
         ASSERT_EQ(StoreIndex_Save(record.get()), 1);
       }},
      {"remove and save",
       [&] {
         Record record;
         ASSERT_GE(StoreIndex_Open(record.get(), ZV_STOREINDEX_CACHED), 1);
         ASSERT_EQ(StoreIndex_RemoveItem(record.get(), MessageName(2).c_str()), 1);
         ASSERT_EQ(StoreIndex_Save(record.get()), 1);
       }},
      {"rescan of a new file",
       [&] {
         add(MessageName(next++));
         Record record;
         ASSERT_EQ(StoreIndex_Open(record.get(), ZV_STOREINDEX_REINDEX), 1);
       }},
      {"dirty flag and checked open",
       [&] {
         add(MessageName(next++));
         WriteBytes(folder_ + "/_CHANGE.DTY", "1");
         Record record;
         ASSERT_GE(StoreIndex_Open(record.get(), ZV_STOREINDEX_CHECKDIRTY), 1);
       }},
      {"locked insert", [&] {
         add(MessageName(next));
         ASSERT_EQ(Direct_StoreIndex_InsertItem("P", "M", "Inbox", MessageName(next++).c_str()), 1);
       }},
      {"locked update", [&] { ASSERT_EQ(Direct_StoreIndex_UpdateItem("P", "M", "Inbox", MessageName(3).c_str(), "+\\Deleted"), 1); }},
      {"locked remove", [&] { ASSERT_EQ(Direct_StoreIndex_RemoveItem("P", "M", "Inbox", MessageName(1).c_str()), 1); }},
      {"commit of a changed record",
       [&] {
         Record record;
         ASSERT_GE(StoreIndex_Open(record.get(), ZV_STOREINDEX_CACHED), 1);
         setFlags(record.get(), MessageName(3).c_str(), "");
         record->Dirty = 1;
         ASSERT_EQ(StoreIndex_Commit(record.get()), 1);
       }},
  };
  for (const auto& [step, change] : changes) {
    change();
    expectFresh(folder_, step);
  }
  // Guards against steps that changed nothing, for which the comparisons above would hold as well.
  EXPECT_NE(openedState().view, before);

  // Changes a record has not saved stay its own: it sees them, others see the file.
  Record changed;
  ASSERT_GE(StoreIndex_Open(changed.get(), ZV_STOREINDEX_CACHED), 1);
  const std::string fileView = sortedText(changed.get());
  // The removal is made in this record's memory. Had it changed a document shared with other
  // records, the opens in expectFresh would no longer agree with the file.
  ASSERT_EQ(StoreIndex_RemoveItem(changed.get(), MessageName(3).c_str()), 1);
  EXPECT_NE(sortedText(changed.get()), fileView);
  expectFresh(folder_, "unsaved removal");
  EXPECT_EQ(openedState().view, fileView);
  StoreIndexRelease(changed.get());
  {
    // The kept view itself changed in a record, then let go unsaved.
    Record record;
    ASSERT_GE(StoreIndex_Open(record.get(), ZV_STOREINDEX_CACHED), 1);
    // Message 3 is still in the file, so it can be removed again. This time the record is released
    // before the comparison, and its changed view must not become the kept one.
    ASSERT_EQ(StoreIndex_RemoveItem(record.get(), MessageName(3).c_str()), 1);
  }
  expectFresh(folder_, "record with a changed view let go");
}

}  // namespace
}  // namespace zv::store
