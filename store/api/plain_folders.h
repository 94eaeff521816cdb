// Plain folders: the directories below a path that the caller names, with
// none of the mailbox rules, indexes or special names of the folder tree.
// The IMAP service lists a mailbox's folders this way. A PlainFolderRecord
// holds a directory path and one entry below it.
//
// Paths must lie below the store's mail root (checked on the path as
// written and again with links resolved), names must pass zv::names; other
// records fail (0) before any file is touched.
//
// The listing gives the entries whose names have no extension ("<path>\*."):
// folders and extension-less files, the "." and ".." entries first, never
// "Sent.Old". Each thread runs one listing of its own.
#pragma once

#include <cstddef>
#include <string>

extern "C" {

struct PlainFolderRecord {
  char Path[1024];
  char Name[516];
};

}  // extern "C"

static_assert(sizeof(PlainFolderRecord) == 1540);
static_assert(offsetof(PlainFolderRecord, Name) == 1024);

namespace zv::store {

int FolderAdd(const PlainFolderRecord& record);
int FolderGet(PlainFolderRecord& record);
int FolderRemove(const PlainFolderRecord& record);
int FolderEdit(const PlainFolderRecord& oldRecord, const PlainFolderRecord& newRecord);
int FolderFindFirst(PlainFolderRecord& record);
int FolderFindNext(PlainFolderRecord& record);
// Ends the thread's listing; 0 also when one was open.
int FolderFindClose(const PlainFolderRecord& record);

// The directory the record's path names on disk, checked as above; "" when refused.
std::string PlainFolderDirectory(const PlainFolderRecord& record);

}  // namespace zv::store
