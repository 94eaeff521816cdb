// Large documents parsed into the bulk heap: changed and read as any other,
// and the heap goes back whole once the last of them is freed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "common/free_later.h"
#include "platform/bulk_heap.h"
#include "platform/freed_memory.h"
#include "store/api/mail_folder.h"
#include "store/index/folder_scan.h"
#include "store/index/header_read_ahead.h"
#include "store/index/index_record.h"
#include "store/index/store_index.h"
#include "store/tests/message_fixtures.h"
#include "store/tests/store_test_home.h"
#include "store/xml/parsed_cache.h"
#include "store/xml/xml_document.h"

namespace {

using namespace zv::store::xml;
namespace xml = zv::store::xml;
using zv::memory::BulkHeapDrops;
using zv::memory::BulkHeapLiveBytes;
using zv::memory::DropBulkHeapIfEmpty;

// An index of n messages, well past the size that is parsed into the heap.
std::string indexText(int n) {
  std::string text = "<Index>";
  for (int i = 0; i < n; ++i) {
    const std::string id = std::to_string(100000 + i);
    text += "<ELEMENT ID=\"" + id + "\" Flags=\"0\"><From>sender" + id + "@example.test</From><Subject>Note " +
            id + "</Subject></ELEMENT>";
  }
  return text + "</Index>";
}

XmlDocumentRef parsed(const std::string& text) {
  XmlDocumentRef doc(XmlDocument::Create());
  EXPECT_TRUE(doc && doc->LoadText(text));
  return doc;
}

class BulkHeap : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef ZV_TEST_JEMALLOC
    ASSERT_TRUE(zv::memory::BulkHeapAvailable()) << "linked with jemalloc, its heaps must be had";
#else
    if (!zv::memory::BulkHeapAvailable()) GTEST_SKIP() << "the C library's allocator: no bulk heap";
#endif
    // Whatever an earlier test left.
    zv::WaitForFreesBefore();
    DropBulkHeapIfEmpty();
  }
};

TEST_F(BulkHeap, AChangedDocumentWorksAndTheHeapGoesWithItsLastDocument) {
  const std::string text = indexText(20000);
  ASSERT_GT(text.size(), size_t{1} << 20);
  const uint64_t dropsBefore = BulkHeapDrops();
  std::string kept;
  {
    XmlDocumentRef first = parsed(text);
    XmlDocumentRef second = parsed(text);
    EXPECT_GT(BulkHeapLiveBytes(), text.size()) << "the documents are in the heap";
    // A small document and what is copied out outlive them; neither holds
    // the heap.
    XmlDocumentRef small = parsed("<Index><ELEMENT ID=\"1\"/></Index>");
    // Changes after the parse: attributes, new elements, removals, texts.
    XmlNode* root = first->DocumentElement();
    int seen = 0;
    for (XmlNode* m = FirstChildElement(root, "ELEMENT"); m; m = NextSiblingElement(m, "ELEMENT"), ++seen)
      if (seen % 3 == 0) SetAttribute(m, "Flags", "\\Seen \\Flagged");
    for (int i = 0; i < 500; ++i) {
      XmlNode* added = first->CreateElement("ELEMENT");
      SetAttribute(added, "ID", std::to_string(200000 + i));
      first->AppendChild(root, added);
      XmlNode* subject = first->CreateElement("Subject");
      first->AppendChild(added, subject);
      SetText(subject, "added " + std::to_string(i));
    }
    RemoveNode(first->ElementById("100007"));
    SetText(FirstChildElement(first->ElementById("100008"), "Subject"), "changed subject");
    EXPECT_FALSE(DropBulkHeapIfEmpty()) << "documents of the heap are alive";
    zv::memory::ReturnFreedMemory();  // purges, and leaves them as they are
    EXPECT_EQ(first->ElementCount(), 20000 + 500 - 1);
    EXPECT_EQ(NodeText(FirstChildElement(first->ElementById("100008"), "Subject")), "changed subject");
    EXPECT_EQ(NodeText(FirstChildElement(first->ElementById("200499"), "Subject")), "added 499");
    std::string flags;
    ASSERT_TRUE(GetAttribute(first->ElementById("100003"), "Flags", flags));
    EXPECT_EQ(flags, "\\Seen \\Flagged");
    EXPECT_EQ(first->ElementById("100007"), nullptr);
    EXPECT_EQ(second->ElementCount(), 20000);
    kept = first->SaveText();
    first.reset();
    zv::WaitForFreesBefore();
    EXPECT_FALSE(DropBulkHeapIfEmpty()) << "the second document still is alive";
    EXPECT_EQ(NodeText(FirstChildElement(second->ElementById("119999"), "Subject")), "Note 119999");
    second.reset();
    zv::WaitForFreesBefore();
    EXPECT_EQ(BulkHeapLiveBytes(), 0u);
    EXPECT_TRUE(DropBulkHeapIfEmpty());
    EXPECT_EQ(BulkHeapDrops(), dropsBefore + 1);
    EXPECT_EQ(small->ElementCount(), 1);
  }
  // What was saved reads back, into a heap made anew.
  XmlDocumentRef again = parsed(kept);
  EXPECT_EQ(again->ElementCount(), 20000 + 500 - 1);
  EXPECT_EQ(NodeText(FirstChildElement(again->ElementById("100008"), "Subject")), "changed subject");
  again.reset();
  zv::WaitForFreesBefore();
  zv::memory::ReturnFreedMemory();  // destroys the empty heap itself
  EXPECT_EQ(BulkHeapDrops(), dropsBefore + 2);
  EXPECT_EQ(BulkHeapLiveBytes(), 0u);
}

