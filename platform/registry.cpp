// The registry store. Each key is a folder under its hive's folder
// (<root>/HKLM/SOFTWARE/Zelvane/..., <root>/HKCU/<user>/...), holding its
// values in a ".values" file in the value line syntax of ".reg" files.
//
// Folder names keep the case a key was created with; a component is matched
// without regard to case (an exact match first). Names that could not be
// folder names as they are (a leading ".", "%", control characters) are
// written %XX, so no key name can reach outside its parent or collide with the
// ".values" file.
//
// Writers take one advisory lock (<root>/.lock), read the key file afresh,
// change it and rename a new file over it, so concurrent writers of one key
// keep each other's values and readers see the old or the new file. Readers
// take no lock and keep parsed keys cached by the file's change stamp.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/export.h"
#include "platform/home.h"
#include "platform/paths.h"
#include "platform/program_copy.h"
#include "platform/registry_internal.h"

namespace zv::reg {
namespace {

constexpr const char* kValuesFile = ".values";
constexpr const char* kValuesHeader = "; Registry key values, one a line, in .reg syntax.";
constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

// ---- key names -------------------------------------------------------------

std::vector<std::string> splitKey(std::string_view key) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= key.size()) {
    size_t end = key.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = key.size();
    if (end > start) parts.emplace_back(key.substr(start, end - start));
    start = end + 1;
  }
  // There is one view: the 32-bit redirection names the same key.
  if (parts.size() >= 2 && path::equalNoCase(parts[0], "SOFTWARE") && path::equalNoCase(parts[1], "Wow6432Node"))
    parts.erase(parts.begin() + 1);
  return parts;
}

std::string encodeComponent(std::string_view name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    auto c = static_cast<unsigned char>(name[i]);
    if (c == '%' || c < 0x20 || c == 0x7F || (i == 0 && c == '.')) {
      char hex[4];
      snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string decodeComponent(std::string_view name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '%' && i + 2 < name.size() && hexValue(name[i + 1]) >= 0 && hexValue(name[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(name[i + 1]) * 16 + hexValue(name[i + 2]));
      i += 2;
    } else {
      out += name[i];
    }
  }
  return out;
}

// ---- folders -----------------------------------------------------------------

std::string currentUserName() {
  static std::mutex lock;
  static uid_t cachedUid = static_cast<uid_t>(-1);
  static std::string cachedName;
  uid_t uid = geteuid();
  std::lock_guard<std::mutex> guard(lock);
  if (uid != cachedUid || cachedName.empty()) {
    passwd entry;
    passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr && found->pw_name[0])
      cachedName = found->pw_name;
    else
      cachedName = std::to_string(uid);
    cachedUid = uid;
  }
  return cachedName;
}

std::string hiveDirectory(Hive hive) {
  std::string root = rootDirectory();
  if (hive == Hive::LocalMachine) return path::join(root, "HKLM");
  return path::join(path::join(root, "HKCU"), encodeComponent(currentUserName()));
}

bool isDirectory(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The store's root and the folders below it are private to the installation's
// user: keys hold scrambled secrets.
bool makeRoot() {
  std::string root = rootDirectory();
  if (isDirectory(root)) return true;
  std::string above = path::parent(root);
  if (!above.empty() && !isDirectory(above)) path::createDirectories(above);
  return (::mkdir(root.c_str(), kFolderMode) == 0 || errno == EEXIST) && isDirectory(root);
}

bool makeFolder(const std::string& p) {
  return (::mkdir(p.c_str(), kFolderMode) == 0 || errno == EEXIST) && isDirectory(p);
}

bool makeHiveFolder(Hive hive) {
  if (!makeRoot()) return false;
  std::string root = rootDirectory();
  if (hive == Hive::LocalMachine) return makeFolder(path::join(root, "HKLM"));
  return makeFolder(path::join(root, "HKCU")) && makeFolder(hiveDirectory(hive));
}

// The entry of folder that is the key component name: the exact folder name
// first, else the first folder (in listing order) equal without regard to case.
// listed: set when a miss is certain (the folder was read to its end).
bool findSubfolder(const std::string& folder, std::string_view name, std::string& found, bool* listed = nullptr) {
  if (listed) *listed = false;
  std::string exact = encodeComponent(name);
  if (isDirectory(path::join(folder, exact))) {
    found = exact;
    return true;
  }
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return false;
  bool any = false;
  errno = 0;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::string decoded = decodeComponent(entry->d_name);
    if (!path::equalNoCase(decoded, name)) continue;
    if (any && !path::listingLess(entry->d_name, found)) continue;
    if (!isDirectory(path::join(folder, entry->d_name))) continue;
    found = entry->d_name;
    any = true;
  }
  if (listed) *listed = errno == 0;
  closedir(dir);
  return any;
}

