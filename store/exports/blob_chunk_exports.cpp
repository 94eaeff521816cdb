// ZVAISP exports of the chunked bad mail files, each run on the selected
// host or here; the reading ones take the remote reply's record back.
#include "platform/export.h"
#include "store/files/blob_chunks.h"
#include "store/frame/host_forwarding.h"

using namespace zv::store;

ZV_EXTERN_C int BLOBWriteFirstChunk(BLOBChunk* chunk) {
  if (!chunk) return 0;
  return RouteStoreCall("BLOBWriteFirstChunk", {SentRecord(chunk)},
                        [&] { return zv::store::BLOBWriteFirstChunk(*chunk); });
}

ZV_EXTERN_C int BLOBWriteNextChunk(BLOBChunk* chunk) {
  if (!chunk) return 0;
  return RouteStoreCall("BLOBWriteNextChunk", {SentRecord(chunk)},
                        [&] { return zv::store::BLOBWriteNextChunk(*chunk); });
}

ZV_EXTERN_C int BLOBGetFirstChunk(BLOBChunk* chunk) {
  if (!chunk) return 0;
  return RouteStoreCall("BLOBGetFirstChunk", {ReturnedRecord(chunk)},
                        [&] { return zv::store::BLOBGetFirstChunk(*chunk); });
}

ZV_EXTERN_C int BLOBGetNextChunk(BLOBChunk* chunk) {
  if (!chunk) return 0;
  return RouteStoreCall("BLOBGetNextChunk", {ReturnedRecord(chunk)},
                        [&] { return zv::store::BLOBGetNextChunk(*chunk); });
}

ZV_EXTERN_C int BLOBGetSize(BLOBChunk* chunk) {
  if (!chunk) return 0;
  return RouteStoreCall("BLOBGetSize", {ReturnedRecord(chunk)}, [&] { return zv::store::BLOBGetSize(*chunk); });
}
