// Paths on disk: the separator helper, the case-insensitive resolver, sorted
// listings and the whole-file helpers. Every helper resolves its paths first,
// so callers may name "MAILROOT" for a folder that exists as "mailroot".
#include "platform/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <signal.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/parallel.h"

namespace zv::path {
namespace {

constexpr std::string_view kTemporarySuffix = ".zvtmp";

char upperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::string appendComponent(const std::string& base, std::string_view name) {
  if (base.empty()) return std::string(name);
  if (base.back() == '/') return base + std::string(name);
  return base + "/" + std::string(name);
}

// The names of a folder by upper-cased name, from its last listing: look-ups
// of names that are not there (an index not made yet, a public root never
// made) answer from it while the folder is unchanged. The folder's stamps
// must be older than the listing's start, so a change during or after the
// listing gives the folder newer ones.
struct NameMemo {
  std::string folder;
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{};
  timespec changed{};
  nlink_t links = 0;
  off_t size = 0;
  std::unordered_map<std::string, std::string> byUpper;  // the first spelling in byte order
};

// A few folders at a time, the one listed last first.
constexpr size_t kMemoFolders = 4;
constexpr size_t kMemoMostNames = 200000;  // a larger folder is listed each time
std::mutex nameMemoLock;
std::unique_ptr<NameMemo> nameMemos[kMemoFolders];
std::atomic<uint64_t> nameListings{0};

bool sameStamp(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }
bool olderThan(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

bool memoCurrent(const NameMemo& memo, const struct stat& own) {
  return memo.device == own.st_dev && memo.inode == own.st_ino && sameStamp(memo.modified, own.st_mtim) &&
         sameStamp(memo.changed, own.st_ctim) && memo.links == own.st_nlink && memo.size == own.st_size;
}

void stampMemo(NameMemo& memo, const struct stat& own) {
  memo.device = own.st_dev;
  memo.inode = own.st_ino;
  memo.modified = own.st_mtim;
  memo.changed = own.st_ctim;
  memo.links = own.st_nlink;
  memo.size = own.st_size;
}

void rememberSpelling(NameMemo& memo, std::string_view name) {
  std::string& first = memo.byUpper.try_emplace(upperCase(name), name).first->second;
  if (name < first) first = std::string(name);
}

// A subfolder this process has just made in folder, whose stamps were
// `before` just ahead of the mkdir: a listing that was current then takes the
// new name and the folder's new stamps, in place of being listed again. Only
// when the folder gained exactly that one subfolder (its link count) and
// nothing else changed it; otherwise the stamps tell the next look-up to list.
void noteOwnSubfolder(const std::string& folder, std::string_view name, const struct stat& before) {
  const std::string where = folder.empty() ? "." : folder;
  std::lock_guard<std::mutex> guard(nameMemoLock);
  for (const std::unique_ptr<NameMemo>& memo : nameMemos) {
    if (!memo || memo->folder != where) continue;
    struct stat after {};
    if (!memoCurrent(*memo, before) || ::stat(where.c_str(), &after) != 0 || after.st_dev != before.st_dev ||
        after.st_ino != before.st_ino || after.st_nlink != before.st_nlink + 1)
      return;
    rememberSpelling(*memo, name);
    stampMemo(*memo, after);
    return;
  }
}

thread_local const SoleSpellings* soleSpellings = nullptr;

std::string_view withoutTrailingSlash(std::string_view folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  return folder;
}

// The entry of folder whose name equals name without regard to case; the
// first in byte order when several do.
// folderInfo: the folder's lstat taken a moment ago, or null.
bool findNoCase(const std::string& folder, std::string_view name, std::string& found,
                const struct stat* folderInfo = nullptr) {
  // Without letters the only spelling is the exact one, which is missing.
  bool hasLetter =
      std::any_of(name.begin(), name.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
  if (!hasLetter) return false;
  if (soleSpellings && soleSpellings->holds(folder, name)) return false;
  std::string upper = upperCase(name);
  const std::string where = folder.empty() ? "." : folder;
  // A listing still current answers alone (the folder's stamps given).
  auto fromMemo = [&](const struct stat& own, bool& answer) {
    std::lock_guard<std::mutex> guard(nameMemoLock);
    for (const std::unique_ptr<NameMemo>& memo : nameMemos) {
      if (!memo || memo->folder != where) continue;
      if (!memoCurrent(*memo, own)) return false;
      auto hit = memo->byUpper.find(upper);
      answer = hit != memo->byUpper.end();
      if (answer) found = hit->second;
      return true;
    }
    return false;
  };
  bool answer = false;
  if (folderInfo && S_ISDIR(folderInfo->st_mode) && fromMemo(*folderInfo, answer)) return answer;
  // The upper-case spelling is the first in byte order of all spellings, so
  // when it exists it is the answer the scan would give (in a folder the scan
  // can read).
  if (upper != name) {
    struct stat st;
    if (lstat(appendComponent(folder, upper).c_str(), &st) == 0 &&
        faccessat(AT_FDCWD, folder.empty() ? "." : folder.c_str(), R_OK, AT_EACCESS) == 0) {
      found = std::move(upper);
      return true;
    }
  }
  timespec start{};
  clock_gettime(CLOCK_REALTIME_COARSE, &start);
  struct stat own {};
  const bool stamped = folderInfo && S_ISDIR(folderInfo->st_mode)
                           ? (own = *folderInfo, true)
                           : ::stat(where.c_str(), &own) == 0 && S_ISDIR(own.st_mode);
  if (stamped && !folderInfo && fromMemo(own, answer)) return answer;
  DIR* dir = opendir(where.c_str());
  if (dir == nullptr) return false;
  nameListings.fetch_add(1, std::memory_order_relaxed);
  bool any = false;
  // A folder changed since the clock's last step is not remembered.
  const bool rememberable = stamped && olderThan(own.st_mtim, start) && olderThan(own.st_ctim, start);
  auto memo = rememberable ? std::make_unique<NameMemo>() : nullptr;
  while (dirent* entry = readdir(dir)) {
    std::string_view candidate = entry->d_name;
    if (candidate == "." || candidate == "..") continue;
    if (memo && memo->byUpper.size() >= kMemoMostNames) memo.reset();
    if (memo) rememberSpelling(*memo, candidate);
    if (!equalNoCase(candidate, name)) continue;
    if (!any || candidate < found) found = std::string(candidate);
    any = true;
  }
  closedir(dir);
  if (memo) {
    memo->folder = where;
    stampMemo(*memo, own);
    std::lock_guard<std::mutex> guard(nameMemoLock);
    // The folder's older listing, or else the one listed longest ago, goes.
    size_t slot = kMemoFolders - 1;
    for (size_t i = 0; i < kMemoFolders; ++i)
      if (nameMemos[i] && nameMemos[i]->folder == where) slot = i;
    for (size_t i = slot; i > 0; --i) nameMemos[i] = std::move(nameMemos[i - 1]);
    nameMemos[0] = std::move(memo);
  }
  return any;
}

// What an entry shows: a link as its target, a dangling link as the link
// itself. The listing's d_type (DT_UNKNOWN when not known) spares following
// for an entry that is no link.
constexpr unsigned kEntryFields = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME | STATX_BTIME;

void entryOf(const struct statx& sx, std::string name, DirEntry& out) {
  out.name = std::move(name);
  out.isDirectory = S_ISDIR(sx.stx_mode);
  out.readOnly = (sx.stx_mode & 0222) == 0;
  out.size = out.isDirectory ? 0 : sx.stx_size;
  out.modified = static_cast<time_t>(sx.stx_mtime.tv_sec);
  out.created = (sx.stx_mask & STATX_BTIME) ? static_cast<time_t>(sx.stx_btime.tv_sec) : out.modified;
}

bool fillEntry(int dirFd, const char* pathName, std::string name, DirEntry& out, unsigned char type = DT_UNKNOWN) {
  struct statx sx;
  bool plain = type != DT_UNKNOWN && type != DT_LNK;
  if (statx(dirFd, pathName, plain ? AT_SYMLINK_NOFOLLOW : 0, kEntryFields, &sx) != 0) {
    if (plain || errno != ENOENT || statx(dirFd, pathName, AT_SYMLINK_NOFOLLOW, kEntryFields, &sx) != 0)
      return false;
  }
  entryOf(sx, std::move(name), out);
  return true;
}

bool failWith(int err, std::string_view path) {
  setLastError(win32ErrorForPath(err, path));
  return false;
}

// A name resolve() found missing: from a folder that is there, "file not
// found" without another look at the folder.
bool failMissing(const Seen& seen, const std::string& path) {
  if (!seen.missing || !S_ISDIR(seen.folder.st_mode)) return failWith(ENOENT, path);
  setLastError(2);
  return false;
}

// Opens a new temporary file beside target. Without a mode it gets the
// target's when the target exists, else owner-only whatever the umask.
int createTemporary(const std::string& target, std::string& temporary, std::optional<mode_t> mode) {
  struct stat existing;
  if (!mode && ::stat(target.c_str(), &existing) == 0) mode = existing.st_mode & 07777;
  return createTemporaryFile(parent(target), ".", fileName(target), mode.value_or(kOwnerFileMode), temporary);
}

// A temporary file being written: its descriptor (and so the writer's lock)
// is kept until the file has been moved into place or removed.
struct HeldTemporary {
  std::string path;
  int fd = -1;
  HeldTemporary() = default;
  HeldTemporary(const HeldTemporary&) = delete;
  HeldTemporary& operator=(const HeldTemporary&) = delete;
  ~HeldTemporary() {
    if (fd >= 0) ::close(fd);
  }
  void remove() {
    ::unlink(path.c_str());
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// Writes data to a temporary file beside target and flushes it (unless told
// not to); the caller moves it into place while it is still held.
bool writeTemporary(const std::string& target, std::string_view data, HeldTemporary& temporary,
                    std::optional<mode_t> mode, bool flush = true) {
  temporary.fd = createTemporary(target, temporary.path, mode);
  if (temporary.fd < 0) return failWith(errno, target);
  if (!writeAll(temporary.fd, data) || (flush && fsync(temporary.fd) != 0)) {
    const int err = errno;
    temporary.remove();
    return failWith(err, target);
  }
  return true;
}

}  // namespace

bool isTemporaryFileName(std::string_view name) {
  return name.size() > kTemporarySuffix.size() && (name[0] == '.' || name[0] == '_') &&
         name.ends_with(kTemporarySuffix);
}

std::string temporaryFileName(std::string_view folder, std::string_view prefix, std::string_view base) {
  static std::atomic<uint32_t> counter{0};
  uint32_t noise = 0;
  if (getrandom(&noise, sizeof noise, GRND_NONBLOCK) != sizeof noise) noise = 0;
  if (base.size() > 180) base = base.substr(0, 180);  // the tail must still fit NAME_MAX
  char tail[64];
  snprintf(tail, sizeof tail, ".%d.%u.%08x", static_cast<int>(getpid()), counter.fetch_add(1), noise);
  std::string name = std::string(prefix) + std::string(base) + tail + std::string(kTemporarySuffix);
  return folder.empty() ? name : appendComponent(std::string(folder), name);
}

int createTemporaryFile(std::string_view folder, std::string_view prefix, std::string_view base, mode_t mode,
                        std::string& path) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    path = temporaryFileName(folder, prefix, base);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kOwnerFileMode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    // Nobody else has the name yet, so the lock is free; a sweep that finds
    // the file before it is locked sees this process alive and keeps it.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    if (::fchmod(fd, mode & 07777) != 0) { /* the creation mode stands */ }
    return fd;
  }
  errno = EEXIST;
  return -1;
}

namespace {

constexpr int64_t kAbandonedSeconds = 3600;

// The writer's process named in a temporary name; 0 when it names none.
pid_t writerOf(std::string_view name) {
  name.remove_suffix(kTemporarySuffix.size());
  // ... .<pid>.<n>.<noise>
  for (int field = 0; field < 2; ++field) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return 0;
    name = name.substr(0, dot);
  }
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return 0;
  const std::string_view digits = name.substr(dot + 1);
  if (digits.empty() || digits.size() > 9) return 0;
  pid_t pid = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

bool processGone(pid_t pid) { return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH; }

// When a process started (seconds since the epoch), from its /proc entry and
// the boot time; 0 when unknown. Good to a second or so.
double processStartSeconds(pid_t pid) {
  static const double bootSeconds = [] {
    FILE* stat = ::fopen("/proc/stat", "re");
    if (!stat) return 0.0;
    char line[256];
    double boot = 0;
    while (boot == 0 && ::fgets(line, sizeof line, stat))
      if (std::strncmp(line, "btime ", 6) == 0) boot = std::strtod(line + 6, nullptr);
    ::fclose(stat);
    return boot;
  }();
  static const long ticks = ::sysconf(_SC_CLK_TCK);
  if (bootSeconds == 0 || ticks <= 0) return 0;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  std::string text;
  if (!readFileAsGiven(path, text)) return 0;
  // The name in parentheses may hold blanks; the fields count from its end.
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  const char* field = text.c_str() + close + 1;
  // Past the state (field 3) to the start time (field 22).
  for (int skipped = 0; skipped < 19 && *field; ++skipped) {
    while (*field == ' ') ++field;
    while (*field && *field != ' ') ++field;
  }
  const double ticksAfterBoot = std::strtod(field, nullptr);
  const double started = bootSeconds + ticksAfterBoot / static_cast<double>(ticks);
  // A start after now is no reading to act on.
  return ticksAfterBoot > 0 && started <= static_cast<double>(::time(nullptr)) + 1 ? started : 0;
}

}  // namespace

bool processEndedSince(pid_t pid, double changedSeconds) {
  if (pid <= 0) return false;
  if (processGone(pid)) return true;
  // The start time is good to a second or so.
  constexpr double kStartMargin = 2;
  const double started = processStartSeconds(pid);
  return started > 0 && changedSeconds < started - kStartMargin;
}

namespace {

// Whether writers named in temporary names are gone, asked once per
// process for a run of names (a batch leaves thousands with one number).
// A process of the name's number that started after the file was last
// changed is another one with the number again (a restart of the same
// service): the writer is gone. That holds for this process too.
class WriterCheck {
 public:
  // changedSeconds: when the file was last changed, for a writer still there.
  bool gone(pid_t writer, const std::function<double()>& changedSeconds) {
    if (writer == 0) return false;
    if (writer != last_) {
      last_ = writer;
      lastGone_ = writer != self_ && processGone(writer);
      lastStart_ = lastGone_ ? 0 : processStartSeconds(writer);
    }
    if (lastGone_) return true;
    // The start time is good to a second or so.
    constexpr double kStartMargin = 2;
    return lastStart_ > 0 && changedSeconds() < lastStart_ - kStartMargin;
  }

 private:
  pid_t self_ = ::getpid();
  pid_t last_ = 0;
  bool lastGone_ = false;
  double lastStart_ = 0;
};

// Removes one temporary file when its writer is surely gone. A live
// writer's file is judged by its time first, without opening it: a sweep
// meets every file of a batch still being written.
bool sweepOne(int dirFd, const std::string& name, WriterCheck& writers) {
  if (!isTemporaryFileName(name)) return false;
  struct stat seen {};
  bool looked = false;
  auto lookedAt = [&] {
    if (!looked) looked = ::fstatat(dirFd, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(seen.st_mode);
    return looked;
  };
  const bool dead = writers.gone(writerOf(name), [&] {
    return lookedAt() ? static_cast<double>(seen.st_ctim.tv_sec) + seen.st_ctim.tv_nsec / 1e9 : 1e300;
  });
  if (!dead && (!lookedAt() || ::time(nullptr) - seen.st_mtim.tv_sec < kAbandonedSeconds)) return false;
  const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  bool removed = false;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    const bool old = ::time(nullptr) - info.st_mtim.tv_sec >= kAbandonedSeconds;
    // The name is looked at again under the lock: the file it names now must
    // be the one that was judged.
    struct stat now {};
    if ((dead || old) && ::fstatat(dirFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        now.st_ino == info.st_ino && now.st_dev == info.st_dev)
      removed = ::unlinkat(dirFd, name.c_str(), 0) == 0;
  }
  ::close(fd);
  return removed;
}

}  // namespace

size_t sweepDeadTemporaries(std::string_view folder, const std::vector<std::string>& names) {
  if (names.empty()) return 0;
  const std::string directory(folder);
  const int dirFd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return 0;
  size_t removed = 0;
  WriterCheck writers;
  for (const std::string& name : names) removed += sweepOne(dirFd, name, writers) ? 1 : 0;
  ::close(dirFd);
  return removed;
}

size_t sweepDeadTemporaries(std::string_view folder) {
  const std::string directory(folder);
  std::vector<std::string> names;
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return 0;
  while (dirent* entry = ::readdir(dir))
    if (isTemporaryFileName(entry->d_name)) names.emplace_back(entry->d_name);
  ::closedir(dir);
  return sweepDeadTemporaries(folder, names);
}

std::string upperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upperChar(c);
  return out;
}

bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upperChar(a[i]) != upperChar(b[i])) return false;
  return true;
}

bool listingLess(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    auto x = static_cast<unsigned char>(upperChar(a[i]));
    auto y = static_cast<unsigned char>(upperChar(b[i]));
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

std::string toNative(std::string_view path) {
  std::string out(path);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

std::string join(std::string_view a, std::string_view b) {
  std::string left = toNative(a);
  std::string right = toNative(b);
  if (left.empty()) return right;
  if (right.empty()) return left;
  while (left.size() > 1 && left.back() == '/') left.pop_back();
  size_t skip = right.find_first_not_of('/');
  right.erase(0, skip == std::string::npos ? right.size() : skip);
  if (left.back() == '/') return left + right;
  return left + "/" + right;
}

std::string parent(std::string_view path) {
  std::string p = toNative(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  size_t slash = p.rfind('/');
  if (slash == std::string::npos) return "";
  if (slash == 0) return p.size() > 1 ? "/" : "";
  return p.substr(0, slash);
}

std::string fileName(std::string_view path) {
  std::string p = toNative(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  size_t slash = p.rfind('/');
  if (slash == std::string::npos) return p;
  if (p == "/") return "";
  return p.substr(slash + 1);
}

namespace {

// A path the component walk would give back unchanged when it exists as
// spelt: no "." or ".." component, no empty one (doubled or trailing "/").
bool isPlainPath(std::string_view path) {
  if (path == "/") return true;
  size_t start = path[0] == '/' ? 1 : 0;
  for (;;) {
    size_t end = path.find('/', start);
    std::string_view part = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

}  // namespace

std::string resolve(std::string_view path) {
  Seen seen;
  return resolve(path, seen);
}

std::string resolve(std::string_view path, Seen& seen) {
  seen = Seen{};
  std::string native = toNative(path);
  if (native.empty()) return native;
  // Every prefix of a path that exists as spelt exists as spelt too, and the
  // walk takes the exact spelling first: one lstat answers for all of them.
  if (isPlainPath(native)) {
    if (lstat(native.c_str(), &seen.info) == 0) {
      seen.exists = true;
      return native;
    }
    // Most misses are a file not made yet in a folder spelt as it is: only
    // the last name is looked for.
    const int missed = errno;
    const size_t slash = native.rfind('/');
    if (slash != std::string::npos && slash > 0) {
      std::string parent = native.substr(0, slash);
      if (lstat(parent.c_str(), &seen.folder) == 0) {
        std::string found;
        if (missed == ENOENT && findNoCase(parent, std::string_view(native).substr(slash + 1), found, &seen.folder))
          return appendComponent(parent, found);
        seen.missing = missed == ENOENT;
        return native;
      }
    }
  }
  std::string out = native[0] == '/' ? "/" : "";
  bool missing = false;
  for (std::string_view part : components(native)) {
    if (missing || part == "." || part == "..") {
      out = appendComponent(out, part);
      continue;
    }
    std::string exact = appendComponent(out, part);
    struct stat st;
    if (lstat(exact.c_str(), &st) == 0) {
      out = std::move(exact);
      continue;
    }
    std::string found;
    if (errno == ENOENT && findNoCase(out, part, found)) {
      out = appendComponent(out, found);
    } else {
      missing = true;
      out = std::move(exact);
    }
  }
  return out;
}

uint64_t caseFreeListings() { return nameListings.load(std::memory_order_relaxed); }

void forgetCaseFreeListings() {
  std::unique_ptr<NameMemo> dropped[kMemoFolders];  // freed after the lock is let go
  std::lock_guard<std::mutex> guard(nameMemoLock);
  for (size_t i = 0; i < kMemoFolders; ++i) dropped[i] = std::move(nameMemos[i]);
}

std::vector<std::string> resolveNames(std::string_view folder, const std::vector<std::string_view>& names) {
  const std::string where = toNative(folder);
  std::vector<std::string> found(names.size());
  for (size_t i = 0; i < names.size(); ++i) found[i] = appendComponent(where, names[i]);
  // Names there as spelt are taken as spelt; from the first one missing on,
  // one listing of the folder answers for the rest.
  size_t listedFrom = names.size();
  for (size_t i = 0; i < names.size(); ++i) {
    struct stat st;
    if (lstat(found[i].c_str(), &st) != 0 && errno == ENOENT) {
      listedFrom = i;
      break;
    }
  }
  if (listedFrom == names.size()) return found;
  DIR* dir = opendir(where.empty() ? "." : where.c_str());
  if (!dir) return found;
  std::vector<std::string> spelt(names.size());
  std::vector<bool> exact(names.size(), false);
  while (dirent* entry = readdir(dir)) {
    const std::string_view candidate = entry->d_name;
    for (size_t i = listedFrom; i < names.size(); ++i) {
      if (exact[i] || !equalNoCase(candidate, names[i])) continue;
      if (candidate == names[i]) {
        exact[i] = true;
        spelt[i] = std::string(candidate);
      } else if (spelt[i].empty() || candidate < spelt[i]) {
        spelt[i] = std::string(candidate);
      }
    }
  }
  closedir(dir);
  for (size_t i = listedFrom; i < names.size(); ++i)
    if (!spelt[i].empty()) found[i] = appendComponent(where, spelt[i]);
  return found;
}

SoleSpellings::SoleSpellings(std::string_view folder, std::vector<std::string> names)
    : folder_(withoutTrailingSlash(toNative(folder))), names_(std::move(names)), previous_(soleSpellings) {
  soleSpellings = this;
}

SoleSpellings::~SoleSpellings() { soleSpellings = previous_; }

bool SoleSpellings::holds(std::string_view folder, std::string_view name) const {
  for (const SoleSpellings* at = this; at; at = at->previous_) {
    if (withoutTrailingSlash(folder) != at->folder_) continue;
    for (const std::string& own : at->names_)
      if (own == name) return true;
  }
  return false;
}

bool createDirectories(std::string_view path) {
  Seen seen;
  const std::string target = resolve(path, seen);
  return createDirectories(target, seen, nullptr);
}

void noteMadeFolder(std::string_view resolved, const Seen& seen) {
  const std::string target(resolved);
  const size_t slash = target.rfind('/');
  if (!seen.missing || !S_ISDIR(seen.folder.st_mode) || slash == std::string::npos || slash == 0) return;
  noteOwnSubfolder(target.substr(0, slash), std::string_view(target).substr(slash + 1), seen.folder);
}

bool createDirectories(std::string_view resolved, const Seen& seen, bool* made) {
  if (made) *made = false;
  const std::string target(resolved);
  if (target.empty()) return false;
  // Mostly there already: the resolve's lstat says so.
  if (seen.exists && S_ISDIR(seen.info.st_mode)) return true;
  // Only the last name missing (in any spelling) from a folder that is there.
  const size_t slash = target.rfind('/');
  if (seen.missing && S_ISDIR(seen.folder.st_mode) && slash != std::string::npos && slash > 0) {
    if (makeFolder(target) == 0) {
      noteOwnSubfolder(target.substr(0, slash), std::string_view(target).substr(slash + 1), seen.folder);
      if (made) *made = true;
      return true;
    }
    if (errno != EEXIST) return failWith(errno, target);
  }
  const std::vector<std::string_view> parts = components(target);
  // The folders from the deepest one that is there already: a new folder
  // below existing ones costs its own steps only.
  std::vector<std::string> prefixes;
  std::string prefix = target[0] == '/' ? "/" : "";
  for (std::string_view part : parts) prefixes.push_back(prefix = appendComponent(prefix, part));
  size_t present = prefixes.size();
  while (present > 0) {
    struct stat info {};
    if (::stat(prefixes[present - 1].c_str(), &info) == 0 && S_ISDIR(info.st_mode)) break;
    --present;
  }
  std::string sofar = present == 0 ? (target[0] == '/' ? "/" : "") : prefixes[present - 1];
  for (size_t at = present; at < parts.size(); ++at) {
    const std::string_view part = parts[at];
    const std::string parent = sofar;
    struct stat before {};
    const bool stamped = ::stat(parent.empty() ? "." : parent.c_str(), &before) == 0;
    sofar = appendComponent(sofar, part);
    if (makeFolder(sofar) == 0) {
      if (stamped) noteOwnSubfolder(parent, part, before);
      if (made && at + 1 == parts.size()) *made = true;
    } else if (errno != EEXIST) {
      return failWith(errno, sofar);
    }
  }
  struct stat st;
  if (::stat(target.c_str(), &st) != 0) return failWith(errno, target);
  if (!S_ISDIR(st.st_mode)) return failWith(EEXIST, target);
  return true;
}

namespace {

bool isPendingTemporary(std::string_view name) { return isTemporaryFileName(name); }

// Folders of at least this many entries have them looked at on this many
// threads.
constexpr size_t kParallelListing = 2048;
constexpr size_t kListingThreads = 4;

// Sorted by upper-cased name computed once per entry, then by the name as
// given: the order listingLess gives.
std::vector<DirEntry> inListingOrder(std::vector<DirEntry> entries) {
  std::vector<std::pair<std::string, size_t>> keys;
  keys.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) keys.emplace_back(upperCase(entries[i].name), i);
  std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
    if (int order = a.first.compare(b.first); order != 0) return order < 0;
    return entries[a.second].name < entries[b.second].name;
  });
  std::vector<DirEntry> sorted;
  sorted.reserve(entries.size());
  for (const auto& key : keys) sorted.push_back(std::move(entries[key.second]));
  return sorted;
}

}  // namespace

std::vector<DirEntry> list(std::string_view directory, std::string_view pattern) {
  std::vector<DirEntry> entries;
  std::string folder = resolve(directory);
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) {
    // A folder that is missing is "path not found", whatever its parent.
    setLastError(errno == ENOENT ? 3 : win32ErrorForPath(errno, folder));
    return entries;
  }
  int dirFd = dirfd(dir);
  std::vector<std::pair<std::string, unsigned char>> names;
  while (dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == ".." || isPendingTemporary(name)) continue;
    if (!wildcardMatch(name, pattern)) continue;
    names.emplace_back(std::string(name), entry->d_type);
  }
  // The entries' stamps: a large folder's on a few threads.
  std::vector<std::optional<DirEntry>> filled(names.size());
  zv::parallel::forEach(names.size(), names.size() >= kParallelListing ? kListingThreads : 1, [&](size_t i) {
    DirEntry item;
    if (fillEntry(dirFd, names[i].first.c_str(), names[i].first, item, names[i].second)) filled[i] = std::move(item);
  });
  closedir(dir);
  entries.reserve(filled.size());
  for (std::optional<DirEntry>& item : filled)
    if (item) entries.push_back(std::move(*item));
  std::vector<DirEntry> sorted = inListingOrder(std::move(entries));
  if (sorted.empty()) setLastError(2);
  return sorted;
}

std::vector<DirEntry> listNames(std::string_view directory, std::string_view pattern) {
  return listNames(directory, pattern, nullptr);
}

std::vector<DirEntry> listNames(std::string_view directory, std::string_view pattern,
                                std::vector<std::string>* temporaries) {
  // The unordered listing set the error of a missing or empty folder.
  return inListingOrder(listNamesUnordered(directory, pattern, temporaries));
}

bool statIn(int dirFd, const std::string& name, DirEntry& out) { return fillEntry(dirFd, name.c_str(), name, out); }

bool statOpen(int fd, std::string name, DirEntry& out) {
  struct statx sx;
  if (statx(fd, "", AT_EMPTY_PATH, kEntryFields, &sx) != 0) return false;
  entryOf(sx, std::move(name), out);
  return true;
}

std::vector<DirEntry> listNamesUnordered(std::string_view directory, std::string_view pattern,
                                         std::vector<std::string>* temporaries) {
  std::vector<DirEntry> entries;
  const bool read = listNamesInPieces(directory, pattern, temporaries, 0,
                                      [&entries](std::vector<DirEntry>&& piece) { entries = std::move(piece); });
  if (read && entries.empty()) setLastError(2);
  return entries;
}

namespace {

// One entry of a listing as listNames takes it: false when it is left out
// (a pending temporary, one the pattern does not match, one gone).
bool takeListed(int dirFd, const char* name, unsigned char type, std::string_view pattern,
                std::vector<std::string>* temporaries, std::vector<DirEntry>& entries) {
  const std::string_view text = name;
  if (text == "." || text == "..") return false;
  if (isPendingTemporary(text)) {
    if (temporaries) temporaries->emplace_back(text);
    return false;
  }
  if (!wildcardMatch(text, pattern)) return false;
  DirEntry item;
  if (type == DT_UNKNOWN || type == DT_LNK) {
    if (!fillEntry(dirFd, name, std::string(text), item, type)) return false;
  } else {
    item.name = std::string(text);
    item.isDirectory = type == DT_DIR;
  }
  entries.push_back(std::move(item));
  return true;
}

struct RawEntry {
  uint64_t inode;
  int64_t next;  // the position of the entry after it
  unsigned short length;
  unsigned char type;
  char name[];
};

// A large folder whose listing positions are its names' hashes (an ext4
// folder with a hash index): its parts of the hash range can be read on
// threads of their own. At least this many bytes of folder.
constexpr off_t kRangedListing = 256 * 1024;
constexpr unsigned kListingRanges = 4;
constexpr int64_t kLastHashPosition = 0x7fffffffffffffffLL;

bool hashPositioned(int dirFd) {
  struct stat own {};
  struct statfs system {};
  int flags = 0;
  return ::fstat(dirFd, &own) == 0 && own.st_size >= kRangedListing && ::fstatfs(dirFd, &system) == 0 &&
         system.f_type == EXT4_SUPER_MAGIC && ::ioctl(dirFd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_INDEX_FL);
}

// The entries of the folder whose positions lie in [from, to) (to < 0: to
// the end), read from a descriptor of its own; false when it cannot be read.
// A range without entries gives the first entry after it (see below).
bool listRange(const std::string& folder, int64_t from, int64_t to, std::string_view pattern,
               std::vector<std::string>* temporaries, std::vector<DirEntry>& entries, size_t& read) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  read = 0;
  std::vector<char> buffer(64 * 1024);
  bool ok = ::lseek(fd, from, SEEK_SET) == from;
  for (bool done = false; ok && !done;) {
    const long got = ::syscall(SYS_getdents64, fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    for (long at = 0; at < got;) {
      const RawEntry* entry = reinterpret_cast<const RawEntry*>(buffer.data() + at);
      at += entry->length;
      ++read;
      takeListed(fd, entry->name, entry->type, pattern, temporaries, entries);
      // The next entry lies in the next range.
      if (to >= 0 && entry->next >= to) {
        done = true;
        break;
      }
    }
  }
  ::close(fd);
  return ok;
}

// The folder listed by ranges of its hash positions on a few threads, the
// ranges handed to take as each is read; false (nothing handed over) when
// a range could not be read.
bool listByRanges(const std::string& folder, std::string_view pattern, std::vector<std::string>* temporaries,
                  const std::function<void(std::vector<DirEntry>&& piece)>& take) {
  struct Range {
    std::vector<DirEntry> entries;
    std::vector<std::string> temporaries;
    size_t read = 0;
    bool ok = false;
  };
  std::vector<Range> ranges(kListingRanges);
  zv::parallel::forEach(kListingRanges, kListingRanges, [&](size_t i) {
    const int64_t from = static_cast<int64_t>(static_cast<__int128>(kLastHashPosition) * i / kListingRanges);
    const int64_t to = i + 1 == kListingRanges
                           ? -1
                           : static_cast<int64_t>(static_cast<__int128>(kLastHashPosition) * (i + 1) / kListingRanges);
    Range& range = ranges[i];
    range.ok = listRange(folder, from, to, pattern, temporaries ? &range.temporaries : nullptr, range.entries, range.read);
  });
  for (const Range& range : ranges)
    if (!range.ok) return false;
  // A range without entries of its own read only the first one after it
  // (one read, the same name as the first one the ranges after it keep): it
  // is dropped.
  const std::string* nextFirst = nullptr;
  for (size_t i = kListingRanges; i-- > 0;) {
    Range& range = ranges[i];
    if (range.read == 1 && range.entries.size() == 1 && nextFirst && range.entries.front().name == *nextFirst) {
      range.entries.clear();
      range.temporaries.clear();
    } else if (!range.entries.empty()) {
      nextFirst = &range.entries.front().name;
    }
  }
  for (Range& range : ranges) {
    if (temporaries)
      for (std::string& name : range.temporaries) temporaries->push_back(std::move(name));
    if (!range.entries.empty()) take(std::move(range.entries));
  }
  return true;
}

}  // namespace

bool listNamesInPieces(std::string_view directory, std::string_view pattern, std::vector<std::string>* temporaries,
                       size_t pieceSize, const std::function<void(std::vector<DirEntry>&& piece)>& take) {
  std::vector<DirEntry> entries;
  std::string folder = resolve(directory);
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) {
    setLastError(errno == ENOENT ? 3 : win32ErrorForPath(errno, folder));
    return false;
  }
  const int dirFd = dirfd(dir);
  // A large folder indexed by hash is read by ranges on a few threads.
  if (pieceSize > 0 && hashPositioned(dirFd)) {
    std::vector<std::string> own;
    if (listByRanges(folder, pattern, temporaries ? &own : nullptr, take)) {
      closedir(dir);
      if (temporaries)
        for (std::string& name : own) temporaries->push_back(std::move(name));
      return true;
    }
  }
  if (pieceSize > 0) entries.reserve(pieceSize);
  while (dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (isPendingTemporary(name)) {
      if (temporaries) temporaries->emplace_back(name);
      continue;
    }
    if (!wildcardMatch(name, pattern)) continue;
    DirEntry item;
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      if (!fillEntry(dirFd, entry->d_name, std::string(name), item, entry->d_type)) continue;
    } else {
      item.name = std::string(name);
      item.isDirectory = entry->d_type == DT_DIR;
    }
    entries.push_back(std::move(item));
    if (pieceSize > 0 && entries.size() >= pieceSize) {
      take(std::move(entries));
      entries.clear();
      entries.reserve(pieceSize);
    }
  }
  closedir(dir);
  if (!entries.empty() || pieceSize == 0) take(std::move(entries));
  return true;
}

