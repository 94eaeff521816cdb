// Message item lists: a listing in index order with its position, the
// counts of all, new and unread items with and without an open listing,
// and item files moved in 8192-byte chunks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "store/message_lists.h"
#include "store/tests/store_test_home.h"

namespace zv::store {
namespace {

using storetest::MailRoot;
using storetest::ReadBytes;
using storetest::WriteBytes;

constexpr const char* kInboxIndex =
    "<BASEELEMENT LASTUID=\"3\">"
    "<ELEMENT ID=\"A.MAI\" UID=\"1\"><READ>1</READ><FLAGSTATUS>\\RECENT</FLAGSTATUS></ELEMENT>"
    "<ELEMENT ID=\"B.MAI\" UID=\"2\"><READ>0</READ></ELEMENT>"
    "<ELEMENT ID=\"C.MAI\"><FLAGSTATUS>\\SEEN \\RECENT</FLAGSTATUS></ELEMENT>"
    "</BASEELEMENT>";

class MessageLists : public ::testing::Test {
 protected:
  void SetUp() override {
    storetest::FreshPostoffice({"MAILROOT/M/Inbox"});
    WriteBytes(MailRoot() + "/P/MAILROOT/M/Inbox/_index.xml", kInboxIndex);
    memset(&query, 0, sizeof query);
    strcpy(query.Postoffice, "P");
    strcpy(query.Mailbox, "M");
    strcpy(query.FolderPath, "\\Inbox");
  }
  void TearDown() override { MessageItemFindClose(); }
  MessageListQuery query;
  MessageItemRecord item;
};

TEST_F(MessageLists, ListsInIndexOrderAndPositionMoves) {
  ASSERT_EQ(MessageItemFindFirst(query, item), 1);
  EXPECT_STREQ(item.ID, "A.MAI");
  EXPECT_EQ(item.UID, 1);
  EXPECT_EQ(std::string(item.XML).rfind("<ELEMENT ID=\"A.MAI\" UID=\"1\"><READ>1</READ>", 0), 0u) << item.XML;
  ASSERT_EQ(MessageItemFindNext(item), 1);
  EXPECT_STREQ(item.ID, "B.MAI");
  MessageItemListSetPosition(0);
  ASSERT_EQ(MessageItemFindNext(item), 1);
  EXPECT_STREQ(item.ID, "A.MAI");
  MessageItemListSetPosition(2);
  ASSERT_EQ(MessageItemFindNext(item), 1);
  EXPECT_STREQ(item.ID, "C.MAI");
  EXPECT_EQ(item.UID, 0);
  EXPECT_EQ(MessageItemFindNext(item), 0);
  EXPECT_EQ(MessageItemFindNext(item), 0);

  // Another thread has a listing of its own.
  ASSERT_EQ(MessageItemFindFirst(query, item), 1);
  std::thread([&] { EXPECT_EQ(MessageItemFindNext(item), 0); }).join();
  ASSERT_EQ(MessageItemFindNext(item), 1);
  EXPECT_STREQ(item.ID, "B.MAI");
}

TEST_F(MessageLists, CountsAllNewAndUnread) {
  EXPECT_EQ(MessageItemListGetLength(query), 3);
  EXPECT_EQ(MessageItemListGetNewLength(query), 2);
  EXPECT_EQ(MessageItemListGetUnReadLength(query), 1);  // C has no READ
  strcpy(query.FolderPath, "\\Missing");
  EXPECT_EQ(MessageItemListGetLength(query), 0);
  strcpy(query.FolderPath, "\\..\\..\\M");
  EXPECT_EQ(MessageItemListGetLength(query), 0);
  EXPECT_EQ(MessageItemFindFirst(query, item), 0);

  // An open listing answers, and a new count narrows it.
  strcpy(query.FolderPath, "\\Inbox");
  ASSERT_EQ(MessageItemFindFirst(query, item), 1);
  EXPECT_EQ(MessageItemListGetLength(query), 3);
  EXPECT_EQ(MessageItemListGetNewLength(query), 2);
  ASSERT_EQ(MessageItemFindNext(item), 1);
  EXPECT_STREQ(item.ID, "C.MAI");
  EXPECT_EQ(MessageItemFindNext(item), 0);
}

TEST_F(MessageLists, StylesheetQueriesAreRefused) {
  strcpy(query.Stylesheet, "<xsl:stylesheet/>");
  EXPECT_EQ(MessageItemFindFirst(query, item), 0);
}

TEST_F(MessageLists, ItemFilesMoveInChunks) {
  std::string body(20000, '\0');
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
  MessageItemBLOBChunk chunk;
  memset(&chunk, 0, sizeof chunk);
  strcpy(chunk.Postoffice, "P");
  strcpy(chunk.Mailbox, "M");
  strcpy(chunk.FolderPath, "\\Inbox");
  strcpy(chunk.ItemFileName, "X.MAI");
  WriteBytes(MailRoot() + "/P/MAILROOT/M/Inbox/X.MAI", "old content that is longer than nothing");

  for (size_t done = 0; done < body.size(); done += 8192) {
    size_t n = std::min<size_t>(8192, body.size() - done);
    memcpy(chunk.Data, body.data() + done, n);
    chunk.ByteCount = static_cast<int32_t>(n);
    EXPECT_EQ(done == 0 ? MessageItemBLOBWriteFirstChunk(chunk) : MessageItemBLOBWriteNextChunk(chunk), 1);
  }
  EXPECT_EQ(ReadBytes(MailRoot() + "/P/MAILROOT/M/Inbox/X.MAI"), body);

  EXPECT_EQ(MessageItemBLOBGetSize(chunk), 0);
  EXPECT_EQ(chunk.ByteCount, 20000);
  std::string read;
  std::vector<int> sizes;
  for (int more = MessageItemBLOBGetFirstChunk(chunk); more; more = MessageItemBLOBGetNextChunk(chunk)) {
    sizes.push_back(chunk.ByteCount);
    read.append(reinterpret_cast<char*>(chunk.Data), chunk.ByteCount);
  }
  EXPECT_EQ(sizes, (std::vector<int>{8192, 8192, 3616}));
  EXPECT_EQ(read, body);

  strcpy(chunk.ItemFileName, "NONE.MAI");
  EXPECT_EQ(MessageItemBLOBGetSize(chunk), 0);
  EXPECT_EQ(chunk.ByteCount, 0);
  EXPECT_EQ(MessageItemBLOBGetFirstChunk(chunk), 0);
  // Writes that cannot land say so.
  strcpy(chunk.FolderPath, "\\Missing");
  chunk.ByteCount = 1;
  EXPECT_EQ(MessageItemBLOBWriteFirstChunk(chunk), 0);
  EXPECT_EQ(MessageItemBLOBWriteNextChunk(chunk), 0);
  strcpy(chunk.FolderPath, "\\Inbox");
  strcpy(chunk.ItemFileName, "../escape.MAI");
  EXPECT_EQ(MessageItemBLOBWriteFirstChunk(chunk), 0);
  strcpy(chunk.ItemFileName, "Y.MAI");
  chunk.ByteCount = 9000;
  EXPECT_EQ(MessageItemBLOBWriteFirstChunk(chunk), 0);
}

}  // namespace
}  // namespace zv::store
