// Stamps and sizes of a folder's index file and the small file-time helpers
// the index code shares.
#pragma once

#include <cstdint>
#include <string>

namespace zv::store {

// 1 when <folder>/_index.xml exists, tested while holding <folder>/_index.blk;
// 0 also when the lock cannot be taken.
int IndexExistsUnderLock(const std::string& folderDirectory);
// MS-DOS stamp of <folder>/_index.xml; 0 when missing.
uint32_t IndexFileTime(const std::string& folderDirectory);
// Size of <folder>/_index.xml in bytes; 0 when missing.
int32_t IndexFileSize(const std::string& folderDirectory);
// Both with one look at the file: false (and zeros) when it is not there.
bool IndexFileTimeAndSize(const std::string& folderDirectory, uint32_t& time, int32_t& size);
uint32_t GetFileDosTime(const std::string& path);
// The same stamp read from an open descriptor, else from the listing.
uint32_t GetFileDosTimeShared(const std::string& path);
// Sets the file's access and write times to now. 1 when set.
int TouchFile(const std::string& path);
// What the folder's UIDs are numbered under (its UIDVALIDITY, and the key
// of its files' X-UID lines): the low 32 bits of the folder's creation time
// as a file time (100 ns units since 1601). Where the file system keeps no
// birth time it comes from the folder's inode, which lasts as long as the
// folder does: never from a time that moves when a message comes or goes.
// 0 when the folder is missing.
uint32_t FolderCreationKey(const std::string& folderDirectory);
// False: folders are keyed as on a file system without birth times (tests).
void SetFolderBirthTimesUsed(bool used);

}  // namespace zv::store