std::vector<std::string> listSubdirectories(std::string_view directory, std::string_view pattern) {
  struct stat own {};
  const std::string folder(directory);
  if (::stat(folder.empty() ? "." : folder.c_str(), &own) != 0) return {};
  return listSubdirectories(directory, pattern, own);
}

namespace {

// The subfolders of folders listed lately, each under the stamps its folder
// had: a folder gains or loses a subfolder only by a change that gives it
// new ones. As with the name memos, a folder whose stamps are not older
// than the listing's start is not remembered.
struct SubfolderMemo {
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{};
  timespec changed{};
  std::vector<std::string> names;
};
constexpr size_t kSubfolderMemos = 256;
std::mutex subfolderMemoLock;
std::unordered_map<std::string, SubfolderMemo>* subfolderMemos = new std::unordered_map<std::string, SubfolderMemo>;

bool sameFolderStamp(const SubfolderMemo& memo, const struct stat& own) {
  return memo.device == own.st_dev && memo.inode == own.st_ino && sameStamp(memo.modified, own.st_mtim) &&
         sameStamp(memo.changed, own.st_ctim);
}

}  // namespace

std::vector<std::string> listSubdirectories(std::string_view directory, std::string_view pattern,
                                            const struct stat& own) {
  std::vector<std::string> names;
  const std::string folder = directory.empty() ? std::string(".") : std::string(directory);
  // A folder's link count is 2 plus its subfolders where the file system
  // counts them (1 where it does not): a folder of many files and no
  // subfolder is not opened at all.
  // What is no folder lists nothing.
  if (!S_ISDIR(own.st_mode) || own.st_nlink == 2) return names;
  std::vector<std::string> all;
  bool remembered = false;
  {
    std::lock_guard<std::mutex> guard(subfolderMemoLock);
    const auto found = subfolderMemos->find(folder);
    if (found != subfolderMemos->end() && sameFolderStamp(found->second, own)) {
      all = found->second.names;
      remembered = true;
    }
  }
  if (!remembered) {
    timespec start{};
    clock_gettime(CLOCK_REALTIME_COARSE, &start);
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return names;
    const int dirFd = ::dirfd(dir);
    while (dirent* entry = ::readdir(dir)) {
      std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      if (entry->d_type != DT_DIR) {
        struct stat status {};
        if (entry->d_type != DT_UNKNOWN || ::fstatat(dirFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(status.st_mode))
          continue;
      }
      all.emplace_back(name);
    }
    ::closedir(dir);
    if (olderThan(own.st_mtim, start) && olderThan(own.st_ctim, start)) {
      std::lock_guard<std::mutex> guard(subfolderMemoLock);
      if (subfolderMemos->size() >= kSubfolderMemos) subfolderMemos->clear();
      (*subfolderMemos)[folder] = SubfolderMemo{own.st_dev, own.st_ino, own.st_mtim, own.st_ctim, all};
    }
  }
  for (std::string& name : all)
    if (wildcardMatch(name, pattern)) names.push_back(std::move(name));
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const std::string upperA = upperCase(a), upperB = upperCase(b);
    if (int order = upperA.compare(upperB); order != 0) return order < 0;
    return a < b;
  });
  return names;
}

