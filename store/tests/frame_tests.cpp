// The library frame: thread states, the index cache keyed by folder and
// thread, and the memory calls.
#include <gtest/gtest.h>

#include <barrier>
#include <cstring>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/paths.h"
#include "store/api/mail_layout.h"
#include "store/frame/store_library.h"
#include "store/frame/thread_state.h"
#include "store/index/index_cache.h"
#include "store/index/index_document.h"
#include "store/index/index_lock.h"
#include "store/index/index_record.h"
#include "store/index/last_uid.h"
#include "store/tests/store_test_home.h"

namespace zv::store {
namespace {

// True while the cache holds a record under key.
bool cached(const std::string& key) {
  // The map is looked at only while the mutex is held, because other threads attach and release
  // records in the same cache. The answer is kept in a local so the mutex is given back before
  // returning.
  MutexHandle mutex = IndexCacheMutex();
  EXPECT_EQ(WaitForMutex(mutex, -1), 1);
  bool present = IndexCache().count(key) > 0;
  ReleaseMutexHandle(mutex);
  return present;
}

// Runs AttachThreadIndex under the cache mutex and passes its result on. The tests below see 1
// when a record is made for the key and 2 when the thread already holds the record of that key.
int attach(StoreThreadState* state) {
  MutexHandle mutex = IndexCacheMutex();
  EXPECT_EQ(WaitForMutex(mutex, -1), 1);
  int result = AttachThreadIndex(state);
  ReleaseMutexHandle(mutex);
  return result;
}

TEST(ThreadState, IsMadeOnFirstUse) {
  // The state belongs to a thread, so the checks run on a new one, where no earlier test can have
  // left a state behind.
  std::thread([] {
    // ExistingThreadState only looks and never makes a state, while GetThreadState makes one on
    // the first call and returns the same one afterwards.
    EXPECT_EQ(ExistingThreadState(), nullptr);
    StoreThreadState* state = GetThreadState();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->CurrentFolderItem.Kind, -1);
    EXPECT_EQ(state->CurrentFolderItem.Node, nullptr);
    EXPECT_EQ(state->Index, nullptr);
    EXPECT_STREQ(state->CacheKey, "");
    EXPECT_EQ(GetThreadState(), state);
    EXPECT_EQ(StoreLibrary_ThreadRelease(), 1);
    EXPECT_EQ(ExistingThreadState(), nullptr);
  }).join();
}

TEST(ThreadState, ReleaseOnAThreadThatNeverUsedTheLibraryDoesNothing) {
  std::thread([] {
    // Init makes no state by itself: after init and release both lookups still give null, so a
    // thread pays nothing until it first uses the library.
    EXPECT_EQ(StoreLibrary_ThreadInit(), 1);
    EXPECT_EQ(StoreLibrary_ThreadRelease(), 1);
    EXPECT_EQ(ExistingThreadState(), nullptr);
    EXPECT_EQ(ExistingFolderListCache(), nullptr);
  }).join();
}

TEST(Memory, BlocksGoBackThroughMemoryFree) {
  // Freeing null counts as success, and a negative size below gives null instead of a block.
  EXPECT_EQ(Memory_Free(nullptr), 1);
  void* block = Memory_Allocate(16);
  ASSERT_NE(block, nullptr);
  memset(block, 1, 16);
  EXPECT_EQ(Memory_Free(block), 1);
  EXPECT_EQ(Memory_Allocate(-1), nullptr);
}

TEST(IndexCache, TwoThreadsOpeningOneFolderGetRecordsOfTheirOwn) {
  std::string keys[2];
  STOREINDEXTYPE* records[2] = {};
  // Holds each thread until both have attached, so the two records exist at the same time. Without
  // it one thread could release its record before the other attaches, and the second record might
  // be given the same address, failing the comparison of pointers at the end.
  std::barrier bothAttached(2);
  auto worker = [&](int i) {
    StoreThreadState* state = GetThreadState();
    // The thread's Identity goes into the last bracket of the key, which is what keeps two threads
    // in one folder from meeting on one record.
    ASSERT_TRUE(FolderCacheKey("P", "M", "Inbox", state->Identity, state->CacheKey));
    EXPECT_EQ(attach(state), 1);
    EXPECT_EQ(attach(state), 2);  // the same key again
    // Attaching again under the same key finds the record already held and does not count it
    // twice.
    EXPECT_EQ(state->Index->ReferenceCount, 1);
    EXPECT_EQ(FindCachedIndex(state), state->Index);
    // Key and pointer are copied out before the release sets Index to null. Each thread writes
    // only its own slot, and the slots are read after both joins.
    keys[i] = state->CacheKey;
    records[i] = state->Index;
    bothAttached.arrive_and_wait();
    EXPECT_EQ(ReleaseStoreIndexFromThread(state), 1);
    EXPECT_EQ(state->Index, nullptr);
    EXPECT_FALSE(cached(keys[i]));
    // Leaves the state without a key, as a new state starts.
    state->CacheKey[0] = '\0';
  };
  std::thread first(worker, 0), second(worker, 1);
  first.join();
  second.join();
  EXPECT_NE(keys[0], keys[1]);
  // Only the addresses are compared; the records have been released by now and must not be read.
  EXPECT_NE(records[0], records[1]);
  EXPECT_TRUE(keys[0].starts_with("[P][M][Inbox]["));
}

TEST(IndexCache, AThreadThatEndsGivesItsRecordBack) {
  std::string key;
  // The thread ends with its record still attached and no release call, so the cache can lose the
  // key only through what runs at thread end. The key is copied to the outer string because the
  // state goes with the thread.
  std::thread([&] {
    StoreThreadState* state = GetThreadState();
    ASSERT_TRUE(ItemCacheKey("P", "M", "Inbox", "A.MAI", state->Identity, state->CacheKey));
    EXPECT_EQ(attach(state), 1);
    key = state->CacheKey;
    EXPECT_TRUE(cached(key));
  }).join();
  EXPECT_TRUE(key.starts_with("[P][M][Inbox][A.MAI]["));
  EXPECT_FALSE(cached(key));
}

TEST(PathField, TakesTheWholePathOrNothing) {
  char area[16];
  // The fill shows which bytes a call wrote: the span covers the first 8 of 16, so area[8] is the
  // first byte it must leave alone.
  memset(area, '#', sizeof area);
  // "/a/b/cd" is 7 characters and a terminator, exactly 8 bytes. "/a/b/cde" needs 9, and the field
  // then becomes empty rather than holding a shortened path that could name something else.
  EXPECT_TRUE(CopyPathField(std::span<char>(area, 8), "/a/b/cd"));
  EXPECT_STREQ(area, "/a/b/cd");
  memset(area, '#', sizeof area);
  EXPECT_FALSE(CopyPathField(std::span<char>(area, 8), "/a/b/cde"));
  EXPECT_EQ(area[0], '\0');
  EXPECT_EQ(area[8], '#');
}

TEST(IndexCache, KeysThatDoNotFitAreRefused) {
  char key[1024] = "old";
  // With 1010 characters of folder name the key is 1025 characters long, 1026 bytes with the
  // terminator, just over the 1024 of the buffer. The old text must not survive the refusal, or
  // the thread would go on under a stale key.
  std::string folder(1010, 'f');
  EXPECT_FALSE(FolderCacheKey("P", "M", folder.c_str(), 12345, key));
  EXPECT_STREQ(key, "");
  // "[P][M][Inbox][12345]" is 20 characters: 21 bytes hold it, 20 do not,
  // and nothing is written past the size given.
  char area[32];
  memset(area, '#', sizeof area);
  EXPECT_TRUE(FolderCacheKey("P", "M", "Inbox", 12345, std::span<char>(area, 21)));
  EXPECT_STREQ(area, "[P][M][Inbox][12345]");
  memset(area, '#', sizeof area);
  // The item key is longer, 27 characters, so it does not fit in 20 bytes either; area[20] is the
  // first byte past the span.
  EXPECT_FALSE(ItemCacheKey("P", "M", "Inbox", "A.MAI", 12345, std::span<char>(area, 20)));
  EXPECT_EQ(area[0], '\0');
  EXPECT_EQ(area[20], '#');
  EXPECT_EQ(AttachThreadIndex(GetThreadState()), 0);  // no key, no record
}

// Each thread loads the folder's index into its own cached record, adds an
// element it has not saved, and checks that no other thread's unsaved
// element shows in its document; then it adds a saved element under
// _index.blk. In the end the file holds every saved element.
TEST(IndexCache, ThreadsLoadingAndSavingOneIndexNeverSeeEachOthersUnsavedRecords) {
  constexpr int kThreads = 6;
  constexpr int kRounds = 4;
  storetest::FreshPostoffice({"MAILROOT/M/Shared"});
  std::string folder;
  ASSERT_EQ(FolderRuleDirectory("P", "M", "Shared", folder), 1);
  const std::string indexPath = zv::path::join(folder, kIndexFileName);
  const std::string lockPath = zv::path::join(folder, kIndexLockFileName);
  {
    // An index without elements is saved first so that the workers' loads find a file. The
    // workers' UIDs count up from it.
    xml::XmlDocument* empty = LoadEmptyIndex(nullptr);
    ASSERT_EQ(SaveIndexFile(empty, indexPath), 1);
    empty->Release();
  }
  // Used twice a round: first so that each thread's unsaved element is in place before anyone
  // looks, then so that nobody starts saving until all have looked.
  std::barrier step(kThreads);
  auto worker = [&](int t) {
    StoreThreadState* state = GetThreadState();
    ASSERT_TRUE(FolderCacheKey("P", "M", "Shared", state->Identity, state->CacheKey));
    for (int round = 0; round < kRounds; ++round) {
      // The first round makes the record (1); later rounds find it still attached (2), as it is
      // released only after the loop.
      EXPECT_GE(attach(state), 1);
      STOREINDEXTYPE* index = state->Index;
      xml::XmlDocument* loaded = CreateIndexDocument(kIncompatibleXmlMessage);
      EXPECT_EQ(LoadIndexFile(loaded, indexPath), 1);
      // The record keeps its own hold on the document, so the worker gives up its reference right
      // after and goes on through index->FolderIndex.
      SetIndexDocument(index->FolderIndex, loaded);
      loaded->Release();

      std::string mine = "UNSAVED-" + std::to_string(t) + "-" + std::to_string(round);
      xml::XmlNode* unsaved = index->FolderIndex->CreateElement("ELEMENT");
      xml::SetAttribute(unsaved, "ID", mine);
      index->FolderIndex->AppendChild(index->FolderIndex->DocumentElement(), unsaved);
      step.arrive_and_wait();  // every thread holds an unsaved element now

      for (xml::XmlNode* e = xml::FirstChildElement(index->FolderIndex->DocumentElement(), "ELEMENT"); e;
           e = xml::NextSiblingElement(e, "ELEMENT")) {
        std::string id;
        xml::GetAttribute(e, "ID", id);
        // Saved elements of earlier rounds are in the loaded file too and are passed over. Only an
        // unsaved one can tell whether documents are shared between threads.
        if (id.starts_with("UNSAVED-")) {
          EXPECT_EQ(id, mine) << "thread " << t << " sees another's record";
        }
      }
      step.arrive_and_wait();

      // The lock spans load, change and save. If two threads read the same file before either
      // wrote, the later save would drop the other's element and both would take the same UID. The
      // file is read afresh under the lock because the document loaded above may be behind by now.
      IndexLockHandle handle;
      ASSERT_EQ(AcquireIndexLock(lockPath, 1, &handle), 1);
      xml::XmlDocumentRef fresh(CreateIndexDocument(kIncompatibleXmlMessage));
      EXPECT_EQ(LoadIndexFile(fresh.get(), indexPath), 1);
      long uid = GetLastUid(fresh.get()) + 1;
      xml::XmlNode* saved = fresh->CreateElement("ELEMENT");
      xml::SetAttribute(saved, "ID", "SAVED-" + std::to_string(t) + "-" + std::to_string(round));
      fresh->AppendChild(fresh->DocumentElement(), saved);
      SetLastUid(fresh.get(), uid);
      EXPECT_EQ(SaveIndexFile(fresh.get(), indexPath), 1);
      EXPECT_EQ(ReleaseIndexLock(lockPath, 1, &handle), 1);
      xml::RemoveNode(unsaved);
    }
    std::string key = state->CacheKey;
    EXPECT_EQ(ReleaseStoreIndexFromThread(state), 1);
    state->CacheKey[0] = '\0';
    EXPECT_FALSE(cached(key));
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(worker, t);
  for (auto& thread : threads) thread.join();

  xml::XmlDocumentRef result(CreateIndexDocument(""));
  ASSERT_EQ(LoadIndexFile(result.get(), indexPath), 1);
  std::set<std::string> ids;
  // Goes over child elements of whatever name, so a leaked unsaved element would show. The set
  // drops repeated IDs, so its size is the number of different saved elements: 6 threads times 4
  // rounds, 24.
  for (xml::XmlNode* e = xml::FirstChildElement(result->DocumentElement()); e; e = xml::NextSiblingElement(e)) {
    std::string id;
    xml::GetAttribute(e, "ID", id);
    EXPECT_TRUE(id.starts_with("SAVED-")) << id;
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), static_cast<size_t>(kThreads * kRounds));
  // Each save raised the last UID by one under the lock, so a lost update would leave it below 24.
  EXPECT_EQ(GetLastUid(result.get()), kThreads * kRounds);
  EXPECT_FALSE(storetest::Exists(lockPath));
}

TEST(StoreLibrary, UnInitDropsTheThreadsDocumentsButKeepsItsRecord) {
  std::thread([] {
    StoreThreadState* state = GetThreadState();
    ASSERT_TRUE(FolderCacheKey("P", "M", "Inbox", state->Identity, state->CacheKey));
    EXPECT_EQ(attach(state), 1);
    // The document is handed to the record and the test's own reference dropped, so UnInit meets a
    // document held by the record alone.
    xml::XmlDocument* doc = LoadEmptyIndex(nullptr);
    SetIndexDocument(state->Index->FolderIndex, doc);
    doc->Release();
    // Any pointer that is not null would do here; it only has to be seen cleared. The Counter of 3
    // serves the same way.
    ThreadFindPosition() = state;
    GetFolderListCache()->Counter = 3;
    EXPECT_EQ(StoreLibrary_UnInit(), 1);
    // The record itself must outlive UnInit with only its document gone, since the thread's state
    // still points to it.
    ASSERT_NE(state->Index, nullptr);
    EXPECT_EQ(state->Index->FolderIndex, nullptr);
    EXPECT_EQ(ThreadFindPosition(), nullptr);
    EXPECT_EQ(GetFolderListCache()->Counter, 0);
    EXPECT_NE(IndexCacheMutex(), nullptr);  // the library mutex stays usable
  }).join();
}

}  // namespace
}  // namespace zv::store