// Finds (or with create, makes) the folder of a key. A key not found leaves
// in folder the deepest folder of it there is, and sets listed when that
// folder was read whole and holds no next part.
bool keyFolder(Hive hive, const std::vector<std::string>& parts, bool create, std::string& folder,
               bool* listed = nullptr) {
  if (listed) *listed = false;
  folder = hiveDirectory(hive);
  if (!isDirectory(folder) && !(create && makeHiveFolder(hive))) return false;
  for (const std::string& part : parts) {
    std::string found;
    if (!findSubfolder(folder, part, found, create ? nullptr : listed)) {
      if (!create) return false;
      found = encodeComponent(part);
      if (!makeFolder(path::join(folder, found))) return false;
    }
    folder = path::join(folder, found);
  }
  return true;
}

// ---- read spans --------------------------------------------------------------

// What a thread has checked on disk within its read span, while no write of
// this process came since, is taken as it is for a short while: a key read
// many times in one request is looked at once, and a wait on a change by
// another process still sees it soon.
constexpr int64_t kSpanTrustNanoseconds = 200'000'000;

// A thread's span and the count of this process's writes are kept once for
// the process (by the program's copy): a span that a console request opens
// reaches the providers' libraries, and a write in any of them ends what
// every copy took as checked.
struct SpanCalls {
  int version;
  uint64_t (*current)();
  uint64_t (*enter)();  // the outer span, 0 when this one is the outermost
  void (*leave)(uint64_t outer);
  uint64_t (*writes)();
  void (*noteWrite)();
};
constexpr int kSpanCallsVersion = 1;

std::atomic<uint64_t> spanCounter{0};
std::atomic<uint64_t> localWrites{0};
thread_local uint64_t threadSpan = 0;

uint64_t localCurrent() { return threadSpan; }
uint64_t localEnter() {
  const uint64_t outer = threadSpan;
  if (outer == 0) threadSpan = spanCounter.fetch_add(1) + 1;
  return outer;
}
void localLeave(uint64_t outer) { threadSpan = outer; }
uint64_t localWriteCount() { return localWrites.load(); }
void localNoteWrite() { localWrites.fetch_add(1); }

const SpanCalls kLocalSpans{kSpanCallsVersion, localCurrent, localEnter, localLeave, localWriteCount, localNoteWrite};

const SpanCalls& spans() {
  static const SpanCalls* const found = [] {
    auto calls = static_cast<const SpanCalls*>(zv::program::programCalls("ZvRegistrySpanHub", kSpanCallsVersion));
    return calls != nullptr ? calls : &kLocalSpans;
  }();
  return *found;
}

struct Checked {
  uint64_t span = 0;
  uint64_t writes = 0;
  int64_t at = 0;  // monotonic nanoseconds
};

int64_t monotonicNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Taken before looking at the disk, so that a write after it ends the trust.
Checked checkedNow() {
  const uint64_t span = spans().current();
  return span == 0 ? Checked{} : Checked{span, spans().writes(), monotonicNow()};
}

bool stillChecked(const Checked& kept) {
  if (kept.span == 0 || kept.span != spans().current() || kept.writes != spans().writes()) return false;
  return monotonicNow() - kept.at < kSpanTrustNanoseconds;
}

// After every change this process makes on disk.
void noteLocalWrite() { spans().noteWrite(); }

// A folder's stamp for knowing that no entry came or went in it: a new
// subfolder changes its modification time.
struct FolderStamp {
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{};
  bool operator==(const FolderStamp& o) const {
    return device == o.device && inode == o.inode && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec;
  }
};

bool folderStamp(const std::string& folder, FolderStamp& stamp) {
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  stamp = {st.st_dev, st.st_ino, st.st_mtim};
  return true;
}

