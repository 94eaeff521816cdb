// Download history tables of the retrieval accounts.
#include "connectors/popretrieval/retrieval_history.h"

#include <strings.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "common/clock.h"
#include "connectors/popretrieval/retrieval_context.h"
#include "connectors/popretrieval/retrieval_logs.h"
#include "connectors/popretrieval/retrieval_settings.h"
#include "platform/names.h"
#include "platform/paths.h"
#include "providers/tab/pop_retrieval/download_history.h"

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

int IsNewMessage(RetrievalContext& c) {
  if (c.UniqueId.empty()) return 1;
  const std::string base = HistoryBasePath(c);
  if (base.empty()) return 1;
  std::vector<HistoryLine> lines;
  if (!readTable(base + ".TAB", lines)) return 1;
  const int64_t now = GetUnixTime();
  bool found = false;
  std::vector<HistoryLine> kept;
  for (const HistoryLine& line : lines) {
    if (strcasecmp(line.id.c_str(), c.UniqueId.c_str()) == 0) found = true;
    const int64_t fetched = std::strtoll(line.time.c_str(), nullptr, 10);
    if (fetched + GetHistoryRetentionSeconds() < now) continue;
    kept.push_back(line);
  }
  if (kept.size() != lines.size()) {
    if (zv::path::writeFileAtomic(base + ".TMP", tableText(kept))) ApplyHistoryTable(base);
  }
  return found ? 0 : 1;
}

int RecordRetrievedMessage(RetrievalContext& c) {
  const std::string base = HistoryBasePath(c);
  if (base.empty()) return 0;
  WaitForHistoryLock(base);
  const HistoryLine added{std::to_string(GetUnixTime()), c.UniqueId};
  std::vector<HistoryLine> lines;
  if (!readTable(base + ".TAB", lines)) return zv::path::writeFileAtomic(base + ".TAB", tableText({added})) ? 1 : 0;
  lines.push_back(added);
  if (!zv::path::writeFileAtomic(base + ".TMP", tableText(lines))) return 0;
  return ApplyHistoryTable(base) ? 1 : 0;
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
    WriteDebugLogFormat("Could not replace the download history %s.TAB; it stays as it was.\n", base.c_str());
    zv::path::removeFile(base + ".TMP");
  }
  RemoveHistoryLock(base);
  return replaced;
}