uint32_t listRegularFiles(std::string_view directory, std::string_view pattern, FileListing& out) {
  out = FileListing{};
  const std::string folder(directory);
  int fd;
  do fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno == ENOENT ? 3 : win32ErrorForPath(errno, folder);
  if (::fstat(fd, &out.folder) != 0) {
    const int error = errno;
    ::close(fd);
    return win32ErrorForPath(error, folder);
  }
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    const int error = errno;
    ::close(fd);
    return win32ErrorForPath(error, folder);
  }
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // The listing's type spares a stat for everything that is surely no file.
    if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) continue;
    if (isPendingTemporary(name)) {
      out.temporaries.emplace_back(name);
      continue;
    }
    if (!wildcardMatch(name, pattern)) continue;
    names.emplace_back(name);
  }
  // The files' stamps: a large folder's on a few threads, which only fill
  // in numbers (no allocation of theirs for the caller to free).
  struct Stamp {
    bool file = false;
    uint64_t size = 0;
    time_t modified = 0;
    time_t created = 0;
    int64_t modifiedNs = 0;
  };
  std::vector<Stamp> stamps(names.size());
  zv::parallel::forEach(names.size(), names.size() >= kParallelListing ? kListingThreads : 1, [&](size_t i) {
    struct statx sx;
    if (::statx(fd, names[i].c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME, &sx) !=
            0 ||
        !S_ISREG(sx.stx_mode))
      return;
    Stamp& stamp = stamps[i];
    stamp.file = true;
    stamp.size = sx.stx_size;
    stamp.modified = static_cast<time_t>(sx.stx_mtime.tv_sec);
    stamp.created = (sx.stx_mask & STATX_BTIME) ? static_cast<time_t>(sx.stx_btime.tv_sec) : stamp.modified;
    stamp.modifiedNs = static_cast<int64_t>(sx.stx_mtime.tv_sec) * 1'000'000'000 + sx.stx_mtime.tv_nsec;
  });
  ::closedir(dir);
  std::vector<DirEntry> files;
  files.reserve(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    const Stamp& stamp = stamps[i];
    if (!stamp.file) continue;
    out.newestModifiedNs = std::max(out.newestModifiedNs, stamp.modifiedNs);
    DirEntry& file = files.emplace_back();
    file.name = std::move(names[i]);
    file.size = stamp.size;
    file.modified = stamp.modified;
    file.created = stamp.created;
  }
  out.files = inListingOrder(std::move(files));
  return 0;
}

