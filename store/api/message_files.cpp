// The thread's search over one directory of the host's folders.
#include "store/api/message_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "store/api/confined_paths.h"
#include "store/files/record_fields.h"
#include "store/files/server_folders.h"
#include "store/frame/store_library.h"

namespace zv::store {
namespace {

struct FileSearch {
  bool open = false;
  std::string directory;  // as on disk, "/"
  std::vector<std::string> names;
  size_t next = 0;
};

thread_local FileSearch tlsSearch;

int32_t clampedSize(uint64_t size) {
  return size > static_cast<uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(size);
}

int32_t createdSeconds(const struct statx& sx) {
  if (!(sx.stx_mask & STATX_BTIME) || sx.stx_btime.tv_sec < 0) return -1;
  return sx.stx_btime.tv_sec > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sx.stx_btime.tv_sec);
}

// The entry itself, not what a link in the folder points to: the target may
// lie outside the folder's root.
bool fill(MessageFileRecord& record, const std::string& name) {
  std::string path = zv::path::join(tlsSearch.directory, name);
  struct statx sx;
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_SIZE | STATX_BTIME, &sx) != 0)
    return false;
  record.Size = S_ISDIR(sx.stx_mode) ? 0 : clampedSize(sx.stx_size);
  record.Created = createdSeconds(sx);
  return WriteRecordText(record.Name, name);
}

int returnNext(MessageFileRecord& record) {
  while (tlsSearch.open && tlsSearch.next < tlsSearch.names.size()) {
    const std::string& name = tlsSearch.names[tlsSearch.next++];
    // A name that does not fit the record is passed over, not cut: a cut
    // name would name another file or none. So is an entry removed since
    // the search began.
    if (name.size() >= sizeof record.Name) continue;
    if (fill(record, name)) return 1;
  }
  tlsSearch = FileSearch{};
  return 0;
}

// The directory and the pattern of a record's path.
bool splitSearch(const std::string& path, std::string& directory, std::string& pattern) {
  std::string native = zv::path::toNative(path);
  if (native.find('*') == std::string::npos) {
    directory = native;
    pattern = "*.*";
    return true;
  }
  size_t slash = native.rfind('/');
  if (slash == std::string::npos) return false;
  directory = slash == 0 ? "/" : native.substr(0, slash);
  pattern = native.substr(slash + 1);
  return !pattern.empty();
}

}  // namespace

int MessagesFindFirst(MessageFileRecord& record) {
  tlsSearch = FileSearch{};
  std::string path, directory, pattern;
  if (!ReadRecordText(record.Path, path) || !splitSearch(path, directory, pattern)) return 0;
  std::string confined = ServerFolderDirectory(directory, kEveryServerFolder);
  struct stat st;
  if (confined.empty() || ::stat(confined.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 0;

  FileSearch search;
  search.directory = confined;
  // The platform's listing leaves the two dot entries out; a search returns
  // them first when the pattern takes them ("*." takes them too, as it
  // takes every name without an extension).
  for (const char* dot : {".", ".."})
    if (pattern == "*." || zv::path::wildcardMatch(dot, pattern)) search.names.emplace_back(dot);
  for (zv::path::DirEntry& entry : zv::path::list(confined, pattern)) search.names.push_back(std::move(entry.name));
  search.open = true;
  tlsSearch = std::move(search);
  return returnNext(record);
}

int MessagesFindNext(MessageFileRecord& record) { return returnNext(record); }

}  // namespace zv::store
