// The handle API: folders and items of the calling thread, properties by
// name in every value type, the change marker and folder saves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "store/frame/store_library.h"
#include "store/frame/thread_state.h"
#include "store/items/folder_handles.h"
#include "store/items/item_body.h"
#include "store/items/item_elements.h"
#include "store/items/item_kinds.h"
#include "store/items/item_properties.h"
#include "store/tests/message_fixtures.h"

namespace zv::store {
namespace {

using storetest::MessageText;
using storetest::ReadBytes;
using storetest::WriteBytes;

// Drives the handle API, where the open folder and the current item belong to the calling thread
// and are reached through its thread state. A test opens a folder, makes an item current by
// selecting, enumerating or setting a property, and then reads properties by name without naming
// the item. Changes stay in the index in memory, marked as dirty, until a save writes them. The
// later tests convert values between the numbered types and plug in a test item kind to read them
// by name.
class FolderHandles : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = storetest::FreshInbox();
    WriteBytes(folder_ + "/A.MAI", MessageText({"Subject: first", "From: a@example.com", "X-Priority: 2"}));
    WriteBytes(folder_ + "/B.MAI", MessageText({"Subject: second"}));
  }
  // Both the open folder and the registration of kind 3 would otherwise outlast the test and be
  // met by the next one.
  void TearDown() override {
    StoreFolder_Close();
    SetItemKindOperations(3, nullptr);
  }
  // The property as text (or integer) and its size; the result code.
  int get(const char* name, std::string* text, int32_t* size, int32_t* number = nullptr) {
    // Starting from null lets a call that yields no value leave the caller's text and number as
    // they were.
    void* value = nullptr;
    int result = StoreItem_GetProperty(name, &value, size);
    // The value comes without a type, so the caller must ask for text or for a number according to
    // the property; a number read as text would be taken for characters.
    if (value && text) *text = static_cast<char*>(value);
    if (value && number) memcpy(number, value, sizeof *number);
    // The value is the caller's to release, which is why it is copied out first.
    StoreItem_FreeProperty(value);
    return result;
  }
  std::string folder_;
};

TEST_F(FolderHandles, OpeningTheSameFolderTwicePiggybacks) {
  EXPECT_EQ(StoreFolder_Open("P", "M", "Inbox", 0, 0), 1);
  testing::internal::CaptureStdout();
  // The result is 2 because this thread already has the folder loaded; the same call gave 1 when
  // it had to load it.
  EXPECT_EQ(StoreFolder_Open("P", "M", "Inbox", 0, 0), 2);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "StoreFolder_Open::Piggybacking Index\n");
  testing::internal::CaptureStdout();
  // The empty path is another folder than Inbox, so the open one is closed first and the result is
  // 1 again.
  EXPECT_EQ(StoreFolder_Open("P", "M", "", 0, 0), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Thread superceeded current index. Closing Original\n");
  EXPECT_EQ(StoreFolder_Close(), 1);
  EXPECT_EQ(StoreFolder_Close(), 0);
  // With no folder open, selecting and setting both give 0.
  EXPECT_EQ(StoreFolder_SelectItem("A.MAI"), 0);
  EXPECT_EQ(StoreItem_SetProperty("A.MAI", "SUBJECT", "x"), 0);
}

TEST_F(FolderHandles, AttachingWithoutLoadingLeavesTheIndexForALaterOpen) {
  // Here 2 comes with a null FolderIndex, so a result of 2 does not promise a loaded index.
  // Enumeration finds nothing until the later open loads it, which gives 1.
  EXPECT_EQ(StoreFolder_Open("P", "M", "Inbox", 0, kAttachWithoutLoading), 2);
  EXPECT_EQ(GetThreadState()->Index->FolderIndex, nullptr);
  EXPECT_EQ(StoreFolder_FindFirstItem(), 0);
  EXPECT_EQ(StoreFolder_Open("P", "M", "Inbox", 0, 0), 1);
  EXPECT_EQ(StoreFolder_SelectItem("B.MAI"), 1);
}

