// The folder API: the snapshot's order and fields, a change committed, one
// abandoned, one whose save fails, one made meanwhile by another process,
// folders opened at once sharing one read of their index,
// expunge's sequence numbers, the repair of an index that names missing
// files, a dead holder's index lock, UIDVALIDITY on a file system without
// birth times, and how new files are announced (store/api/delivery.h).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "common/ascii.h"
#include "common/registry_access.h"
#include "platform/paths.h"
#include "store/api/delivery.h"
#include "store/api/file_replace.h"
#include "store/api/mail_folder.h"
#include "store/api/store_settings.h"
#include "store/files/flag_files.h"
#include "store/index/folder_scan.h"
#include "store/index/index_cache.h"
#include "store/index/index_files.h"
#include "store/index/index_lock.h"
#include "store/tests/message_fixtures.h"
#include "store/xml/parsed_cache.h"

namespace zv::store {
namespace {

using storetest::Exists;
using storetest::IndexedItems;
using storetest::MessageName;
using storetest::MessageText;
using storetest::ReadBytes;
using storetest::WriteBytes;

bool refuseIndex(const char* stage, const char* target) {
  const std::string name(target);
  return !(std::strcmp(stage, "create") == 0 && name.ends_with("_index.xml"));
}

class MailFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = storetest::FreshInbox();
    SetIndexLockTimeouts(2000, 2000);
  }
  void TearDown() override {
    // The files' lines of this test's changes are written before the next
    // test makes its folders anew.
    WaitForSetAsideRemovals();
    SetFileReplaceHook(nullptr);
    SetFolderBirthTimesUsed(true);
    ResetIndexLockTimeouts();
    storetest::DeleteRootValue("Store Event Notification Mode");
    ForgetDeliverySettings();
  }
  std::string add(unsigned n, std::initializer_list<const char*> headers = {"Subject: s"}) {
    WriteBytes(path(n), MessageText(headers));
    return MessageName(n);
  }
  std::string path(unsigned n) const { return folder_ + "/" + MessageName(n); }
  std::string flagsOf(const std::string& id) {
    for (const auto& item : IndexedItems(folder_))
      if (item.id == id) return item.flags;
    return "<none>";
  }
  std::string folder_;
};

TEST_F(MailFolderTest, TheSnapshotListsTheMessagesInUidOrderWithTheirFields) {
  // Files indexed one after the other; the name order differs from the UID order.
  add(5, {"Received: from a by b; Mon, 1 Jan 2024 10:00:00 +0000", "Subject: first", "X-Read: 1"});
  ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
  add(2, {"Subject: second", "X-ZVTempFlags: \\Flagged"});
  ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
  auto folder = MailFolder::open(folder_);
  ASSERT_TRUE(folder);
  const FolderSnapshotPtr snapshot = folder->snapshot();
  ASSERT_EQ(snapshot->count(), 2u);
  const FolderMessage& first = snapshot->messages()[0];
  const FolderMessage& second = snapshot->messages()[1];
  EXPECT_EQ(first.id, MessageName(5));
  EXPECT_EQ(second.id, MessageName(2));
  EXPECT_EQ(snapshot->uids(), (std::vector<uint32_t>{first.uid, second.uid}));
  EXPECT_LT(first.uid, second.uid);
  EXPECT_TRUE(first.indexed && second.indexed);
  EXPECT_EQ(first.size, ReadBytes(path(5)).size());
  EXPECT_FALSE(first.received.empty());
  EXPECT_EQ(first.storedFlags(), "\\SEEN");
  EXPECT_NE(second.flags.find("\\Flagged"), std::string::npos);
  EXPECT_EQ(snapshot->positionOf(MessageName(2)), 1);
  EXPECT_EQ(snapshot->positionOfUid(second.uid), 1);
  EXPECT_EQ(snapshot->positionOf("missing.MAI"), -1);
  EXPECT_EQ(snapshot->status().Messages, 2);
  EXPECT_EQ(snapshot->status().Seen, 1);
  EXPECT_EQ(folder->messagePath(first.id), folder_ + "/" + first.id);
  EXPECT_EQ(folder->messagePath("../x.MAI"), "");
  EXPECT_EQ(folder->messagePath("_index.xml"), "");
  EXPECT_EQ((*folder->fieldTexts("SUBJECT")), (std::vector<std::string>{"first", "second"}));
  // Another folder of the process reading the same file shares the snapshot.
  EXPECT_EQ(MailFolder::open(folder_)->snapshot(), snapshot);
}

// A folder large enough for its snapshot to be read on several threads:
// each message has its own element's fields, in UID order, whatever its
// element's place in the index.
TEST_F(MailFolderTest, ALargeFoldersSnapshotHasEachMessagesOwnFields) {
  constexpr unsigned kCount = 9000;
  std::string index = "<BASEELEMENT LASTUID=\"" + std::to_string(kCount) + "\">";
  const char* flags[] = {"\\SEEN", "\\FLAGGED \\ANSWERED", ""};
  for (unsigned i = 0; i < kCount; ++i) {
    WriteBytes(path(i), "Subject: s\r\n\r\nx\r\n");
    // The last file has the first UID.
    index += "<ELEMENT ID=\"" + MessageName(i) + "\" UID=\"" + std::to_string(kCount - i) + "\"><FLAGSTATUS>" +
             flags[i % 3] + "</FLAGSTATUS><READ>" + std::to_string(i % 2) + "</READ><RECEIVED>2024-01-" +
             std::to_string(10 + i % 20) + "T10:00:00</RECEIVED><SIZE>" + std::to_string(1000 + i) +
             "</SIZE></ELEMENT>";
  }
  WriteBytes(folder_ + "/_index.xml", index + "</BASEELEMENT>\n");
  auto folder = MailFolder::open(folder_);
  ASSERT_TRUE(folder);
  const FolderSnapshotPtr snapshot = folder->snapshot();
  ASSERT_EQ(snapshot->count(), kCount);
  for (unsigned k = 0; k < kCount; ++k) {
    const unsigned i = kCount - 1 - k;
    const FolderMessage& m = snapshot->messages()[k];
    ASSERT_EQ(m.id, MessageName(i)) << k;
    EXPECT_EQ(m.uid, k + 1);
    EXPECT_EQ(snapshot->uids()[k], k + 1);
    EXPECT_EQ(snapshot->indexPosition(k), i + 1);
    EXPECT_EQ(m.flags, flags[i % 3]);
    EXPECT_EQ(m.read, i % 2 == 1);
    EXPECT_EQ(m.size, 1000u + i);
    EXPECT_EQ(m.received, "2024-01-" + std::to_string(10 + i % 20) + "T10:00:00");
    EXPECT_TRUE(m.indexed);
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_EQ(snapshot->status().Messages, static_cast<int32_t>(kCount));
}

TEST_F(MailFolderTest, AnElementWithoutAUidCountsAsZeroAndComesFirst) {
  const std::string a = add(1), b = add(2), c = add(3);
  WriteBytes(folder_ + "/_index.xml",
             "<BASEELEMENT LASTUID=\"7\"><ELEMENT ID=\"" + a + "\" UID=\"7\"/><ELEMENT ID=\"" + b +
                 "\"/><ELEMENT ID=\"" + c + "\" UID=\"3\"/></BASEELEMENT>\n");
  auto folder = MailFolder::open(folder_);
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->snapshot()->uids(), (std::vector<uint32_t>{0, 3, 7}));
}

// The index holds the flags: a change writes no message file, whatever
// lines the files carry from before.
TEST_F(MailFolderTest, ACommittedChangeIsSavedOnceAndWritesNoMessageFile) {
  const std::string one = add(1, {"Subject: s", "X-Read: 1"}), two = add(2, {"Subject: s", "X-ZV-Flagged: 0"});
  const std::string three = add(3);
  const std::string texts[] = {ReadBytes(path(1)), ReadBytes(path(2)), ReadBytes(path(3))};
  auto folder = MailFolder::open(folder_);
  ASSERT_TRUE(folder);
  {
    MailFolder::Change change(*folder);
    ASSERT_TRUE(change.snapshot());
    EXPECT_TRUE(change.setFlags(one, "", false));
    EXPECT_TRUE(change.setFlags(two, "\\FLAGGED", false));
    EXPECT_TRUE(change.setFlags(three, "\\SEEN \\FLAGGED", true));
    EXPECT_FALSE(change.setFlags("none.MAI", "\\SEEN"));
    EXPECT_TRUE(change.commit());
  }
  EXPECT_EQ(flagsOf(one), "");
  EXPECT_EQ(flagsOf(two), "\\FLAGGED");
  EXPECT_EQ(flagsOf(three), "\\SEEN \\FLAGGED");
  WaitForSetAsideRemovals();
  for (unsigned n = 1; n <= 3; ++n) EXPECT_EQ(ReadBytes(path(n)), texts[n - 1]) << MessageName(n);
  EXPECT_FALSE(Exists(folder_ + "/_index.blk"));
  // The folder keeps the document it saved, and its snapshot shows it.
  EXPECT_EQ(folder->snapshot()->messages()[0].flags, "");
  EXPECT_FALSE(folder->snapshot()->messages()[0].read);
  EXPECT_EQ(MailFolder::open(folder_)->snapshot()->messages()[1].flags, "\\FLAGGED");
}

// A change of the flags of more files than a folder lists at once leaves
// every file as it was, and no copy behind.
TEST_F(MailFolderTest, AChangeOfManyFilesFlagsLeavesTheirFiles) {
  constexpr unsigned kFiles = 1100;
  for (unsigned n = 1; n <= kFiles; ++n) add(n, {"Subject: s", "X-Read: 0"});
  const std::string text = ReadBytes(path(1));
  auto folder = MailFolder::open(folder_);
  ASSERT_TRUE(folder);
  {
    MailFolder::Change change(*folder);
    for (unsigned n = 1; n <= kFiles; ++n) ASSERT_TRUE(change.setFlags(MessageName(n), "\\SEEN", true));
    ASSERT_TRUE(change.commit());
  }
  WaitForSetAsideRemovals();
  for (unsigned n = 1; n <= kFiles; ++n) ASSERT_EQ(ReadBytes(path(n)), text) << MessageName(n);
  for (const auto& item : IndexedItems(folder_)) ASSERT_EQ(item.flags, "\\SEEN") << item.id;
  zv::path::FileListing listing;
  ASSERT_EQ(zv::path::listRegularFiles(folder_, "*", listing), 0u);
  EXPECT_TRUE(listing.temporaries.empty());
}

