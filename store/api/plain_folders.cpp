// Plain folders below the mail root and the thread's listing of them.
#include "store/api/plain_folders.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "platform/names.h"
#include "platform/paths.h"
#include "store/api/confined_paths.h"
#include "store/files/record_fields.h"
#include "store/frame/store_library.h"

namespace zv::store {
namespace {

struct PlainListing {
  bool open = false;
  std::vector<std::string> names;
  size_t next = 0;
};

thread_local PlainListing listing;

// <path>/<name>, or "" when either is refused. The name is matched to an
// existing entry without case unless asGiven (the new name of a rename,
// which may change only the case).
std::string entryPath(const PlainFolderRecord& record, bool asGiven = false) {
  std::string directory = PlainFolderDirectory(record);
  std::string name;
  if (directory.empty() || !ReadRecordText(record.Name, name) || !zv::names::isValidComponent(name)) return {};
  std::string path = zv::path::join(directory, name);
  if (!asGiven) path = zv::path::resolve(path);
  return path.size() < PATH_MAX ? path : std::string();
}

int returnNext(PlainFolderRecord& record) {
  while (listing.open && listing.next < listing.names.size()) {
    const std::string& name = listing.names[listing.next++];
    if (WriteRecordText(record.Name, name)) return 1;  // a name too long for the record is passed over
  }
  listing = PlainListing{};
  return 0;
}

}  // namespace

std::string PlainFolderDirectory(const PlainFolderRecord& record) {
  std::string path;
  if (!ReadRecordText(record.Path, path)) return {};
  return ConfinedPath(path, CurrentSettings().mailRoot, true);
}

int FolderAdd(const PlainFolderRecord& record) {
  std::string path = entryPath(record);
  return !path.empty() && zv::path::makeFolder(path) == 0 ? 1 : 0;
}

int FolderGet(PlainFolderRecord&) { return 1; }

int FolderRemove(const PlainFolderRecord& record) {
  std::string path = entryPath(record);
  return !path.empty() && ::rmdir(path.c_str()) == 0 ? 1 : 0;
}

int FolderEdit(const PlainFolderRecord& oldRecord, const PlainFolderRecord& newRecord) {
  std::string from = entryPath(oldRecord);
  std::string to = entryPath(newRecord, true);
  if (from.empty() || to.empty()) return 0;
  // Names match without case: an entry such as "sent" blocks the new name "Sent" too.
  std::string existingTarget = zv::path::resolve(to);
  struct stat existing;
  if (existingTarget != from && ::lstat(existingTarget.c_str(), &existing) == 0) return 0;
  // Never over an existing entry; a file system without the flag is tested first.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 1;
  if (errno != EINVAL && errno != ENOSYS) return 0;
  if (::lstat(to.c_str(), &existing) == 0) return 0;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 1 : 0;
}

int FolderFindFirst(PlainFolderRecord& record) {
  listing = PlainListing{};
  std::string directory = PlainFolderDirectory(record);
  struct stat st;
  if (directory.empty() || ::stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
  // "*." takes the names without an extension, the dot entries among them.
  listing.names = {".", ".."};
  for (const zv::path::DirEntry& entry : zv::path::list(directory, "*.")) listing.names.push_back(entry.name);
  listing.open = true;
  return returnNext(record);
}

int FolderFindNext(PlainFolderRecord& record) { return returnNext(record); }

int FolderFindClose(const PlainFolderRecord&) {
  listing = PlainListing{};
  return 0;
}

}  // namespace zv::store
