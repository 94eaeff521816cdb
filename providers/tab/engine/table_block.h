// The writer's block of a table: <table>.BLK, created exclusively, exists while
// a writer holds the table. Writers of one table are serialised machine-wide
// by that exclusive create; readers wait while the file exists.
//
// The holder also keeps the block file open with an advisory lock (flock) for
// as long as it holds the block, even when the caller asked for no handle.
// Whoever meets an old block (a writer that waited its full time, a reader
// that waited too long) removes it only when that lock can be taken, so a dead
// holder's block is taken over and a live holder's block never is.
#pragma once

#include <string_view>

namespace zv::tab {

// The open block file of a held block, for callers that keep it.
struct TableBlock {
  int fd = -1;
};

// Creates <table>.BLK, waiting up to `Write Wait Timeout` + 1 seconds and
// taking over a stale block of a dead holder. With `keep` and a handle place
// the open block goes to the caller; otherwise the engine keeps it for the
// calling thread until ReleaseTableBlock. 1 when the block is held.
int AcquireTableBlock(std::string_view table, TableBlock* handle = nullptr, bool keep = false);

// Deletes <table>.BLK. When the calling thread holds the block (through the
// handle, or kept by the engine) its own block is deleted; otherwise the block
// is removed only when its holder is gone. 1 when the file was deleted.
int ReleaseTableBlock(std::string_view table, TableBlock* handle = nullptr);

// 1 when <table>.BLK exists at the moment of the call.
int IsTableBlocked(std::string_view table);

// Waits while <table>.BLK exists; after `Read Wait Timeout` + 1 seconds it
// tries to remove the block and stops waiting either way.
void WaitForTableUnblocked(std::string_view table);

// Forgets a block this thread holds without deleting the file (the file has
// gone, or was never ours): closes the handle or the kept block.
void DropTableBlock(std::string_view table, TableBlock* handle);

}  // namespace zv::tab