TEST_F(FolderHandles, MessagePropertiesByName) {
  ASSERT_EQ(StoreFolder_Open("P", "M", "Inbox", 0, 0), 1);
  ASSERT_EQ(StoreFolder_SelectItem("A.MAI"), 1);
  std::string text;
  int32_t size = 0;
  int32_t number = -1;
  EXPECT_EQ(get("ZV_ITEM_ID", &text, &size), 2);
  EXPECT_EQ(text, "A.MAI");
  // The size counts the terminator: 5 characters of "A.MAI" and one more.
  EXPECT_EQ(size, 6);
  // Names are matched in any case; this one is an integer, hence the size of 4.
  EXPECT_EQ(get("zv_item_class", nullptr, &size, &number), 2);
  EXPECT_EQ(number, 0);
  EXPECT_EQ(size, 4);
  EXPECT_EQ(get("PR_SUBJECT", &text, &size), 2);
  EXPECT_EQ(text, "first");
  EXPECT_EQ(get("PR_ZV_IMPORTANCE", &text, &size), 2);
  EXPECT_EQ(text, "2");
  EXPECT_EQ(get("PR_NOTHING", &text, &size), -1);
  // A failed selection also drops the item that was current, so the subject of A.MAI is not
  // returned by mistake.
  ASSERT_EQ(StoreFolder_SelectItem("Z.MAI"), 0);
  EXPECT_EQ(get("PR_SUBJECT", &text, &size), -1);  // no current item: no stored value
}

TEST_F(FolderHandles, ChangedItemsCarryTheMarkerUntilTheFolderIsSaved) {
  ASSERT_EQ(StoreFolder_Open("P", "M", "Inbox", 0, 0), 1);
  STOREINDEXTYPE* index = GetThreadState()->Index;
  // No file X.MAI exists: setting a property makes the element in the index and makes it the
  // current item, which the empty id below relies on.
  EXPECT_EQ(StoreItem_SetProperty("X.MAI", "SUBJECT", "Hi"), 1);
  EXPECT_EQ(index->Dirty, 1);
  // The text is taken from memory before the save, because ZV_STATUS is found only there; the
  // saved file must not hold it.
  std::string inMemory = index->FolderIndex->SaveText();
  EXPECT_NE(inMemory.find("<ELEMENT ID=\"X.MAI\"><SUBJECT>Hi</SUBJECT><ZV_STATUS>1</ZV_STATUS></ELEMENT>"),
            std::string::npos)
      << inMemory;
  EXPECT_EQ(StoreItem_SetProperty("", "FROM", "me"), 1);  // the current item
  // A name that is no element name would make the index unreadable.
  EXPECT_EQ(StoreItem_SetProperty("", "A B", "x"), 0);
  EXPECT_EQ(StoreItem_SetProperty("", "<x", "x"), 0);
  EXPECT_EQ(StoreFolder_Save(), 1);
  EXPECT_EQ(index->Dirty, 0);
  std::string saved = ReadBytes(folder_ + "/_index.xml");
  EXPECT_NE(saved.find("<ELEMENT ID=\"X.MAI\"><SUBJECT>Hi</SUBJECT><FROM>me</FROM></ELEMENT>"), std::string::npos)
      << saved;
  EXPECT_EQ(saved.find("ZV_STATUS"), std::string::npos);
}

TEST_F(FolderHandles, DeletingAMessageOnlyMarksTheFolder) {
  ASSERT_EQ(StoreFolder_Open("P", "M", "Inbox", 0, 0), 1);
  // The result of 1 and the dirty folder are the only effects seen: the item can still be selected
  // and its file stays.
  EXPECT_EQ(StoreFolder_DeleteItem("A.MAI"), 1);
  EXPECT_EQ(GetThreadState()->Index->Dirty, 1);
  EXPECT_EQ(StoreFolder_SelectItem("A.MAI"), 1);
  EXPECT_TRUE(storetest::Exists(folder_ + "/A.MAI"));
}

