// The folder index, scan and handle exports of ZVAISP.so as callers bind
// them by name.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "store/api/folder_status.h"
#include "store/index/store_item_summary.h"
#include "store/index/store_records.h"
#include "store/tests/message_fixtures.h"

namespace {

using storetest::MessageName;
using storetest::MessageText;
using storetest::WriteBytes;

// Loads the library at run time and looks up each function by name, as an outside caller would, so
// a renamed or dropped export fails here rather than at link time. The inbox folder made for each
// test is the one the calls reach as postoffice P, mailbox M.
class IndexExports : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW resolves the library's function references during the load, so one that cannot be
    // resolved fails in SetUp and not in the middle of a test.
    library_ = dlopen(ZV_APP_DIR "/ZVAISP.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    folder_ = storetest::FreshInbox();
  }
  void TearDown() override {
    // GoogleTest runs TearDown even after a fatal failure in SetUp, so the handle may be null.
    // Pointers from bind must not be used after this.
    if (library_) dlclose(library_);
  }
  // Returns null after a non-fatal failure, so the tests assert their pointers before the first
  // call. Nothing checks F against the real function: when an export's signature changes, the type
  // given here must be changed by hand.
  template <typename F>
  F bind(const char* name) {
    auto function = reinterpret_cast<F>(dlsym(library_, name));
    EXPECT_NE(function, nullptr) << name;
    return function;
  }
  void* library_ = nullptr;
  std::string folder_;
};

// Follows one record through its whole life: init, paths, open, changes, save, release. The second
// message is written only after the open, so it can enter the index only through the insert.
TEST_F(IndexExports, ARecordOpenedInsertedAndReadThroughTheExports) {
  WriteBytes(folder_ + "/" + MessageName(1), MessageText({"Subject: one"}));
  auto init = bind<int (*)(STOREINDEXTYPE*)>("StoreIndex_Init");
  auto setPaths = bind<int (*)(STOREINDEXTYPE*)>("StoreIndex_SetPaths");
  auto open = bind<int (*)(STOREINDEXTYPE*, int32_t)>("StoreIndex_Open");
  auto insert = bind<int (*)(STOREINDEXTYPE*, const char*, int32_t)>("StoreIndex_InsertItem");
  auto get = bind<int (*)(STOREINDEXTYPE*, const char*, int32_t, StoreItemSummary*)>("GetStoreItemByMessageID");
  auto save = bind<int (*)(STOREINDEXTYPE*)>("StoreIndex_Save");
  auto remove = bind<int (*)(STOREINDEXTYPE*, const char*, int32_t)>("StoreIndex_RemoveItem");
  auto release = bind<int (*)(STOREINDEXTYPE*)>("StoreIndex_Release");
  ASSERT_TRUE(init && setPaths && open && insert && get && save && remove && release);
  auto record = std::make_unique<STOREINDEXTYPE>();
  memset(record.get(), 0, sizeof *record);
  EXPECT_EQ(init(record.get()), 1);
  strcpy(record->Postoffice, "P");
  strcpy(record->Mailbox, "M");
  EXPECT_EQ(setPaths(record.get()), 1);  // the empty path is the INBOX
  EXPECT_EQ(open(record.get(), 1), 1);
  WriteBytes(folder_ + "/" + MessageName(2), MessageText({"Subject: two"}));
  EXPECT_EQ(insert(record.get(), MessageName(2).c_str(), 1), 1);
  auto summary = std::make_unique<StoreItemSummary>();
  memset(summary.get(), 0, sizeof *summary);
  ASSERT_EQ(get(record.get(), MessageName(2).c_str(), 1, summary.get()), 1);
  EXPECT_STREQ(summary->Subject, "two");
  // UID 2 shows that the open had already indexed the first message as 1.
  EXPECT_EQ(summary->UID, 2u);
  EXPECT_EQ(save(record.get()), 1);
  EXPECT_EQ(remove(record.get(), MessageName(1).c_str(), 0), 1);
  EXPECT_EQ(release(record.get()), 1);
  // Release clears the pointer in the caller's record, so it does not point at a freed index.
  EXPECT_EQ(record->FolderIndex, nullptr);
  // Both items are still listed, because the removal came after the save and the release did not
  // write it out.
  EXPECT_EQ(storetest::IndexedItems(folder_).size(), 2u);
}

