// Download history tables of the retrieval accounts.
#include "connectors/popretrieval/retrieval_history.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <unordered_set>
#include <chrono>
#include <thread>
#include <vector>

#include "common/clock.h"
#include "connectors/popretrieval/retrieval_context.h"
#include "connectors/popretrieval/retrieval_logs.h"
#include "connectors/popretrieval/retrieval_settings.h"
#include "platform/file_modes.h"
#include "platform/names.h"
#include "platform/paths.h"
#include "providers/interfaces/pop_retrieval/download_history.h"

namespace zv::popc {

namespace {

constexpr const char* kLockText = "Blocking File... delete at your own peril!";
constexpr int kRenameAttempts = 10;

std::atomic<int> g_stepMs{1000};
std::atomic<int> g_lockSteps{61};

void pauseOneStep() { std::this_thread::sleep_for(std::chrono::milliseconds(g_stepMs.load())); }

struct HistoryLine {
  std::string time;
  std::string id;
};

// The non-empty lines of the table; false when it cannot be read.
bool readTable(const std::string& path, std::vector<HistoryLine>& lines) {
  std::string text;
  if (!zv::path::readFile(path, text)) return false;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) {
      const size_t tab = line.find('\t');
      HistoryLine entry;
      entry.time = line.substr(0, tab);
      if (tab != std::string::npos) {
        const size_t next = line.find('\t', tab + 1);
        entry.id = line.substr(tab + 1, next == std::string::npos ? std::string::npos : next - tab - 1);
      }
      lines.push_back(std::move(entry));
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return true;
}

std::string tableText(const std::vector<HistoryLine>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += lines[i].time + "\t" + lines[i].id;
  }
  return text;
}

}  // namespace

void SetHistoryWaits(int stepMs, int lockSteps) {
  g_stepMs = stepMs;
  g_lockSteps = lockSteps;
}

std::string HistoryBasePath(const RetrievalContext& c) {
  if (!zv::names::isValidComponent(c.HistoryFile)) return {};
  auto folder = zv::pctd::DownloadHistoryFolder(c.Postoffice, c.Mailbox);
  if (!folder) return {};
  const std::string root = zv::path::resolve(zv::pctd::MailRootDirectory());
  if (folder->size() <= root.size() || folder->compare(0, root.size(), root) != 0 || (*folder)[root.size()] != '/')
    return {};
  return zv::path::join(*folder, c.HistoryFile);
}

namespace {

// What identifies the table's contents on disk.
struct FileStamp {
  bool exists = false;
  off_t size = 0;
  int64_t modifiedNs = 0;
  ino_t inode = 0;
  bool operator==(const FileStamp&) const = default;
};

FileStamp stampOf(const std::string& path) {
  struct stat st;
  FileStamp stamp;
  if (::stat(path.c_str(), &st) != 0) return stamp;
  stamp.exists = true;
  stamp.size = st.st_size;
  stamp.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  stamp.inode = st.st_ino;
  return stamp;
}

}  // namespace

struct HistoryCache {
  std::string base;
  FileStamp stamp;
  std::vector<HistoryLine> lines;
  std::unordered_set<std::string> ids;  // upper case
  int64_t oldest = INT64_MAX;

  void add(const HistoryLine& line) {
    lines.push_back(line);
    ids.insert(zv::path::upperCase(line.id));
    oldest = std::min<int64_t>(oldest, std::strtoll(line.time.c_str(), nullptr, 10));
  }
  // Reads the table again unless it is the one last seen; false when it
  // cannot be read.
  bool load(const std::string& tablePath) {
    const FileStamp now = stampOf(tablePath);
    if (now.exists && now == stamp) return true;
    lines.clear();
    ids.clear();
    oldest = INT64_MAX;
    stamp = FileStamp{};
    std::vector<HistoryLine> read;
    if (!now.exists || !readTable(tablePath, read)) return false;
    for (const HistoryLine& line : read) add(line);
    stamp = stampOf(tablePath);
    return true;
  }
};

