// The handle API over the thread's state and the index cache.
#include "store/items/folder_handles.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "store/frame/thread_state.h"
#include "store/index/index_cache.h"
#include "store/index/index_document.h"
#include "store/index/index_record.h"
#include "store/index/store_index.h"
#include "store/items/item_elements.h"
#include "store/items/item_kinds.h"
#include "store/items/item_properties.h"

namespace zv::store {
namespace {

// Lengths up to 1023 pass, 1024 and more do not. Null passes too, because copyText turns it into
// an empty text. The opens check their names here first, since copyText would cut a long one
// without a sign.
bool fits(const char* text) { return !text || strlen(text) < 1024; }

// N is deduced from the array, so the bound fits the field and a plain pointer does not compile.
// At most N - 1 characters are kept: with N 8, "calendar" is stored as "calenda".
template <size_t N>
void copyText(char (&field)[N], const char* text) {
  snprintf(field, N, "%s", text ? text : "");
}

void copyNames(StoreThreadState* state, const char* postoffice, const char* mailbox, const char* folderPath) {
  copyText(state->Postoffice, postoffice);
  copyText(state->Mailbox, mailbox);
  copyText(state->FolderPath, folderPath);
}

// Reads the names from the state, so copyNames must have run before. Both opens call
// StoreIndex_SetPaths after this, once the record has its new names.
void copyNamesInto(STOREINDEXTYPE* index, const StoreThreadState* state, int32_t kind) {
  copyText(index->Postoffice, state->Postoffice);
  copyText(index->Mailbox, state->Mailbox);
  copyText(index->FolderPath, state->FolderPath);
  index->Kind = kind;
}

// The thread's current item belongs to the folder it opens now.
void freshItem(StoreThreadState* state, int32_t kind) {
  ForgetThreadItem(state);
  // Clearing leaves kind 0, so the caller's kind has to be set after it.
  ClearItemRecord(&state->CurrentFolderItem);
  state->CurrentFolderItem.Kind = kind;
}

// Gives up the thread's index when the thread holds another one.
void leaveOtherIndex(StoreThreadState* state, const char* message, bool debugger) {
  if (debugger)
    fprintf(stderr, "%s\n", message);
  else
    printf("%s\n", message);
  // The item goes before the index, because its node points into the index's document, which may
  // not outlive the release.
  ForgetThreadItem(state);
  // Key and index are cleared only when the release succeeds. The emptied key then differs from
  // the new one, which makes the open start with a fresh item.
  if (ReleaseStoreIndexFromThread(state)) {
    state->CacheKey[0] = '\0';
    state->Index = nullptr;
  }
}

bool lockLibrary(MutexHandle mutex) {
  int waited = WaitForMutex(mutex, -1);
  if (waited == WAIT_ACQUIRED) return true;
  // An abandoned wait still hands over the mutex, so it is given back before failure is reported;
  // otherwise this thread would keep it and block the others. Callers own the mutex only after
  // true.
  if (waited == WAIT_ABANDONED_RESULT) ReleaseMutexHandle(mutex);
  return false;
}

StoreThreadState* threadWithIndex() {
  StoreThreadState* state = ExistingThreadState();
  return state && state->Index ? state : nullptr;
}

int32_t itemKind(StoreThreadState* state) {
  StoreItemRecord& item = state->CurrentFolderItem;
  // Kind -1 stands for the folder's kind. The answer is kept in the record, so later calls see the
  // real kind.
  if (item.Kind == -1) item.Kind = state->Index->Kind;
  return item.Kind;
}

// Reads the value in its stored type, then converts it to the type callers expect. A type size of
// -1 means text of any length, read into a block of its own; a positive size gets a zeroed buffer
// in which ReadItemValue keeps one character less, 19 for a size of 20.
int getMessageProperty(StoreItemRecord* item, const char* name, void** value, int32_t* size) {
  PropertyMapEntry entry;
  if (!LookupMessageProperty(name, &entry)) return -1;
  int storedSize = PropertyTypeSize(entry.StoredType);
  void* stored = nullptr;
  if (storedSize == -1) {
    char* text = nullptr;
    if (!ReadItemValueAlloc(item, entry.ElementName, &text, nullptr)) return -1;
    stored = text;
  } else {
    if (storedSize <= 0) return -1;
    stored = calloc(1, static_cast<size_t>(storedSize));
    if (!stored) return -1;
    if (!ReadItemValue(item, entry.ElementName, static_cast<char*>(stored), storedSize)) {
      free(stored);
      return -1;
    }
  }
  int32_t valueSize = PropertyTypeSize(entry.ValueType);
  // Set before the conversion, so a result of 1 still reports the type's size, -1 for text of any
  // length. After a successful conversion that -1 is replaced by the length plus one: "Inbox"
  // gives 6.
  if (size) *size = valueSize;
  void* converted = nullptr;
  int result = ConvertPropertyValue(entry.StoredType, entry.ValueType, stored, &converted);
  if (result == -1) {
    free(stored);
    return 1;
  }
  // With 2 the converted value is a block of its own and stored is done with. Otherwise stored
  // itself is handed on as the value, and freeing it would leave the caller a dead pointer.
  if (result == 2) free(stored);
  *value = converted;
  if (valueSize == -1 && size) *size = static_cast<int32_t>(strlen(static_cast<char*>(converted)) + 1);
  return 2;
}

int valueTypeIn(int32_t kind, const char* name) {
  PropertyMapEntry entry;
  if (kind == STORE_KIND_MESSAGE) return LookupMessageProperty(name, &entry) ? entry.ValueType : 0;
  const ItemKindOperations* operations = ItemKindOperationsFor(kind);
  if (operations && operations->LookupProperty && operations->LookupProperty(name, &entry)) return entry.ValueType;
  return 0;
}

}  // namespace

int StoreFolder_Open(const char* postoffice, const char* mailbox, const char* folderPath, int32_t kind,
                     int32_t mode) {
  StoreThreadState* state = GetThreadState();
  if (!state || !fits(postoffice) || !fits(mailbox) || !fits(folderPath)) return 0;
  copyNames(state, postoffice, mailbox, folderPath);
  // Set before the test for an open folder, so opening the same folder again with another kind
  // changes how its current item is treated, even when the answer is 2.
  state->CurrentFolderItem.Kind = kind;
  char key[1024];
  if (!FolderCacheKey(postoffice, mailbox, folderPath, state->Identity, key)) return 0;
  if (state->Index) {
    if (strcmp(key, state->CacheKey) == 0) {
      // Attached without loading before: a real open loads it now.
      if (state->Index->FolderIndex || mode == kAttachWithoutLoading) {
        printf("StoreFolder_Open::Piggybacking Index\n");
        return 2;
      }
    } else {
      leaveOtherIndex(state, "Thread superceeded current index. Closing Original", false);
    }
  }
  // When the same folder was attached earlier without loading, the keys match and the current item
  // is kept.
  if (strcmp(key, state->CacheKey) != 0) freshItem(state, kind);
  // The key must be in the state before AttachThreadIndex, which is given nothing but the state.
  snprintf(state->CacheKey, sizeof state->CacheKey, "%s", key);
  MutexHandle mutex = IndexCacheMutex();
  if (!lockLibrary(mutex)) {
    printf("StoreFolder_Open::Mutex Time Out\n");
    return 0;
  }
  int attached = AttachThreadIndex(state);
  STOREINDEXTYPE* index = state->Index;
  if (attached && index) {
    // Lock order is library mutex first, record lock second, as in StoreFolder_OpenItem and
    // Store_Save. Taking them the other way round could deadlock with these.
    CachedRecordLock held(index);
    copyNamesInto(index, state, kind);
    StoreIndex_SetPaths(index);
  }
  ReleaseMutexHandle(mutex);
  if (!attached || !index) return 0;
  // The record has its names and paths by now, so a later open under the same key with another
  // mode can load it.
  if (mode == kAttachWithoutLoading) return 2;
  // The record is the thread's own, so it is loaded outside the library mutex.
  CachedRecordLock held(index);
  StoreIndex_Open(index, ZV_STOREINDEX_CHECKDIRTY);
  return 1;
}

int StoreFolder_OpenItem(const char* postoffice, const char* mailbox, const char* folderPath, const char* itemId,
                         int32_t kind) {
  StoreThreadState* state = GetThreadState();
  if (!state || !fits(postoffice) || !fits(mailbox) || !fits(folderPath)) return 0;
  copyNames(state, postoffice, mailbox, folderPath);
  state->CurrentFolderItem.Kind = kind;
  char key[1024];
  if (!ItemCacheKey(postoffice, mailbox, folderPath, itemId, state->Identity, key)) return 0;
  if (state->Index) {
    if (strcmp(key, state->CacheKey) == 0) {
      fprintf(stderr, "StoreFolder_OpenItem::Piggybacking Index\n");
      return 2;
    }
    leaveOtherIndex(state, "StoreFolder_OpenItem::Thread superceeded current index. Closing Original", true);
  }
  MutexHandle mutex = IndexCacheMutex();
  if (!lockLibrary(mutex)) {
    printf("StoreFolder_OpenItem::Mutex Timeout\n");
    return 0;
  }
  if (strcmp(key, state->CacheKey) != 0) freshItem(state, kind);
  snprintf(state->CacheKey, sizeof state->CacheKey, "%s", key);
  int attached = AttachThreadIndex(state);
  STOREINDEXTYPE* index = state->Index;
  if (!attached || !index) {
    ReleaseMutexHandle(mutex);
    return 0;
  }
  CachedRecordLock held(index);
  // With 1 the record is set up here: names, paths and an empty index document for the single
  // item. Any other nonzero answer leaves the record's document as it is.
  if (attached == 1) {
    copyNamesInto(index, state, kind);
    StoreIndex_SetPaths(index);
    xml::XmlDocument* empty = LoadEmptyIndex(nullptr);
    if (!empty) {
      fprintf(stderr, "StoreFolder_OpenItem::Unable to LoadEmptyIndex\n");
      ReleaseMutexHandle(mutex);
      return 0;
    }
    SetIndexDocument(index->FolderIndex, empty);
    // Gives up the reference LoadEmptyIndex returned; from here the document belongs to the
    // record.
    empty->Release();
  }
  StoreItemRecord& item = state->CurrentFolderItem;
  // Copied outright, because CopyIndexNamesToItem would keep names the item already has.
  copyText(item.Postoffice, state->Postoffice);
  copyText(item.Mailbox, state->Mailbox);
  copyText(item.FolderPath, state->FolderPath);
  item.Kind = kind;
  fprintf(stderr, "StoreFolder_OpenItem::Loading Item from Backend into CurrentFolderItem\n");
  // Runs under both the library mutex and the record lock. Its answer is not passed on: the 1
  // below says that the record is attached, not that the item was found.
  StoreIndex_GetItem(index, itemId, &item);
  ReleaseMutexHandle(mutex);
  return 1;
}

int StoreFolder_Close() {
  StoreThreadState* state = threadWithIndex();
  if (!state) return 0;
  ForgetThreadItem(state);
  ReleaseStoreIndexFromThread(state);
  // With the key empty, the next open starts with a cleared item, even for this same folder.
  state->CacheKey[0] = '\0';
  state->Index = nullptr;
  return 1;
}

int StoreFolder_Save() {
  StoreThreadState* state = threadWithIndex();
  if (!state) return 0;
  CachedRecordLock held(state->Index);
  SaveFolderItems(state->Index);
  return 1;
}

int Store_Save() {
  MutexHandle mutex = IndexCacheMutex();
  if (!lockLibrary(mutex)) return 1;
  for (auto& [key, index] : IndexCache()) {
    // The cache also holds folders of other threads, whose calls take this same lock while they
    // work on their record.
    CachedRecordLock held(index);
    SaveFolderItems(index);
  }
  ReleaseMutexHandle(mutex);
  return 1;
}

int StoreFolder_CreateItem(const char* itemId) {
  StoreThreadState* state = threadWithIndex();
  if (!state) return 0;
  CachedRecordLock held(state->Index);
  CopyIndexNamesToItem(state->Index, &state->CurrentFolderItem);
  // An empty or null id creates nothing, and an id the folder already has is selected. The answer
  // is 1 in these cases too.
  CreateItemElement(state->Index, &state->CurrentFolderItem, itemId);
  return 1;
}

int StoreFolder_SelectItem(const char* itemId) {
  StoreThreadState* state = threadWithIndex();
  if (!state) return 0;
  CachedRecordLock held(state->Index);
  CopyIndexNamesToItem(state->Index, &state->CurrentFolderItem);
  // An id that is not found also ends the earlier selection: the item's node becomes null.
  return SelectItemElement(&state->CurrentFolderItem, state->Index, itemId);
}

int StoreFolder_DeleteItem(const char* itemId) {
  StoreThreadState* state = threadWithIndex();
  if (!state) return 0;
  CachedRecordLock held(state->Index);
  // SaveFolderItems skips an index that is not dirty, so without this the deletion would not be
  // committed by a later save.
  state->Index->Dirty = 1;
  CopyIndexNamesToItem(state->Index, &state->CurrentFolderItem);
  DeleteItem(state->Index, &state->CurrentFolderItem, itemId);
  return 1;
}

// Takes a snapshot of the folder's ELEMENT nodes and selects the first. With two items, this call
// selects node 0, StoreFolder_FindNextItem selects node 1, and the call after that sets the node
// to null and returns 0. Elements added later are not in the list until the search starts again.
int StoreFolder_FindFirstItem() {
  StoreThreadState* state = threadWithIndex();
  if (!state) return 0;
  CachedRecordLock held(state->Index);
  state->CurrentFolderItem.Kind = state->Index->Kind;
  xml::XmlDocument* document = state->Index->FolderIndex;
  if (!document) return 0;
  delete state->FindList;
  state->FindList = new ItemFindList;
  xml::XmlNode* root = document->DocumentElement();
  if (root && xml::NodeName(root) == "BASEELEMENT")
    for (xml::XmlNode* e = xml::FirstChildElement(root, "ELEMENT"); e; e = xml::NextSiblingElement(e, "ELEMENT"))
      state->FindList->nodes.push_back(e);
  if (state->FindList->nodes.empty()) {
    state->CurrentFolderItem.Node = nullptr;
    return 0;
  }
  state->CurrentFolderItem.Node = state->FindList->nodes[state->FindList->next++];
  return 1;
}

int StoreFolder_FindNextItem() {
  StoreThreadState* state = threadWithIndex();
  if (!state || !state->FindList) return 0;
  CachedRecordLock held(state->Index);
  ItemFindList* list = state->FindList;
  state->CurrentFolderItem.Node = list->next < list->nodes.size() ? list->nodes[list->next++] : nullptr;
  return state->CurrentFolderItem.Node ? 1 : 0;
}

int StoreFolder_FindClose() {
  StoreThreadState* state = threadWithIndex();
  if (!state) return 0;
  ForgetThreadItem(state);
  return 1;
}

int StoreItem_GetProperty(const char* name, void** value, int32_t* size) {
  // Cleared before any test, so the caller can free the value whatever the result.
  if (value) *value = nullptr;
  StoreThreadState* state = threadWithIndex();
  if (!state || !value) return 0;
  CachedRecordLock held(state->Index);
  StoreItemRecord* item = &state->CurrentFolderItem;
  int32_t kind = itemKind(state);
  if (kind < 0 || kind > 3) return 0;
  CopyIndexNamesToItem(state->Index, item);
  if (kind != STORE_KIND_MESSAGE) {
    const ItemKindOperations* operations = ItemKindOperationsFor(kind);
    if (!operations || !operations->GetProperty) return 0;
    return operations->GetProperty(state->Index, item, name, value, size);
  }
  return getMessageProperty(item, name, value, size);
}

// For messages, a given itemId is selected or created first, and an empty one means the current
// item. Other kinds get the id and the name passed through to their own SetProperty, and 0 is
// returned when they have none.
int StoreItem_SetProperty(const char* itemId, const char* name, const char* value) {
  StoreThreadState* state = threadWithIndex();
  if (!state) return 0;
  CachedRecordLock held(state->Index);
  StoreItemRecord* item = &state->CurrentFolderItem;
  int32_t kind = itemKind(state);
  CopyIndexNamesToItem(state->Index, item);
  if (!IsMessageKind(kind)) {
    const ItemKindOperations* operations = ItemKindOperationsFor(kind);
    if (!operations || !operations->SetProperty) return 0;
    return operations->SetProperty(state->Index, item, itemId, name, value);
  }
  return SetItemElementText(state->Index, item, itemId, name, value);
}

int StoreItem_FreeProperty(void* value) {
  free(value);
  return 1;
}

int StoreItem_SaveToStore() {
  StoreThreadState* state = threadWithIndex();
  if (!state) return 0;
  CachedRecordLock held(state->Index);
  CopyIndexNamesToItem(state->Index, &state->CurrentFolderItem);
  // Saves this one item through its kind; the ZV_STATUS mark and the commit of the index are left
  // to StoreFolder_Save.
  SaveItem(&state->CurrentFolderItem);
  return 1;
}

int StoreItemProperty_GetType(const char* name, int32_t kind) {
  // For these three kinds only the kind's own table counts, and an unknown name gives 1. Any other
  // kind searches all three in the order below, so a name found in several gets the message type,
  // and an unknown name gives 0.
  if (kind == STORE_KIND_MESSAGE || kind == STORE_KIND_CONTACT || kind == STORE_KIND_APPOINTMENT) {
    int type = valueTypeIn(kind, name);
    return type ? type : 1;
  }
  for (int32_t table : {STORE_KIND_MESSAGE, STORE_KIND_CONTACT, STORE_KIND_APPOINTMENT})
    if (int type = valueTypeIn(table, name)) return type;
  return 0;
}

}  // namespace zv::store