// Resolved key folders, so that a read costs one stat when nothing changed;
// and keys not there, by the folder that would hold them: while that folder
// is unchanged, the key is still missing without reading the folder again.
// A miss is kept only when the folder was last changed a second or more
// before it was read (a later change within the same clock tick would leave
// its time as it was).
class FolderCache {
 public:
  bool find(Hive hive, std::string_view key, std::string& folder) {
    const std::string id = cacheId(hive, key);
    Entry kept;
    bool found = false;
    {
      std::lock_guard<std::mutex> guard(lock_);
      auto it = folders_.find(id);
      if (it != folders_.end()) {
        if (!it->second.missing) {
          folder = it->second.folder;
          return true;
        }
        kept = it->second;
        found = true;
      }
    }
    if (found && stillChecked(kept.checked)) return false;
    // A miss stands while its folder is as it was (looked at without the lock).
    const Checked checking = checkedNow();
    FolderStamp now;
    if (found && folderStamp(kept.folder, now) && now == kept.stamp) {
      if (checking.span != 0) {
        std::lock_guard<std::mutex> guard(lock_);
        auto it = folders_.find(id);
        if (it != folders_.end() && it->second.missing && it->second.stamp == now) it->second.checked = checking;
      }
      return false;
    }
    const std::vector<std::string> parts = splitKey(key);
    if (!found && belowFound(hive, parts, folder)) {
      remember(hive, id, parts, folder);
      return true;
    }
    timespec readAt{};
    clock_gettime(CLOCK_REALTIME, &readAt);
    bool listed = false;
    if (!keyFolder(hive, parts, false, folder, &listed)) {
      // Kept only when the folder is as it was when it was read.
      FolderStamp after;
      if (listed && folderStamp(folder, after) && after.modified.tv_sec + 1 < readAt.tv_sec) {
        std::lock_guard<std::mutex> guard(lock_);
        if (folders_.size() > 4096) folders_.clear();
        folders_[id] = Entry{true, folder, after, checking};
      } else if (checking.span != 0) {
        // Kept for the span only: no stamp matches it afterwards.
        std::lock_guard<std::mutex> guard(lock_);
        if (folders_.size() > 4096) folders_.clear();
        folders_[id] = Entry{true, folder, FolderStamp{}, checking};
      }
      return false;
    }
    remember(hive, id, parts, folder);
    return true;
  }

  void forget(Hive hive, std::string_view key) {
    std::lock_guard<std::mutex> guard(lock_);
    folders_.erase(cacheId(hive, key));
  }

  void clear() {
    std::lock_guard<std::mutex> guard(lock_);
    folders_.clear();
  }

 private:
  struct Entry {
    bool missing = false;
    std::string folder;  // the key's, or for a missing key the deepest of it there is
    FolderStamp stamp;   // of that folder, for a missing key
    Checked checked;     // the miss, in a read span
  };

  // The key of the first count parts, as the suite spells keys.
  static std::string keyOfParts(const std::vector<std::string>& parts, size_t count) {
    std::string key;
    for (size_t i = 0; i < count; ++i) {
      if (i > 0) key += '\\';
      key += parts[i];
    }
    return key;
  }

  // A key below one found before is looked for from that key's folder: the
  // folders above it are not looked at again. False when that does not find
  // it (the caller then walks from the hive, which tells a miss for sure).
  bool belowFound(Hive hive, const std::vector<std::string>& parts, std::string& folder) {
    for (size_t count = parts.size(); count-- > 1;) {
      std::string from;
      {
        std::lock_guard<std::mutex> guard(lock_);
        auto it = folders_.find(cacheId(hive, keyOfParts(parts, count)));
        if (it == folders_.end() || it->second.missing) continue;
        from = it->second.folder;
      }
      for (size_t i = count; i < parts.size(); ++i) {
        std::string name;
        if (!findSubfolder(from, parts[i], name)) return false;
        from = path::join(from, name);
      }
      folder = std::move(from);
      return true;
    }
    return false;
  }

  // The key's folder (under the key as spelt), and those of the keys above
  // it on its way.
  void remember(Hive hive, const std::string& id, const std::vector<std::string>& parts, const std::string& folder) {
    std::lock_guard<std::mutex> guard(lock_);
    if (folders_.size() > 4096) folders_.clear();
    folders_[id] = Entry{false, folder, {}, {}};
    std::string above = folder;
    for (size_t count = parts.size(); count >= 1; --count) {
      folders_[cacheId(hive, keyOfParts(parts, count))] = Entry{false, above, {}, {}};
      above = path::parent(above);
    }
  }

