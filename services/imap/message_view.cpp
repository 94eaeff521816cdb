// The IMAP view of a message file.
#include "services/imap/message_view.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "platform/freed_memory.h"
#include "platform/serial_worker.h"
#include "services/imap/file_cache.h"

namespace zv::imap {
namespace {

// A header longer than this is shown as it is past this point.
constexpr uint64_t kHeaderScanLimit = 1 << 20;
constexpr size_t kReadSize = 16384;
// Most headers end within the first page: the first read takes no more.
constexpr size_t kFirstReadSize = 4096;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (lower(text[i]) != lower(prefix[i])) return false;
  return true;
}

// The pieces of recently opened files, shared by the sessions of the
// process, so that a folder's sizes are not read from every header again.
struct KeptLayout {
  uint64_t size = 0;
  std::vector<std::tuple<uint64_t, uint64_t, uint64_t>> pieces;  // view offset, file offset, length
};

FileCache<KeptLayout>& layouts() {
  static auto* cache = new FileCache<KeptLayout>(size_t{32} << 20);  // lives as long as the process
  return *cache;
}

// The sizes of messages by folder, UIDVALIDITY and UID, each with the name
// of its file; emptied when full. A folder's table is looked up once per
// command, its messages by UID alone.
}  // namespace

struct FolderSizeTable {
  struct Entry {
    std::string name;
    uint64_t size = 0;
  };
  uint32_t uidValidity = 0;
  std::unordered_map<uint32_t, Entry> byUid;
  std::unordered_map<std::string_view, uint32_t> uidOf;  // keys are the entries' names

  // Their buckets go too: a large folder's take a few MB. (Assigning {}
  // would clear the maps and keep the buckets.)
  void clear() {
    uidOf = decltype(uidOf)();
    byUid = decltype(byUid)();
  }
};

namespace {

class MessageSizes {
 public:
  std::shared_ptr<FolderSizeTable> table(const std::string& directory) {
    std::lock_guard<std::mutex> guard(lock_);
    std::shared_ptr<FolderSizeTable>& found = folders_[directory];
    if (!found) found = std::make_shared<FolderSizeTable>();
    return found;
  }

  bool find(FolderSizeTable& table, std::string_view name, uint32_t uidValidity, uint32_t uid, uint64_t& size) {
    std::lock_guard<std::mutex> guard(lock_);
    if (table.uidValidity != uidValidity) return false;
    const auto found = table.byUid.find(uid);
    if (found == table.byUid.end() || found->second.name != name) return false;
    size = found->second.size;
    return true;
  }

  void keep(FolderSizeTable& table, std::string_view name, uint32_t uidValidity, uint32_t uid, uint64_t size) {
    std::lock_guard<std::mutex> guard(lock_);
    keepLocked(table, name, uidValidity, uid, size);
  }

  void setLimit(size_t bytes) {
    std::lock_guard<std::mutex> guard(lock_);
    limit_ = bytes;
    if (bytes_ > limit_) clearLocked();
  }

  void clear() {
    std::lock_guard<std::mutex> guard(lock_);
    clearLocked();
  }

  size_t entries() {
    std::lock_guard<std::mutex> guard(lock_);
    return entries_;
  }

  void keepAll(FolderSizeTable& table, uint32_t uidValidity, const std::vector<MessageView::FolderSizes::Known>& sizes) {
    std::lock_guard<std::mutex> guard(lock_);
    if (table.uidValidity == uidValidity && bytes_ + sizes.size() * entryBytes({}) < limit_) {
      table.byUid.reserve(table.byUid.size() + sizes.size());
      table.uidOf.reserve(table.uidOf.size() + sizes.size());
    }
    for (const auto& known : sizes) keepLocked(table, known.name, uidValidity, known.uid, known.size);
  }

