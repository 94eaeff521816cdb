// Message item lists: a flat, stateful walk over the elements of one
// folder's `_index.xml` (or of what a caller's XSLT stylesheet makes of it,
// run without any file or network access), its counts of all, new and
// unread items, and an item file read and written in 8192-byte chunks.
// Listings and chunk offsets are kept per thread, so two threads never move
// each other's position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" {

struct MessageListQuery {
  char FolderPath[1024];  // "\" or "/" for the top level, "\Inbox\Sub", "Public/<path>"
  char Postoffice[128];
  char Mailbox[128];
  char Stylesheet[4096];  // XSLT text (Windows-1252) applied to the index; empty lists it unchanged
  int32_t Rescan;
};

struct MessageItemRecord {
  int32_t Reserved;
  int32_t UID;
  char ID[128];
  char XML[2048];
};

struct MessageItemBLOBChunk {
  char Postoffice[128];
  char Mailbox[128];
  char FolderPath[1024];
  char ItemFileName[128];
  unsigned char Data[8192];
  int32_t ByteCount;
};

}  // extern "C"

static_assert(sizeof(MessageListQuery) == 5380);
static_assert(offsetof(MessageListQuery, Stylesheet) == 1280);
static_assert(offsetof(MessageListQuery, Rescan) == 5376);
static_assert(sizeof(MessageItemRecord) == 2184);
static_assert(offsetof(MessageItemRecord, ID) == 8);
static_assert(offsetof(MessageItemRecord, XML) == 136);
static_assert(sizeof(MessageItemBLOBChunk) == 9604);
static_assert(offsetof(MessageItemBLOBChunk, ItemFileName) == 1280);
static_assert(offsetof(MessageItemBLOBChunk, Data) == 1408);
static_assert(offsetof(MessageItemBLOBChunk, ByteCount) == 9600);

namespace zv::store {

// The folder directory of a query; false for a refused path.
bool MessageListDirectory(const char* postoffice, const char* mailbox, const char* folderPath,
                          std::string& directory);

// 1 and the first / next item of this thread's listing, or 0 (the listing
// then ends). The listing is BASEELEMENT/ELEMENT of the index or, with a
// stylesheet, of its output; a stylesheet that is not well-formed or not
// usable, or whose transformation fails, gives 0. A missing index is
// rebuilt first (the Contacts folder by the contact scan, the Calendar
// folder from its buckets). IDs and XML texts too long for their fields
// are cut.
int MessageItemFindFirst(const MessageListQuery& query, MessageItemRecord& item);
int MessageItemFindNext(MessageItemRecord& item);
int MessageItemFindClose();
int MessageItemListSetPosition(int32_t position);

// All items; items whose FLAGSTATUS holds \RECENT; items with a READ child
// other than 1. With a listing open in this thread the length is that of
// the listing, and the new or unread count narrows the listing to those items.
int MessageItemListGetLength(const MessageListQuery& query);
int MessageItemListGetNewLength(const MessageListQuery& query);
int MessageItemListGetUnReadLength(const MessageListQuery& query);

// Chunked item files. Writes give 1 when the bytes were written, 0 when the
// file could not be opened or written (the first chunk replaces the file
// whole). Reads give 1 with data, 0 at the end or for a missing file.
int MessageItemBLOBWriteFirstChunk(const MessageItemBLOBChunk& chunk);
int MessageItemBLOBWriteNextChunk(const MessageItemBLOBChunk& chunk);
int MessageItemBLOBGetFirstChunk(MessageItemBLOBChunk& chunk);
int MessageItemBLOBGetNextChunk(MessageItemBLOBChunk& chunk);
// The file's size in the byte count (0 when missing); always 0.
int MessageItemBLOBGetSize(MessageItemBLOBChunk& chunk);

}  // namespace zv::store
