// Files of the bad mail directory copied whole in pieces of up to 8192
// bytes through a fixed record, locally or from another host: a reader calls
// BLOBGetFirstChunk and then BLOBGetNextChunk until it gives 0; a writer
// BLOBWriteFirstChunk with the first piece and BLOBWriteNextChunk with each
// further one. The read position is the calling thread's (one read at a
// time per thread); BLOBGetSize ends it.
//
// Only files inside the bad mail directory (`Bad Mail Directory`, as read at
// library start) are served: the path must start with that folder and a
// separator, hold no "..", "\\" or "//", and still lie inside once links are
// resolved. Refused paths give 0 and touch nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" {

struct BLOBChunk {
  char FilePath[1024];
  unsigned char Data[8192];
  int32_t Length;  // bytes of Data in use; the file's size for BLOBGetSize
};

}  // extern "C"

static_assert(sizeof(BLOBChunk) == 9220);
static_assert(offsetof(BLOBChunk, Data) == 1024);
static_assert(offsetof(BLOBChunk, Length) == 9216);

namespace zv::store {

constexpr int32_t kBLOBChunkSize = 8192;

// The path rule: true when the path names a file inside the bad mail
// directory (resolved is then its path on disk).
bool IsBadMailPath(const std::string& path, std::string* resolved = nullptr);

// 1 written; 0 for a refused path or length, or a file that could not be
// written (a first chunk leaves the old file; a further chunk leaves the
// file as it was before the call).
int BLOBWriteFirstChunk(const BLOBChunk& chunk);
int BLOBWriteNextChunk(const BLOBChunk& chunk);
// 1 with Data and Length; 0 at the end of the file, on failure or without
// a read in progress.
int BLOBGetFirstChunk(BLOBChunk& chunk);
int BLOBGetNextChunk(BLOBChunk& chunk);
// Length = the file's size (0 when missing) for an accepted path; ends the
// thread's read. Always 0.
int BLOBGetSize(BLOBChunk& chunk);

}  // namespace zv::store
