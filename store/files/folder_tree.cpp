// Folders of a mailbox, of the public folders and of the contact root.
#include "store/files/folder_tree.h"

#include <sys/stat.h>

#include <climits>

#include "platform/names.h"
#include "platform/paths.h"
#include "store/api/mail_layout.h"
#include "store/api/store_settings.h"
#include "store/common/file_management.h"
#include "store/files/delivered_counters.h"
#include "store/files/flag_files.h"
#include "store/files/folder_list.h"
#include "store/files/record_fields.h"
#include "store/index/folder_counts.h"
#include "store/index/index_document.h"
#include "store/index/index_files.h"

namespace zv::store {
namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

bool isTopLevel(const std::string& folderPath) { return folderPath == "\\" || folderPath == "/"; }

struct FolderNames {
  std::string postoffice;
  std::string mailbox;
  std::string folderPath;
  std::string name;
};

bool readNames(const StoreFolderRecord& record, FolderNames& names) {
  return ReadRecordText(record.Postoffice, names.postoffice) && ReadRecordText(record.Mailbox, names.mailbox) &&
         ReadRecordText(record.FolderPath, names.folderPath) && ReadRecordText(record.Name, names.name);
}

// The directory of the folder path; areaRoot tells that it is the mailbox
// directory, PUBROOT or VCFROOT itself.
bool folderDirectory(const FolderNames& names, std::string& directory, bool& areaRoot) {
  directory.clear();
  FolderRules rules;
  rules.contacts = true;
  FolderPlace place;
  const MailLayout layout = MailLayout::current();
  if (!layout.placeFolder(names.postoffice, names.mailbox, names.folderPath, rules, place)) {
    // Below the mailbox one leading separator is dropped as well.
    std::string rest = names.folderPath;
    if (rest.empty() || !isSeparator(rest.front())) return false;
    rest.erase(0, 1);
    if (!layout.placeFolder(names.postoffice, names.mailbox, rest, rules, place) || place.area != FolderArea::Mailbox)
      return false;
  }
  directory = place.directory;
  areaRoot = place.directory == zv::path::resolve(place.root);
  // A composition beyond the system's limit fails rather than being cut.
  if (directory.empty() || directory.size() >= PATH_MAX) {
    directory.clear();
    return false;
  }
  return true;
}

struct FolderTarget {
  std::string directory;  // of the folder path
  std::string path;       // the folder itself
  std::string parent;     // whose subfolder list changes
  bool areaRoot = false;  // path is the mailbox directory, PUBROOT or VCFROOT
};

// canonical: the special names of a mailbox's top level take their
// canonical case. alwaysAppend: an empty name still names the directory
// itself as its own parent's child, as a copy into a directory does.
bool folderTarget(const StoreFolderRecord& record, bool canonical, bool alwaysAppend, FolderTarget& target) {
  FolderNames names;
  bool directoryIsRoot = false;
  if (!readNames(record, names) || !folderDirectory(names, target.directory, directoryIsRoot)) return false;
  std::string name = canonical && isTopLevel(names.folderPath) ? CanonicalFolderName(names.name) : names.name;
  if (!name.empty()) {
    if (!zv::names::isValidComponent(name)) return false;
    target.path = zv::path::join(target.directory, name);
    target.parent = target.directory;
    target.areaRoot = false;
  } else {
    target.path = target.directory;
    target.parent = alwaysAppend ? target.directory : zv::path::parent(target.directory);
    target.areaRoot = directoryIsRoot;
  }
  return target.path.size() < PATH_MAX;
}

bool listCanonically(const StoreFolderRecord& record) {
  std::string folderPath;
  return ReadRecordText(record.FolderPath, folderPath) && isTopLevel(folderPath);
}

int returnName(StoreFolderRecord& record, int found, const std::string& name) {
  if (!found) return 0;
  return WriteRecordText(record.Name, name) ? 1 : 0;
}

}  // namespace

int StoreFolderDirectory(const StoreFolderRecord& record, std::string& directory) {
  FolderNames names;
  bool areaRoot = false;
  directory.clear();
  return readNames(record, names) && folderDirectory(names, directory, areaRoot) ? 1 : 0;
}