// These calls take names instead of a record, and each change is visible to the next call without
// a separate save. The folder is accepted both as \Inbox and as Inbox.
TEST_F(IndexExports, DeliveriesScansAndStatus) {
  auto scan = bind<int (*)(const char*, int32_t, int32_t)>("ScanFolders");
  auto insert = bind<int (*)(const char*, const char*, const char*, const char*)>("Direct_StoreIndex_InsertItem");
  auto update =
      bind<int (*)(const char*, const char*, const char*, const char*, const char*)>("Direct_StoreIndex_UpdateItem");
  auto remove = bind<int (*)(const char*, const char*, const char*, const char*)>("Direct_StoreIndex_RemoveItem");
  auto getStatus = bind<int (*)(const char*, const char*, const char*, FolderStatus*)>("GetCachedStatus");
  auto setStatus = bind<int (*)(const char*, const char*, const char*, const FolderStatus*)>("SetCachedStatus");
  ASSERT_TRUE(scan && insert && update && remove && getStatus && setStatus);
  WriteBytes(folder_ + "/" + MessageName(1), MessageText({"Subject: one"}));
  EXPECT_EQ(scan(folder_.c_str(), 0, 0), 1);
  WriteBytes(folder_ + "/" + MessageName(2), MessageText({"Subject: two"}));
  EXPECT_EQ(insert("P", "M", "\\Inbox", MessageName(2).c_str()), 1);
  // The leading plus adds the flag, which the status below counts as Seen.
  EXPECT_EQ(update("P", "M", "\\Inbox", MessageName(2).c_str(), "+\\Seen"), 1);
  EXPECT_EQ(remove("P", "M", "\\Inbox", MessageName(1).c_str()), 1);
  FolderStatus status{};
  ASSERT_EQ(getStatus("P", "M", "Inbox", &status), 1);
  EXPECT_EQ(status.Messages, 1);
  EXPECT_EQ(status.Seen, 1);
  // The last UID stays at 2 after a removal, as it follows the counter and not the number of
  // messages.
  EXPECT_EQ(status.LastUid, 2);
  status.Flagged = 3;
  EXPECT_EQ(setStatus("P", "M", "Inbox", &status), 1);
}

// No handle is passed around: the library itself remembers the open folder and the selected item
// between calls. So the open must come first, and the select before the property is read.
TEST_F(IndexExports, HandlesThroughTheExports) {
  WriteBytes(folder_ + "/A.MAI", MessageText({"Subject: first"}));
  auto open = bind<int (*)(const char*, const char*, const char*, int32_t, int32_t)>("StoreFolder_Open");
  auto select = bind<int (*)(const char*)>("StoreFolder_SelectItem");
  auto getProperty = bind<int (*)(const char*, void**, int32_t*)>("StoreItem_GetProperty");
  auto setProperty = bind<int (*)(const char*, const char*, const char*)>("StoreItem_SetProperty");
  auto freeProperty = bind<int (*)(void*)>("StoreItem_FreeProperty");
  auto saveFolder = bind<int (*)(int32_t)>("StoreFolder_Save");
  auto close = bind<int (*)()>("StoreFolder_Close");
  auto getType = bind<int (*)(const char*, int32_t)>("StoreItemProperty_GetType");
  ASSERT_TRUE(open && select && getProperty && setProperty && freeProperty && saveFolder && close && getType);
  EXPECT_EQ(open("P", "M", "Inbox", 0, 0), 1);
  EXPECT_EQ(select("A.MAI"), 1);
  void* value = nullptr;
  int32_t size = 0;
  ASSERT_EQ(getProperty("PR_SUBJECT", &value, &size), 2);
  EXPECT_STREQ(static_cast<char*>(value), "first");
  // The value was allocated by the library and must go back through its own free function.
  EXPECT_EQ(freeProperty(value), 1);
  // Names its item directly instead of using the selection. The check on the index file comes
  // after the save and the close, so it reads what reached the disk.
  EXPECT_EQ(setProperty("A.MAI", "SUBJECT", "renamed"), 1);
  EXPECT_EQ(saveFolder(0), 1);
  EXPECT_EQ(close(), 1);
  // Asked after the close, so the type lookup needs no open folder.
  EXPECT_EQ(getType("PR_ZV_FROM", 0), 8);
  EXPECT_NE(storetest::ReadBytes(folder_ + "/_index.xml").find("<SUBJECT>renamed</SUBJECT>"), std::string::npos);
}

// Keeps the public surface narrow: exporting one of these names makes the test fail. The non-fatal
// check lets the loop report every such name in one run.
TEST_F(IndexExports, InternalStepsAreNoExports) {
  for (const char* name : {"StoreIndex_UpdateItem", "StoreIndexItem_Clear", "StoreIndex_Commit", "SortDOM",
                           "StoreIndex_SaveAndClose", "SetStoreItemByMessageID", "ParseMessageHeader",
                           "ScanFoldersOrdered", "SetMessageHeader"})
    EXPECT_EQ(dlsym(library_, name), nullptr) << name;
}

}  // namespace
