// Opening below a root a folder at a time.
#include "platform/no_follow.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "platform/file_modes.h"
#include "platform/parallel.h"
#include "platform/paths.h"

namespace zv::nofollow {
namespace {

using zv::net::FileDescriptor;

Folder failed(uint32_t error, std::string text) {
  Folder result;
  result.error = error;
  result.refusal = std::move(text);
  return result;
}

std::string withoutTrailingSlashes(std::string_view text) {
  while (text.size() > 1 && text.back() == '/') text.remove_suffix(1);
  return std::string(text);
}

// Every component of relative (no "." or "..") in one call that refuses any
// link on the way and anything leading out of folder; -1 when that does not
// open it (missing, a link, a kernel without openat2), so that the walk a
// folder at a time tells why or makes what is missing.
int openBeneath(int folder, const std::string& relative) {
  static std::atomic<bool> unsupported{false};
  if (unsupported.load(std::memory_order_relaxed)) return -1;
  for (size_t start = 0; start <= relative.size();) {
    size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    const std::string_view name = std::string_view(relative).substr(start, end - start);
    if (name == "." || name == "..") return -1;
    start = end + 1;
  }
  open_how how{};
  how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_BENEATH;
  long fd;
  do fd = ::syscall(SYS_openat2, folder, relative.c_str(), &how, sizeof how);
  while (fd < 0 && errno == EINTR);
  // A kernel without the call, or a filter that refuses it.
  if (fd < 0 && (errno == ENOSYS || errno == EPERM)) unsupported.store(true, std::memory_order_relaxed);
  return fd < 0 ? -1 : static_cast<int>(fd);
}

}  // namespace

std::string linkRefusal(std::string_view path) {
  return std::string(path) + " is a link, not a folder: it is left alone";
}

namespace {

// The components of path from start on, each opened below the one before
// without following a link (made when missing, with create), from folder.
Folder walkBelow(FileDescriptor folder, const std::string& root, const std::string& path, size_t start,
                 bool create) {
  std::string reached = root == "/" ? "" : root;
  bool made = false;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string name = path.substr(start, end - start);
    start = end + 1;
    if (name.empty()) continue;
    reached += "/" + name;
    if (name == "." || name == "..") return failed(5, reached + " leads out of " + root);
    made = false;
    int next = ::openat(folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT && create) {
      if (zv::path::makeFolderAt(folder.get(), name) == 0) made = true;
      else if (errno != EEXIST) return failed(zv::path::win32Error(errno), reached + " cannot be made");
      next = ::openat(folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (next < 0) {
      const int error = errno;
      struct stat info {};
      if (::fstatat(folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(info.st_mode)) return failed(5, linkRefusal(reached));
        if (!S_ISDIR(info.st_mode)) return failed(5, reached + " is not a folder");
      }
      if (error == ENOENT) return failed(3, reached + " does not exist");
      return failed(zv::path::win32Error(error), reached + " cannot be opened");
    }
    folder.reset(next);
  }
  Folder result;
  result.fd = std::move(folder);
  result.made = made;
  return result;
}

}  // namespace

Folder openBelow(const Folder& opened, std::string_view rootText, std::string_view pathText, bool create) {
  if (!opened) return openBelow(rootText, pathText, create);
  const std::string root = withoutTrailingSlashes(zv::path::toNative(rootText));
  const std::string path = withoutTrailingSlashes(zv::path::toNative(pathText));
  const std::string prefix = root == "/" ? root : root + "/";
  if (!root.empty() && path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0) {
    if (const int whole = openBeneath(opened.fd.get(), path.substr(prefix.size())); whole >= 0) {
      Folder result;
      result.fd.reset(whole);
      return result;
    }
    if (create) {
      FileDescriptor start(::fcntl(opened.fd.get(), F_DUPFD_CLOEXEC, 0));
      if (!start) return failed(zv::path::win32Error(errno), root + " cannot be opened");
      return walkBelow(std::move(start), root, path, prefix.size(), true);
    }
  }
  // What one call does not open is walked (and refused) as a root given by name is.
  return openBelow(rootText, pathText, create);
}

Folder openBelow(std::string_view rootText, std::string_view pathText, bool create) {
  const std::string root = withoutTrailingSlashes(zv::path::toNative(rootText));
  const std::string path = withoutTrailingSlashes(zv::path::toNative(pathText));
  if (root.empty() || root[0] != '/' || path.empty()) return failed(3, "no folder is named");
  const bool same = path == root;
  const std::string prefix = root == "/" ? root : root + "/";
  if (!same && path.compare(0, prefix.size(), prefix) != 0) return failed(5, path + " is not below " + root);
  FileDescriptor folder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) {
    if (errno == ENOENT && !create) return failed(3, root + " does not exist");
    if (errno == ENOENT) {
      if (!zv::path::createDirectories(root)) return failed(zv::path::lastError(), root + " cannot be made");
      folder.reset(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    if (!folder) return failed(zv::path::win32Error(errno), root + " cannot be opened");
  }
  const size_t start = same ? path.size() : prefix.size();
  if (start < path.size()) {
    if (const int whole = openBeneath(folder.get(), path.substr(start)); whole >= 0) {
      Folder result;
      result.fd.reset(whole);
      return result;
    }
  }
  return walkBelow(std::move(folder), root, path, start, create);
}

int openAt(int folder, std::string_view name, int flags) {
  const std::string text(name);
  for (;;) {
    const int fd = ::openat(folder, text.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, zv::path::kOwnerFileMode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

// The kernel's directory records, read straight into a buffer: no stream of
// the C library's, which would take a descriptor of its own.
struct DirectoryRecord {
  uint64_t inode;
  int64_t next;
  unsigned short length;
  unsigned char type;
  char name[];
};

namespace {

// The entries from the folder's current place on (a folder just opened:
// all of them).
bool listedOnwards(int folder, std::vector<Listed>& out) {
  out.clear();
  alignas(DirectoryRecord) char buffer[32768];
  for (;;) {
    const long n = ::syscall(SYS_getdents64, folder, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    for (long at = 0; at < n;) {
      const auto* record = reinterpret_cast<const DirectoryRecord*>(buffer + at);
      const std::string_view entry = record->name;
      if (entry != "." && entry != "..") out.push_back(Listed{std::string(entry), record->type});
      at += record->length;
    }
  }
}

}  // namespace

bool listed(int folder, std::vector<Listed>& out) {
  out.clear();
  if (::lseek(folder, 0, SEEK_SET) != 0) return false;
  return listedOnwards(folder, out);
}

std::string nameIn(int folder, std::string_view name) {
  const std::string text(name);
  struct stat info {};
  if (::fstatat(folder, text.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return text;
  std::vector<Listed> entries;
  if (!listed(folder, entries)) return text;
  std::string best;
  for (const Listed& entry : entries) {
    if (!zv::path::equalNoCase(entry.name, text)) continue;
    if (best.empty() || zv::path::listingLess(entry.name, best)) best = entry.name;
  }
  return best.empty() ? text : best;
}

bool readAt(int folder, std::string_view name, std::string& out) {
  out.clear();
  const int fd = openAt(folder, name, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return false;
  }
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      errno = error;
      return false;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

bool regularFiles(int folder, std::string_view pattern, std::vector<Entry>& out) {
  out.clear();
  std::vector<Listed> entries;
  if (!listed(folder, entries)) return false;
  for (const Listed& entry : entries) {
    const std::string& name = entry.name;
    if (zv::path::isTemporaryFileName(name) || !zv::path::wildcardMatch(name, pattern)) continue;
    if (entry.type != DT_REG && entry.type != DT_UNKNOWN) continue;
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
    out.push_back(Entry{name, static_cast<uint64_t>(info.st_size), info.st_mtime});
  }
  std::sort(out.begin(), out.end(),
            [](const Entry& a, const Entry& b) { return zv::path::listingLess(a.name, b.name); });
  return true;
}

bool subfolders(int folder, std::vector<std::string>& folders, std::vector<std::string>* links) {
  folders.clear();
  if (links) links->clear();
  std::vector<Listed> entries;
  if (!listed(folder, entries)) return false;
  for (const Listed& entry : entries) {
    // The listing's type is the entry's own: a link shows as one.
    unsigned char type = entry.type;
    if (type == DT_UNKNOWN) {
      struct stat info {};
      if (::fstatat(folder, entry.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : DT_REG;
    }
    if (type == DT_DIR) folders.push_back(entry.name);
    else if (type == DT_LNK && links) links->push_back(entry.name);
  }
  auto order = [](const std::string& a, const std::string& b) { return zv::path::listingLess(a, b); };
  std::sort(folders.begin(), folders.end(), order);
  if (links) std::sort(links->begin(), links->end(), order);
  return true;
}

bool removeAt(int folder, std::string_view name) {
  const std::string text(name);
  return ::unlinkat(folder, text.c_str(), 0) == 0;
}

namespace {

// A folder of the tree, opened without following a link; one the owner
// cannot read or enter is opened up first (root needs no such thing).
int openTreeFolder(int parent, const std::string& name) {
  int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == EACCES && ::geteuid() != 0) {
    // Another user's own files only: a link swapped in here changes
    // nothing a process without root could not change anyway.
    (void)::fchmodat(parent, name.c_str(), zv::path::kOwnerFolderMode, 0);
    fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && (info.st_mode & S_IRWXU) != S_IRWXU) (void)::fchmod(fd, info.st_mode | S_IRWXU);
  return fd;
}

bool emptyFolder(int folder);

// An emptied folder removed while it is still open: its inode and block are
// freed at the close, after the parent's lock is let go (on a disk told of
// every freed block that is a wait), so the threads removing the entries of
// one parent do not wait on that work in turn.
bool removeOpenedFolder(int parent, const std::string& name, FileDescriptor& opened) {
  const bool removed = ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0;
  const int error = errno;
  opened.reset();
  errno = error;
  return removed;
}

// An entry of a listing removed: the listing's type spares a look of its
// own; an entry that changed since (a folder swapped for a link, a file
// for a folder) is looked at and removed as it is now. With tryEmpty a
// folder is first removed as it is: an empty one (a new mailbox's Inbox)
// is then neither opened nor listed, a full one costs one refused call.
bool removeListedAt(int folder, const Listed& entry, bool tryEmpty) {
  if (entry.type == DT_DIR) {
    if (tryEmpty && ::unlinkat(folder, entry.name.c_str(), AT_REMOVEDIR) == 0) return true;
    FileDescriptor below(openTreeFolder(folder, entry.name));
    if (!below) {
      if (errno == ELOOP || errno == ENOTDIR) return removeTreeAt(folder, entry.name);
      return false;
    }
    if (!emptyFolder(below.get())) return false;
    return removeOpenedFolder(folder, entry.name, below);
  }
  if (entry.type != DT_UNKNOWN) {
    if (::unlinkat(folder, entry.name.c_str(), 0) == 0) return true;
    if (errno != EISDIR) return false;
  }
  return removeTreeAt(folder, entry.name);
}

// A folder of many entries (a postoffice's mailboxes) is emptied on a few
// threads, each removing whole entries through the same opened folder; the
// folders below them are emptied on the thread that took them.
constexpr size_t kEntriesForThreads = 64;
constexpr unsigned kRemovalThreads = 4;
thread_local bool removingOnThreads = false;

// A folder just opened, so listed from where it stands.
bool emptyFolder(int folder) {
  std::vector<Listed> entries;
  if (!listedOnwards(folder, entries)) return false;
  if (entries.size() < kEntriesForThreads || removingOnThreads) {
    for (const Listed& entry : entries)
      if (!removeListedAt(folder, entry, true)) return false;
    return true;
  }
  // The first failure's errno; entries not begun by then stay.
  std::atomic<int> failure{0};
  zv::parallel::forEach(entries.size(), std::min(kRemovalThreads, zv::parallel::usableCores()), [&](size_t i) {
    if (failure.load(std::memory_order_relaxed) != 0) return;
    const bool outer = removingOnThreads;
    removingOnThreads = true;
    // No try as empty here: it would take the lock of the folder the
    // threads share for an entry that is seldom empty.
    const bool removed = removeListedAt(folder, entries[i], false);
    const int error = errno;
    removingOnThreads = outer;
    int none = 0;
    if (!removed) failure.compare_exchange_strong(none, error != 0 ? error : EIO);
  });
  if (const int error = failure.load(); error != 0) {
    errno = error;
    return false;
  }
  return true;
}

}  // namespace

bool removeTreeAt(int folder, std::string_view name) {
  const std::string text(name);
  if (text.empty() || text == "." || text == ".." || text.find('/') != std::string::npos) {
    errno = EINVAL;
    return false;
  }
  struct stat info {};
  if (::fstatat(folder, text.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!S_ISDIR(info.st_mode)) return ::unlinkat(folder, text.c_str(), 0) == 0;
  FileDescriptor below(openTreeFolder(folder, text));
  if (!below) return false;
  if (!emptyFolder(below.get())) return false;
  return removeOpenedFolder(folder, text, below);
}

bool writeWholeAt(int folder, std::string_view name, std::string_view data, bool replace) {
  const std::string target(name);
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    temporary = zv::path::temporaryFileName("", ".", target);
    fd = openAt(folder, temporary, O_WRONLY | O_CREAT | O_EXCL);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  // Owner-only whatever the umask.
  bool written = ::fchmod(fd, zv::path::kOwnerFileMode) == 0;
  for (size_t at = 0; written && at < data.size();) {
    const ssize_t n = ::write(fd, data.data() + at, data.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) written = false;
    else at += static_cast<size_t>(n);
  }
  if (written && ::fsync(fd) != 0) written = false;
  int error = errno;
  if (::close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written) {
    const int moved = replace ? ::renameat(folder, temporary.c_str(), folder, target.c_str())
                              : ::renameat2(folder, temporary.c_str(), folder, target.c_str(), RENAME_NOREPLACE);
    if (moved == 0) return true;
    error = errno;
  }
  ::unlinkat(folder, temporary.c_str(), 0);
  errno = error;
  return false;
}

}  // namespace zv::nofollow