  // The key as spelt, in its hive of the current root.
  // A user's hive by the user's id: the name its folder is spelt with
  // follows from it.
  static void cacheIdInto(std::string& id, Hive hive, std::string_view key) {
    id.clear();
    id.reserve(key.size() + 96);
    home::appendRegistryDirectory(id);
    if (hive == Hive::LocalMachine) {
      id += "\nM\n";
    } else {
      id += "\nU";
      id += std::to_string(::geteuid());
      id += '\n';
    }
    id += key;
  }
  static std::string cacheId(Hive hive, std::string_view key) {
    std::string id;
    cacheIdInto(id, hive, key);
    return id;
  }

  std::mutex lock_;
  std::unordered_map<std::string, Entry> folders_;
};

FolderCache& folderCache() {
  static FolderCache* cache = new FolderCache;  // lives until exit, used from any thread
  return *cache;
}

// ---- key files ---------------------------------------------------------------

struct Stamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};

  bool operator==(const Stamp& o) const {
    return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec;
  }
  static Stamp of(const struct stat& st) { return {st.st_dev, st.st_ino, st.st_size, st.st_mtim}; }
};

struct KeyData {
  std::vector<NamedValue> values;        // sorted by upper-cased name
  std::vector<std::string> foreignLines; // lines a person wrote that are not values; kept as written
};

void sortValues(std::vector<NamedValue>& values) {
  std::stable_sort(values.begin(), values.end(),
                   [](const NamedValue& a, const NamedValue& b) { return path::listingLess(a.name, b.name); });
}

std::vector<NamedValue>::iterator findValue(std::vector<NamedValue>& values, std::string_view name) {
  return std::find_if(values.begin(), values.end(),
                      [&](const NamedValue& v) { return path::equalNoCase(v.name, name); });
}

KeyData parseKeyFile(std::string_view text) {
  KeyData data;
  for (const detail::LogicalLine& line : detail::logicalLines(text)) {
    if (line.text.empty() || line.text == kValuesHeader) continue;
    std::string name, error;
    std::optional<Value> value;
    if (line.text[0] != ';' && detail::parseValueLine(line.text, name, value, false, error) && value) {
      auto existing = findValue(data.values, name);
      if (existing != data.values.end())
        existing->value = std::move(*value);
      else
        data.values.push_back({std::move(name), std::move(*value)});
    } else {
      data.foreignLines.push_back(line.text);
    }
  }
  sortValues(data.values);
  return data;
}

std::string formatKeyFile(const KeyData& data) {
  std::string text = kValuesHeader;
  text += '\n';
  for (const NamedValue& value : data.values) {
    text += detail::formatValueLine(value);
    text += '\n';
  }
  for (const std::string& line : data.foreignLines) {
    text += line;
    text += '\n';
  }
  return text;
}

// Reads a key file with the stamp of the very file read. A missing file is
// an empty key.
bool readKeyFile(const std::string& file, std::string& text, Stamp& stamp, bool& present) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    present = false;
    text.clear();
    return errno == ENOENT;
  }
  present = true;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    ::close(fd);
    return false;
  }
  stamp = Stamp::of(st);
  text.clear();
  char buffer[16384];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

