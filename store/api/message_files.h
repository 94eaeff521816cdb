// Message files: the entries of one directory below the store's mail root,
// walked one record at a time. A record's path names a directory (every
// entry is searched, as "<path>\*.*") or, when it contains "*", a pattern
// in its last component ("<dir>\*.MAI"), matched as Windows wildcards are.
//
// Every matching entry comes back, folders and the "." and ".." entries
// included: those two first, then the rest in the sorted order the platform
// lists folders in (by upper-cased name). Folders have size 0. Each thread
// runs one search of its own.
//
// The directory must be one of the host's folders of server_folders.h (the
// mail root, the queues, the bad mail, quarantine and administration log
// folders) or lie below one, checked as written and again with links
// resolved; any other path finds nothing (0).
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct MessageFileRecord {
  char Path[1024];  // a directory, or a pattern when it contains "*"
  int32_t Size;     // bytes, at most INT32_MAX
  int32_t Created;  // seconds since 1970 UTC, -1 where the file system keeps none
  char Name[128];
};

}  // extern "C"

static_assert(sizeof(MessageFileRecord) == 1160);
static_assert(offsetof(MessageFileRecord, Size) == 1024);
static_assert(offsetof(MessageFileRecord, Created) == 1028);
static_assert(offsetof(MessageFileRecord, Name) == 1032);

namespace zv::store {

// 1 with the first / next entry in the record's Size, Created and Name, or
// 0 (no match, a refused path, or the end: the search is then closed).
int MessagesFindFirst(MessageFileRecord& record);
int MessagesFindNext(MessageFileRecord& record);

}  // namespace zv::store
