// ZVAISP exports of the message item lists, chunked item files and the
// message file search, each run on the selected host or here.
#include "platform/export.h"
#include "store/api/message_files.h"
#include "store/frame/host_forwarding.h"
#include "store/index/message_lists.h"

using namespace zv::store;

ZV_EXTERN_C int MessageItemFindFirst(MessageListQuery* query, MessageItemRecord* item) {
  if (!query || !item) return 0;
  return RouteStoreCall("MessageItemFindFirst", {SentRecord(query), ReturnedRecord(item)},
                        [&] { return zv::store::MessageItemFindFirst(*query, *item); });
}

ZV_EXTERN_C int MessageItemFindNext(MessageListQuery* query, MessageItemRecord* item) {
  if (!query || !item) return 0;
  return RouteStoreCall("MessageItemFindNext", {SentRecord(query), ReturnedRecord(item)},
                        [&] { return zv::store::MessageItemFindNext(*item); });
}

ZV_EXTERN_C int MessageItemFindClose(MessageListQuery* query) {
  if (!query) return 0;
  return RouteStoreCall("MessageItemFindClose", {SentRecord(query)}, [&] { return zv::store::MessageItemFindClose(); });
}

ZV_EXTERN_C int MessageItemListSetPosition(int32_t* position) {
  if (!position) return 0;
  return RouteStoreCall("MessageItemListSetPosition", {SentRecord(position)},
                        [&] { return zv::store::MessageItemListSetPosition(*position); });
}

ZV_EXTERN_C int MessageItemListGetLength(MessageListQuery* query) {
  if (!query) return 0;
  return RouteStoreCall("MessageItemListGetLength", {SentRecord(query)},
                        [&] { return zv::store::MessageItemListGetLength(*query); });
}

ZV_EXTERN_C int MessageItemListGetNewLength(MessageListQuery* query) {
  if (!query) return 0;
  return RouteStoreCall("MessageItemListGetNewLength", {SentRecord(query)},
                        [&] { return zv::store::MessageItemListGetNewLength(*query); });
}

ZV_EXTERN_C int MessageItemListGetUnReadLength(MessageListQuery* query) {
  if (!query) return 0;
  return RouteStoreCall("MessageItemListGetUnReadLength", {SentRecord(query)},
                        [&] { return zv::store::MessageItemListGetUnReadLength(*query); });
}

ZV_EXTERN_C int MessageItemBLOBWriteFirstChunk(MessageItemBLOBChunk* chunk) {
  if (!chunk) return 0;
  return RouteStoreCall("MessageItemBLOBWriteFirstChunk", {SentRecord(chunk)},
                        [&] { return zv::store::MessageItemBLOBWriteFirstChunk(*chunk); });
}

ZV_EXTERN_C int MessageItemBLOBWriteNextChunk(MessageItemBLOBChunk* chunk) {
  if (!chunk) return 0;
  return RouteStoreCall("MessageItemBLOBWriteNextChunk", {SentRecord(chunk)},
                        [&] { return zv::store::MessageItemBLOBWriteNextChunk(*chunk); });
}

ZV_EXTERN_C int MessageItemBLOBGetFirstChunk(MessageItemBLOBChunk* chunk) {
  if (!chunk) return 0;
  return RouteStoreCall("MessageItemBLOBGetFirstChunk", {ReturnedRecord(chunk)},
                        [&] { return zv::store::MessageItemBLOBGetFirstChunk(*chunk); });
}

ZV_EXTERN_C int MessageItemBLOBGetNextChunk(MessageItemBLOBChunk* chunk) {
  if (!chunk) return 0;
  return RouteStoreCall("MessageItemBLOBGetNextChunk", {ReturnedRecord(chunk)},
                        [&] { return zv::store::MessageItemBLOBGetNextChunk(*chunk); });
}

ZV_EXTERN_C int MessageItemBLOBGetSize(MessageItemBLOBChunk* chunk) {
  if (!chunk) return 0;
  return RouteStoreCall("MessageItemBLOBGetSize", {ReturnedRecord(chunk)},
                        [&] { return zv::store::MessageItemBLOBGetSize(*chunk); });
}

ZV_EXTERN_C int MessagesFindFirst(MessageFileRecord* record) {
  if (!record) return 0;
  return RouteStoreCall("MessagesFindFirst", {ReturnedRecord(record)},
                        [&] { return zv::store::MessagesFindFirst(*record); });
}

ZV_EXTERN_C int MessagesFindNext(MessageFileRecord* record) {
  if (!record) return 0;
  return RouteStoreCall("MessagesFindNext", {ReturnedRecord(record)},
                        [&] { return zv::store::MessagesFindNext(*record); });
}