// A path that exists as spelt is what resolve() gives for it: it is used
// as it is, and resolved only when that finds nothing.
bool stat(std::string_view path, DirEntry& out) {
  const std::string native = toNative(path);
  struct statx sx;
  if (!native.empty() && statx(AT_FDCWD, native.c_str(), 0, kEntryFields, &sx) == 0) {
    entryOf(sx, fileName(native), out);
    return true;
  }
  const int missed = errno;
  Seen seen;
  std::string target = resolve(path, seen);
  if (target.empty()) return failWith(ENOENT, target);
  if (target == native && !native.empty()) {
    // Followed already: only a dangling link is left to describe (the
    // resolve's lstat found none when the name is missing).
    if (missed != ENOENT) return failWith(missed, target);
    if (seen.missing) return failMissing(seen, target);
    if (statx(AT_FDCWD, native.c_str(), AT_SYMLINK_NOFOLLOW, kEntryFields, &sx) != 0) return failWith(errno, target);
    entryOf(sx, fileName(target), out);
    return true;
  }
  if (!fillEntry(AT_FDCWD, target.c_str(), fileName(target), out)) return failWith(errno, target);
  return true;
}

bool exists(std::string_view path) {
  struct stat st;
  const std::string native = toNative(path);
  if (!native.empty() && ::stat(native.c_str(), &st) == 0) return true;
  std::string target = resolve(path);
  // The same path again would fail again.
  if (target == native) return false;
  return !target.empty() && ::stat(target.c_str(), &st) == 0;
}

