// The subfolder list of a store directory. `_folder.xml` keeps the names of
// the directory's subdirectories on one line:
//   <folderindex><folder><name><![CDATA[Inbox]]></name></folder>...</folderindex>
// and `_folder.dty` ("DIRTY") beside it says the list must be rebuilt from
// the disk before its next use. Each thread caches the lists it has read
// (FolderListCache), sorted in byte order without duplicates, and reuses a
// clean directory's list without reading the disk again; it also keeps one
// enumeration cursor over such a list.
//
// At a mailbox's top level the ten special folders are written in their
// canonical case ("Inbox", "Sent Items", ...) whatever their case on disk.
#pragma once

#include <string>
#include <vector>

namespace zv::store {

constexpr const char* kFolderListFileName = "_folder.xml";
constexpr const char* kFolderDirtyFileName = "_folder.dty";
constexpr int kSpecialFolderCount = 10;
extern const char* const kSpecialFolderNames[kSpecialFolderCount];

// The special folder name that equals name without regard to case, else name.
std::string CanonicalFolderName(const std::string& name);

// Writes `_folder.dty`; a flag that cannot be written is ignored.
void MarkHierarchyDirty(const std::string& directory);
// `_folder.xml` anew from the directory's subdirectories. 1 written, 0 not.
int RebuildFolderList(const std::string& directory, bool canonical);
// `_folder.xml` into the thread's cache. 1 loaded; 0 after printing why,
// the directory's cached list then being empty.
int LoadFolderList(const std::string& directory);
// The directory's list: rebuilt when dirty, else from the thread's cache or
// the file. 0 when it cannot be had.
int GetSubfolderList(const std::string& directory, bool canonical, std::vector<std::string>& names);

// The thread's enumeration: the first name of the directory's list, then
// the name after the last one returned (so a list rebuilt in between is
// continued where it was left). 1 with the name, 0 at the end or on failure.
int FirstSubfolder(const std::string& directory, bool canonical, std::string& name);
int NextSubfolder(const std::string& directory, bool canonical, std::string& name);

// The one-line text of `_folder.xml` for these names.
std::string FolderListText(const std::vector<std::string>& names);

}  // namespace zv::store
