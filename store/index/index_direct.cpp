// Locked index changes for deliveries: OpenIndexLocked and the
// Direct_StoreIndex_* sequences (lock, load, change, save, unlock).
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "common/search.h"
#include "platform/paths.h"
#include "store/api/mail_layout.h"
#include "store/files/flag_files.h"
#include "store/index/flag_lists.h"
#include "store/index/index_document.h"
#include "store/index/index_lock.h"
#include "store/index/index_record.h"
#include "store/index/index_save.h"
#include "store/index/store_index.h"
#include "store/xml/node_text.h"

namespace zv::store {
namespace {

// A record of its own for one locked change, released whatever happens.
struct LockedRecord {
  std::unique_ptr<STOREINDEXTYPE> index = std::make_unique<STOREINDEXTYPE>();
  IndexLockHandle handle;
  bool loaded = false;
  LockedRecord() {
    // Zeroed before StoreIndexInit, so that fields which the init leaves alone start as zero.
    memset(index.get(), 0, sizeof *index);
    StoreIndexInit(index.get());
  }
  ~LockedRecord() { StoreIndexRelease(index.get()); }
  bool Open(const char* postoffice, const char* mailbox, const char* folderPath, int keepOpen) {
    xml::XmlDocumentRef document(CreateIndexDocument(kIncompatibleXmlMessage));
    if (!document) return false;
    // The local reference ends with this function, so the record has to hold the document from
    // here on.
    SetIndexDocument(index->FolderIndex, document.get());
    return OpenIndexLocked(index.get(), postoffice, mailbox, folderPath, keepOpen, &handle, &loaded) == 1;
  }
  // Saves (when asked) and unlocks. An index that could not be read is
  // flagged, so the next checked open rebuilds it from the files.
  int Close(bool save, int keepOpen) {
    int result = StoreIndex_SaveAndClose(index.get(), save ? 1 : 0, keepOpen, &handle);
    // An unreadable or missing index was replaced by an empty one, so whatever was saved holds at
    // most this one change. The flag is written even when nothing was saved.
    if (!loaded) WriteDirtyFlag(index->FolderDirectory);
    return result;
  }
};

template <size_t N>
void copyText(char (&field)[N], const char* text) {
  snprintf(field, N, "%s", text ? text : "");
}

}  // namespace

// Fills the record's names and paths, takes the index lock, then loads the file, so that no other
// holder of the lock can change it between load and save. On 1 the caller owns the lock and must
// close the record; on 0 no lock is left held. A file that can't be loaded still gives 1, with an
// empty index and indexLoaded false.
int OpenIndexLocked(STOREINDEXTYPE* index, const char* postoffice, const char* mailbox, const char* folderPath,
                    int keepOpen, IndexLockHandle* lockHandle, bool* indexLoaded) {
  if (indexLoaded) *indexLoaded = false;
  if (!index) return 0;
  const char* path = folderPath ? folderPath : "";
  // Callers write folders as "\Inbox"; the folder rule wants the path alone.
  while (*path == '\\' || *path == '/') ++path;
  // Names that don't fit are refused, because copyText would cut them and the paths could then
  // point at another folder. The >= leaves room for the ending zero.
  if (strlen(postoffice ? postoffice : "") >= sizeof index->Postoffice ||
      strlen(mailbox ? mailbox : "") >= sizeof index->Mailbox || strlen(path) >= sizeof index->FolderPath)
    return 0;
  copyText(index->Postoffice, postoffice);
  copyText(index->Mailbox, mailbox);
  copyText(index->FolderPath, path);
  index->Kind = STORE_KIND_MESSAGE;
  index->Reserved[0] = '\0';
  index->FolderDirectory[0] = '\0';
  index->LastUID = 0;
  if (!StoreIndex_SetPaths(index) || !index->FolderIndex) return 0;
  std::string lockPath = zv::path::join(index->FolderDirectory, kIndexLockFileName);
  if (!AcquireIndexLock(lockPath, keepOpen, lockHandle)) return 0;
  ForgetAllNodes(index);
  bool loaded = LoadIndexFile(index->FolderIndex, zv::path::join(index->FolderDirectory, kIndexFileName)) == 1;
  if (!loaded) {
    // A failed load may leave content behind, and CreateEmptyIndex only appends a root, so the
    // document is cleared first.
    index->FolderIndex->Clear();
    if (!CreateEmptyIndex(index->FolderIndex)) {
      ReleaseIndexLock(lockPath, keepOpen, lockHandle);
      return 0;
    }
  }
  if (indexLoaded) *indexLoaded = loaded;
  // Locked changes work on the folder index alone.
  SetIndexDocument(index->SortedIndex, nullptr);
  return 1;
}

// Open, change, Close: the lock is held from load to save. Only a result of exactly 1 from the
// insertion gets the index saved, but Close runs either way, since it is what unlocks.
int Direct_StoreIndex_InsertItem(const char* postoffice, const char* mailbox, const char* folderPath,
                                 const char* fileName) {
  LockedRecord record;
  if (!record.Open(postoffice, mailbox, folderPath, 1)) return 0;
  int inserted = StoreIndex_InsertItem(record.index.get(), fileName, 1);
  return record.Close(inserted == 1, 1);
}

// Changes the flags of one item and saves only if something differs. An unknown item leaves save
// false, and the index is just unlocked.
int Direct_StoreIndex_UpdateItem(const char* postoffice, const char* mailbox, const char* folderPath,
                                 const char* itemId, const char* changes) {
  LockedRecord record;
  if (!record.Open(postoffice, mailbox, folderPath, 0)) return 0;
  auto summary = std::make_unique<StoreItemSummary>();
  memset(summary.get(), 0, sizeof *summary);
  bool save = false;
  if (GetStoreItemByMessageID(record.index.get(), itemId, 0, summary.get())) {
    // A copy, because ApplyFlagChanges edits summary->Flags in place and the old text is needed
    // for the comparison.
    std::string before = summary->Flags;
    ApplyFlagChanges(summary->Flags, changes ? changes : "");
    xml::XmlNode* element = FindElementByID(record.index->FolderIndex, itemId);
    std::string read;
    GetNodeText(element, "READ", read);
    std::string wantedRead = StrStrNoCase(summary->Flags, "\\SEEN") ? "1" : "0";
    // An update that changes nothing leaves the index file alone.
    bool changed = before != summary->Flags || (!read.empty() && read != wantedRead);
    save = changed && SetStoreItemByMessageID(record.index.get(), itemId, 1, summary.get());
  }
  return record.Close(save, 0);
}

int Direct_StoreIndex_RemoveItem(const char* postoffice, const char* mailbox, const char* folderPath,
                                 const char* itemId) {
  LockedRecord record;
  if (!record.Open(postoffice, mailbox, folderPath, 0)) return 0;
  // Removing an item that isn't there must not rewrite the file, so the result decides whether
  // Close saves.
  int removed = StoreIndex_RemoveItem(record.index.get(), itemId);
  return record.Close(removed == 1, 0);
}

}  // namespace zv::store