int StoreFolderAdd(const StoreFolderRecord& record) {
  FolderTarget target;
  if (!folderTarget(record, true, false, target)) return 0;
  std::string onDisk = zv::path::resolve(target.path);
  int created = !onDisk.empty() && zv::path::makeFolder(onDisk) == 0 ? 1 : 0;
  MarkHierarchyDirty(target.parent);
  return created;
}

int StoreFolderGet(StoreFolderRecord& record) {
  FolderTarget target;
  FolderCounts counts;
  // A folder that cannot be named counts as one that does not exist.
  if (folderTarget(record, false, false, target)) counts = CountFolderIndex(target.path);
  record.MessageCount = counts.messages;
  record.NewCount = counts.newMessages;
  record.UnreadCount = counts.unread;
  return 1;
}

int StoreFolderRemove(const StoreFolderRecord& record) {
  FolderTarget target;
  // A record without a name would take the whole mailbox (or all public or
  // contact folders) with it.
  if (!folderTarget(record, false, false, target) || target.areaRoot) return 0;
  try {
    FileManagement::DeletePath(target.path);
  } catch (...) {
    return 0;
  }
  MarkHierarchyDirty(target.parent);
  return 1;
}

int StoreFolderEdit(const StoreFolderRecord& oldRecord, const StoreFolderRecord& newRecord) {
  FolderTarget from;
  FolderTarget to;
  if (!folderTarget(oldRecord, true, false, from) || !folderTarget(newRecord, true, false, to)) return 0;
  if (from.areaRoot || to.areaRoot) return 0;
  try {
    FileManagement::MovePath(from.path, to.path, false);
  } catch (...) {
    return 0;
  }
  MarkHierarchyDirty(from.parent);
  MarkHierarchyDirty(to.parent);
  return 1;
}

int StoreFolderCopy(const StoreFolderRecord& source, const StoreFolderRecord& destination) {
  FolderTarget from;
  FolderTarget to;
  if (!folderTarget(source, true, true, from) || !folderTarget(destination, true, true, to)) return 0;
  try {
    FileManagement::CopyPath(from.path, to.path);
  } catch (...) {
    return 0;
  }
  MarkHierarchyDirty(to.parent);
  return 1;
}

int StoreFolderFindFirst(StoreFolderRecord& record) {
  std::string directory;
  std::string name;
  if (!StoreFolderDirectory(record, directory)) return 0;
  return returnName(record, FirstSubfolder(directory, listCanonically(record), name), name);
}

int StoreFolderFindNext(StoreFolderRecord& record) {
  std::string directory;
  std::string name;
  if (!StoreFolderDirectory(record, directory)) return 0;
  return returnName(record, NextSubfolder(directory, listCanonically(record), name), name);
}

int StoreFolderFindClose(const StoreFolderRecord&) { return 1; }

uint32_t StoreFolder_GetContentsModificationDate(const StoreFolderRecord& record) {
  std::string directory;
  if (!StoreFolderDirectory(record, directory)) return 0;
  // A pending change flag means the index no longer tells the contents.
  if (GetFileDosTimeShared(zv::path::join(directory, kDirtyFlagFileName)) != 0) return 0;
  return GetFileDosTimeShared(zv::path::join(directory, kIndexFileName));
}

uint32_t StoreFolder_GetHierarchyModificationDate(const StoreFolderRecord& record) {
  std::string directory;
  if (!StoreFolderDirectory(record, directory)) return 0;
  return GetFileDosTimeShared(zv::path::join(directory, kFolderListFileName));
}

int StoreGetDeliveredMessageCount(const StoreFolderRecord& record) {
  std::string postoffice;
  std::string mailbox;
  if (!ReadRecordText(record.Postoffice, postoffice) || !ReadRecordText(record.Mailbox, mailbox)) return 0;
  return TakeMailboxDeliveredCount(postoffice.c_str(), mailbox.c_str(), nullptr);
}

}  // namespace zv::store