TEST_F(FolderHandles, EnumerationWalksTheItemsAndEndsEmpty) {
  ASSERT_EQ(StoreFolder_Open("P", "M", "Inbox", 0, 0), 1);
  std::vector<std::string> ids;
  // Both calls make the item they find current, so the property read inside the loop needs no id;
  // 0 ends the walk.
  for (int more = StoreFolder_FindFirstItem(); more; more = StoreFolder_FindNextItem()) {
    std::string id;
    int32_t size;
    get("ZV_ITEM_ID", &id, &size);
    ids.push_back(id);
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"A.MAI", "B.MAI"}));
  EXPECT_EQ(StoreFolder_FindClose(), 1);
  EXPECT_EQ(StoreFolder_FindNextItem(), 0);

  storetest::MakeFolder(storetest::MailRoot() + "/P/MAILROOT/M/Empty");
  // This folder has no messages, so the first step of an enumeration gives 0 at once.
  ASSERT_EQ(StoreFolder_Open("P", "M", "Empty", 0, 0), 1);
  EXPECT_EQ(StoreFolder_FindFirstItem(), 0);
}

TEST_F(FolderHandles, AnotherFolderStartsWithoutACurrentItem) {
  ASSERT_EQ(StoreFolder_Open("P", "M", "Inbox", 0, 0), 1);
  ASSERT_EQ(StoreFolder_SelectItem("A.MAI"), 1);
  storetest::MakeFolder(storetest::MailRoot() + "/P/MAILROOT/M/Other");
  // Opening the second folder prints the line about closing the first; capturing it keeps it out
  // of the test's output.
  testing::internal::CaptureStdout();
  ASSERT_EQ(StoreFolder_Open("P", "M", "Other", 0, 0), 1);
  testing::internal::GetCapturedStdout();
  std::string id;
  int32_t size;
  EXPECT_EQ(get("ZV_ITEM_ID", &id, &size), -1);
  // The current-item record already names the new folder although no item is selected in it.
  EXPECT_STREQ(GetThreadState()->CurrentFolderItem.FolderPath, "Other");
}

TEST_F(FolderHandles, EveryThreadWorksOnARecordOfItsOwn) {
  ASSERT_EQ(StoreFolder_Open("P", "M", "Inbox", 0, 0), 1);
  STOREINDEXTYPE* mine = GetThreadState()->Index;
  STOREINDEXTYPE* theirs = nullptr;
  std::thread other([&] {
    // The result is 1, not 2, although the main thread has the same folder open: an open index is
    // shared within one thread only.
    EXPECT_EQ(StoreFolder_Open("P", "M", "Inbox", 0, 0), 1);
    theirs = GetThreadState()->Index;
    EXPECT_EQ(StoreItem_SetProperty("T.MAI", "SUBJECT", "from the other thread"), 1);
    EXPECT_EQ(Store_Save(), 1);  // saves every record, this thread's among them
    // The thread's state is released by the thread itself, before it ends.
    StoreLibrary_ThreadRelease();
  });
  // The join makes it valid to read the pointer the other thread stored. It is only compared
  // below, not followed, since that thread has released its state.
  other.join();
  EXPECT_NE(theirs, nullptr);
  EXPECT_NE(theirs, mine);
  EXPECT_NE(ReadBytes(folder_ + "/_index.xml").find("from the other thread"), std::string::npos);
}