// A change of flags alone gives the folder its new snapshot and status
// without reading the index again: they are what the saved index says.
TEST_F(MailFolderTest, TheStatusAfterAFlagChangeIsTheSavedIndexs) {
  // Name order (the index file's) differs from the UID order.
  for (unsigned n : {9u, 3u, 7u, 1u, 5u}) {
    add(n, {"Subject: s", n == 3 ? "X-Read: 1" : "X-Other: 1"});
    ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
  }
  auto folder = MailFolder::open(folder_);
  ASSERT_TRUE(folder);
  {
    MailFolder::Change change(*folder);
    ASSERT_TRUE(change.snapshot());
    EXPECT_TRUE(change.setFlags(MessageName(9), "\\SEEN \\ANSWERED", true));
    EXPECT_TRUE(change.setFlags(MessageName(1), "\\Deleted \\Flagged"));
    EXPECT_TRUE(change.setFlags(MessageName(7), "\\Seen \\RECENT", true));
    EXPECT_TRUE(change.commit());
  }
  const FolderSnapshotPtr snapshot = folder->snapshot();
  xml::XmlDocumentRef saved(xml::XmlDocument::Create());
  ASSERT_TRUE(saved->LoadText(ReadBytes(folder_ + "/_index.xml")));
  FolderStatus counted{};
  ComputeFolderStatus(saved.get(), &counted);
  EXPECT_EQ(std::memcmp(&snapshot->status(), &counted, sizeof counted), 0);
  EXPECT_EQ(counted.FirstUnseen, 1);  // MessageName(1), unread, first in the file
  EXPECT_EQ(counted.Seen, 3);
  // And the snapshot is the one a fresh reading of the index gives.
  ForgetParsedIndexes();
  auto fresh = MailFolder::at(folder_);
  ASSERT_TRUE(fresh);
  const FolderSnapshotPtr reread = fresh->snapshot();
  ASSERT_EQ(reread->count(), snapshot->count());
  for (size_t i = 0; i < snapshot->count(); ++i) {
    EXPECT_EQ(reread->messages()[i].flags, snapshot->messages()[i].flags) << i;
    EXPECT_EQ(reread->messages()[i].read, snapshot->messages()[i].read) << i;
    EXPECT_EQ(reread->messages()[i].uid, snapshot->messages()[i].uid) << i;
  }
}

// Changes of flags one after another, each counted from the status before
// it: every status is the one the saved index gives, also when the first
// unseen message becomes seen or an earlier one unseen again.
TEST_F(MailFolderTest, StatusesCountedFromTheOneBeforeAreTheSavedIndexs) {
  for (unsigned n : {9u, 3u, 7u, 1u, 5u}) {
    add(n, {"Subject: s", "X-Other: 1"});
    ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
  }
  auto folder = MailFolder::open(folder_);
  ASSERT_TRUE(folder);
  const struct {
    unsigned message;
    const char* flags;
    bool read;
  } steps[] = {
      {1, "\\SEEN", true},            // the first unseen one in the file is seen now
      {3, "\\Seen \\Flagged", true},
      {1, "", false},                 // unseen again, before the first unseen one
      {7, "\\Deleted \\Answered", false},
      {3, "\\Seen", true},
      {7, "\\RECENT", false},
      {5, "\\Seen", true},
      {9, "\\seen", true},
      {1, "\\Seen", true},
      {7, "\\Seen", true},            // every message seen
      {9, "", false},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(std::to_string(step.message) + " " + step.flags);
    {
      MailFolder::Change change(*folder);
      ASSERT_TRUE(change.snapshot());
      ASSERT_TRUE(change.setFlags(MessageName(step.message), step.flags, step.read));
      ASSERT_TRUE(change.commit());
    }
    const FolderSnapshotPtr snapshot = folder->snapshot();
    xml::XmlDocumentRef saved(xml::XmlDocument::Create());
    ASSERT_TRUE(saved->LoadText(ReadBytes(folder_ + "/_index.xml")));
    FolderStatus counted{};
    ComputeFolderStatus(saved.get(), &counted);
    EXPECT_EQ(std::memcmp(&snapshot->status(), &counted, sizeof counted), 0)
        << snapshot->status().FirstUnseen << " " << counted.FirstUnseen << " " << snapshot->status().Seen << " "
        << counted.Seen;
  }
}

// A refresh that takes up files dropped in leaves the status file counting
// them, as a fresh count of the saved index gives.
TEST_F(MailFolderTest, ARefreshLeavesTheStatusFileOfWhatItFound) {
  add(1);
  ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
  auto folder = MailFolder::open(folder_);
  ASSERT_TRUE(folder);
  add(2);
  add(3);
  WriteDirtyFlag(folder_);
  ASSERT_TRUE(folder->refresh());
  ASSERT_EQ(folder->snapshot()->count(), 3u);
  xml::XmlDocumentRef saved(xml::XmlDocument::Create());
  ASSERT_TRUE(saved->LoadText(ReadBytes(folder_ + "/_index.xml")));
  FolderStatus counted{};
  ComputeFolderStatus(saved.get(), &counted);
  const std::string file = ReadBytes(folder_ + "/" + kFolderStatusFileName);
  ASSERT_EQ(file.size(), sizeof counted);
  EXPECT_EQ(std::memcmp(file.data(), &counted, sizeof counted), 0);
  EXPECT_EQ(counted.Messages, 3);
}

TEST_F(MailFolderTest, AnAbandonedChangeWritesNothing) {
  const std::string one = add(1);
  auto folder = MailFolder::open(folder_);
  ASSERT_TRUE(folder);
  const std::string index = ReadBytes(folder_ + "/_index.xml");
  const std::string message = ReadBytes(path(1));
  {
    MailFolder::Change change(*folder);
    EXPECT_TRUE(change.setFlags(one, "\\SEEN \\DELETED", true));
    EXPECT_EQ(change.expunge().size(), 1u);
  }
  EXPECT_EQ(ReadBytes(folder_ + "/_index.xml"), index);
  EXPECT_EQ(ReadBytes(path(1)), message);
  EXPECT_FALSE(Exists(folder_ + "/_index.blk"));
  EXPECT_EQ(folder->snapshot()->messages().at(0).flags, "\\RECENT");
}

TEST_F(MailFolderTest, AFailedSaveChangesNoFileAndIsReported) {
  const std::string one = add(1), two = add(2);
  auto folder = MailFolder::open(folder_);
  ASSERT_TRUE(folder);
  {
    MailFolder::Change change(*folder);
    ASSERT_TRUE(change.setFlags(two, "\\DELETED"));
    ASSERT_TRUE(change.commit());
  }
  const std::string index = ReadBytes(folder_ + "/_index.xml");
  const std::string message = ReadBytes(path(1));
  SetFileReplaceHook(refuseIndex);
  {
    MailFolder::Change change(*folder);
    EXPECT_TRUE(change.setFlags(one, "\\SEEN", true));
    EXPECT_EQ(change.expunge().size(), 1u);
    EXPECT_FALSE(change.commit());
  }
  SetFileReplaceHook(nullptr);
  WaitForSetAsideRemovals();
  EXPECT_EQ(ReadBytes(folder_ + "/_index.xml"), index);
  EXPECT_EQ(ReadBytes(path(1)), message);
  EXPECT_TRUE(Exists(path(2))) << "an expunge whose index could not be saved removes no file";
  EXPECT_FALSE(Exists(folder_ + "/_CHANGE.DTY"));
  // Nothing of it is kept: the folder reads its file again.
  const FolderSnapshotPtr snapshot = folder->snapshot();
  ASSERT_EQ(snapshot->count(), 2u);
  EXPECT_EQ(snapshot->messages()[0].flags, "\\RECENT");
}

TEST_F(MailFolderTest, AChangeReadsTheIndexAgainWhenAnotherProcessSavedIt) {
  const std::string one = add(1), two = add(2);
  auto folder = MailFolder::open(folder_);
  ASSERT_TRUE(folder);
  ASSERT_EQ(folder->snapshot()->messages()[0].flags, "\\RECENT");
  const pid_t child = ::fork();
  if (child == 0) {
    auto other = MailFolder::open(folder_);
    MailFolder::Change change(*other);
    const bool ok = other && change.setFlags(one, "\\ANSWERED") && change.commit();
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  {
    MailFolder::Change change(*folder);
    const FolderSnapshotPtr locked = change.snapshot();
    ASSERT_TRUE(locked);
    EXPECT_EQ(locked->messages()[0].flags, "\\ANSWERED");
    EXPECT_TRUE(change.setFlags(two, "\\DRAFT"));
    EXPECT_TRUE(change.commit());
  }
  EXPECT_EQ(flagsOf(one), "\\ANSWERED");
  EXPECT_EQ(flagsOf(two), "\\DRAFT");
}

// Between refreshes a folder keeps only its snapshot: its documents wait in
// the process's cache, and a second folder of the same file takes the same
// snapshot without a document of its own. A change reads them again, and a
// file saved meanwhile by another process is never mistaken for the old one.
TEST_F(MailFolderTest, AFolderLetsItsDocumentsGoBetweenRefreshes) {
  const std::string one = add(1, {"Subject: alpha"}), two = add(2, {"Subject: beta"});
  ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
  ForgetParsedIndexes();
  auto folder = MailFolder::open(folder_);
  ASSERT_TRUE(folder);
  const FolderSnapshotPtr first = folder->snapshot();
  ASSERT_TRUE(first);
  EXPECT_EQ(xml::ParsedDocumentCacheEntries(), 1u);
  auto second = MailFolder::open(folder_);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->snapshot(), first);
  EXPECT_EQ(xml::ParsedDocumentCacheEntries(), 1u);
  EXPECT_EQ(*second->fieldTexts("SUBJECT"), (std::vector<std::string>{"alpha", "beta"}));
  EXPECT_EQ(xml::ParsedDocumentCacheEntries(), 1u);
  {
    MailFolder::Change change(*second);
    ASSERT_TRUE(change.snapshot());
    EXPECT_TRUE(change.setFlags(one, "\\SEEN"));
    EXPECT_TRUE(change.commit());
  }
  EXPECT_EQ(flagsOf(one), "\\SEEN");
  ASSERT_TRUE(folder->refresh());
  EXPECT_EQ(folder->snapshot()->messages()[0].flags, "\\SEEN");
  EXPECT_EQ(folder->snapshot()->messages()[1].flags, "\\RECENT");
  const pid_t child = ::fork();
  if (child == 0) {
    auto other = MailFolder::open(folder_);
    MailFolder::Change change(*other);
    const bool ok = other && change.setFlags(two, "\\ANSWERED") && change.commit();
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(folder->refresh());
  EXPECT_EQ(folder->snapshot()->messages()[1].flags, "\\ANSWERED");
  EXPECT_EQ(*folder->fieldTexts("SUBJECT"), (std::vector<std::string>{"alpha", "beta"}));
}

// An idle process drops the parsed documents and the snapshots' lookups but
// keeps the snapshots: a folder opened after that shares the same snapshot,
// finds each message by name and gets the same field texts, and its next
// change starts from them.
TEST_F(MailFolderTest, ASnapshotWhoseLookupsWentAnswersAsBefore) {
  const std::string one = add(1, {"Subject: alpha"}), two = add(2, {"Subject: beta"});
  ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
  ForgetParsedIndexes();
  FolderSnapshotPtr kept;
  {
    auto folder = MailFolder::open(folder_);
    ASSERT_TRUE(folder);
    kept = folder->snapshot();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->positionOf(two), 1);
    EXPECT_EQ(*folder->fieldTexts("SUBJECT"), (std::vector<std::string>{"alpha", "beta"}));
  }
  ReleaseParsedIndexes();
  EXPECT_EQ(xml::ParsedDocumentCacheEntries(), 0u);
  auto folder = MailFolder::open(folder_);
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->snapshot(), kept);
  EXPECT_EQ(kept->positionOf(one), 0);
  EXPECT_EQ(kept->positionOf(two), 1);
  EXPECT_EQ(kept->positionOf("missing.MAI"), -1);
  EXPECT_EQ(*folder->fieldTexts("SUBJECT"), (std::vector<std::string>{"alpha", "beta"}));
  {
    MailFolder::Change change(*folder);
    ASSERT_TRUE(change.snapshot());
    EXPECT_TRUE(change.setFlags(two, "\\FLAGGED"));
    EXPECT_TRUE(change.commit());
  }
  EXPECT_EQ(flagsOf(two), "\\FLAGGED");
  ASSERT_TRUE(folder->refresh());
  EXPECT_EQ(folder->snapshot()->positionOf(two), 1);
  EXPECT_EQ(folder->snapshot()->messages()[1].flags, "\\FLAGGED");
}