 private:
  // An entry's name, its nodes in the two maps, and its share of their
  // buckets (up to two in each map).
  static size_t entryBytes(std::string_view name) {
    static const size_t nodes =
        zv::memory::BlockBytes(sizeof(void*) + sizeof(std::pair<const uint32_t, FolderSizeTable::Entry>)) +
        zv::memory::BlockBytes(sizeof(void*) + sizeof(std::pair<const std::string_view, uint32_t>) + sizeof(size_t)) +
        4 * sizeof(void*);
    return nodes + zv::memory::StringBytes(name);
  }

  void dropLocked(FolderSizeTable& table, std::unordered_map<uint32_t, FolderSizeTable::Entry>::iterator entry) {
    bytes_ -= entryBytes(entry->second.name);
    --entries_;
    table.uidOf.erase(entry->second.name);
    table.byUid.erase(entry);
  }

  void keepLocked(FolderSizeTable& table, std::string_view name, uint32_t uidValidity, uint32_t uid, uint64_t size) {
    if (table.uidValidity != uidValidity) {
      for (const auto& [kept, entry] : table.byUid) bytes_ -= entryBytes(entry.name);
      entries_ -= table.byUid.size();
      table.clear();
      table.uidValidity = uidValidity;
    }
    // A file under a new UID (a rebuilt index) takes the place of its old one.
    const auto named = table.uidOf.find(name);
    if (named != table.uidOf.end() && named->second != uid) dropLocked(table, table.byUid.find(named->second));
    const auto at = table.byUid.find(uid);
    if (at != table.byUid.end()) {
      if (at->second.name == name) {
        at->second.size = size;
        return;
      }
      dropLocked(table, at);
    }
    const size_t cost = entryBytes(name);
    if (bytes_ + cost > limit_) {
      clearLocked();
      if (cost > limit_) return;
    }
    const auto added = table.byUid.emplace(uid, FolderSizeTable::Entry{std::string(name), size}).first;
    table.uidOf.emplace(added->second.name, uid);
    bytes_ += cost;
    ++entries_;
  }

  void clearLocked() {
    for (auto& [directory, folder] : folders_) folder->clear();
    entries_ = 0;
    bytes_ = 0;
  }

  std::mutex lock_;
  std::unordered_map<std::string, std::shared_ptr<FolderSizeTable>> folders_;
  size_t entries_ = 0;
  size_t bytes_ = 0;
  size_t limit_ = size_t{32} << 20;
};

MessageSizes& messageSizes() {
  static MessageSizes* sizes = new MessageSizes;  // lives as long as the process
  return *sizes;
}

// Sizes put into their folders' tables by one thread, in the order the
// commands gave them.
zv::SerialWorker& sizeKeeper() {
  static auto* keeper = new zv::SerialWorker;  // its thread runs as long as the process
  return *keeper;
}

// A path as its folder and file name.
std::pair<std::string, std::string_view> splitPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {std::string(), path};
  return {path.substr(0, slash), std::string_view(path).substr(slash + 1)};
}

}  // namespace

MessageView::FolderSizes::FolderSizes(const std::string& directory, uint32_t uidValidity)
    : table_(messageSizes().table(directory)), uidValidity_(uidValidity) {}

MessageView::FolderSizes::~FolderSizes() = default;

bool MessageView::FolderSizes::find(std::string_view name, uint32_t uid, uint64_t& size) const {
  return uid != 0 && messageSizes().find(*table_, name, uidValidity_, uid, size);
}

void MessageView::FolderSizes::keep(std::string_view name, uint32_t uid, uint64_t size) const {
  if (uid != 0) messageSizes().keep(*table_, name, uidValidity_, uid, size);
}

void MessageView::FolderSizes::keepAll(const std::vector<Known>& sizes) const {
  std::vector<Known> named;
  named.reserve(sizes.size());
  for (const Known& known : sizes)
    if (known.uid != 0) named.push_back(known);
  if (!named.empty()) messageSizes().keepAll(*table_, uidValidity_, named);
}

