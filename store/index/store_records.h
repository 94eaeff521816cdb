// Records of the store that callers allocate and pass in: STOREINDEXTYPE (one
// open folder index) and StoreItemRecord (one item of an open folder).
//
// The document and node members point into the store's XML wrapper and are
// only ever touched by the store itself: documents hold a reference each
// (FolderIndex and SortedIndex may share one document), nodes belong to
// their document and are valid while it is loaded. A record is zero-filled
// before its first use.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zv::store::xml {
class XmlDocument;
}
struct _xmlNode;

extern "C" {

typedef zv::store::xml::XmlDocument* StoreDocumentPointer;
typedef struct _xmlNode* StoreNodePointer;

// Item kinds, one numbering throughout the store.
enum { STORE_KIND_MESSAGE = 0, STORE_KIND_CONTACT = 1, STORE_KIND_APPOINTMENT = 2, STORE_KIND_TASK = 3 };

struct StoreIndexNodeGroup {
  StoreNodePointer IndexNode;
  int32_t Reserved1;
  int32_t Reserved2;
  char ReservedText[4096];
};

struct STOREINDEXTYPE {
  char Reserved[1024];
  char Postoffice[1024];
  char Mailbox[1024];
  char FolderPath[1024];
  StoreDocumentPointer FolderIndex;
  int32_t FolderLength;  // ELEMENT children of FolderIndex when loaded
  StoreDocumentPointer SortedIndex;
  int32_t IndexLength;  // ELEMENT children of SortedIndex
  char FolderDirectory[1024];
  char Reserved2[260];
  int32_t Dirty;
  int32_t ReservedWord;
  int32_t LastUID;
  int32_t IndexTime;  // MS-DOS stamp of _index.xml when loaded; -1 missing; 0 before the first load
  StoreNodePointer IndexNode;  // the element most recently inserted into FolderIndex
  int32_t IndexNodeReserved1;
  int32_t IndexNodeReserved2;
  char IndexNodeReservedText[4096];
  StoreIndexNodeGroup CurrentSortedIndexNode;  // .IndexNode: last element appended to SortedIndex
  int32_t IndexSize;
  int32_t Kind;            // 0 mail, 1 contacts, 2 calendar, 3 tasks; others count as mail
  int32_t ReferenceCount;  // attachments in the process's index cache
};

struct StoreItemRecord {
  StoreNodePointer Node;  // the item's ELEMENT in its folder document
  int32_t Reserved;
  int32_t Kind;  // -1 until set
  char Postoffice[1024];
  char Mailbox[1024];
  char FolderPath[1024];
  char FolderDirectory[1024];  // filled when first needed
};

}  // extern "C"

static_assert(sizeof(void*) == 8, "the record layouts below are those of the 64-bit build");
static_assert(offsetof(STOREINDEXTYPE, FolderIndex) == 4096);
static_assert(offsetof(STOREINDEXTYPE, FolderLength) == 4104);
static_assert(offsetof(STOREINDEXTYPE, SortedIndex) == 4112);
static_assert(offsetof(STOREINDEXTYPE, FolderDirectory) == 4124);
static_assert(offsetof(STOREINDEXTYPE, Dirty) == 5408);
static_assert(offsetof(STOREINDEXTYPE, IndexTime) == 5420);
static_assert(offsetof(STOREINDEXTYPE, IndexNode) == 5424);
static_assert(offsetof(STOREINDEXTYPE, CurrentSortedIndexNode) == 9536);
static_assert(offsetof(STOREINDEXTYPE, IndexSize) == 13648);
static_assert(offsetof(STOREINDEXTYPE, ReferenceCount) == 13656);
static_assert(sizeof(STOREINDEXTYPE) == 13664);
static_assert(offsetof(StoreItemRecord, Kind) == 12);
static_assert(offsetof(StoreItemRecord, FolderDirectory) == 3088);
static_assert(sizeof(StoreItemRecord) == 4112);