// A snapshot that no folder holds is kept packed by an idle process: a
// folder opened after that gets one whose messages, places, UIDs, status
// and file figures are all as before, without a read of the index, and
// its next change starts from it.
TEST_F(MailFolderTest, APackedSnapshotComesBackWhole) {
  const std::string one = add(1, {"Subject: alpha"}), two = add(2, {"Subject: beta"}), three = add(3);
  ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
  ForgetParsedIndexes();
  struct Fields {
    uint32_t uid;
    std::string id, flags, received;
    bool read, indexed;
    uint64_t size;
    uint32_t place;
    bool operator==(const Fields&) const = default;
  };
  const auto fieldsOf = [](const FolderSnapshot& snapshot) {
    std::vector<Fields> fields;
    for (size_t i = 0; i < snapshot.count(); ++i) {
      const FolderMessage& m = snapshot.messages()[i];
      fields.push_back({m.uid, m.id, m.flags, m.received, m.read, m.indexed, m.size, snapshot.indexPosition(i)});
      EXPECT_EQ(snapshot.uids()[i], m.uid);
    }
    return fields;
  };
  std::vector<Fields> before;
  FolderStatus status{};
  uint64_t serial = 0;
  {
    auto folder = MailFolder::open(folder_);
    ASSERT_TRUE(folder);
    {
      MailFolder::Change change(*folder);
      ASSERT_TRUE(change.snapshot());
      EXPECT_TRUE(change.setFlags(two, "\\FLAGGED $Work", true));
      EXPECT_TRUE(change.setFlags(three, "\\ANSWERED \\DELETED"));
      EXPECT_TRUE(change.commit());
    }
    ASSERT_TRUE(folder->refresh());
    const FolderSnapshotPtr snapshot = folder->snapshot();
    ASSERT_TRUE(snapshot);
    ASSERT_EQ(snapshot->count(), 3u);
    snapshot->fileFigures()[1].store(1234);
    before = fieldsOf(*snapshot);
    status = snapshot->status();
    serial = snapshot->serial();
  }
  EXPECT_TRUE(before[1].read);
  EXPECT_EQ(before[2].flags, "\\ANSWERED \\DELETED");
  ReleaseParsedIndexes();
  EXPECT_EQ(xml::ParsedDocumentCacheEntries(), 0u);
  EXPECT_EQ(SharedSnapshotCount(), 1u);
  auto folder = MailFolder::open(folder_);
  ASSERT_TRUE(folder);
  const FolderSnapshotPtr back = folder->snapshot();
  ASSERT_TRUE(back);
  EXPECT_EQ(xml::ParsedDocumentCacheEntries(), 0u);  // no read of the index
  EXPECT_NE(back->serial(), serial);
  EXPECT_EQ(fieldsOf(*back), before);
  EXPECT_EQ(std::memcmp(&back->status(), &status, sizeof status), 0);
  EXPECT_EQ(back->lastUid(), 3u);
  EXPECT_EQ(back->fileFigures()[0].load(), 0u);
  EXPECT_EQ(back->fileFigures()[1].load(), 1234u);
  EXPECT_EQ(back->positionOf(three), 2);
  EXPECT_EQ(back->positionOfUid(2), 1);
  EXPECT_EQ(*folder->fieldTexts("SUBJECT"), (std::vector<std::string>{"alpha", "beta", "s"}));
  // A second folder of the file shares the one made whole.
  auto other = MailFolder::open(folder_);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->snapshot(), back);
  {
    MailFolder::Change change(*folder);
    ASSERT_TRUE(change.snapshot());
    EXPECT_TRUE(change.setFlags(one, "\\SEEN"));
    EXPECT_TRUE(change.commit());
  }
  EXPECT_EQ(flagsOf(one), "\\SEEN");
  EXPECT_EQ(flagsOf(two), "\\FLAGGED $Work");
  ASSERT_TRUE(folder->refresh());
  EXPECT_EQ(folder->snapshot()->messages()[0].flags, "\\SEEN");
  EXPECT_EQ(folder->snapshot()->messages()[2].uid, 3u);
}

// Documents larger than the process's whole cache wait there while a folder
// of the file is open, for that folder's next change and the other folders'
// (a session's append, say) instead of being read again each time; they go
// when the last such folder does, and a cache of 0 keeps nothing still.
TEST_F(MailFolderTest, DocumentsLargerThanTheCacheWaitThereWhileTheirFolderIsOpen) {
  const std::string one = add(1), two = add(2);
  ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
  ApplyIndexCacheBudget();
  struct Limit {
    explicit Limit(size_t bytes) { xml::SetParsedDocumentCacheLimit(bytes); }
    ~Limit() { xml::SetParsedDocumentCacheLimit(size_t{IndexCacheMegabytes()} << 20); }
  };
  {
    Limit tiny(1);
    ForgetParsedIndexes();
    auto open = MailFolder::open(folder_);
    ASSERT_TRUE(open && open->snapshot());
    EXPECT_EQ(xml::ParsedDocumentCacheEntries(), 1u);
    {
      auto other = MailFolder::open(folder_);
      ASSERT_TRUE(other);
      MailFolder::Change change(*other);
      ASSERT_TRUE(change.snapshot());
      EXPECT_EQ(xml::ParsedDocumentCacheEntries(), 0u);  // taken, not read
      EXPECT_TRUE(change.setFlags(one, "\\SEEN"));
      EXPECT_TRUE(change.commit());
    }
    EXPECT_EQ(xml::ParsedDocumentCacheEntries(), 1u);
    ASSERT_TRUE(open->refresh());
    EXPECT_EQ(open->snapshot()->messages()[0].flags, "\\SEEN");
    {
      MailFolder::Change change(*open);
      ASSERT_TRUE(change.snapshot());
      EXPECT_TRUE(change.setFlags(two, "\\ANSWERED"));
      EXPECT_TRUE(change.commit());
    }
    EXPECT_EQ(xml::ParsedDocumentCacheEntries(), 1u);
    open.reset();
    EXPECT_EQ(xml::ParsedDocumentCacheEntries(), 0u);
  }
  EXPECT_EQ(flagsOf(one), "\\SEEN");
  EXPECT_EQ(flagsOf(two), "\\ANSWERED");
  {
    Limit none(0);
    auto open = MailFolder::open(folder_);
    ASSERT_TRUE(open && open->snapshot());
    EXPECT_EQ(xml::ParsedDocumentCacheEntries(), 0u);
    EXPECT_EQ(open->snapshot()->messages()[1].flags, "\\ANSWERED");
  }
}

// The sorted view of an index too large for the cache is kept beside it,
// outside the budget, while a folder of the file is open; when the last
// one goes, the view counts again and goes if it does not fit.
TEST_F(MailFolderTest, TheViewOfAnIndexTooLargeForTheCacheGoesWithItsLastFolder) {
  for (unsigned n = 1; n <= 3; ++n) add(n);
  ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
  ApplyIndexCacheBudget();
  struct Limits {
    Limits() {
      xml::SetParsedDocumentCacheLimit(1);
      SetKeptViewElementLimit(2);
    }
    ~Limits() {
      xml::SetParsedDocumentCacheLimit(size_t{IndexCacheMegabytes()} << 20);
      SetKeptViewElementLimit(-1);
    }
  } limits;
  ForgetParsedIndexes();
  ForgetDerivedIndexData();
  auto open = MailFolder::open(folder_);
  ASSERT_TRUE(open && open->snapshot());
  auto other = MailFolder::open(folder_);
  ASSERT_TRUE(other && other->snapshot());
  EXPECT_EQ(KeptSortedViewElements(), 3u);
  open.reset();
  EXPECT_EQ(KeptSortedViewElements(), 3u);  // the other folder still has the file open
  other.reset();
  EXPECT_EQ(KeptSortedViewElements(), 0u);
  EXPECT_EQ(xml::ParsedDocumentCacheEntries(), 0u);
}

// A change's documents, the file once it is saved, wait in the process's
// cache when it ends (the folder keeps the snapshot of them): another
// folder's change takes them up with this one's flags, and each folder
// sees both changes.
TEST_F(MailFolderTest, AChangeLeavesItsDocumentsForTheNextChange) {
  const std::string one = add(1), two = add(2);
  ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
  ForgetParsedIndexes();
  auto first = MailFolder::open(folder_);
  auto second = MailFolder::open(folder_);
  ASSERT_TRUE(first && second);
  for (auto [folder, id, flags] : {std::tuple{first.get(), one, "\\SEEN"}, std::tuple{second.get(), two, "\\ANSWERED"}}) {
    SCOPED_TRACE(flags);
    {
      MailFolder::Change change(*folder);
      ASSERT_TRUE(change.snapshot());
      EXPECT_TRUE(change.setFlags(id, flags));
      EXPECT_TRUE(change.commit());
    }
    EXPECT_EQ(xml::ParsedDocumentCacheEntries(), 1u);
    EXPECT_EQ(folder->snapshot()->messages()[folder == first.get() ? 0 : 1].flags, flags);
  }
  EXPECT_EQ(flagsOf(one), "\\SEEN");
  EXPECT_EQ(flagsOf(two), "\\ANSWERED");
  for (MailFolder* folder : {first.get(), second.get()}) {
    ASSERT_TRUE(folder->refresh());
    EXPECT_EQ(folder->snapshot()->messages()[0].flags, "\\SEEN");
    EXPECT_EQ(folder->snapshot()->messages()[1].flags, "\\ANSWERED");
  }
}

// Folders of one file on several threads ask for the same field at once,
// while their documents come and go: every one gets the texts.
TEST_F(MailFolderTest, FieldTextsAskedForAtOnceOnSeveralThreadsAreAllThere) {
  for (unsigned n = 1; n <= 20; ++n) add(n, {"Subject: same"});
  ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
  ForgetParsedIndexes();
  std::vector<std::shared_ptr<const std::vector<std::string>>> texts(6);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < texts.size(); ++i)
    threads.emplace_back([&, i] {
      auto folder = MailFolder::open(folder_);
      if (folder) texts[i] = folder->fieldTexts("SUBJECT");
    });
  for (std::thread& thread : threads) thread.join();
  for (const auto& each : texts) {
    ASSERT_TRUE(each);
    EXPECT_EQ(*each, std::vector<std::string>(20, "same"));
  }
}