namespace {

// The rest of an open file, read to its end and closed.
bool readOpened(int fd, const std::string& target, std::string& out) {
  std::string data;
  struct stat st;
  if (fstat(fd, &st) == 0 && st.st_size > 0) data.reserve(static_cast<size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return failWith(err, target);
    }
    if (n == 0) break;
    data.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  out = std::move(data);
  return true;
}

}  // namespace

bool readFile(std::string_view path, std::string& out) {
  const std::string native = toNative(path);
  int fd = native.empty() ? -1 : ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
  std::string target = native;
  if (fd < 0) {
    const int missed = errno;
    Seen seen;
    target = resolve(path, seen);
    if (target == native && !native.empty()) return missed == ENOENT ? failMissing(seen, target) : failWith(missed, target);
    fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (fd < 0) return failWith(errno, target);
  return readOpened(fd, target, out);
}

bool readFileAsGiven(std::string_view path, std::string& out) {
  const std::string native = toNative(path);
  const int fd = native.empty() ? -1 : ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    setLastError(2);
    return false;
  }
  if (fd < 0) return failWith(errno, native);
  return readOpened(fd, native, out);
}

namespace {

struct Closer {
  std::mutex lock;
  std::condition_variable ready;
  std::vector<int> pending;
  pid_t owner = 0;  // the process whose thread closes them
  bool started = false;
  bool stopping = false;
  std::thread worker;
};

constexpr size_t kMostPending = 64;

std::atomic<Closer*> currentCloser{nullptr};

// The closer of this process: a child of a fork gets one of its own and
// never touches its parent's (whose lock and waits it copied midway).
Closer* processCloser() {
  const pid_t self = ::getpid();
  Closer* c = currentCloser.load(std::memory_order_acquire);
  if (c && c->owner == self) return c;
  auto* made = new Closer;  // used until the process ends
  made->owner = self;
  if (!currentCloser.compare_exchange_strong(c, made, std::memory_order_acq_rel)) {
    delete made;
    return c && c->owner == self ? c : nullptr;
  }
  try {
    std::lock_guard<std::mutex> guard(made->lock);
    // Once the module's end has begun, no thread: nothing would join it.
    if (made->stopping) return made;
    made->worker = std::thread([made] {
      std::unique_lock<std::mutex> held(made->lock);
      for (;;) {
        made->ready.wait(held, [made] { return !made->pending.empty() || made->stopping; });
        std::vector<int> closing;
        closing.swap(made->pending);
        held.unlock();
        for (int each : closing) ::close(each);
        held.lock();
        if (made->stopping && made->pending.empty()) return;
      }
    });
    made->started = true;
  } catch (const std::system_error&) {
    // Closed inline.
  }
  return made;
}

// The thread runs the code of the module that holds this copy of the
// closer: a plug-in's own copy when the plug-in links the platform. So it
// ends before that code goes, when the plug-in is unloaded (or the program
// ends); closing falls back to inline from then on.
struct CloserEnd {
  ~CloserEnd() {
    Closer* c = currentCloser.load(std::memory_order_acquire);
    if (c == nullptr || c->owner != ::getpid()) return;
    std::thread worker;
    {
      // Under the lock its maker holds while it starts the thread.
      std::lock_guard<std::mutex> guard(c->lock);
      c->started = false;
      c->stopping = true;
      worker = std::move(c->worker);
    }
    c->ready.notify_all();
    if (worker.joinable()) worker.join();
  }
} closerEnd;

}  // namespace

