// The message files of a mailbox folder, for services that work on a
// folder's files directly (POP3): the regular files whose names match a
// pattern, with size and creation time, in listing order (by upper-cased
// name, as zv::path::list sorts). Links, folders, devices and the
// writeFileAtomic temporaries are left out.
//
// A listing is kept per folder and pattern and handed out again while it is
// current. On a local file system a watch on the folder tells: the listing
// is current while no entry matching the pattern (nor the folder itself)
// has changed since it was read, so the lock, cache and flag files that
// sessions make and remove beside the messages cost no new reading. Where
// no watch can be had (a file system other hosts write to, the watch limit
// reached), the folder's identity and stamp tell (device, inode, change and
// modification times in ns), and only a listing read safely after the
// stamp's last tick, of files that were all settled, is kept: a change in
// the same tick as the reading could leave the stamp as it was, and a file
// rewritten in place, without a new name, is not seen there before the
// folder itself changes (the suite replaces message files whole).
// The kept listings hold at most MessageFileSnapshotLimit() files together,
// each listing counting as one file more (200,000 by default, a few dozen
// MB at most); the least recently used go first, and a larger listing is
// not kept.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zv::store {

struct MessageFile {
  std::string Name;
  uint64_t Size = 0;
  time_t Created = 0;  // birth time where known, else last write (UTC seconds)
};

struct MessageFileList {
  // 0, or the Win32-style error of a folder that could not be read (3 when
  // it is missing). An empty folder is no error.
  uint32_t Error = 0;
  std::shared_ptr<const std::vector<MessageFile>> Files;  // never null
};

// folderDirectory must be resolved already (zv::path::resolve).
// folderInfo: the folder's stat just taken by the caller (a directory,
// not a link to one), which the listing then does not take again.
MessageFileList ListMessageFiles(const std::string& folderDirectory, std::string_view pattern,
                                 const struct stat* folderInfo = nullptr);
// Drops the kept listings of a folder (resolved as above), after this
// process changed it.
void ForgetMessageFiles(const std::string& folderDirectory);
// Drops every kept listing and every watch. A watch that no kept listing
// uses otherwise stays (a few dozen at most) for the folder's next listing.
void ForgetAllMessageFiles();

size_t MessageFileSnapshotLimit();
// Sets the limit (files across all kept listings, and one for each listing)
// and drops what is over it.
void SetMessageFileSnapshotLimit(size_t files);

// False: folders are told by their stamps only (tests). Drops the kept
// listings.
void SetMessageFileWatches(bool use);

struct MessageFileSnapshotStats {
  size_t Listings = 0;   // kept
  size_t Files = 0;      // in the kept listings
  uint64_t Reads = 0;    // directory reads since the process started
  uint64_t WatchesAdded = 0;  // folder watches made since the process started
};
MessageFileSnapshotStats MessageFileSnapshots();

}  // namespace zv::store