TEST_F(BulkHeap, ABadLargeTextLeavesNothingInTheHeap) {
  std::string text = indexText(20000);
  text.resize(text.size() - 3);  // cut short
  XmlDocumentRef doc(XmlDocument::Create());
  ParseError error;
  EXPECT_FALSE(doc->LoadText(text, &error));
  EXPECT_NE(error.code, 0);
  zv::WaitForFreesBefore();
  EXPECT_EQ(BulkHeapLiveBytes(), 0u) << "the parser's last error is not kept there";
}

TEST_F(BulkHeap, DocumentsParsedOnManyThreadsAtOnceAllGoBack) {
  const std::string text = indexText(12000);
  const uint64_t dropsBefore = BulkHeapDrops();
  std::vector<XmlDocumentRef> docs(4);
  {
    std::vector<std::thread> threads;
    for (auto& doc : docs) threads.emplace_back([&doc, &text] { doc = parsed(text); });
    for (auto& thread : threads) thread.join();
  }
  // Freed on threads other than those that parsed them.
  std::vector<std::thread> freers;
  for (auto& doc : docs) {
    ASSERT_EQ(doc->ElementCount(), 12000);
    freers.emplace_back([&doc] { doc.reset(); });
  }
  for (auto& thread : freers) thread.join();
  zv::WaitForFreesBefore();
  EXPECT_TRUE(DropBulkHeapIfEmpty());
  EXPECT_EQ(BulkHeapDrops(), dropsBefore + 1);
}

TEST_F(BulkHeap, AnOpenScopeKeepsTheHeapWithoutMakingTheDropWait) {
  XmlDocumentRef doc = parsed(indexText(12000));
  doc.reset();
  zv::WaitForFreesBefore();
  std::promise<void> opened, close;
  std::thread parser([&] {
    zv::memory::BulkHeapScope scope;
    opened.set_value();
    close.get_future().wait();
  });
  opened.get_future().wait();
  EXPECT_FALSE(DropBulkHeapIfEmpty()) << "a parse may be under way";
  close.set_value();
  parser.join();
  EXPECT_TRUE(DropBulkHeapIfEmpty());
}

