// Quota size caches, the directory walk and the postoffice total.
#include "store/api/quota_size.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "platform/paths.h"
#include "store/api/confined_paths.h"
#include "store/api/mail_layout.h"
#include "store/api/store_settings.h"
#include "store/index/index_lock.h"

namespace zv::store {
namespace {

std::string mailboxDirectory(const std::string& mailRoot, const std::string& postoffice, const std::string& mailbox) {
  return MailLayout(mailRoot).mailboxDirectory(postoffice, mailbox);
}

std::string mailboxDirectory(const std::string& mailRoot, const MailboxSizing& sizing) {
  return mailboxDirectory(mailRoot, sizing.postoffice, sizing.mailbox);
}

std::string inboxDirectory(const std::string& mailboxDir) { return zv::path::join(mailboxDir, "Inbox"); }

// A mailbox folder to measure, and to keep a size cache in, lies below the
// mail root (or its postoffice's own root) with every link resolved: a link
// in its place leads nowhere to be counted or written.
bool confinedFolder(const std::string& mailRoot, const MailboxSizing& sizing, const std::string& folder) {
  const MailLayout layout(mailRoot);
  std::string root = zv::path::resolve(zv::path::toNative(mailRoot));
  const std::string postofficeFolder = layout.postofficeDirectory(sizing.postoffice);
  if (postofficeFolder.rfind(root + "/", 0) != 0) root = postofficeFolder;
  return !ConfinedPath(zv::path::resolve(folder), root, false).empty();
}

// Of a path as SizeCachePath() spells it.
int64_t cacheAge(const std::string& cachePath) {
  struct stat entry;
  if (cachePath.empty() || ::stat(cachePath.c_str(), &entry) != 0 || !S_ISREG(entry.st_mode)) return 0;
  int64_t age = GetUnixTime() - static_cast<int64_t>(entry.st_mtime);
  return age > 0 ? age : 0;
}

// A size cache's text as kilobytes: an optional sign and digits.
bool parseSizeCache(std::string_view text, int32_t& kilobytes) {
  size_t at = 0;
  bool negative = false;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
  if (at >= text.size() || text[at] < '0' || text[at] > '9') return false;
  int64_t value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    value = value * 10 + (text[at] - '0');
    if (value > INT32_MAX) value = INT32_MAX;
  }
  kilobytes = static_cast<int32_t>(negative ? -value : value);
  return true;
}

// The cached size when the cache is fresh and holds a number: its age and
// its number from one opening of the file, never through a link.
bool freshCachedSize(const std::string& cachePath, int32_t& kilobytes) {
  if (cachePath.empty()) return false;
  const int fd = ::open(cachePath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat entry;
  bool fresh = ::fstat(fd, &entry) == 0 && S_ISREG(entry.st_mode);
  if (fresh) {
    const int64_t age = GetUnixTime() - static_cast<int64_t>(entry.st_mtime);
    fresh = IsSizeCacheFresh(age > 0 ? age : 0);
  }
  // A number and its sign fit well in the first bytes; the rest is not read.
  char text[64];
  size_t length = 0;
  while (fresh && length < sizeof text && static_cast<off_t>(length) < entry.st_size) {
    const ssize_t n = ::read(fd, text + length, sizeof text - length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      fresh = n == 0;
      break;
    }
    length += static_cast<size_t>(n);
  }
  ::close(fd);
  return fresh && parseSizeCache(std::string_view(text, length), kilobytes);
}

int32_t kilobytesOf(int64_t bytes) {
  if (bytes <= 0) return 0;
  int64_t kilobytes = bytes >> 10;
  return kilobytes > INT32_MAX ? INT32_MAX : static_cast<int32_t>(kilobytes);
}

enum class WalkEnd { Completed, TimedOut, LimitReached, ListingFailed };

struct WalkBounds {
  int64_t startTime;
  int64_t timeoutSeconds;  // 0 or less: none
  int64_t limitBytes;      // 0 or less: none
};

bool isSymbolicLink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

WalkEnd walk(const std::string& directory, const WalkBounds& bounds, int64_t& total) {
  std::string folder = zv::path::resolve(directory);
  zv::path::setLastError(0);
  std::vector<zv::path::DirEntry> entries = zv::path::list(folder, "*.*");
  // An empty folder lists nothing with "no match"; any other error means
  // the folder could not be read.
  if (entries.empty() && zv::path::lastError() != 2) return WalkEnd::ListingFailed;
  for (const zv::path::DirEntry& entry : entries) {
    if (entry.name.empty() || entry.name[0] == '_') continue;
    if (bounds.timeoutSeconds > 0 && GetUnixTime() - bounds.startTime > bounds.timeoutSeconds) {
      total = bounds.limitBytes;
      return WalkEnd::TimedOut;
    }
    if (entry.isDirectory) {
      std::string sub = zv::path::join(folder, entry.name);
      // A link could lead out of the mailbox or round in a circle.
      if (isSymbolicLink(sub)) continue;
      WalkEnd end = walk(sub, bounds, total);
      if (end == WalkEnd::TimedOut || end == WalkEnd::LimitReached) return end;
      continue;
    }
    if (bounds.limitBytes > 0 && total >= bounds.limitBytes) return WalkEnd::LimitReached;
    total += static_cast<int64_t>(entry.size);
  }
  return WalkEnd::Completed;
}

int walkResult(WalkEnd end) {
  switch (end) {
    case WalkEnd::Completed:
      return 1;
    case WalkEnd::TimedOut:
    case WalkEnd::LimitReached:
      return -1;
    default:
      return 0;
  }
}

// The walk under the directory's index lock; a lock that could not be
// taken or removed counts as a failed listing.
WalkEnd lockedWalk(const std::string& directory, const WalkBounds& bounds, int64_t& total) {
  if (directory.empty()) return WalkEnd::ListingFailed;
  std::string lockPath = zv::path::join(directory, "_index.blk");
  if (!TryIndexLock(lockPath)) return WalkEnd::ListingFailed;
  WalkEnd end = walk(directory, bounds, total);
  if (!ForceRemoveLock(lockPath)) {
    fputs("Unable to remove blocking file\n", stdout);
    fflush(stdout);
    return WalkEnd::ListingFailed;
  }
  return end;
}

}  // namespace

QuotaSettings ProcessQuotaSettings() {
  QuotaSettings settings;
  settings.enumerationMode = QuotaEnumerationMode();
  settings.calcTimeoutSeconds = QuotaCalcTimeoutSeconds();
  settings.disabledMailboxMode = DisabledMailboxQuotaEnumerationMode();
  return settings;
}

bool ReadSizeCache(const std::string& path, int32_t& kilobytes) {
  std::string text;
  return zv::path::readFile(path, text) && parseSizeCache(text, kilobytes);
}

// Caches: a lost one is worked out again, so they are not flushed to disk.
bool WriteSizeCache(const std::string& path, int32_t kilobytes) {
  return zv::path::writeCacheFileAtomic(path, std::to_string(kilobytes));
}

bool WriteFolderSizeLine(const std::string& folderDirectory, int32_t kilobytes) {
  return zv::path::writeCacheFileAtomic(SizeCachePath(folderDirectory), std::to_string(kilobytes) + "\r\n");
}

int64_t InboxSizeCacheAge(const std::string& mailRoot, const char* postoffice, const char* mailbox) {
  std::string dir = mailboxDirectory(mailRoot, postoffice ? postoffice : "", mailbox ? mailbox : "");
  return dir.empty() ? 0 : cacheAge(SizeCachePath(inboxDirectory(dir)));
}

int64_t MailboxSizeCacheAge(const std::string& mailRoot, const char* postoffice, const char* mailbox) {
  std::string dir = mailboxDirectory(mailRoot, postoffice ? postoffice : "", mailbox ? mailbox : "");
  return dir.empty() ? 0 : cacheAge(SizeCachePath(dir));
}

int UpdateMailboxSize(const std::string& mailRoot, const QuotaSettings& settings, MailboxSizing& mailbox) {
  if (settings.disabledMailboxMode == 0 && mailbox.status == 0) return 0;
  switch (settings.enumerationMode) {
    case 0:
    case 2:
      return InboxSize(mailRoot, mailbox);
    case 1:
    case 3:
      return WholeMailboxSize(mailRoot, settings.calcTimeoutSeconds, mailbox);
    default:
      return 0;
  }
}

int InboxSize(const std::string& mailRoot, MailboxSizing& mailbox) {
  std::string dir = mailboxDirectory(mailRoot, mailbox);
  if (dir.empty()) return 0;
  std::string inbox = inboxDirectory(dir);
  std::string cachePath = SizeCachePath(inbox);
  int32_t cached = 0;
  if (freshCachedSize(cachePath, cached)) {
    mailbox.size = cached;
    return 0;
  }
  if (!confinedFolder(mailRoot, mailbox, inbox)) return 0;
  int64_t total = 0;
  for (const zv::path::DirEntry& entry : zv::path::list(inbox, "*.MAI")) {
    if (entry.isDirectory || entry.name.empty() || entry.name[0] == '_') continue;
    total += static_cast<int64_t>(entry.size);
  }
  mailbox.size = kilobytesOf(total);
  // A cache that cannot be written is worked out again next time.
  WriteSizeCache(cachePath, mailbox.size);
  return 0;
}

int WholeMailboxSize(const std::string& mailRoot, uint32_t timeoutSeconds, MailboxSizing& mailbox) {
  std::string dir = mailboxDirectory(mailRoot, mailbox);
  if (dir.empty()) return 0;
  std::string cachePath = SizeCachePath(dir);
  int32_t cached = 0;
  if (freshCachedSize(cachePath, cached)) {
    mailbox.size = cached;
    return 1;
  }
  if (!confinedFolder(mailRoot, mailbox, dir)) return 0;
  // The limit is kept in KB and the walk counts bytes.
  int64_t limitBytes = mailbox.sizeLimit > 0 ? static_cast<int64_t>(mailbox.sizeLimit) * 1024 : 0;
  WalkBounds bounds{GetUnixTime(), static_cast<int64_t>(timeoutSeconds), limitBytes};
  int64_t total = 0;
  switch (lockedWalk(dir, bounds, total)) {
    case WalkEnd::Completed:
      mailbox.size = kilobytesOf(total);
      WriteSizeCache(cachePath, mailbox.size);
      return 1;
    case WalkEnd::LimitReached:
      // The mailbox holds at least its limit: that much is known, and a
      // quota check must see it full rather than unknown.
      mailbox.size = kilobytesOf(total);
      WriteSizeCache(cachePath, mailbox.size);
      return 0;
    case WalkEnd::TimedOut:
      // Keeps the size the mailbox came with, and spares the next check
      // another long walk for a while.
      WriteSizeCache(cachePath, mailbox.size);
      return 0;
    default:
      return 0;
  }
}

int SumDirectorySize(const std::string& directory, int64_t startTime, int64_t timeoutSeconds, int64_t limitBytes,
                     int64_t& totalBytes) {
  if (directory.empty()) return 0;
  return walkResult(walk(directory, WalkBounds{startTime, timeoutSeconds, limitBytes}, totalBytes));
}

int SumDirectorySizeLocked(const std::string& directory, int64_t startTime, int64_t timeoutSeconds,
                           int64_t limitBytes, int64_t& totalBytes) {
  return walkResult(lockedWalk(directory, WalkBounds{startTime, timeoutSeconds, limitBytes}, totalBytes));
}

int SumDirectorySizeUnlimited(const std::string& directory, int64_t& totalBytes) {
  return SumDirectorySize(directory, 0, -1, -1, totalBytes) != 0 ? 1 : 0;
}

}  // namespace zv::store