// Folders of several threads change one small folder at once, commit after
// commit (its index saved in batches and whole again): each change is in
// the index a fresh read finds, and each expunge took its message.
TEST_F(MailFolderTest, CommitsOfSeveralFoldersAtOnceAllSurvive) {
  constexpr unsigned kThreads = 4, kEach = 6, kRounds = 24;
  // The threads wait for each other's locks as long as the services do: on
  // a loaded machine the fixture's short wait ran out between live holders.
  ResetIndexLockTimeouts();
  for (unsigned n = 1; n <= kThreads * kEach; ++n) add(n);
  ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
  // The flags each message has after the last rounds of its thread.
  auto last = [](unsigned k) { return k % 2 ? "\\FLAGGED" : "\\SEEN"; };
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      auto folder = MailFolder::open(folder_);
      if (!folder) return void(++failed);
      for (unsigned round = 0; round < kRounds; ++round) {
        const unsigned k = round % kEach;
        const bool final = round + kEach >= kRounds;
        MailFolder::Change change(*folder);
        if (!change.snapshot() ||
            !change.setFlags(MessageName(t * kEach + 1 + k), final ? last(k) : round % 2 ? "\\ANSWERED" : "") ||
            !change.commit())
          ++failed;
      }
      {
        // Its lock goes with it, before the expunge's change takes one.
        MailFolder::Change change(*folder);
        if (!change.snapshot() || !change.setFlags(MessageName(t * kEach + 1), "\\DELETED") || !change.commit())
          return void(++failed);
      }
      MailFolder::Change expunge(*folder);
      if (!expunge.snapshot()) return void(++failed);
      expunge.expunge();
      if (!expunge.commit()) ++failed;
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failed.load(), 0);
  WaitForSetAsideRemovals();
  ForgetParsedIndexes();
  EXPECT_EQ(IndexedItems(folder_).size(), kThreads * (kEach - 1));
  for (unsigned t = 0; t < kThreads; ++t) {
    EXPECT_EQ(flagsOf(MessageName(t * kEach + 1)), "<none>") << t;
    EXPECT_FALSE(Exists(path(t * kEach + 1))) << t;
    for (unsigned k = 1; k < kEach; ++k) EXPECT_EQ(flagsOf(MessageName(t * kEach + 1 + k)), last(k)) << t << " " << k;
  }
}

// The steps of the folders of the test below.
constexpr int kOpenedAtOnce = 6;
struct ReadSteps {
  std::mutex lock;
  std::condition_variable told;
  int reads = 0;
  int waits = 0;
};
ReadSteps readSteps;

void countReadStep(const char* stage) {
  std::unique_lock<std::mutex> guard(readSteps.lock);
  if (std::strcmp(stage, "waiting") == 0) ++readSteps.waits;
  if (std::strcmp(stage, "reading") == 0) ++readSteps.reads;
  readSteps.told.notify_all();
  // The first read goes on once every other folder waits for it (or reads
  // the file as well).
  if (std::strcmp(stage, "reading") == 0 && readSteps.reads == 1)
    readSteps.told.wait_for(guard, std::chrono::seconds(60),
                            [] { return readSteps.reads + readSteps.waits == kOpenedAtOnce; });
}

TEST_F(MailFolderTest, FoldersOpenedAtOnceReadTheirIndexFileOnce) {
  for (unsigned n = 1; n <= 20; ++n) add(n);
  ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
  ForgetParsedIndexes();
  SetMailFolderStepHook(countReadStep);
  std::vector<FolderSnapshotPtr> seen(kOpenedAtOnce);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&, i] {
      if (auto folder = MailFolder::open(folder_)) seen[i] = folder->snapshot();
    });
  for (std::thread& thread : threads) thread.join();
  SetMailFolderStepHook(nullptr);
  EXPECT_EQ(readSteps.reads, 1);
  EXPECT_EQ(readSteps.waits, kOpenedAtOnce - 1);
  for (const auto& each : seen) {
    ASSERT_TRUE(each);
    EXPECT_EQ(each, seen[0]);
    EXPECT_EQ(each->count(), 20u);
  }
}

TEST_F(MailFolderTest, ExpungeGivesTheSequenceNumbersAsEachMessageGoes) {
  std::vector<std::string> ids;
  for (unsigned n = 1; n <= 5; ++n) ids.push_back(add(n));
  // Message 3's file has a second name outside the folder (a delivery's
  // link): only the folder's name goes.
  const std::string otherName = folder_ + ".link";
  ASSERT_EQ(::link(path(3).c_str(), otherName.c_str()), 0);
  const std::string linkedText = ReadBytes(path(3));
  auto folder = MailFolder::open(folder_);
  ASSERT_TRUE(folder);
  {
    MailFolder::Change change(*folder);
    for (int n : {2, 3, 5}) ASSERT_TRUE(change.setFlags(ids[n - 1], "\\Deleted \\SEEN"));
    ASSERT_TRUE(change.commit());
  }
  std::vector<ExpungedMessage> removed;
  {
    MailFolder::Change change(*folder);
    removed = change.expunge();
    change.notify();
    ASSERT_TRUE(change.commit());
  }
  ASSERT_EQ(removed.size(), 3u);
  EXPECT_EQ(removed[0].number, 2u);
  EXPECT_EQ(removed[1].number, 2u);
  EXPECT_EQ(removed[2].number, 3u);
  EXPECT_EQ(removed[2].id, ids[4]);
  for (int n : {2, 3, 5}) EXPECT_FALSE(Exists(path(n)));
  for (int n : {1, 4}) EXPECT_TRUE(Exists(path(n)));
  EXPECT_EQ(ReadBytes(otherName), linkedText);
  ::unlink(otherName.c_str());
  // Set aside under temporary names at the commit, removed by the writer.
  WaitForSetAsideRemovals();
  size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
    EXPECT_FALSE(zv::path::isTemporaryFileName(entry.path().filename().string())) << entry.path();
    ++entries;
  }
  EXPECT_GT(entries, 2u);
  EXPECT_EQ(IndexedItems(folder_).size(), 2u);
  EXPECT_EQ(folder->snapshot()->count(), 2u);
  EXPECT_EQ(ReadBytes(folder_ + "/_NOTIFY.NFY"), kFlagFileText);
}

// How a change with its removals left to the commit's thread ends.
struct DeferredRemovalCase {
  const char* what;
  bool waitExplicitly;  // else the destructor waits
  bool saveFails;
};
constexpr DeferredRemovalCase kDeferredRemovalCases[] = {
    {"waited for by removeExpunged()", true, false},
    {"waited for when the change ends", false, false},
    {"a failed save", true, true},
};

// Removals left to a thread of the commit: once removeExpunged() (or the
// change's end) has waited for them the files are gone, while the lock
// stays held until the change ends (another writer meets it); a save that
// fails leaves every file.
TEST_F(MailFolderTest, RemovalsLeftToTheCommitsThreadAreDoneOnceWaitedFor) {
  for (const DeferredRemovalCase& c : kDeferredRemovalCases) {
    SCOPED_TRACE(c.what);
    folder_ = storetest::FreshInbox();
    std::vector<std::string> ids;
    for (unsigned n = 1; n <= 4; ++n) ids.push_back(add(n));
    auto folder = MailFolder::open(folder_);
    ASSERT_TRUE(folder);
    {
      MailFolder::Change change(*folder);
      for (int n : {2, 4}) ASSERT_TRUE(change.setFlags(ids[n - 1], "\\Deleted"));
      ASSERT_TRUE(change.commit());
    }
    const std::string indexBefore = ReadBytes(folder_ + "/_index.xml");
    if (c.saveFails) SetFileReplaceHook(refuseIndex);
    {
      MailFolder::Change change(*folder);
      change.deferRemovals();
      ASSERT_EQ(change.expunge().size(), 2u);
      EXPECT_EQ(change.commit(), !c.saveFails);
      SetFileReplaceHook(nullptr);
      if (c.saveFails) {
        EXPECT_EQ(ReadBytes(folder_ + "/_index.xml"), indexBefore);
      } else {
        EXPECT_EQ(IndexedItems(folder_).size(), 2u);
        EXPECT_EQ(folder->snapshot()->count(), 2u);
      }
      if (c.waitExplicitly) {
        change.removeExpunged();
        EXPECT_TRUE(change.unremoved().empty());
        for (int n : {2, 4}) EXPECT_EQ(Exists(path(n)), c.saveFails);
        if (!c.saveFails) {
          // Another writer meets the lock still held.
          SetIndexLockTimeouts(50, 50);
          int taken = -1;
          std::thread([&] {
            taken = TryIndexLock(folder_ + "/_index.blk");
            if (taken == 1) ReleaseIndexLock(folder_ + "/_index.blk", 0, nullptr);
          }).join();
          EXPECT_EQ(taken, 0);
          SetIndexLockTimeouts(2000, 2000);
        }
      }
    }
    for (int n : {2, 4}) EXPECT_EQ(Exists(path(n)), c.saveFails);
    for (int n : {1, 3}) EXPECT_TRUE(Exists(path(n)));
    EXPECT_EQ(IndexedItems(folder_).size(), c.saveFails ? 4u : 2u);
    // The lock is free again.
    MailFolder::Change next(*folder);
    EXPECT_TRUE(next.locked());
  }
}

// Enough removals for the commit to look each file up ahead while the
// index is written: files that have other names too and files that do not
// all go from the folder (the other names stay), whoever gets to a file
// first; a save that fails leaves every file.
TEST_F(MailFolderTest, ManyRemovalsGoWhetherTheirFilesHaveOtherNamesOrNot) {
  constexpr unsigned kCount = 200;
  for (const DeferredRemovalCase& c : kDeferredRemovalCases) {
    SCOPED_TRACE(c.what);
    folder_ = storetest::FreshInbox();
    const std::string links = folder_ + ".links";
    std::filesystem::remove_all(links);
    std::filesystem::create_directories(links);
    std::vector<std::string> ids;
    for (unsigned n = 1; n <= kCount; ++n) {
      ids.push_back(add(n));
      if (n % 4 == 0) {
        ASSERT_EQ(::link(path(n).c_str(), (links + "/" + ids.back()).c_str()), 0);
      }
    }
    auto folder = MailFolder::open(folder_);
    ASSERT_TRUE(folder);
    {
      MailFolder::Change change(*folder);
      for (unsigned n = 2; n <= kCount; n += 2) ASSERT_TRUE(change.setFlags(ids[n - 1], "\\Deleted"));
      ASSERT_TRUE(change.commit());
    }
    if (c.saveFails) SetFileReplaceHook(refuseIndex);
    {
      MailFolder::Change change(*folder);
      change.deferRemovals();
      ASSERT_EQ(change.expunge().size(), kCount / 2);
      EXPECT_EQ(change.commit(), !c.saveFails);
      SetFileReplaceHook(nullptr);
      if (c.waitExplicitly) {
        change.removeExpunged();
        EXPECT_TRUE(change.unremoved().empty());
      }
    }
    WaitForSetAsideRemovals();
    for (unsigned n = 1; n <= kCount; ++n) {
      EXPECT_EQ(Exists(path(n)), n % 2 == 1 || c.saveFails) << n;
      if (n % 4 == 0) {
        EXPECT_EQ(ReadBytes(links + "/" + ids[n - 1]), MessageText({"Subject: s"})) << n;
      }
    }
    // Nothing set aside is left behind, and the rest is what the index holds.
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      const std::string name = entry.path().filename().string();
      EXPECT_FALSE(name[0] == '_' && zv::path::isTemporaryFileName(name)) << name;
    }
    EXPECT_EQ(IndexedItems(folder_).size(), c.saveFails ? kCount : kCount / 2);
    std::filesystem::remove_all(links);
  }
}