bool writeKeyFile(const std::string& folder, const KeyData& data) {
  static std::atomic<unsigned> counter{0};
  std::string text = formatKeyFile(data);
  char suffix[48];
  snprintf(suffix, sizeof suffix, ".%d.%u.tmp", static_cast<int>(getpid()), counter.fetch_add(1));
  std::string temporary = path::join(folder, std::string(kValuesFile) + suffix);
  // A new file of its own: a name planted beforehand (a link) is not followed.
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
  if (fd < 0 && errno == EEXIST) {
    snprintf(suffix, sizeof suffix, ".%d.%u.tmp", static_cast<int>(getpid()), counter.fetch_add(1) + 1000000u);
    temporary = path::join(folder, std::string(kValuesFile) + suffix);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
  }
  if (fd < 0) return false;
  const char* p = text.data();
  size_t left = text.size();
  bool ok = true;
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  ok = ok && fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(temporary.c_str(), path::join(folder, kValuesFile).c_str()) == 0;
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

std::atomic<uint64_t> keyFilesRead{0};  // by the cache below, for the tests

// Parsed key files by folder. An entry is trusted only when its file was
// last written at least a second before it was read: a later write within
// the same clock tick, of the same size, into a reused inode, would otherwise
// look unchanged.
class ValueCache {
 public:
  // The values of the key in folder; false when the folder is gone.
  bool load(const std::string& folder, std::shared_ptr<const KeyData>& out) {
    const Checked checking = checkedNow();
    if (checking.span != 0) {
      std::lock_guard<std::mutex> guard(lock_);
      auto it = entries_.find(folder);
      if (it != entries_.end() && stillChecked(it->second.checked)) {
        out = it->second.data;
        return true;
      }
    }
    std::string file = path::join(folder, kValuesFile);
    struct stat st;
    if (::stat(file.c_str(), &st) != 0) {
      if (errno != ENOENT || !isDirectory(folder)) return false;
      out = std::make_shared<KeyData>();
      return true;
    }
    Stamp current = Stamp::of(st);
    {
      std::lock_guard<std::mutex> guard(lock_);
      auto it = entries_.find(folder);
      if (it != entries_.end() && it->second.trusted && it->second.stamp == current) {
        it->second.checked = checking;
        out = it->second.data;
        return true;
      }
    }
    std::string text;
    Stamp stamp;
    bool present = false;
    timespec readAt{};
    clock_gettime(CLOCK_REALTIME, &readAt);
    keyFilesRead.fetch_add(1);
    if (!readKeyFile(file, text, stamp, present)) return false;
    if (!present) {
      if (!isDirectory(folder)) return false;
      out = std::make_shared<KeyData>();
      return true;
    }
    auto data = std::make_shared<const KeyData>(parseKeyFile(text));
    bool trusted = stamp.modified.tv_sec + 1 < readAt.tv_sec;
    std::lock_guard<std::mutex> guard(lock_);
    if (entries_.size() > 4096) entries_.clear();
    entries_[folder] = Entry{stamp, trusted, data, checking};
    out = std::move(data);
    return true;
  }

  void clear() {
    std::lock_guard<std::mutex> guard(lock_);
    entries_.clear();
  }

 private:
  struct Entry {
    Stamp stamp;
    bool trusted = false;
    std::shared_ptr<const KeyData> data;
    Checked checked;  // in a read span
  };
  std::mutex lock_;
  std::map<std::string, Entry> entries_;
};

ValueCache& valueCache() {
  static ValueCache* cache = new ValueCache;  // lives until exit, used from any thread
  return *cache;
}

// The caches are kept once for the process too (by the program's copy): a
// key file that one library read and parsed serves the program and the
// other libraries, under the rules of the span that the program keeps.
struct CacheCalls {
  int version;
  bool (*findFolder)(Hive hive, std::string_view key, std::string& folder);
  void (*forgetFolder)(Hive hive, std::string_view key);
  void (*clearFolders)();
  bool (*loadValues)(const std::string& folder, std::shared_ptr<const KeyData>& out);
  uint64_t (*keyFileReads)();
};
constexpr int kCacheCallsVersion = 1;

bool localFindFolder(Hive hive, std::string_view key, std::string& folder) {
  return folderCache().find(hive, key, folder);
}
void localForgetFolder(Hive hive, std::string_view key) { folderCache().forget(hive, key); }
void localClearFolders() { folderCache().clear(); }
bool localLoadValues(const std::string& folder, std::shared_ptr<const KeyData>& out) {
  return valueCache().load(folder, out);
}
uint64_t localKeyFileReads() { return keyFilesRead.load(); }

const CacheCalls kLocalCaches{kCacheCallsVersion, localFindFolder,  localForgetFolder,
                              localClearFolders,  localLoadValues, localKeyFileReads};

const CacheCalls& caches() {
  static const CacheCalls* const found = [] {
    auto calls = static_cast<const CacheCalls*>(zv::program::programCalls("ZvRegistryCacheHub", kCacheCallsVersion));
    return calls != nullptr ? calls : &kLocalCaches;
  }();
  return *found;
}

// The store-wide writer lock; each holder opens its own description, so
// threads of one process exclude each other as processes do.
class WriterLock {
 public:
  WriterLock() {
    if (!makeRoot()) return;
    fd_ = ::open(path::join(rootDirectory(), ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kFileMode);
    if (fd_ < 0) return;
    while (flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        ::close(fd_);
        fd_ = -1;
        return;
      }
    }
  }
  ~WriterLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  WriterLock(const WriterLock&) = delete;
  WriterLock& operator=(const WriterLock&) = delete;
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

enum class Change { Refused, Unchanged, Changed };

// Locked read-modify-write of one key file.
template <typename Modify>
bool modifyKey(Hive hive, std::string_view key, bool create, Modify modify) {
  WriterLock lock;
  if (!lock) return false;
  // Noted when the change is done, whatever came of it (folders may be made).
  struct NoteWrite {
    ~NoteWrite() { noteLocalWrite(); }
  } note;
  std::string folder;
  if (!keyFolder(hive, splitKey(key), create, folder)) return false;
  std::string text;
  Stamp stamp;
  bool present = false;
  if (!readKeyFile(path::join(folder, kValuesFile), text, stamp, present)) return false;
  KeyData data = parseKeyFile(text);
  Change change = modify(data);
  if (change == Change::Refused) return false;
  if (change == Change::Unchanged && present) return true;
  sortValues(data.values);
  return writeKeyFile(folder, data);
}

bool removeTree(const std::string& p) {
  DIR* dir = opendir(p.c_str());
  if (dir == nullptr) return ::unlink(p.c_str()) == 0 || errno == ENOENT;
  bool ok = true;
  while (dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string child = path::join(p, name);
    struct stat st;
    if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      ok = removeTree(child) && ok;
    else
      ok = (::unlink(child.c_str()) == 0 || errno == ENOENT) && ok;
  }
  closedir(dir);
  return (::rmdir(p.c_str()) == 0 || errno == ENOENT) && ok;
}

bool validValueName(std::string_view name) { return name.find('\0') == std::string_view::npos; }

}  // namespace

std::string rootDirectory() { return home::registryDirectory(); }

ReadSpan::ReadSpan() : outer_(spans().enter()) {}

ReadSpan::~ReadSpan() { spans().leave(outer_); }

ReadSpan::Mark ReadSpan::Mark::now() {
  const Checked checked = checkedNow();
  Mark mark;
  mark.span_ = checked.span;
  mark.writes_ = checked.writes;
  mark.at_ = checked.at;
  return mark;
}

bool ReadSpan::Mark::holds() const { return stillChecked(Checked{span_, writes_, at_}); }

void ReadSpan::noteWrite() { noteLocalWrite(); }

bool keyExists(Hive hive, std::string_view key) {
  std::string folder;
  if (!caches().findFolder(hive, key, folder)) return false;
  if (isDirectory(folder)) return true;
  caches().forgetFolder(hive, key);
  return caches().findFolder(hive, key, folder);
}

bool createKey(Hive hive, std::string_view key) {
  return modifyKey(hive, key, true, [](KeyData&) { return Change::Unchanged; });
}

bool deleteKey(Hive hive, std::string_view key) {
  std::vector<std::string> parts = splitKey(key);
  if (parts.empty()) return false;  // a hive itself stays
  WriterLock lock;
  if (!lock) return false;
  std::string folder;
  if (!keyFolder(hive, parts, false, folder)) return false;
  // Renamed aside first, so the key vanishes at once for every reader.
  static std::atomic<unsigned> counter{0};
  std::string aside = path::join(path::parent(folder), ".deleted." + std::to_string(getpid()) + "." +
                                                           std::to_string(counter.fetch_add(1)));
  if (::rename(folder.c_str(), aside.c_str()) != 0) return false;
  noteLocalWrite();
  removeTree(aside);
  caches().clearFolders();
  return true;
}

std::optional<Value> getValue(Hive hive, std::string_view key, std::string_view name) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::string folder;
    if (!caches().findFolder(hive, key, folder)) return std::nullopt;
    std::shared_ptr<const KeyData> data;
    if (!caches().loadValues(folder, data)) {
      // The key went away or moved: look it up afresh once.
      caches().forgetFolder(hive, key);
      continue;
    }
    for (const NamedValue& v : data->values)
      if (path::equalNoCase(v.name, name)) return v.value;
    return std::nullopt;
  }
  return std::nullopt;
}