void closeLater(int fd) {
  if (fd < 0) return;
  if (Closer* c = processCloser()) {
    std::lock_guard<std::mutex> guard(c->lock);
    if (c->started && c->pending.size() < kMostPending) {
      c->pending.push_back(fd);
      c->ready.notify_one();
      return;
    }
  }
  ::close(fd);
}

namespace {

bool replaceWhole(std::string_view path, std::string_view data, bool flush) {
  std::string target = resolve(path);
  if (target.empty()) return failWith(ENOENT, target);
  HeldTemporary temporary;
  if (!writeTemporary(target, data, temporary, std::nullopt, flush)) return false;
  // Held across the rename: the last close of the file replaced frees it.
  const int replaced = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (::rename(temporary.path.c_str(), target.c_str()) != 0) {
    int err = errno;
    closeLater(replaced);
    temporary.remove();
    return failWith(err, target);
  }
  closeLater(replaced);
  return true;
}

}  // namespace

bool writeFileAtomic(std::string_view path, std::string_view data) { return replaceWhole(path, data, true); }

bool writeCacheFileAtomic(std::string_view path, std::string_view data) { return replaceWhole(path, data, false); }

bool syncFolder(std::string_view path) {
  const std::string folder = resolve(path);
  int fd;
  do fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return failWith(errno, folder);
  const bool ok = ::fsync(fd) == 0;
  const int err = errno;
  ::close(fd);
  return ok || failWith(err, folder);
}

