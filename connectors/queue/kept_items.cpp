// Items kept for a later try, and the events that say why.
#include "connectors/queue/kept_items.h"

#include <chrono>
#include <ctime>
#include <map>
#include <mutex>
#include <vector>

#include "common/event_report.h"
#include "connectors/queue/command_files.h"
#include "platform/names.h"
#include "platform/paths.h"

namespace zv::queue {
namespace {

// Throttles error events and gives claimed queue items back for a later try. A release goes
// straight to the command file through ReleaseForRetry; one that fails, or must wait, sits in
// g_releases until RetryKeptReleases is called. The throttle's map and the release list are
// process-wide, each under its own mutex, and neither survives the process.
constexpr auto kQuietPeriod = std::chrono::minutes(15);

std::mutex g_reportedLock;
std::map<std::string, std::chrono::steady_clock::time_point> g_reported;

struct KeptRelease {
  std::string queueDirectory;
  MessageContext record;
  std::string recipients;
  uint32_t delaySeconds;
  std::string waitingStatus;
  std::string claimedStatus;
  // Measured on the steady clock, so setting the system time neither hastens nor holds up a
  // release.
  std::chrono::steady_clock::time_point due;  // not given back before
};

std::mutex g_releasesLock;
std::vector<KeptRelease> g_releases;

}  // namespace

namespace {

bool quietFor(const char* source, const std::string& key) {
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard<std::mutex> guard(g_reportedLock);
  // The line break keeps source and key apart, so "ab" with "c" and "a" with "bc" stay different
  // entries.
  const std::string full = std::string(source ? source : "") + "\n" + key;
  auto found = g_reported.find(full);
  // A suppressed report leaves the stored time alone. A cause seen every minute from minute 0 is
  // therefore reported again at minute 15, not silenced for as long as it recurs.
  if (found != g_reported.end() && now - found->second < kQuietPeriod) return true;
  g_reported[full] = now;
  return false;
}

}  // namespace

void ReportKeptItem(const char* source, const std::string& item, const std::string& cause) {
  if (quietFor(source, cause)) return;
  const std::string text = "Item " + item + " stays in the queue and is tried again later: " + cause + "\n";
  ReportEventLog(EVENTLOG_ERROR_TYPE_CODE, source, nullptr, ZV_EVENT_GENERAL, text.c_str());
}

void ReportConnectorFailure(const char* source, const std::string& text) {
  if (quietFor(source, text)) return;
  ReportEventLog(EVENTLOG_ERROR_TYPE_CODE, source, nullptr, ZV_EVENT_GENERAL, text.c_str());
}

int ReleaseForRetry(const std::string& queueDirectory, const MessageContext& record, const std::string& recipients,
                    uint32_t delaySeconds, const std::string& waitingStatus, const std::string& claimedStatus) {
  const std::string item(FieldText(record.MessageID));
  // The message ID becomes a file name below, so one that is not a single path component is
  // refused before a path is built.
  if (queueDirectory.empty() || !zv::names::isValidComponent(item)) return 0;
  std::vector<KeyValue> keys;
  if (!recipients.empty()) keys.push_back({"Recipients", recipients});
  // Counts from the record, not from the file, so repeated attempts at a kept release with Retries
  // 2 still write 3.
  keys.push_back({"Retries", std::to_string(record.Retries + 1)});
  keys.push_back({"NextSendTime", std::to_string(static_cast<int64_t>(std::time(nullptr)) + delaySeconds)});
  // Status changes in the same whole-file rewrite as the other keys, so a collector can't see the
  // item waiting with its old recipients or send time.
  keys.push_back({"Status", waitingStatus});
  return RewriteCommandFileKeys(zv::path::join(queueDirectory, item), keys, claimedStatus);
}

void ReleaseOrKeepForRetry(const std::string& queueDirectory, const MessageContext& record,
                           const std::string& recipients, uint32_t delaySeconds, const std::string& waitingStatus,
                           const std::string& claimedStatus) {
  if (ReleaseForRetry(queueDirectory, record, recipients, delaySeconds, waitingStatus, claimedStatus) == 1) return;
  std::lock_guard<std::mutex> guard(g_releasesLock);
  // Due at once, so the next RetryKeptReleases tries it; delaySeconds is kept and counts from the
  // attempt that succeeds.
  g_releases.push_back(
      {queueDirectory, record, recipients, delaySeconds, waitingStatus, claimedStatus, std::chrono::steady_clock::now()});
}

void ReleaseLater(const std::string& queueDirectory, const MessageContext& record, const std::string& recipients,
                  uint32_t delaySeconds, const std::string& waitingStatus, const std::string& claimedStatus) {
  std::lock_guard<std::mutex> guard(g_releasesLock);
  // The delay moves into due and the stored one is 0. With 60 seconds, the item stays claimed for
  // at least that long, and NextSendTime is then the moment of release.
  g_releases.push_back({queueDirectory, record, recipients, 0, waitingStatus, claimedStatus,
                        std::chrono::steady_clock::now() + std::chrono::seconds(delaySeconds)});
}

size_t RetryKeptReleases() {
  std::vector<KeptRelease> pending;
  {
    std::lock_guard<std::mutex> guard(g_releasesLock);
    // Taking the whole list lets the file rewrites below run without the lock, so other threads
    // can add releases meanwhile.
    pending.swap(g_releases);
  }
  std::vector<KeptRelease> left;
  const auto now = std::chrono::steady_clock::now();
  for (KeptRelease& release : pending) {
    if (release.due > now) {
      left.push_back(std::move(release));
      continue;
    }
    const std::string path = zv::path::join(release.queueDirectory, std::string(FieldText(release.record.MessageID)));
    // Gone meanwhile (an administrator took it): nothing to give back.
    if (!zv::path::exists(path)) continue;
    if (ReleaseForRetry(release.queueDirectory, release.record, release.recipients, release.delaySeconds,
                        release.waitingStatus, release.claimedStatus) != 1)
      left.push_back(std::move(release));
  }
  std::lock_guard<std::mutex> guard(g_releasesLock);
  // Appended, not assigned, because g_releases may have gained entries since the swap; the
  // returned size counts those too.
  for (KeptRelease& release : left) g_releases.push_back(std::move(release));
  return g_releases.size();
}

}  // namespace zv::queue