bool setValue(Hive hive, std::string_view key, std::string_view name, const Value& value) {
  return detail::applyChanges(hive, key, {{std::string(name), value}});
}

bool deleteValue(Hive hive, std::string_view key, std::string_view name) {
  return modifyKey(hive, key, false, [&](KeyData& data) {
    auto it = findValue(data.values, name);
    if (it == data.values.end()) return Change::Refused;
    data.values.erase(it);
    return Change::Changed;
  });
}

std::vector<std::string> subkeys(Hive hive, std::string_view key) {
  std::vector<std::string> names;
  std::string folder;
  if (!caches().findFolder(hive, key, folder)) return names;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) {
    caches().forgetFolder(hive, key);
    if (!caches().findFolder(hive, key, folder) || (dir = opendir(folder.c_str())) == nullptr) return names;
  }
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    if (entry->d_type != DT_DIR && !(entry->d_type == DT_UNKNOWN && isDirectory(path::join(folder, entry->d_name))))
      continue;
    names.push_back(decodeComponent(entry->d_name));
  }
  closedir(dir);
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return path::listingLess(a, b); });
  return names;
}

std::vector<NamedValue> values(Hive hive, std::string_view key) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::string folder;
    if (!caches().findFolder(hive, key, folder)) return {};
    std::shared_ptr<const KeyData> data;
    if (caches().loadValues(folder, data)) return data->values;
    caches().forgetFolder(hive, key);
  }
  return {};
}