bool syncFile(std::string_view path) {
  const std::string file = resolve(path);
  int fd;
  do fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return failWith(errno, file);
  const bool ok = ::fdatasync(fd) == 0;
  const int err = errno;
  ::close(fd);
  return ok || failWith(err, file);
}

bool moveReplace(std::string_view from, std::string_view to) {
  std::string source = resolve(from);
  std::string target = resolve(to);
  if (::rename(source.c_str(), target.c_str()) == 0) return true;
  if (errno != EXDEV) return failWith(errno, errno == ENOENT ? source : target);
  // Another file system: copy whole, then remove the original.
  return copyFile(source, target, false) && removeFile(source);
}

bool moveNoReplace(std::string_view from, std::string_view to) {
  std::string source = resolve(from);
  std::string target = resolve(to);
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
  int err = errno;
  if (err == EEXIST) {
    setLastError(80);
    return false;
  }
  if (err != EXDEV && err != EINVAL && err != ENOSYS) return failWith(err, err == ENOENT ? source : target);
  // Another file system (or one without the flag): copy whole, then remove
  // the original.
  return copyFile(source, target, true) && removeFile(source);
}

bool writeFileNew(std::string_view path, std::string_view data) {
  std::string target = resolve(path);
  if (target.empty()) return failWith(ENOENT, target);
  struct stat st;
  if (::lstat(target.c_str(), &st) == 0) {
    setLastError(80);
    return false;
  }
  HeldTemporary temporary;
  if (!writeTemporary(target, data, temporary, std::nullopt)) return false;
  // A link cannot replace, so a target that appeared meanwhile is kept.
  int rc = ::link(temporary.path.c_str(), target.c_str());
  int err = errno;
  temporary.remove();
  if (rc != 0) {
    if (err == EEXIST) setLastError(80);
    else failWith(err, target);
    return false;
  }
  return true;
}