// Many messages expunged out of a larger folder at once: the numbers as
// each goes, the index file without them, and the folder's snapshot after
// the commit the same as one read from the saved file by a new process,
// again after a second expunge on the same folder.
TEST_F(MailFolderTest, ExpungingManyOutOfALargerFolderLeavesTheRestAsANewReadFindsIt) {
  constexpr unsigned kCount = 240;
  struct Case {
    const char* name;
    bool (*marked)(size_t place, size_t count);  // by 0-based place in UID order
    bool flagsFirst;                             // flags changed in the same change first
  };
  const Case cases[] = {
      {"every seventh", [](size_t place, size_t) { return place % 7 == 3; }, false},
      {"the last sixty", [](size_t place, size_t count) { return place + 60 >= count; }, false},
      {"the first forty", [](size_t place, size_t) { return place < 40; }, false},
      {"all", [](size_t, size_t) { return true; }, false},
      {"every third, flags changed first", [](size_t place, size_t) { return place % 3 == 0; }, true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    folder_ = storetest::FreshInbox();
    // Two scans, so that the UID order is not the order of the index.
    for (unsigned n = 1; n <= kCount; n += 2) add(n);
    ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
    for (unsigned n = 2; n <= kCount; n += 2) add(n);
    ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
    auto folder = MailFolder::open(folder_);
    ASSERT_TRUE(folder);
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      const FolderSnapshotPtr before = folder->snapshot();
      ASSERT_TRUE(before);
      const size_t count = before->count();
      if (count == 0) break;
      std::vector<std::string> gone, kept;
      {
        MailFolder::Change change(*folder);
        ASSERT_TRUE(change.snapshot());
        for (size_t i = 0; i < count; ++i) {
          const FolderMessage& message = before->messages()[i];
          const bool marked = test.marked(i, count) != (round == 1 && i % 2 == 0);
          (marked ? gone : kept).push_back(message.id);
          ASSERT_TRUE(change.setFlags(message.id, marked ? "\\Deleted" : (i % 5 == 0 ? "\\SEEN" : "")));
        }
        ASSERT_TRUE(change.commit());
      }
      std::vector<ExpungedMessage> removed;
      {
        MailFolder::Change change(*folder);
        ASSERT_TRUE(change.snapshot());
        if (test.flagsFirst && !kept.empty()) {
          ASSERT_TRUE(change.setFlags(kept.front(), "\\Answered"));
        }
        removed = change.expunge();
        ASSERT_TRUE(change.commit());
      }
      // Each number counts the messages before it that are still there.
      ASSERT_EQ(removed.size(), gone.size());
      size_t earlier = 0;
      for (size_t i = 0, next = 0; i < count && next < removed.size(); ++i) {
        if (before->messages()[i].id != gone[next]) continue;
        EXPECT_EQ(removed[next].id, gone[next]);
        EXPECT_EQ(removed[next].number, i + 1 - earlier);
        ++earlier;
        ++next;
      }
      for (const std::string& id : gone) EXPECT_FALSE(Exists(folder_ + "/" + id)) << id;
      for (const std::string& id : kept) EXPECT_TRUE(Exists(folder_ + "/" + id)) << id;

      // The index file: the messages kept, in the order they had there.
      std::vector<std::string> indexedBefore;
      for (const FolderMessage& message : before->messages()) indexedBefore.push_back(message.id);
      std::vector<std::string> inFile;
      for (const auto& item : IndexedItems(folder_)) inFile.push_back(item.id);
      std::vector<std::string> wanted(kept);
      std::sort(wanted.begin(), wanted.end(), [&](const std::string& a, const std::string& b) {
        return before->indexPosition(static_cast<size_t>(before->positionOf(a))) <
               before->indexPosition(static_cast<size_t>(before->positionOf(b)));
      });
      EXPECT_EQ(inFile, wanted);

      // The snapshot the commit left, and the one the view it brought up
      // to date gives, against one read anew from the file.
      const FolderSnapshotPtr after = folder->snapshot();
      ForgetSharedSnapshots();
      auto again = MailFolder::open(folder_);
      ASSERT_TRUE(again);
      const FolderSnapshotPtr ofView = again->snapshot();
      ASSERT_NE(ofView, after);
      ForgetParsedIndexes();
      auto fresh = MailFolder::open(folder_);
      ASSERT_TRUE(fresh);
      const FolderSnapshotPtr read = fresh->snapshot();
      ASSERT_TRUE(after && ofView && read);
      ASSERT_EQ(read->count(), kept.size());
      for (const FolderSnapshotPtr& made : {after, ofView}) {
        SCOPED_TRACE(made == after ? "the commit's" : "the view's");
        ASSERT_EQ(made->count(), kept.size());
        EXPECT_EQ(made->uids(), read->uids());
        for (size_t i = 0; i < kept.size(); ++i) {
          const FolderMessage& a = made->messages()[i];
          const FolderMessage& b = read->messages()[i];
          EXPECT_EQ(a.id, kept[i]);
          EXPECT_EQ(a.id, b.id);
          EXPECT_EQ(a.uid, b.uid);
          EXPECT_EQ(a.flags, b.flags);
          EXPECT_EQ(made->indexPosition(i), read->indexPosition(i)) << a.id;
          EXPECT_EQ(a.indexed, b.indexed);
          EXPECT_EQ(a.size, b.size);
        }
        const FolderStatus& x = made->status();
        const FolderStatus& y = read->status();
        EXPECT_EQ(x.Messages, y.Messages);
        EXPECT_EQ(x.Deleted, y.Deleted);
        EXPECT_EQ(x.Seen, y.Seen);
        EXPECT_EQ(x.Answered, y.Answered);
        EXPECT_EQ(x.FirstUnseen, y.FirstUnseen);
        EXPECT_EQ(x.LastUid, y.LastUid);
      }
    }
  }
}

TEST_F(MailFolderTest, AnIndexThatNamesMissingFilesIsRepairedWhenItIsRead) {
  for (unsigned n = 1; n <= 4; ++n) add(n);
  ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
  // Gone behind the index's back, with no change flag (a process killed
  // after removing files, before saving the index).
  ::unlink(path(2).c_str());
  ::unlink(path(3).c_str());
  auto folder = MailFolder::open(folder_);
  ASSERT_TRUE(folder);
  const FolderSnapshotPtr snapshot = folder->snapshot();
  ASSERT_EQ(snapshot->count(), 2u);
  EXPECT_EQ(snapshot->messages()[0].id, MessageName(1));
  EXPECT_EQ(snapshot->messages()[1].id, MessageName(4));
  EXPECT_EQ(IndexedItems(folder_).size(), 2u);
}