std::optional<std::string> getString(Hive hive, std::string_view key, std::string_view name) {
  std::optional<Value> v = getValue(hive, key, name);
  if (!v) return std::nullopt;
  return v->asString();
}

std::optional<uint32_t> getDword(Hive hive, std::string_view key, std::string_view name) {
  std::optional<Value> v = getValue(hive, key, name);
  if (!v || v->data.size() < 4) return std::nullopt;
  return v->asDword();
}

bool setString(Hive hive, std::string_view key, std::string_view name, std::string_view text) {
  return setValue(hive, key, name, Value::fromString(text));
}

bool setDword(Hive hive, std::string_view key, std::string_view name, uint32_t v) {
  return setValue(hive, key, name, Value::fromDword(v));
}

bool parseHivePath(std::string_view full, Hive& hive, std::string& key) {
  size_t end = full.find_first_of("\\/");
  std::string_view head = full.substr(0, end);
  if (path::equalNoCase(head, "HKLM") || path::equalNoCase(head, "HKEY_LOCAL_MACHINE"))
    hive = Hive::LocalMachine;
  else if (path::equalNoCase(head, "HKCU") || path::equalNoCase(head, "HKEY_CURRENT_USER"))
    hive = Hive::CurrentUser;
  else
    return false;
  key = end == std::string_view::npos ? std::string() : std::string(full.substr(end + 1));
  while (!key.empty() && (key.back() == '\\' || key.back() == '/')) key.pop_back();
  return true;
}

namespace detail {

uint64_t keyFileReads() { return caches().keyFileReads(); }

bool applyChanges(Hive hive, std::string_view key, const std::vector<ValueChange>& changes) {
  for (const ValueChange& change : changes)
    if (!validValueName(change.name)) return false;
  return modifyKey(hive, key, true, [&](KeyData& data) {
    Change result = Change::Unchanged;
    for (const ValueChange& change : changes) {
      auto it = findValue(data.values, change.name);
      if (!change.value) {
        if (it != data.values.end()) {
          data.values.erase(it);
          result = Change::Changed;
        }
      } else if (it == data.values.end()) {
        data.values.push_back({change.name, *change.value});
        result = Change::Changed;
      } else if (it->value.type != change.value->type || it->value.data != change.value->data) {
        it->value = *change.value;  // the name keeps the case it was created with
        result = Change::Changed;
      }
    }
    return result;
  });
}

std::optional<std::string> storedKeyName(Hive hive, std::string_view key) {
  std::string folder;
  if (!caches().findFolder(hive, key, folder)) return std::nullopt;
  std::string base = hiveDirectory(hive);
  if (folder.size() < base.size() || folder.compare(0, base.size(), base) != 0) return std::nullopt;
  std::string name;
  std::string_view rest = std::string_view(folder).substr(base.size());
  while (!rest.empty()) {
    size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    if (!part.empty()) {
      if (!name.empty()) name += '\\';
      name += decodeComponent(part);
    }
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return name;
}

}  // namespace detail
}  // namespace zv::reg

// The program's spans and caches, found by name from the libraries it loads.
extern "C" ZV_EXPORT const zv::reg::SpanCalls* ZvRegistrySpanHub() { return &zv::reg::kLocalSpans; }
extern "C" ZV_EXPORT const zv::reg::CacheCalls* ZvRegistryCacheHub() { return &zv::reg::kLocalCaches; }