namespace {

HistoryCache& cacheOf(RetrievalContext& c, const std::string& base) {
  if (!c.History || c.History->base != base) {
    c.History = std::make_shared<HistoryCache>();
    c.History->base = base;
  }
  return *c.History;
}

}  // namespace

int IsNewMessage(RetrievalContext& c) {
  if (c.UniqueId.empty()) return 1;
  const std::string base = HistoryBasePath(c);
  if (base.empty()) return 1;
  HistoryCache& cache = cacheOf(c, base);
  if (!cache.load(base + ".TAB")) return 1;
  const bool found = cache.ids.count(zv::path::upperCase(c.UniqueId)) > 0;
  const int64_t now = GetUnixTime();
  const int64_t retention = GetHistoryRetentionSeconds();
  // Only a table with an expired line is rewritten.
  if (!cache.lines.empty() && cache.oldest + retention < now) {
    std::vector<HistoryLine> kept;
    for (const HistoryLine& line : cache.lines)
      if (std::strtoll(line.time.c_str(), nullptr, 10) + retention >= now) kept.push_back(line);
    if (zv::path::writeFileAtomic(base + ".TMP", tableText(kept))) ApplyHistoryTable(base);
    cache.stamp = FileStamp{};  // read again next time
  }
  return found ? 0 : 1;
}

int RecordRetrievedMessage(RetrievalContext& c) { return RecordRetrievedMessages(c, {c.UniqueId}); }

int RecordRetrievedMessages(RetrievalContext& c, const std::vector<std::string>& ids) {
  const std::string base = HistoryBasePath(c);
  if (base.empty() || ids.empty()) return 0;
  WaitForHistoryLock(base);
  const std::string now = std::to_string(GetUnixTime());
  HistoryCache& cache = cacheOf(c, base);
  const std::string table = base + ".TAB";
  if (!cache.load(table)) {
    // No table yet (or none that can be read): the new one holds these ids.
    cache = HistoryCache{};
    cache.base = base;
  }
  std::vector<HistoryLine> lines = cache.lines;
  for (const std::string& id : ids) lines.push_back({now, id});
  // The table is replaced whole: .TMP, then .TAB kept as .BAK and .TMP
  // renamed over it, so a crash leaves the old table or the new one.
  if (!zv::path::writeFileAtomic(base + ".TMP", tableText(lines)) || !ApplyHistoryTable(base)) return 0;
  for (size_t n = cache.lines.size(); n < lines.size(); ++n) cache.add(lines[n]);
  cache.stamp = stampOf(table);
  return 1;
}

void WaitForHistoryLock(const std::string& base) {
  const std::string lock = base + ".BLK";
  for (int waited = 0; zv::path::exists(lock); ++waited) {
    if (waited == g_lockSteps.load()) {
      // A lock this old is taken as left behind by a holder that ended.
      zv::path::removeFile(lock);
      break;
    }
    pauseOneStep();
  }
}

void CreateHistoryLock(const std::string& base) { zv::path::writeFileAtomic(base + ".BLK", kLockText); }

void RemoveHistoryLock(const std::string& base) { zv::path::removeFile(base + ".BLK"); }

bool ApplyHistoryTable(const std::string& base) {
  CreateHistoryLock(base);
  if (zv::path::exists(base + ".TAB")) zv::path::copyFile(base + ".TAB", base + ".BAK");
  bool replaced = false;
  for (int attempt = 0; attempt < kRenameAttempts && !replaced; ++attempt) {
    if (attempt > 0) pauseOneStep();
    replaced = zv::path::moveReplace(base + ".TMP", base + ".TAB");
  }
  if (!replaced) {
    WriteDebugLogFormat(kDebugLog, "Could not replace the download history %s.TAB; it stays as it was.\n",
                        base.c_str());
    zv::path::removeFile(base + ".TMP");
  }
  RemoveHistoryLock(base);
  return replaced;
}

}  // namespace zv::popc