TEST_F(MailFolderTest, ADeadHoldersLockDoesNotStopAChange) {
  const std::string one = add(1);
  auto folder = MailFolder::open(folder_);
  ASSERT_TRUE(folder);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    MailFolder::Change change(*folder);
    const char held = change.locked() ? 'L' : 'F';
    if (::write(ready[1], &held, 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  char held = 0;
  ASSERT_EQ(::read(ready[0], &held, 1), 1);
  ASSERT_EQ(held, 'L');
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  ASSERT_TRUE(Exists(folder_ + "/_index.blk"));
  // No wait at all: the holder is known dead the moment its lock is met.
  SetIndexLockTimeouts(0, 0);
  MailFolder::Change change(*folder);
  EXPECT_TRUE(change.setFlags(one, "\\SEEN"));
  EXPECT_TRUE(change.commit());
}

TEST_F(MailFolderTest, UidValidityStaysWhileTheFolderLastsWithoutBirthTimes) {
  SetFolderBirthTimesUsed(false);
  add(1);
  auto folder = MailFolder::open(folder_);
  ASSERT_TRUE(folder);
  const uint32_t validity = folder->uidValidity();
  const uint32_t uid = folder->snapshot()->uids().at(0);
  EXPECT_NE(validity, 0u);
  // A message coming and another going change the folder's times only.
  storetest::SetModified(folder_, time(nullptr) - 3600);
  add(2);
  WriteDirtyFlag(folder_);
  ASSERT_TRUE(folder->refresh());
  EXPECT_EQ(folder->uidValidity(), validity);
  ::unlink(path(2).c_str());
  WriteDirtyFlag(folder_);
  ASSERT_TRUE(folder->refresh());
  EXPECT_EQ(folder->uidValidity(), validity);
  // The index lost: the files' UID lines are still the folder's, so the
  // messages keep their UIDs.
  ::unlink((folder_ + "/_index.xml").c_str());
  ASSERT_TRUE(folder->refresh());
  EXPECT_EQ(folder->uidValidity(), validity);
  EXPECT_EQ(folder->snapshot()->uids(), (std::vector<uint32_t>{uid}));
  // Only a folder made anew starts over.
  storetest::FreshInbox();
  add(1);
  auto again = MailFolder::open(folder_);
  ASSERT_TRUE(again);
  EXPECT_NE(again->uidValidity(), validity);
}

struct AnnouncementCase {
  const char* what;
  int mode;  // Store Event Notification Mode; -1 none
  bool flaggedBefore;
  bool indexed;  // the new file is in the index after the announcement
  bool flagged;  // _CHANGE.DTY after it
};

TEST_F(MailFolderTest, NewFilesAreAnnouncedAsTheStoresSettingsSay) {
  const AnnouncementCase cases[] = {
      {"no setting: the change flag", -1, false, false, true},
      {"mode 0: the change flag", 0, false, false, true},
      {"mode 4: into the index", 4, false, true, false},
      {"mode 4, flagged already: left to the rescan", 4, true, false, true},
      {"mode 2: the folder rescanned", 2, false, true, false},
  };
  for (const AnnouncementCase& c : cases) {
    SCOPED_TRACE(c.what);
    folder_ = storetest::FreshInbox();
    add(1);
    ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
    if (c.mode < 0)
      storetest::DeleteRootValue("Store Event Notification Mode");
    else
      storetest::SetRootNumber("Store Event Notification Mode", static_cast<uint32_t>(c.mode));
    ForgetDeliverySettings();
    if (c.flaggedBefore) WriteDirtyFlag(folder_);
    const std::string mailbox = storetest::MailRoot() + "/P/MAILROOT/M";
    const std::string item = add(2);
    EXPECT_EQ(AnnounceDeliveredMessage(folder_, item, mailbox, true), 1);
    EXPECT_TRUE(Exists(mailbox + "/_1.NEW"));
    EXPECT_EQ(flagsOf(item) != "<none>", c.indexed);
    EXPECT_EQ(Exists(folder_ + "/_CHANGE.DTY"), c.flagged);
    // Whichever way, the next open lists the file once.
    auto folder = MailFolder::open(folder_);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->snapshot()->count(), 2u);
  }
  // Announced to the mailbox only: the folder is left alone.
  folder_ = storetest::FreshInbox();
  const std::string item = add(1);
  EXPECT_EQ(AnnounceDeliveredMessage(folder_, item, "", false), 1);
  EXPECT_FALSE(Exists(folder_ + "/_CHANGE.DTY"));
  EXPECT_FALSE(Exists(folder_ + "/_index.xml"));
}

// Snapshots made from one another share their messages: a change makes a
// new snapshot and leaves the one it was made from, which sessions may still
// read, as it was.
TEST_F(MailFolderTest, ACommitLeavesTheSnapshotItWasMadeFromAsItWas) {
  constexpr unsigned kCount = 700;  // a few runs of messages
  for (unsigned n = 1; n <= kCount; ++n) add(n * 2, {"Subject: s"});
  ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
  auto folder = MailFolder::open(folder_);
  ASSERT_TRUE(folder);
  const FolderSnapshotPtr before = folder->snapshot();
  ASSERT_EQ(before->count(), kCount);
  std::vector<std::string> flagsBefore;
  for (const FolderMessage& m : before->messages()) flagsBefore.push_back(m.flags);
  const std::string changedId = before->messages()[300].id;
  ASSERT_EQ(before->recentPositions().size(), kCount);
  {
    MailFolder::Change change(*folder);
    ASSERT_TRUE(change.snapshot());
    ASSERT_TRUE(change.setFlags(changedId, "\\SEEN"));
    add(301, {"Subject: new"});
    ASSERT_TRUE(change.add(MessageName(301), true));
    ASSERT_TRUE(change.commit());
  }
  const FolderSnapshotPtr after = folder->snapshot();
  ASSERT_NE(after, before);
  ASSERT_EQ(after->count(), kCount + 1);
  EXPECT_EQ(after->messages()[300].flags, "\\SEEN");
  EXPECT_EQ(after->messages().back().id, MessageName(301));
  ASSERT_EQ(before->count(), kCount);
  for (size_t i = 0; i < kCount; ++i) EXPECT_EQ(before->messages()[i].flags, flagsBefore[i]) << i;
  // The new one came in the middle of the index: the places after it moved.
  EXPECT_EQ(after->indexPosition(kCount), 151u);
  EXPECT_EQ(after->indexPosition(151), before->indexPosition(151) + 1);
  EXPECT_EQ(after->indexPosition(149), before->indexPosition(149));
  // Its recent messages, as a snapshot read anew finds them.
  ForgetParsedIndexes();
  auto fresh = MailFolder::open(folder_);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(after->recentPositions(), fresh->snapshot()->recentPositions());
  EXPECT_EQ(after->recentPositions().size(), kCount);
  EXPECT_EQ(before->recentPositions().size(), kCount);
}

// Files added in the middle of the index leave the view's places of the
// messages behind them as they were: a snapshot made from the documents
// then still gives each message its own fields and its place in the index,
// before the commit and after it (read anew).
TEST_F(MailFolderTest, ASnapshotAfterInsertsInTheMiddleHasEachMessagesPlaceInTheIndex) {
  for (unsigned n : {0x10u, 0x20u, 0x30u, 0x40u}) add(n, {"Subject: old", "X-Read: 1"});
  ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
  auto folder = MailFolder::open(folder_);
  ASSERT_TRUE(folder);
  ASSERT_EQ(folder->snapshot()->count(), 4u);
  const std::vector<unsigned> inIdOrder = {0x10, 0x15, 0x20, 0x25, 0x26, 0x30, 0x40};
  auto check = [&](const FolderSnapshotPtr& snapshot) {
    ASSERT_TRUE(snapshot);
    ASSERT_EQ(snapshot->count(), inIdOrder.size());
    for (size_t i = 0; i < snapshot->count(); ++i) {
      const FolderMessage& m = snapshot->messages()[i];
      SCOPED_TRACE(m.id);
      const auto at = std::find_if(inIdOrder.begin(), inIdOrder.end(), [&](unsigned n) { return MessageName(n) == m.id; });
      ASSERT_NE(at, inIdOrder.end());
      EXPECT_EQ(snapshot->indexPosition(i), static_cast<uint32_t>(at - inIdOrder.begin()) + 1);
      EXPECT_EQ(m.size, std::filesystem::file_size(folder_ + "/" + m.id));
      EXPECT_TRUE(m.indexed);
    }
  };
  {
    MailFolder::Change change(*folder);
    ASSERT_TRUE(change.snapshot());
    for (unsigned n : {0x25u, 0x15u, 0x26u}) {
      add(n, {"Subject: a longer subject of a new one", "X-ZVTempFlags: \\Flagged"});
      ASSERT_TRUE(change.add(MessageName(n), true));
    }
    check(change.snapshot());
    ASSERT_TRUE(change.commit());
  }
  check(folder->snapshot());
  ForgetParsedIndexes();
  auto fresh = MailFolder::open(folder_);
  ASSERT_TRUE(fresh);
  check(fresh->snapshot());
}

// Files that came and went in a folder opened before, told by the change
// flag: the list of the new index is made from the one of the index before,
// and equals, field for field and place for place, the list a new process
// reads from the file; so do the texts of the index's sorted view. Whether
// the process keeps the parsed index (the scan changes it) or not (the new
// elements and removals are written after the others without reading it),
// and with enough new files to be read ahead on threads. A flag changed
// before the files came stays.
TEST_F(MailFolderTest, TheListAfterFilesCameOrWentIsTheOneTheNewIndexGives) {
  // Many new files: between the others and after them.
  std::vector<unsigned> many;
  for (unsigned n = 0x13; n < 0x400; n += 0x20) many.push_back(n);
  for (unsigned n = 0xA00; n < 0xA40; ++n) many.push_back(n);
  struct Case {
    const char* what;
    std::vector<unsigned> added;
    std::vector<unsigned> removed;
    bool kept;  // the parsed index is kept
    unsigned step = 0x10;  // between the numbers of the files there before
    unsigned last = 0x400;  // the last of them
  };
  const std::vector<Case> cases = {
      {"new files between and after the others", {0x25, 0x05, 0x45, 0x95, 0x26, 0x401}, {}, true},
      {"new files and removed ones", {0x15, 0x61}, {0x10, 0x30}, true},
      {"removed ones alone", {}, {0x40, 0x50}, true},
      {"new files, index not kept", {0x25, 0x05, 0x45, 0x95, 0x26, 0x401}, {}, false},
      {"new files and removed ones, index not kept", {0x15, 0x61, 0x2F}, {0x10, 0x30, 0x50}, false},
      {"removed ones alone, index not kept", {}, {0x40}, false},
      // A folder large enough for them to be a small part of it, listed in
      // more than one piece.
      {"many new files and a removed one", many, {0x30}, true, 2, 0x900},
      {"many new files and a removed one, index not kept", many, {0x30}, false, 2, 0x900},
  };
  struct Limit {
    explicit Limit(bool kept) {
      if (!kept) xml::SetParsedDocumentCacheLimit(0);
    }
    ~Limit() { xml::SetParsedDocumentCacheLimit(size_t{IndexCacheMegabytes()} << 20); }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ForgetParsedIndexes();
    Limit limit(c.kept);
    folder_ = storetest::FreshInbox();
    // Enough messages for a few new ones to be a small part of the index.
    for (unsigned n = 0x10; n <= c.last; n += c.step) add(n, {"Subject: old"});
    add(0x35, {"Subject: read", "X-Read: 1"});
    add(0x38, {"Subject: flagged", "X-ZVTempFlags: \\Flagged \\Answered"});
    ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
    auto held = MailFolder::open(folder_);
    ASSERT_TRUE(held);
    {
      MailFolder::Change change(*held);
      ASSERT_TRUE(change.setFlags(MessageName(0x60), "\\Flagged \\Answered"));
      ASSERT_TRUE(change.commit());
    }
    const FolderSnapshotPtr before = held->snapshot();
    ASSERT_TRUE(before);
    for (unsigned n : c.added) add(n, {"Subject: new", "X-ZVTempFlags: \\Seen"});
    for (unsigned n : c.removed) ASSERT_EQ(::unlink(path(n).c_str()), 0);
    ASSERT_EQ(WriteDirtyFlag(folder_), 1);
    std::vector<uint32_t> taken;
    MailFolderOptions options;
    options.takenRecent = &taken;
    auto opened = MailFolder::open(folder_, options);
    ASSERT_TRUE(opened);
    const FolderSnapshotPtr after = opened->snapshot();
    ASSERT_TRUE(after);
    // Made from the list before: its messages are that list's, then the new ones.
    if (c.removed.empty()) {
      EXPECT_EQ(after->parentSerial(), before->serial());
    }
    EXPECT_EQ(taken.size(), c.added.size());
    // Not read: the changes were written after the others.
    if (!c.kept) {
      EXPECT_NE(ReadBytes(folder_ + "/_index.xml").find("<?zvbatch?>"), std::string::npos);
    }
    const auto subjects = opened->fieldTexts("SUBJECT");

    ForgetParsedIndexes();
    auto fresh = MailFolder::open(folder_);
    ASSERT_TRUE(fresh);
    const FolderSnapshotPtr read = fresh->snapshot();
    ASSERT_TRUE(read);
    ASSERT_EQ(after->count(), read->count());
    EXPECT_EQ(after->count(), before->count() + c.added.size() - c.removed.size());
    EXPECT_EQ(after->uids(), read->uids());
    for (size_t i = 0; i < read->count(); ++i) {
      const FolderMessage& a = after->messages()[i];
      const FolderMessage& r = read->messages()[i];
      SCOPED_TRACE(r.id);
      EXPECT_EQ(a.id, r.id);
      EXPECT_EQ(a.uid, r.uid);
      EXPECT_EQ(a.flags, r.flags);
      EXPECT_EQ(a.read, r.read);
      EXPECT_EQ(a.size, r.size);
      EXPECT_EQ(a.received, r.received);
      EXPECT_EQ(a.indexed, r.indexed);
      EXPECT_EQ(after->indexPosition(i), read->indexPosition(i));
    }
    // Known messages keep their UIDs; new ones come above them.
    for (size_t i = 0; i < before->count(); ++i) {
      const long at = read->positionOf(before->messages()[i].id);
      if (at >= 0) {
        EXPECT_EQ(read->messages()[static_cast<size_t>(at)].uid, before->messages()[i].uid);
      }
    }
    if (!c.added.empty()) {
      EXPECT_GT(read->uids().back(), before->lastUid());
    }
    EXPECT_EQ(std::memcmp(&after->status(), &read->status(), sizeof(FolderStatus)), 0);
    EXPECT_EQ(after->recentPositions(), read->recentPositions());
    const long flagged = read->positionOf(MessageName(0x60)), flaggedBefore = before->positionOf(MessageName(0x60));
    ASSERT_GE(flagged, 0);
    ASSERT_GE(flaggedBefore, 0);
    const std::string& flags = before->messages()[static_cast<size_t>(flaggedBefore)].flags;
    EXPECT_NE(zv::ascii::findNoCase(flags, "\\Flagged"), std::string_view::npos) << flags;
    EXPECT_EQ(read->messages()[static_cast<size_t>(flagged)].flags, flags);
    // Every file there has its message, every one removed none.
    for (unsigned n : c.added) EXPECT_GE(read->positionOf(MessageName(n)), 0) << MessageName(n);
    for (unsigned n : c.removed) EXPECT_LT(read->positionOf(MessageName(n)), 0) << MessageName(n);
    EXPECT_EQ(*subjects, *fresh->fieldTexts("SUBJECT"));
  }
}

// Every change flag is taken with the files it stands for: the store's own
// one, another one beside it, and another one alone.
TEST_F(MailFolderTest, EveryChangeFlagIsTakenWithTheFilesItStandsFor) {
  for (unsigned n : {0x10u, 0x20u}) add(n);
  ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
  ASSERT_TRUE(MailFolder::open(folder_));
  const std::vector<std::pair<unsigned, std::vector<const char*>>> rounds = {
      {0x30, {"_CHANGE.DTY", "_OTHER.DTY"}},
      {0x40, {"_OTHER.DTY"}},
      {0x50, {"_CHANGE.DTY"}},
  };
  size_t expected = 2;
  for (const auto& [number, flags] : rounds) {
    add(number);
    for (const char* flag : flags) WriteBytes(folder_ + "/" + flag, "changed");
    auto folder = MailFolder::open(folder_);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->snapshot()->count(), ++expected);
    EXPECT_GE(folder->snapshot()->positionOf(MessageName(number)), 0);
    for (const char* flag : flags) EXPECT_FALSE(Exists(folder_ + "/" + flag)) << flag;
  }
}

