// Index record initialisation and release.
#include "store/index/index_record.h"

#include <cstdio>
#include <cstring>

#include "store/frame/store_log.h"
#include "store/frame/thread_state.h"

namespace zv::store {

void SetIndexDocument(StoreDocumentPointer& slot, xml::XmlDocument* document) {
  if (slot == document) return;
  if (document) document->AddRef();
  xml::XmlDocument* old = slot;
  slot = document;
  if (old) old->Release();
}

void ForgetRemovedNode(STOREINDEXTYPE* index, const xml::XmlNode* removed) {
  if (!index || !removed) return;
  if (xml::IsWithin(index->IndexNode, removed)) index->IndexNode = nullptr;
  if (xml::IsWithin(index->CurrentSortedIndexNode.IndexNode, removed)) index->CurrentSortedIndexNode.IndexNode = nullptr;
  StoreThreadState* state = ExistingThreadState();
  if (!state || state->Index != index) return;
  if (xml::IsWithin(state->CurrentFolderItem.Node, removed)) state->CurrentFolderItem.Node = nullptr;
  if (ItemFindList* list = state->FindList) {
    for (size_t i = 0; i < list->nodes.size();) {
      if (xml::IsWithin(list->nodes[i], removed)) {
        list->nodes.erase(list->nodes.begin() + static_cast<std::ptrdiff_t>(i));
        if (i < list->next) --list->next;
      } else {
        ++i;
      }
    }
  }
}

void ForgetAllNodes(STOREINDEXTYPE* index) {
  if (!index) return;
  index->IndexNode = nullptr;
  index->CurrentSortedIndexNode.IndexNode = nullptr;
  StoreThreadState* state = ExistingThreadState();
  if (state && state->Index == index) ForgetThreadItem(state);
}

int StoreIndexRelease(STOREINDEXTYPE* index) {
  if (!index) {
    StoreLog(8, "StoreIndex_Release::WARNING!: StoreIndex is NULL when passed to StoreIndex_Release on folder %s", "");
    return 0;
  }
  // Nodes belong to their documents and go with them.
  ForgetAllNodes(index);
  SetIndexDocument(index->FolderIndex, nullptr);
  SetIndexDocument(index->SortedIndex, nullptr);
  index->Reserved[0] = '\0';
  index->IndexSize = 0;
  index->IndexTime = 0;
  index->ReservedWord = 0;
  return 1;
}

int StoreIndexInit(STOREINDEXTYPE* index) {
  if (!index) {
    printf("WARNING!: StoreIndex is NULL when passed to StoreIndex_Init\n");
    return 0;
  }
  StoreIndexRelease(index);
  index->FolderLength = 0;
  index->IndexLength = 0;
  index->Dirty = 0;
  index->ReservedWord = 0;
  index->LastUID = 0;
  index->IndexTime = 0;
  index->IndexSize = 0;
  index->Kind = 0;
  index->ReferenceCount = 0;
  index->Reserved[0] = '\0';
  index->Reserved2[0] = '\0';
  index->Postoffice[0] = '\0';
  index->Mailbox[0] = '\0';
  index->FolderPath[0] = '\0';
  index->FolderDirectory[0] = '\0';
  return 1;
}

}  // namespace zv::store