bool copyFile(std::string_view from, std::string_view to, bool failIfExists) {
  std::string source = resolve(from);
  std::string target = resolve(to);
  std::string data;
  if (!readFile(source, data)) return false;
  struct stat st;
  if (failIfExists && ::stat(target.c_str(), &st) == 0) {
    setLastError(80);
    return false;
  }
  std::optional<mode_t> mode;
  if (::stat(source.c_str(), &st) == 0) mode = ownerOnlyCopyMode(st.st_mode);
  HeldTemporary temporary;
  if (!writeTemporary(target, data, temporary, mode)) return false;
  int rc;
  if (failIfExists) {
    // A link cannot replace, so a target that appeared meanwhile is kept.
    rc = ::link(temporary.path.c_str(), target.c_str());
    int err = errno;
    temporary.remove();
    if (rc != 0) {
      if (err == EEXIST) setLastError(80); else failWith(err, target);
      return false;
    }
    return true;
  }
  rc = ::rename(temporary.path.c_str(), target.c_str());
  if (rc != 0) {
    int err = errno;
    temporary.remove();
    return failWith(err, target);
  }
  return true;
}

bool removeFile(std::string_view path) {
  std::string target = resolve(path);
  if (::unlink(target.c_str()) != 0) return failWith(errno, target);
  return true;
}

bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool writeAllAt(int fd, std::string_view data, uint64_t offset) {
  while (!data.empty()) {
    const ssize_t n = ::pwrite(fd, data.data(), data.size(), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

}  // namespace zv::path