// A file a session shows at once goes into the index with the commit,
// whatever the settings say, unless the folder is flagged already; the
// folder's snapshot after the commit is the one its saved index gives.
TEST_F(MailFolderTest, FilesAddedForTheirSessionAreIndexedAtOnceWithTheSnapshotTheirIndexGives) {
  struct Case {
    const char* what;
    std::vector<unsigned> added;  // new files, in the order they are added
    bool flaggedBefore;
    bool takeRecent;
  };
  const Case cases[] = {
      {"one new file, its \\Recent taken", {7}, false, true},
      {"one new file, left recent", {7}, false, false},
      {"two new files, one named before the others", {8, 1}, false, true},
      {"a folder flagged already: left to the rescan", {7}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    folder_ = storetest::FreshInbox();
    for (unsigned n : {3u, 5u}) add(n, {"Subject: old", "X-Read: 1"});
    ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
    auto folder = MailFolder::open(folder_);
    ASSERT_TRUE(folder);
    ASSERT_EQ(folder->snapshot()->count(), 2u);
    // Flagged by another writer since the folder was read.
    if (c.flaggedBefore) WriteDirtyFlag(folder_);
    std::vector<uint32_t> taken;
    std::vector<std::string> names;
    {
      MailFolder::Change change(*folder);
      if (c.takeRecent) change.takeRecentOfAdded(&taken);
      for (unsigned n : c.added) {
        names.push_back(add(n, {"Subject: new", "X-ZVTempFlags: \\Flagged"}));
        EXPECT_TRUE(change.add(names.back(), true));
      }
      ASSERT_TRUE(change.commit());
    }
    EXPECT_EQ(Exists(folder_ + "/_CHANGE.DTY"), c.flaggedBefore);
    if (c.flaggedBefore) {
      EXPECT_TRUE(taken.empty());
      EXPECT_EQ(flagsOf(names[0]), "<none>");
      continue;
    }
    EXPECT_EQ(taken.size(), c.takeRecent ? names.size() : 0u);
    for (const std::string& name : names) {
      EXPECT_NE(flagsOf(name).find("\\Flagged"), std::string::npos);
      EXPECT_EQ(flagsOf(name).find("\\RECENT") != std::string::npos, !c.takeRecent) << flagsOf(name);
    }
    const FolderSnapshotPtr made = folder->snapshot();
    ForgetParsedIndexes();
    auto fresh = MailFolder::open(folder_);
    ASSERT_TRUE(fresh);
    const FolderSnapshotPtr read = fresh->snapshot();
    ASSERT_NE(made, read);
    ASSERT_EQ(made->count(), 2 + names.size());
    ASSERT_EQ(read->count(), made->count());
    EXPECT_EQ(made->uids(), read->uids());
    for (size_t i = 0; i < read->count(); ++i) {
      SCOPED_TRACE(i);
      const FolderMessage& a = made->messages()[i];
      const FolderMessage& b = read->messages()[i];
      EXPECT_EQ(std::tie(a.uid, a.id, a.flags, a.read, a.size, a.received, a.indexed),
                std::tie(b.uid, b.id, b.flags, b.read, b.size, b.received, b.indexed));
      EXPECT_EQ(made->indexPosition(i), read->indexPosition(i));
    }
    EXPECT_EQ(std::memcmp(&made->status(), &read->status(), sizeof(FolderStatus)), 0);
    if (c.takeRecent) {
      EXPECT_EQ(taken.back(), read->uids().back());
    }
  }
}

// The unseen positions a snapshot works out from the one before it are
// those a walk of its messages finds, after every kind of change: flags set
// and cleared by this folder and by another one of the process, a message
// read by other means, expunges, new files merged or added at once, files
// removed from outside, and a fresh read; whether or not the list was asked for between the changes.
TEST_F(MailFolderTest, TheUnseenPositionsAreTheOnesAWalkOfTheMessagesFinds) {
  auto walk = [](const FolderSnapshot& snapshot) {
    std::vector<uint32_t> found;
    for (size_t i = 0; i < snapshot.count(); ++i) {
      const FolderMessage& message = snapshot.messages()[i];
      std::string flags = message.flags;
      for (char& c : flags) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (message.indexed && !message.read && flags.find("\\SEEN") == std::string::npos)
        found.push_back(static_cast<uint32_t>(i));
    }
    return found;
  };
  enum Kind { SetFlags, OtherFolderSetsFlags, Expunge, Dropped, Removed, Restart };
  struct Step {
    Kind kind;
    std::vector<unsigned> messages;
    const char* flags = "";
    bool read = false;
    std::vector<unsigned> addedNow{};  // new files indexed by the same change
  };
  const std::vector<Step> steps = {
      {SetFlags, {0x10}, "\\Seen", true},
      {SetFlags, {0x30, 0x50}, "\\Flagged"},
      {SetFlags, {0x20}, "\\seen"},               // in another spelling
      {SetFlags, {0x10}, ""},                     // unseen again
      {SetFlags, {0x40}, "\\Answered", true},     // read by other means
      {OtherFolderSetsFlags, {0x50}, "\\Seen"},
      {Dropped, {0x15, 0x60}},                    // between the others and after them
      {SetFlags, {0x15, 0x60}, "\\Seen \\Deleted"},
      {SetFlags, {0x30}, "\\Deleted"},
      {Expunge, {}},
      {Removed, {0x50}},                          // as a POP3 session deletes
      {SetFlags, {}, "", false, {0x70, 0x05}},
      {SetFlags, {0x05, 0x20}, "\\Seen", false, {0x75, 0x06}},
      {Restart, {}},
      {SetFlags, {0x70, 0x20}, ""},
      {Expunge, {}},                              // nothing to expunge
      {SetFlags, {0x40}, "\\Deleted \\Seen", true},
      {Expunge, {}},
  };
  for (const bool askedEachTime : {true, false}) {
    SCOPED_TRACE(askedEachTime ? "asked after each change" : "asked at the start and the end");
    folder_ = storetest::FreshInbox();
    for (unsigned n = 0x10; n <= 0x50; n += 0x10) add(n, {"Subject: old"});
    add(0x25, {"Subject: read", "X-Read: 1"});
    ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
    auto folder = MailFolder::open(folder_);
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder->snapshot()->unseenPositions(), walk(*folder->snapshot()));
    for (size_t s = 0; s < steps.size(); ++s) {
      const Step& step = steps[s];
      SCOPED_TRACE("step " + std::to_string(s + 1));
      if (step.kind == SetFlags || step.kind == OtherFolderSetsFlags || step.kind == Expunge) {
        std::unique_ptr<MailFolder> other = step.kind == OtherFolderSetsFlags ? MailFolder::open(folder_) : nullptr;
        MailFolder::Change change(other ? *other : *folder);
        ASSERT_TRUE(change.snapshot());
        if (step.kind == Expunge) change.expunge();
        for (unsigned n : step.addedNow) ASSERT_TRUE(change.add(add(n, {"Subject: new"}), true));
        for (unsigned n : step.messages) ASSERT_TRUE(change.setFlags(MessageName(n), step.flags, step.read));
        ASSERT_TRUE(change.commit());
      } else if (step.kind == Dropped || step.kind == Removed) {
        for (unsigned n : step.messages)
          if (step.kind == Dropped)
            add(n, {"Subject: new"});
          else
            ASSERT_EQ(::unlink(path(n).c_str()), 0);
        ASSERT_EQ(WriteDirtyFlag(folder_), 1);
      } else {
        ForgetParsedIndexes();
        folder = MailFolder::open(folder_);
        ASSERT_TRUE(folder);
      }
      ASSERT_TRUE(folder->refresh());
      const FolderSnapshotPtr now = folder->snapshot();
      ASSERT_TRUE(now);
      if (askedEachTime || s + 1 == steps.size()) {
        EXPECT_EQ(*now->unseenPositions(), walk(*now));
        EXPECT_EQ(now->unseenPositions()->size(), static_cast<size_t>(now->status().Messages - now->status().Seen));
      }
    }
    // What a fresh read of the saved index finds.
    const FolderSnapshotPtr last = folder->snapshot();
    ForgetParsedIndexes();
    auto fresh = MailFolder::open(folder_);
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh->snapshot(), last);
    EXPECT_EQ(*fresh->snapshot()->unseenPositions(), *last->unseenPositions());
  }
}

TEST_F(MailFolderTest, AnIndexOverTheInjectionLimitIsFlaggedInstead) {
  storetest::SetRootNumber("Store Event Notification Mode", 4);
  WriteRegistryDword(ZV_ROOT_KEY "\\Providers\\Store", "Index Injection Size Limit", 1);  // kilobytes
  ForgetDeliverySettings();
  for (unsigned n = 1; n <= 40; ++n) add(n);
  ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
  ASSERT_GT(ReadBytes(folder_ + "/_index.xml").size(), 1024u);
  const std::string before = ReadBytes(folder_ + "/_index.xml");
  const std::string item = add(41);
  EXPECT_EQ(AnnounceDeliveredMessage(folder_, item, "", true), 1);
  EXPECT_EQ(ReadBytes(folder_ + "/_index.xml"), before);
  EXPECT_TRUE(Exists(folder_ + "/_CHANGE.DTY"));
  WriteRegistryDword(ZV_ROOT_KEY "\\Providers\\Store", "Index Injection Size Limit", 0);
}