TEST(PropertyTypes, SizesAndConversions) {
  EXPECT_EQ(PropertyTypeSize(1), 1024);
  EXPECT_EQ(PropertyTypeSize(2), 1024);
  EXPECT_EQ(PropertyTypeSize(3), 8);
  EXPECT_EQ(PropertyTypeSize(4), 1024);
  EXPECT_EQ(PropertyTypeSize(5), 1024);
  EXPECT_EQ(PropertyTypeSize(6), 1024);
  EXPECT_EQ(PropertyTypeSize(7), 4);
  // Type 8 has no fixed size and gives -1, while 9 is no known type and gives 0.
  EXPECT_EQ(PropertyTypeSize(8), -1);
  EXPECT_EQ(PropertyTypeSize(9), 0);

  void* out = nullptr;
  char text[1024] = "-42 apples";
  // A result of 1 means that no conversion was needed and out is the source pointer itself, which
  // must not be freed. A result of 2 means a new block that the caller frees, and -1 leaves out
  // null.
  EXPECT_EQ(ConvertPropertyValue(2, 2, text, &out), 1);
  EXPECT_EQ(out, text);
  for (int32_t from : {1, 8}) {
    ASSERT_EQ(ConvertPropertyValue(from, 7, text, &out), 2);
    // Reading stops at the first character that is no part of the number, so "-42 apples" gives
    // -42.
    EXPECT_EQ(*static_cast<int32_t*>(out), -42);
    free(out);
  }
  int32_t number = 1234;
  for (int32_t to : {1, 8}) {
    ASSERT_EQ(ConvertPropertyValue(7, to, &number, &out), 2);
    EXPECT_STREQ(static_cast<char*>(out), "1234");
    free(out);
  }
  ASSERT_EQ(ConvertPropertyValue(8, 1, "short", &out), 2);  // handed over as 1024 bytes, so a block of that size
  EXPECT_STREQ(static_cast<char*>(out), "short");
  free(out);
  // Type 3 counts 10,000,000 units a second from a fixed offset. One day is 86400 * 10,000,000
  // units above it, and type 6 holds the same moment as the text "86400".
  uint64_t fileTime = 116444736000000000ULL + 10000000ULL * 86400;
  ASSERT_EQ(ConvertPropertyValue(3, 6, &fileTime, &out), 2);
  EXPECT_STREQ(static_cast<char*>(out), "86400");
  free(out);
  ASSERT_EQ(ConvertPropertyValue(6, 3, "86400", &out), 2);
  EXPECT_EQ(*static_cast<uint64_t*>(out), fileTime);
  free(out);
  // Both types have size 1024, yet this pair has no conversion; equal sizes do not make types
  // interchangeable.
  EXPECT_EQ(ConvertPropertyValue(2, 4, text, &out), -1);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(ConvertPropertyValue(9, 9, text, &out), -1);
}

TEST(PropertyTypes, TypesByNameAndKind) {
  EXPECT_EQ(StoreItemProperty_GetType("PR_ZV_FROM", 0), 8);
  EXPECT_EQ(StoreItemProperty_GetType("ZV_ITEM_CLASS", 0), 7);
  EXPECT_EQ(StoreItemProperty_GetType("NO_SUCH", 0), 1);
  // The same unknown name gives type 1 for kind 0 but 0 for kind 5, so the fallback depends on the
  // kind.
  EXPECT_EQ(StoreItemProperty_GetType("NO_SUCH", 5), 0);
  EXPECT_EQ(StoreItemProperty_GetType("pr_subject", 5), 8);
}

// A kind with a property of every value type, served from the index, as
// the appointment and task tables are.
int lookupTestProperty(const char* name, PropertyMapEntry* entry) {
  // T_DATE and T_UNIX share the element WHEN, stored as type 6, and differ only in the type handed
  // out, so one stored text serves both.
  struct Row {
    const char* name;
    const char* element;
    int32_t valueType;
    int32_t storedType;
  } rows[] = {{"T_TEXT", "TEXT", 1, 8},  {"T_PLAIN2", "P2", 2, 2}, {"T_DATE", "WHEN", 3, 6},
              {"T_PLAIN4", "P4", 4, 4},  {"T_PLAIN5", "P5", 5, 5}, {"T_UNIX", "WHEN", 6, 6},
              {"T_NUMBER", "NUMBER", 7, 8}, {"T_ANY", "ANY", 8, 8}};
  for (const Row& row : rows) {
    if (strcasecmp(row.name, name) != 0) continue;
    // Clearing the entry first leaves no stale bytes in the parts a row does not set.
    memset(entry, 0, sizeof *entry);
    strcpy(entry->ElementName, row.element);
    entry->ValueType = row.valueType;
    entry->StoredType = row.storedType;
    return 1;
  }
  return 0;
}