void MessageView::FolderSizes::keepAllLater(std::vector<Known> sizes, std::shared_ptr<const void> namesOwner) const {
  std::erase_if(sizes, [](const Known& known) { return known.uid == 0; });
  if (sizes.empty()) return;
  auto keep = [table = table_, uidValidity = uidValidity_, sizes = std::move(sizes),
               namesOwner = std::move(namesOwner)] { messageSizes().keepAll(*table, uidValidity, sizes); };
  try {
    sizeKeeper().post(keep);
  } catch (const std::system_error&) {
    keep();  // no thread to be had: kept here
  }
}

void MessageView::SetSharedCacheBytes(size_t layoutBytes, size_t sizeBytes) {
  layouts().setLimit(layoutBytes);
  messageSizes().setLimit(sizeBytes);
}

void MessageView::ClearSharedCaches() {
  sizeKeeper().drop();
  layouts().clear();
  messageSizes().clear();
}

size_t MessageView::SharedCacheEntries() { return layouts().entries() + messageSizes().entries(); }

bool MessageView::ReadViewSize(int directoryFd, const std::string& name, const std::string& path, uint64_t& size) {
  MessageView view;
  view.sharedLayout_ = false;
  if (!view.openAt(directoryFd, name, path)) return false;
  size = view.size();
  return true;
}

bool MessageView::KnownMessageSize(const std::string& path, uint32_t uidValidity, uint32_t uid, uint64_t& size) {
  const auto [directory, name] = splitPath(path);
  return FolderSizes(directory, uidValidity).find(name, uid, size);
}

void MessageView::KeepMessageSize(const std::string& path, uint32_t uidValidity, uint32_t uid, uint64_t size) {
  const auto [directory, name] = splitPath(path);
  FolderSizes(directory, uidValidity).keep(name, uid, size);
}

bool IsHiddenHeaderLine(std::string_view line) {
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view name = line.substr(0, colon);
  if (name.size() == 6 && startsNoCase(name, "X-Read")) return true;
  if (name.size() == 13 && startsNoCase(name, "X-ZVTempFlags")) return true;
  return name.size() > 5 && startsNoCase(name, "X-ZV-");
}

bool MessageView::KnownSize(const std::string& path, const struct stat& file, uint64_t& size) {
  return layouts().lookup(path, file, [&size](const KeptLayout& kept) { size = kept.size; });
}

MessageView::~MessageView() {
  if (fd_ >= 0) ::close(fd_);
}

bool MessageView::open(const std::string& path) { return openAt(-1, path, path); }