TEST_F(BulkHeap, AScannedIndexIsMadeInTheHeapAndGoesWithIt) {
  // The scan alone, then with its header readers.
  for (unsigned readers : {1u, 0u}) {
    SCOPED_TRACE(readers == 1 ? "no header readers" : "header readers");
    zv::store::SetHeaderReadAheadLimit(readers);
    const std::string folder = storetest::FreshFolder(readers == 1 ? "bulk-heap-scan" : "bulk-heap-scan-ahead");
    for (unsigned i = 1; i <= 3000; ++i)
      storetest::WriteBytes(folder + "/" + storetest::MessageName(i),
                            storetest::MessageText({"Subject: note", "From: a@example.test"}));
    const uint64_t dropsBefore = BulkHeapDrops();
    ASSERT_EQ(zv::store::ScanFolders(folder.c_str(), 0, 0), 1);
    // The document the scan made and saved is kept for the next load; in
    // memory it takes several times its file.
    const size_t fileBytes = storetest::ReadBytes(folder + "/_index.xml").size();
    EXPECT_GT(BulkHeapLiveBytes(), 4 * fileBytes);
    {
      xml::XmlDocumentRef index(storetest::LoadIndexOf(folder));
      ASSERT_TRUE(index);
      EXPECT_EQ(index->ElementCount(), 3000);
    }
    // A rescan after a new file changes the kept document in the heap.
    storetest::WriteBytes(folder + "/" + storetest::MessageName(3001), storetest::MessageText({"Subject: late"}));
    ASSERT_EQ(zv::store::ScanFolders(folder.c_str(), 0, 0), 1);
    EXPECT_EQ(storetest::IndexedItems(folder).size(), 3001u);
    EXPECT_FALSE(DropBulkHeapIfEmpty()) << "the kept index holds the heap";
    zv::store::ReleaseKeptIndexes();
    xml::ClearParsedDocumentCache();
    zv::WaitForFreesBefore();
    EXPECT_EQ(BulkHeapLiveBytes(), 0u);
    EXPECT_TRUE(DropBulkHeapIfEmpty());
    EXPECT_EQ(BulkHeapDrops(), dropsBefore + 1);
    // And the folder reads as before from its file.
    EXPECT_EQ(storetest::IndexedItems(folder).size(), 3001u);
  }
  zv::store::SetHeaderReadAheadLimit(0);
}

// A folder's view in UID order, from an index of n elements (UIDs from n
// down, so the view reverses it) small enough to be parsed in the ordinary
// heap; the view's elements as "ID UID IDX SEQ".
std::vector<std::string> sortedView(int n, size_t* heapWithView) {
  std::string text = "<BASEELEMENT>";
  for (int i = 0; i < n; ++i)
    text += "<ELEMENT ID=\"" + std::to_string(100000 + i) + ".MAI\" UID=\"" + std::to_string(n - i) + "\"/>";
  text += "</BASEELEMENT>";
  EXPECT_LT(text.size(), size_t{1} << 20);
  XmlDocumentRef document = parsed(text);
  auto index = std::make_unique<STOREINDEXTYPE>();
  memset(index.get(), 0, sizeof *index);
  zv::store::StoreIndexInit(index.get());
  zv::store::SetIndexDocument(index->FolderIndex, document.get());
  EXPECT_EQ(zv::store::StoreIndex_Sort(index.get()), 1);
  EXPECT_EQ(index->IndexLength, n);
  *heapWithView = BulkHeapLiveBytes();
  std::vector<std::string> rows;
  XmlNode* root = index->SortedIndex ? index->SortedIndex->DocumentElement() : nullptr;
  for (XmlNode* e = root ? FirstChildElement(root, "ELEMENT") : nullptr; e; e = NextSiblingElement(e, "ELEMENT")) {
    std::string row;
    for (const char* name : {"ID", "UID", "IDX", "SEQ"}) {
      std::string value;
      GetAttribute(e, name, value);
      row += (row.empty() ? "" : " ") + value;
    }
    rows.push_back(row);
  }
  zv::store::StoreIndexRelease(index.get());
  return rows;
}

TEST_F(BulkHeap, ALargeFolderViewIsBuiltInTheHeapAndGoesWithIt) {
  // Below and above the size of a large view.
  for (int n : {200, 3000}) {
    SCOPED_TRACE(n);
    ASSERT_EQ(BulkHeapLiveBytes(), 0u);
    size_t withView = 0;
    const std::vector<std::string> rows = sortedView(n, &withView);
    if (n >= 1024) {
      EXPECT_GT(withView, size_t(n) * 100) << "the view's elements are in the heap";
    } else {
      EXPECT_EQ(withView, 0u) << "a small view stays in the process's heap";
    }
    ASSERT_EQ(rows.size(), size_t(n));
    for (int k = 0; k < n; ++k) {
      const int place = n - k;  // the element of UID k + 1
      EXPECT_EQ(rows[k], std::to_string(100000 + place - 1) + ".MAI " + std::to_string(k + 1) + " " +
                             std::to_string(place) + " " + std::to_string(k + 1));
      if (::testing::Test::HasFailure()) break;
    }
    zv::WaitForFreesBefore();
    EXPECT_EQ(BulkHeapLiveBytes(), 0u) << "nothing of the view is left in the heap";
    if (n >= 1024) {
      EXPECT_TRUE(DropBulkHeapIfEmpty());
    }
  }
}

}  // namespace