// Gives the three operations of the test kind, all resting on the table above. An unknown name is
// reported as -1 by the getter but as 0 by the setter, matching what the handle calls return.
ItemKindOperations testKind() {
  ItemKindOperations operations;
  operations.LookupProperty = lookupTestProperty;
  operations.GetProperty = [](STOREINDEXTYPE*, StoreItemRecord* item, const char* name, void** value,
                              int32_t* size) {
    PropertyMapEntry entry;
    if (!lookupTestProperty(name, &entry)) return -1;
    return GetItemElementProperty(item, &entry, name, value, size);
  };
  operations.SetProperty = [](STOREINDEXTYPE* index, StoreItemRecord* item, const char* id, const char* name,
                              const char* value) {
    PropertyMapEntry entry;
    if (!lookupTestProperty(name, &entry)) return 0;
    return SetItemElementText(index, item, id, entry.ElementName, value);
  };
  return operations;
}

TEST_F(FolderHandles, EveryValueTypeIsReadAndSetByName) {
  // Static because its address is registered and TearDown withdraws it only after the test body
  // has ended; a plain local would be gone by then.
  static const ItemKindOperations operations = testKind();
  SetItemKindOperations(3, &operations);
  storetest::MakeFolder(storetest::MailRoot() + "/P/MAILROOT/M/Tasks");
  ASSERT_EQ(StoreFolder_Open("P", "M", "Tasks", 3, 0), 1);
  // T_DATE is left out, as T_UNIX fills the element it reads. Setting properties also makes T1 the
  // current item for the reads below.
  for (auto [name, value] : {std::pair{"T_TEXT", "text"}, {"T_PLAIN2", "two"}, {"T_UNIX", "86400"},
                             {"T_PLAIN4", "four"}, {"T_PLAIN5", "five"}, {"T_NUMBER", "-17"}, {"T_ANY", "any"}})
    ASSERT_EQ(StoreItem_SetProperty("T1", name, value), 1) << name;

  struct Expected {
    const char* name;
    int32_t size;
    std::string bytes;
  } expected[] = {
      {"T_TEXT", 1024, "text"},   {"T_PLAIN2", 1024, "two"}, {"T_PLAIN4", 1024, "four"},
      {"T_PLAIN5", 1024, "five"}, {"T_UNIX", 1024, "86400"}, {"T_ANY", 4, "any"},
  };
  // The typed texts report 1024 whatever their length, while T_ANY, of type 8, reports its own: 3
  // characters and the terminator make 4.
  for (const Expected& e : expected) {
    std::string text;
    int32_t size = 0;
    EXPECT_EQ(get(e.name, &text, &size), 2) << e.name;
    EXPECT_EQ(text, e.bytes) << e.name;
    EXPECT_EQ(size, e.size) << e.name;
  }
  void* value = nullptr;
  int32_t size = 0;
  ASSERT_EQ(StoreItem_GetProperty("T_NUMBER", &value, &size), 2);
  EXPECT_EQ(*static_cast<int32_t*>(value), -17);
  EXPECT_EQ(size, 4);
  StoreItem_FreeProperty(value);
  ASSERT_EQ(StoreItem_GetProperty("T_DATE", &value, &size), 2);
  // WHEN holds the text "86400", and the read turns it into the 8-byte value of type 3.
  EXPECT_EQ(*static_cast<uint64_t*>(value), 116444736000000000ULL + 10000000ULL * 86400);
  EXPECT_EQ(size, 8);
  StoreItem_FreeProperty(value);
  EXPECT_EQ(StoreItem_GetProperty("T_UNKNOWN", &value, &size), -1);
}

}  // namespace
}  // namespace zv::store