// Changes made after the parsed index went (an expunge then works on the
// folder's list and appends its removals to the file) leave an index that a
// fresh reader finds as it finds the one the same changes made on the
// documents leave: the same list, flags, UIDs and LASTUID.
TEST_F(MailFolderTest, ChangesMadeOnTheListReadBackAsTheSameChangesMadeOnTheDocuments) {
  constexpr unsigned kCount = 120;
  enum class Expunge { None, AfterFlags, BeforeFlags };
  struct Step {
    // The new flags of the message at a 0-based place in UID order (null:
    // not changed); no function: no flag changed.
    const char* (*flags)(size_t place, size_t count);
    Expunge expunge;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"scattered messages expunged",
       {{[](size_t i, size_t) -> const char* { return i % 7 == 3 ? "\\Deleted" : nullptr; }, Expunge::None},
        {nullptr, Expunge::AfterFlags}}},
      {"the first and the last expunged",
       {{[](size_t i, size_t n) -> const char* { return i < 10 || i + 10 >= n ? "\\Deleted \\Seen" : nullptr; },
         Expunge::None},
        {nullptr, Expunge::AfterFlags}}},
      {"flags set and cleared",
       {{[](size_t i, size_t) -> const char* { return i % 3 == 0 ? "\\Seen \\Flagged" : nullptr; }, Expunge::None},
        {[](size_t i, size_t) -> const char* { return i % 6 == 0 ? "" : nullptr; }, Expunge::None}}},
      {"flags and an expunge in one change",
       {{[](size_t i, size_t) -> const char* { return i % 5 == 1 ? "\\Deleted" : nullptr; }, Expunge::None},
        {[](size_t i, size_t) -> const char* { return i % 4 == 0 ? "\\Answered" : nullptr; }, Expunge::AfterFlags}}},
      {"an expunge, then flags in the same change",
       {{[](size_t i, size_t) -> const char* { return i % 4 == 2 ? "\\Deleted" : nullptr; }, Expunge::None},
        {[](size_t i, size_t) -> const char* { return i % 4 == 3 ? "\\Seen" : nullptr; }, Expunge::BeforeFlags}}},
      {"two expunges one after the other",
       {{[](size_t i, size_t) -> const char* { return i % 9 == 0 ? "\\Deleted" : nullptr; }, Expunge::None},
        {nullptr, Expunge::AfterFlags},
        {[](size_t i, size_t) -> const char* { return i % 4 == 1 ? "\\Deleted" : nullptr; }, Expunge::None},
        {nullptr, Expunge::AfterFlags}}},
  };
  // One change of a folder; the numbers and IDs the expunge gave.
  const auto change = [](MailFolder& folder, const Step& step) {
    std::vector<std::pair<uint32_t, std::string>> removed;
    const FolderSnapshotPtr before = folder.snapshot();
    MailFolder::Change change(folder);
    EXPECT_TRUE(change.snapshot());
    const auto expunge = [&] {
      for (const ExpungedMessage& message : change.expunge()) removed.emplace_back(message.number, message.id);
    };
    if (step.expunge == Expunge::BeforeFlags) expunge();
    for (size_t i = 0; i < before->count() && step.flags; ++i) {
      if (const char* flags = step.flags(i, before->count())) {
        EXPECT_TRUE(change.setFlags(before->messages()[i].id, FlagSet::parse(flags)));
      }
    }
    if (step.expunge == Expunge::AfterFlags) expunge();
    EXPECT_TRUE(change.commit());
    return removed;
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    folder_ = storetest::FreshInbox();
    // Two scans, so that the UID order is not the order of the index.
    for (unsigned n = 1; n <= kCount; n += 2) add(n);
    ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
    for (unsigned n = 2; n <= kCount; n += 2) add(n);
    ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
    const std::string copy = folder_ + "-documents";
    std::filesystem::remove_all(copy);
    std::filesystem::copy(folder_, copy, std::filesystem::copy_options::recursive);

    // On the list: the parsed index let go before each change.
    std::vector<std::vector<std::pair<uint32_t, std::string>>> onList, onDocuments;
    ForgetParsedIndexes();
    auto listed = MailFolder::open(folder_);
    ASSERT_TRUE(listed);
    for (const Step& step : test.steps) {
      ReleaseParsedIndexes();
      ASSERT_TRUE(listed->refresh());
      onList.push_back(change(*listed, step));
      // An expunge alone, or flags alone, read nothing of the index.
      if ((step.expunge != Expunge::None) != (step.flags != nullptr)) {
        EXPECT_EQ(KeptIndexDocumentCount(), 0u);
      }
    }
    const FolderSnapshotPtr listedAfter = listed->snapshot();
    // On the documents, which the process keeps throughout.
    ForgetParsedIndexes();
    auto parsed = MailFolder::open(copy);
    ASSERT_TRUE(parsed);
    for (const Step& step : test.steps) {
      ASSERT_TRUE(parsed->refresh());
      onDocuments.push_back(change(*parsed, step));
      EXPECT_GT(KeptIndexDocumentCount(), 0u);
    }
    EXPECT_EQ(onList, onDocuments);
    WaitForSetAsideRemovals();

    // Read anew, as another process would.
    const auto inFile = [](const std::string& folder) {
      std::vector<std::tuple<std::string, std::string, std::string, std::string>> items;
      for (const auto& item : IndexedItems(folder)) items.emplace_back(item.id, item.uid, item.flags, item.read);
      return items;
    };
    EXPECT_EQ(inFile(folder_), inFile(copy));
    EXPECT_EQ(storetest::LastUidOf(folder_), storetest::LastUidOf(copy));
    // Saved whole, both are the same bytes.
    const auto savedWhole = [](const std::string& folder) {
      xml::XmlDocumentRef document(xml::XmlDocument::Create());
      return document && document->LoadText(ReadBytes(folder + "/_index.xml")) ? document->SaveText() : std::string();
    };
    const std::string whole = savedWhole(folder_);
    EXPECT_FALSE(whole.empty());
    EXPECT_EQ(whole, savedWhole(copy));
    ForgetParsedIndexes();
    auto listedRead = MailFolder::open(folder_);
    auto parsedRead = MailFolder::open(copy);
    ASSERT_TRUE(listedRead && parsedRead);
    const FolderSnapshotPtr a = listedRead->snapshot(), b = parsedRead->snapshot();
    ASSERT_TRUE(a && b && listedAfter);
    for (const FolderSnapshotPtr& made : {listedAfter, a}) {
      SCOPED_TRACE(made == a ? "read anew" : "the commit's list");
      ASSERT_EQ(made->count(), b->count());
      EXPECT_EQ(made->uids(), b->uids());
      for (size_t i = 0; i < b->count(); ++i) {
        const FolderMessage& x = made->messages()[i];
        const FolderMessage& y = b->messages()[i];
        EXPECT_EQ(std::tie(x.id, x.uid, x.flags, x.read, x.size, x.indexed),
                  std::tie(y.id, y.uid, y.flags, y.read, y.size, y.indexed));
        EXPECT_EQ(made->indexPosition(i), b->indexPosition(i)) << x.id;
      }
      const FolderStatus& x = made->status();
      const FolderStatus& y = b->status();
      EXPECT_EQ(std::tie(x.Messages, x.Deleted, x.Seen, x.Answered, x.Flagged, x.FirstUnseen, x.LastUid),
                std::tie(y.Messages, y.Deleted, y.Seen, y.Answered, y.Flagged, y.FirstUnseen, y.LastUid));
    }
    for (const auto& [number, id] : onList.back()) EXPECT_FALSE(Exists(folder_ + "/" + id)) << id;
    std::filesystem::remove_all(copy);
  }
}

// Flag changes on the list one after the other, each its own batch, the
// same messages again and again: each reads the element the batches left
// (until they grow too large and a save on the documents writes the file
// whole), and a fresh read finds the flags of the last change of each.
TEST_F(MailFolderTest, ManyFlagChangesOnTheListReadBackAsTheLastOfEach) {
  constexpr unsigned kCount = 40;
  for (unsigned n = 1; n <= kCount; ++n) add(n);
  ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
  ForgetParsedIndexes();
  auto folder = MailFolder::open(folder_);
  ASSERT_TRUE(folder);
  const char* const flags[] = {"\\Seen", "\\Flagged \\Answered", "", "\\Draft"};
  std::map<std::string, std::string> wanted;
  size_t onList = 0;
  for (unsigned step = 0; step < 120; ++step) {
    const std::string id = MessageName(1 + (step * 7) % 9);
    ReleaseParsedIndexes();
    ASSERT_TRUE(folder->refresh());
    MailFolder::Change change(*folder);
    const FlagSet set = FlagSet::parse(flags[step % 4]);
    ASSERT_TRUE(change.setFlags(id, set));
    ASSERT_TRUE(change.commit());
    if (KeptIndexDocumentCount() == 0) ++onList;
    wanted[id] = set.text();
  }
  EXPECT_GT(onList, 60u);
  ForgetParsedIndexes();
  const auto items = IndexedItems(folder_);
  EXPECT_EQ(items.size(), kCount);
  for (const auto& [id, text] : wanted) EXPECT_EQ(flagsOf(id), text) << id;
  auto fresh = MailFolder::open(folder_);
  ASSERT_TRUE(fresh);
  const FolderSnapshotPtr read = fresh->snapshot(), made = folder->snapshot();
  ASSERT_EQ(read->count(), made->count());
  for (size_t i = 0; i < read->count(); ++i) {
    EXPECT_EQ(read->messages()[i].flags, made->messages()[i].flags) << i;
    EXPECT_EQ(read->indexPosition(i), made->indexPosition(i)) << i;
  }
}

// A writer killed in the middle of its batch leaves the file without its
// end: a flag change made while the folder's list is held does not append
// after it, and the one it makes on the documents (read up to the last
// whole batch) keeps every message and the earlier change.
TEST_F(MailFolderTest, AFlagChangeOnTheListAfterAKilledWritersHalfBatchGoesToTheDocuments) {
  for (unsigned n = 1; n <= 60; ++n) add(n);
  ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
  ForgetParsedIndexes();
  auto folder = MailFolder::open(folder_);
  ASSERT_TRUE(folder);
  const auto change = [&](const std::string& id, const char* flags) {
    ReleaseParsedIndexes();
    ASSERT_TRUE(folder->refresh());
    MailFolder::Change change(*folder);
    EXPECT_TRUE(change.setFlags(id, FlagSet::parse(flags)));
    EXPECT_TRUE(change.commit());
  };
  change(MessageName(7), "\\Flagged");
  EXPECT_EQ(KeptIndexDocumentCount(), 0u);
  const std::string index = folder_ + "/_index.xml";
  std::string text = ReadBytes(index);
  ASSERT_TRUE(text.ends_with("</BASEELEMENT>\r\n") || text.ends_with("</BASEELEMENT>\n"));
  text.resize(text.rfind("</BASEELEMENT>"));
  text += "<?zvbatch?><ELEMENT ID=\"" + MessageName(9) + "\" UID=\"9\"><FLAGSTATUS>\\Dele";
  WriteBytes(index, text);
  change(MessageName(30), "\\Seen \\Answered");
  EXPECT_GT(KeptIndexDocumentCount(), 0u);
  ForgetParsedIndexes();
  const auto items = IndexedItems(folder_);
  EXPECT_EQ(items.size(), 60u);
  EXPECT_EQ(flagsOf(MessageName(7)).find("\\Flagged") != std::string::npos, true) << flagsOf(MessageName(7));
  EXPECT_EQ(flagsOf(MessageName(30)).find("\\Answered") != std::string::npos, true) << flagsOf(MessageName(30));
  EXPECT_EQ(flagsOf(MessageName(9)).find("\\Dele"), std::string::npos);
  EXPECT_TRUE(ReadBytes(index).ends_with("</BASEELEMENT>\r\n") || ReadBytes(index).ends_with("</BASEELEMENT>\n"));
}


// A change of every message while the list is held, after changes that
// left batches at the end of the file: the first ones are made on the
// list, the rest on the documents, and every message reads back changed.
TEST_F(MailFolderTest, AChangeOfEveryMessageOnTheListKeepsEachChange) {
  constexpr unsigned kCount = 200;
  for (unsigned n = 1; n <= kCount; ++n) add(n);
  ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
  ForgetParsedIndexes();
  auto folder = MailFolder::open(folder_);
  ASSERT_TRUE(folder);
  for (unsigned n : {3u, 50u, 3u}) {
    ReleaseParsedIndexes();
    ASSERT_TRUE(folder->refresh());
    MailFolder::Change change(*folder);
    ASSERT_TRUE(change.setFlags(MessageName(n), FlagSet::parse("\\Draft")));
    ASSERT_TRUE(change.commit());
  }
  EXPECT_EQ(KeptIndexDocumentCount(), 0u);
  const FolderSnapshotPtr held = folder->snapshot();
  ReleaseParsedIndexes();
  {
    MailFolder::Change change(*folder);
    const FolderSnapshotPtr now = change.snapshot();
    ASSERT_TRUE(now);
    ASSERT_EQ(now->count(), kCount);
    for (const FolderMessage& message : now->messages())
      ASSERT_TRUE(
          change.setFlags(message.id, FlagSet::parse(message.id == MessageName(50) ? "\\Seen \\Draft" : "\\Seen"), true));
    ASSERT_TRUE(change.commit());
  }
  ForgetParsedIndexes();
  EXPECT_EQ(IndexedItems(folder_).size(), kCount);
  for (unsigned n = 1; n <= kCount; ++n)
    EXPECT_EQ(flagsOf(MessageName(n)), FlagSet::parse(n == 50 ? "\\Seen \\Draft" : "\\Seen").text()) << n;
  auto fresh = MailFolder::open(folder_);
  ASSERT_TRUE(fresh);
  const FolderSnapshotPtr read = fresh->snapshot(), made = folder->snapshot();
  ASSERT_EQ(read->count(), made->count());
  for (size_t i = 0; i < read->count(); ++i) {
    EXPECT_EQ(read->messages()[i].flags, made->messages()[i].flags) << i;
    EXPECT_EQ(read->messages()[i].read, made->messages()[i].read) << i;
  }
}

}  // namespace
}  // namespace zv::store