bool MessageView::openAt(int directoryFd, const std::string& name, const std::string& path) {
  if (fd_ >= 0) ::close(fd_);
  pieces_.clear();
  size_ = 0;
  scanned_ = false;
  path_ = path;
  fd_ = directoryFd >= 0 ? ::openat(directoryFd, name.c_str(), O_RDONLY | O_CLOEXEC)
                         : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return false;
  if (::fstat(fd_, &info_) != 0) {
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  return true;
}

// Finds the hidden lines of the header (each with its continuation lines)
// and keeps the rest of the file as pieces. A header that cannot be read
// hides nothing.
void MessageView::scan() const {
  scanned_ = true;
  if (sharedLayout_ && layouts().lookup(path_, info_, [this](const KeptLayout& kept) {
        pieces_.clear();
        for (const auto& [view, at, length] : kept.pieces) pieces_.push_back({view, at, length});
        size_ = kept.size;
      }))
    return;
  const uint64_t fileSize = info_.st_size > 0 ? static_cast<uint64_t>(info_.st_size) : 0;
  std::vector<std::pair<uint64_t, uint64_t>> hidden;  // file ranges [start, end)
  std::string buffer;
  uint64_t bufferStart = 0;  // file offset of buffer[0]
  uint64_t readAt = 0;
  bool atEnd = false;
  bool failed = false;
  bool hiding = false;  // the line before was hidden: its continuations are too
  uint64_t lineStart = 0;
  while (lineStart < kHeaderScanLimit) {
    size_t from = static_cast<size_t>(lineStart - bufferStart);
    size_t lf = buffer.find('\n', from);
    while (lf == std::string::npos && !atEnd) {
      if (from > 0) {
        buffer.erase(0, from);
        bufferStart = lineStart;
        from = 0;
      }
      const size_t old = buffer.size();
      const size_t want = readAt == 0 ? kFirstReadSize : kReadSize;
      buffer.resize(old + want);
      ssize_t got;
      do {
        got = ::pread(fd_, buffer.data() + old, want, static_cast<off_t>(readAt));
      } while (got < 0 && errno == EINTR);
      if (got < 0) {
        failed = true;
        break;
      }
      buffer.resize(old + static_cast<size_t>(got));
      readAt += static_cast<uint64_t>(got);
      if (got == 0) atEnd = true;
      lf = buffer.find('\n', old);
      if (buffer.size() > kHeaderScanLimit) break;
    }
    if (failed) {
      hidden.clear();
      break;
    }
    if (lf == std::string::npos && !atEnd) break;  // a line too long to look at
    const size_t end = lf == std::string::npos ? buffer.size() : lf + 1;
    if (end <= from) break;  // the file ended
    const std::string_view line(buffer.data() + from, end - from);
    if (line[0] == '\r' || line[0] == '\n') break;  // the empty line ends the header
    const uint64_t lineEnd = lineStart + line.size();
    const bool continuation = line[0] == ' ' || line[0] == '\t';
    if (!continuation) hiding = IsHiddenHeaderLine(line);
    if (hiding) {
      if (!hidden.empty() && hidden.back().second == lineStart)
        hidden.back().second = lineEnd;
      else
        hidden.emplace_back(lineStart, lineEnd);
    }
    if (lf == std::string::npos) break;  // a header without its empty line
    lineStart = lineEnd;
  }
  uint64_t file = 0;
  for (const auto& [start, end] : hidden) {
    if (start > file) pieces_.push_back({size_, file, start - file});
    size_ += start - file;
    file = end;
  }
  if (fileSize > file) {
    pieces_.push_back({size_, file, fileSize - file});
    size_ += fileSize - file;
  }
  if (!failed && sharedLayout_) {
    KeptLayout kept{size_, {}};
    kept.pieces.reserve(pieces_.size());
    for (const Piece& piece : pieces_) kept.pieces.emplace_back(piece.view, piece.file, piece.length);
    const size_t bytes = zv::memory::BlockBytes(kept.pieces.capacity() * sizeof(kept.pieces[0]));
    layouts().store(path_, info_, std::move(kept), bytes);
  }
}

std::vector<MessageView::Range> MessageView::fileRanges(uint64_t offset, uint64_t count) const {
  scanOnce();
  std::vector<Range> ranges;
  auto piece = std::upper_bound(pieces_.begin(), pieces_.end(), offset,
                                [](uint64_t at, const Piece& p) { return at < p.view; });
  if (piece != pieces_.begin()) --piece;
  for (; piece != pieces_.end() && count > 0; ++piece) {
    if (offset >= piece->view + piece->length) continue;
    const uint64_t skip = offset > piece->view ? offset - piece->view : 0;
    const uint64_t take = std::min(count, piece->length - skip);
    ranges.push_back({piece->file + skip, take});
    offset += take;
    count -= take;
  }
  // Past the end: reads there find nothing.
  const uint64_t fileSize = info_.st_size > 0 ? static_cast<uint64_t>(info_.st_size) : 0;
  if (count > 0) ranges.push_back({offset - std::min(offset, size_) + fileSize, count});
  return ranges;
}

ssize_t MessageView::read(uint64_t offset, char* buffer, size_t count) const {
  if (fd_ < 0) return -1;
  size_t done = 0;
  for (const Range& range : fileRanges(offset, count)) {
    size_t got = 0;
    while (got < range.length) {
      const ssize_t n = ::pread(fd_, buffer + done + got, static_cast<size_t>(range.length) - got,
                                static_cast<off_t>(range.file + got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return done > 0 ? static_cast<ssize_t>(done + got) : -1;
      if (n == 0) return static_cast<ssize_t>(done + got);
      got += static_cast<size_t>(n);
    }
    done += got;
  }
  return static_cast<ssize_t>(done);
}

}  // namespace zv::imap
