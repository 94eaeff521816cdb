// The mailbox activity registry and its block file.
#include "services/runtime/activity_registry.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <utility>

#include "common/clock.h"
#include "platform/file_modes.h"
#include "platform/lock_file.h"
#include "platform/paths.h"
#include "services/runtime/framework_output.h"

namespace zv::runtime {

namespace {

// Multiplied by the retry delay this gives the time limit of a wait, 81 seconds at the default of
// 1000 ms. The number of tries itself is capped at sixteen times this, 1296.
constexpr int kBlockAttempts = 81;
// In bytes, without the line end. Longer lines are cut when read, and lines under kShortestLine
// are skipped as holding no entry.
constexpr size_t kLineLimit = 1023;
constexpr size_t kShortestLine = 10;

// Atomic because it can be set while other threads are starting a wait. A wait reads it once, so a
// change affects later waits only.
std::atomic<int> g_retryDelayMs{1000};

// Blocks taken without a handle for the caller, by block file and thread.
std::mutex g_keptLock;
// The thread is part of the key, so a block taken this way can be found again only by the thread
// that took it. g_keptLock guards the map.
std::map<std::pair<std::string, std::thread::id>, int> g_keptBlocks;

void keepBlock(const std::string& path, int fd) {
  std::lock_guard<std::mutex> guard(g_keptLock);
  auto [slot, inserted] = g_keptBlocks.try_emplace({path, std::this_thread::get_id()}, fd);
  // This thread already had a descriptor for the path. The old one is closed and the new one takes
  // its slot, otherwise the old descriptor would leak.
  if (!inserted) {
    ::close(slot->second);
    slot->second = fd;
  }
}

// Hands the descriptor over to the caller and forgets it, so a second call gets -1 and the same
// descriptor can't be released twice.
int takeKeptBlock(const std::string& path) {
  std::lock_guard<std::mutex> guard(g_keptLock);
  auto found = g_keptBlocks.find({path, std::this_thread::get_id()});
  if (found == g_keptBlocks.end()) return -1;
  const int fd = found->second;
  g_keptBlocks.erase(found);
  return fd;
}

// Threads of this process take a block in turn before they try its file:
// only another process's holder makes one wait and try the file again.
struct LocalBlocks {
  std::mutex lock;
  std::condition_variable freed;
  // The paths taken by some thread of this process. Paths are compared as text, so two spellings
  // of one file count as two blocks.
  std::unordered_set<std::string> held;
};

LocalBlocks& localBlocks() {
  static LocalBlocks* blocks = new LocalBlocks;  // used until the process ends
  return *blocks;
}

// Returns false when the path is still held at the deadline. The check and the insert happen under
// one lock, so of several threads woken together just one gets the path. A free path is taken even
// when the deadline has already passed.
bool takeLocalBlock(const std::string& path, std::chrono::steady_clock::time_point until) {
  LocalBlocks& blocks = localBlocks();
  std::unique_lock<std::mutex> guard(blocks.lock);
  if (!blocks.freed.wait_until(guard, until, [&] { return blocks.held.count(path) == 0; })) return false;
  blocks.held.insert(path);
  return true;
}

void releaseLocalBlock(const std::string& path) {
  LocalBlocks& blocks = localBlocks();
  {
    std::lock_guard<std::mutex> guard(blocks.lock);
    if (blocks.held.erase(path) == 0) return;
  }
  // Waiters for all paths share one condition variable, so all are woken: waking one could pick a
  // thread that waits for another path and leave the right one asleep.
  blocks.freed.notify_all();
}

std::string text(const char* value) { return value ? value : ""; }

bool sameText(std::string_view a, std::string_view b) { return zv::path::equalNoCase(a, b); }

// Keeps empty fields, since position gives a field its meaning: "a\t\tb" gives "a", "" and "b". An
// empty line gives one empty field, so the result is never empty.
std::vector<std::string> splitTabs(std::string_view line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    fields.emplace_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  return fields;
}

// Puts line ends between lines only, with none after the last; ReadActivityLines accepts a last
// line without one.
std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
}

bool writeWhole(const std::string& path, const std::string& data) {
  const int fd = zv::path::openFile(path, O_WRONLY | O_CREAT | O_TRUNC);
  if (fd < 0) return false;
  const bool ok = zv::path::writeAll(fd, data);
  // The descriptor is closed first, whatever the write gave, and an error reported only by the
  // close also counts as a failure.
  return ::close(fd) == 0 && ok;
}

// The block of one operation, released on every path out.
class HeldBlock {
 public:
  explicit HeldBlock(std::string path) : path_(std::move(path)) {
    // Asks for the handle itself instead of leaving it with the thread, so the release uses
    // exactly the descriptor taken here.
    taken_ = WaitForAccessToFile(path_.c_str(), &fd_, 1) == 1;
  }
  ~HeldBlock() {
    if (taken_) release();
  }
  bool taken() const { return taken_; }
  // Clears taken_ first so that the destructor doesn't release a second time. Callers use this
  // instead of the destructor when they want to see the result, where 0 means the file is still
  // there.
  int release() {
    taken_ = false;
    return ReleaseAccessToFile(path_.c_str(), fd_);
  }

 private:
  std::string path_;
  int fd_ = -1;
  bool taken_ = false;
};

}  // namespace

// The order of the nine fields is the file format, and ParseActivityLine reads them back by
// position: a change here needs the same change there.
std::string FormatActivityLine(const ActivityEntry& e) {
  char numbers[3][32];
  std::snprintf(numbers[0], sizeof numbers[0], "%d", e.Socket);
  std::snprintf(numbers[1], sizeof numbers[1], "%d", e.Registered);
  std::snprintf(numbers[2], sizeof numbers[2], "%lld", static_cast<long long>(e.NotificationHandle));
  return e.Server + "\t" + e.Agent + "\t" + e.State + "\t" + e.ClientAddress + "\t" + numbers[0] + "\t" + numbers[1] +
         "\t" + e.Folder + "\t" + numbers[2] + "\t" + e.ServerInstance;
}

ActivityEntry ParseActivityLine(std::string_view line) {
  const std::vector<std::string> f = splitTabs(line);
  // A line with fewer fields isn't refused: missing texts become empty and missing numbers 0, as
  // strtol gives 0 for empty text.
  auto field = [&](size_t i) { return i < f.size() ? f[i] : std::string(); };
  ActivityEntry e;
  e.Server = field(0);
  e.Agent = field(1);
  e.State = field(2);
  e.ClientAddress = field(3);
  e.Socket = static_cast<int32_t>(std::strtol(field(4).c_str(), nullptr, 10));
  e.Registered = static_cast<int32_t>(std::strtol(field(5).c_str(), nullptr, 10));
  e.Folder = field(6);
  e.NotificationHandle = std::strtoll(field(7).c_str(), nullptr, 10);
  e.ServerInstance = field(8);
  return e;
}

// No value means that the file couldn't be read, while an empty vector means that it was read and
// held no usable line. SetClientState passes this difference on when it replaces the file.
std::optional<std::vector<std::string>> ReadActivityLines(const std::string& path) {
  std::string data;
  if (!zv::path::readFileAsGiven(path, data)) return std::nullopt;
  std::vector<std::string> lines;
  size_t start = 0;
  // The test includes the end of the data, so a last line without a line end is handled like the
  // others. When the data does end in '\n', this gives one more empty line, which the shortest
  // length drops.
  while (start <= data.size()) {
    size_t end = data.find('\n', start);
    if (end == std::string::npos) end = data.size();
    std::string line = data.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kLineLimit) line.resize(kLineLimit);
    if (line.size() >= kShortestLine) lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// The part before the first '-', or the whole tag when there is none: "A-1" and "A-2" are both of
// family "A".
std::string ServiceFamily(std::string_view serviceTag) {
  return std::string(serviceTag.substr(0, serviceTag.find('-')));
}

// A line is stale when it comes from the same computer and service family but from another server
// instance. With an empty computer name or instance nothing is stale, because there would be no
// way to tell the lines apart.
bool IsStaleActivityLine(const ActivityEntry& e, std::string_view computerName, std::string_view serviceTag,
                         std::string_view serverInstance) {
  return !computerName.empty() && sameText(computerName, e.Server) &&
         sameText(ServiceFamily(e.Agent), ServiceFamily(serviceTag)) && !serverInstance.empty() &&
         !sameText(e.ServerInstance, serverInstance);
}

// An empty text or a socket of -1 matches any value, so the caller decides how wide the match is.
// Names are compared without regard to case.
bool IsSameActivitySession(const ActivityEntry& e, std::string_view computerName, std::string_view serviceTag,
                           int32_t socket, std::string_view clientAddress) {
  return (computerName.empty() || sameText(computerName, e.Server)) &&
         (serviceTag.empty() || sameText(serviceTag, e.Agent)) && (socket == -1 || socket == e.Socket) &&
         (clientAddress.empty() || sameText(clientAddress, e.ClientAddress));
}

namespace {

std::string resolvedFolder(const char* mailboxFolder) {
  return zv::path::resolve(zv::path::toNative(text(mailboxFolder)));
}

// The three files in a folder resolved already.
ActivityFiles activityFilesIn(const std::string& folder) {
  // The names are asked for in the order of the ActivityFiles members, as the paths are handed
  // over by position.
  std::vector<std::string> paths =
      zv::path::resolveNames(folder, {kActivityFileName, kActivityBlockName, kActivityRewriteName});
  return {std::move(paths[0]), std::move(paths[1]), std::move(paths[2])};
}

}  // namespace

ActivityFiles ActivityFilePaths(const char* mailboxFolder) { return activityFilesIn(resolvedFolder(mailboxFolder)); }

// With a delay of 0 the deadline is the moment of the call, so a wait makes one attempt on the
// file and gives up if it is held.
void SetActivityBlockRetryDelay(int milliseconds) { g_retryDelayMs.store(milliseconds < 0 ? 0 : milliseconds); }

// Returns 1 with the block taken and 0 without it. The descriptor goes to the caller only if keep
// is set and handle given; otherwise it is kept for this thread, which must then release with a
// negative handle.
int WaitForAccessToFile(const char* blockPath, int* handle, int keep) {
  if (handle) *handle = -1;
  const std::string path = text(blockPath);
  // As long as the attempts with the full wait between them would take.
  const auto delay = std::chrono::milliseconds(g_retryDelayMs.load());
  // One deadline covers both waits, for the other threads of this process and for the file.
  const auto until = std::chrono::steady_clock::now() + delay * kBlockAttempts;
  if (!takeLocalBlock(path, until)) return 0;
  // The pauses double from 1 ms: 512 ms after the tenth attempt, then 1024, which the default
  // delay cuts to 1000. The shift stops at 10, so it can't overflow however many attempts are
  // made.
  for (int attempt = 1;; ++attempt) {
    int fd = -1;
    const zv::lockfile::Take result = zv::lockfile::take(path, zv::path::kOwnerFileMode, fd);
    if (result == zv::lockfile::Take::Taken || result == zv::lockfile::Take::TookOver) {
      if (result == zv::lockfile::Take::TookOver)
        FrameworkDebugLog("ZV-WXXXX: Warning: Took over the activity block (%s) of a session that ended.\n",
                          path.c_str());
      if (keep && handle)
        *handle = fd;
      else
        keepBlock(path, fd);
      return 1;
    }
    // The folder isn't there, so waiting wouldn't help. errno must be looked at before another
    // call can change it.
    const bool missing = result == zv::lockfile::Take::Failed && (errno == ENOENT || errno == ENOTDIR);
    // A live holder's block is never broken: once the time of the attempts
    // is up the caller goes without.
    if (missing || attempt >= kBlockAttempts * 16 || std::chrono::steady_clock::now() >= until) {
      // Without this the path would stay marked as held, and the process's other threads would
      // wait out their full time for it.
      releaseLocalBlock(path);
      return 0;
    }
    // Another process holds it, for a moment as a rule: the first waits are
    // short and grow to the full one.
    std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(
        delay, std::chrono::milliseconds(int64_t{1} << std::min(attempt - 1, 10))));
  }
}

// Uses the handle given, or else the descriptor kept for this thread. With neither, it removes the
// file only if no live holder has it.
int ReleaseAccessToFile(const char* blockPath, int handle) {
  const std::string path = text(blockPath);
  const int fd = handle >= 0 ? handle : takeKeptBlock(path);
  // 1 removed, 2 no file, 0 a live holder's or not removable.
  const zv::lockfile::Removal removal = fd < 0 ? zv::lockfile::removeStale(path) : zv::lockfile::release(fd, path);
  // Comes after the file is dealt with, so the next thread of this process doesn't run into a
  // block file its own process is still removing. It happens even when the removal failed.
  releaseLocalBlock(path);
  if (removal == zv::lockfile::Removal::Removed) return 1;
  return removal == zv::lockfile::Removal::Gone ? 2 : 0;
}

namespace {

// replacing: a registry file may be there (it was when last read).
int replaceActivityFile(const char* rewritePath, const char* registryPath, bool replacing) {
  // Held across the rename: the last close of the file replaced frees it.
  const int replaced =
      replacing ? ::open(text(registryPath).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK) : -1;
  // The rename swaps the whole file in one step, so a reader without the block gets either the old
  // registry or the new one, never part of one.
  const bool renamed = ::rename(text(rewritePath).c_str(), text(registryPath).c_str()) == 0;
  // Saved because closing the old file may change errno, and put back for the warning, which
  // translates it.
  const int error = errno;
  zv::path::closeLater(replaced);
  if (renamed) return 1;
  errno = error;
  FrameworkDebugLog("ZV-WXXXX: Warning: Unable to move %s Activity File to %s. Error: %ld", text(rewritePath).c_str(),
                    text(registryPath).c_str(), static_cast<long>(zv::path::win32Error(errno)));
  return 0;
}

}  // namespace

// Assumes that a registry may exist. If there is none, the open inside just fails and the rename
// goes ahead as usual.
int ReplaceActivityFile(const char* rewritePath, const char* registryPath) {
  return replaceActivityFile(rewritePath, registryPath, true);
}

int SetClientState(const ActivitySession* session, const char* mailboxFolder, const char* computerName,
                   const char* clientAddress, int32_t socket, const char* serviceTag, const char* state,
                   const char* folderName, const char* serverInstance) {
  if (!session || text(session->Postoffice).empty()) {
    ConsolePrint("[%ld] SetClientState was called with no AccountName specified\n",
                 static_cast<long>(session ? session->Socket : socket));
    return 0;
  }
  if (text(state).empty()) return 0;
  // A session whose line already says what it would write (a folder
  // selected again) keeps it, with the time it registered: the file is
  // replaced whole by every writer, so a read without the block sees a
  // whole version. The registry as spelt answers that before the folder is
  // looked at for other spellings.
  auto alreadyRegistered = [&](const std::string& registry) {
    // Everything but the registration time has to agree. The state and folder are compared exactly
    // here, although the session itself is matched without regard to case. An unreadable registry
    // counts as not registered.
    if (auto lines = ReadActivityLines(registry)) {
      for (const std::string& line : *lines) {
        const ActivityEntry e = ParseActivityLine(line);
        if (IsSameActivitySession(e, text(computerName), text(serviceTag), socket, text(clientAddress)) &&
            e.State == text(state) && e.Folder == text(folderName) &&
            e.NotificationHandle == session->NotificationThread && e.ServerInstance == text(serverInstance))
          return true;
      }
    }
    return false;
  };
  const std::string folder = resolvedFolder(mailboxFolder);
  const std::string spelt = zv::path::join(folder, kActivityFileName);
  if (alreadyRegistered(spelt)) return 1;
  const ActivityFiles files = activityFilesIn(folder);
  // A second read is worth making only when resolving the names led to a different file than the
  // plain spelling.
  if (files.Registry != spelt && alreadyRegistered(files.Registry)) return 1;
  // From here on the registry is read again, because another session may have replaced it since
  // the look without the block.
  HeldBlock block(files.Block);
  if (!block.taken()) return 0;

  ActivityEntry mine;
  mine.Server = text(computerName);
  mine.Agent = text(serviceTag);
  mine.State = text(state);
  mine.ClientAddress = text(clientAddress);
  mine.Socket = socket;
  mine.Registered = static_cast<int32_t>(GetUnixTime());
  mine.Folder = text(folderName);
  mine.NotificationHandle = session->NotificationThread;
  mine.ServerInstance = text(serverInstance);
  const std::string newLine = FormatActivityLine(mine);

  std::vector<std::string> kept;
  bool replaced = false;
  std::optional<std::vector<std::string>> lines = ReadActivityLines(files.Registry);
  if (lines) {
    for (std::string& line : *lines) {
      const ActivityEntry e = ParseActivityLine(line);
      // Checked before the session match: a line left by an earlier instance can have the same
      // socket and address, and is dropped here instead of being taken for this session's own.
      if (IsStaleActivityLine(e, mine.Server, mine.Agent, mine.ServerInstance)) continue;
      if (IsSameActivitySession(e, mine.Server, mine.Agent, socket, mine.ClientAddress)) {
        // The new line takes the place of the first match and further matches are dropped, so a
        // session ends up with one line. For A, mine, B, mine the result is A, new, B.
        if (!replaced) kept.push_back(newLine);
        replaced = true;
        continue;
      }
      kept.push_back(std::move(line));
    }
  }
  if (!replaced) kept.push_back(newLine);
  // The new version is written beside the registry and moved over it only when complete, so a
  // failed write leaves the old registry as it was.
  if (writeWhole(files.Rewrite, joinLines(kept)))
    replaceActivityFile(files.Rewrite.c_str(), files.Registry.c_str(), lines.has_value());
  // Released here by hand to learn the result. A block file that was already gone gives 2 and
  // isn't reported.
  if (block.release() == 0) ConsolePrint("Unable to remove blocking file");
  return 1;
}

int CloseClientState(const ActivitySession* session, const char* mailboxFolder, const char* computerName,
                     const char* clientAddress, int32_t socket, const char* serviceTag, const char* serverInstance) {
  if (!session || text(session->Postoffice).empty()) {
    ConsolePrint("[%ld] CloseClientState was called with no AccountName specified\n",
                 static_cast<long>(session ? session->Socket : socket));
    return 0;
  }
  const ActivityFiles files = ActivityFilePaths(mailboxFolder);
  const std::string& registry = files.Registry;
  const std::string& rewrite = files.Rewrite;
  const std::string& blockPath = files.Block;
  HeldBlock block(blockPath);
  if (!block.taken()) {
    FrameworkDebugLog(
        "ZV-EXXXX: Serious Error: Activity notification handler (WaitForAccessToFile) failed top obtain a lock on "
        "the blockfile (%s).\n",
        blockPath.c_str());
    return 0;
  }
  if (auto lines = ReadActivityLines(registry)) {
    std::vector<std::string> kept;
    for (std::string& line : *lines) {
      const ActivityEntry e = ParseActivityLine(line);
      if (IsStaleActivityLine(e, text(computerName), text(serviceTag), text(serverInstance))) continue;
      // The wildcards of the match apply here too: with socket -1 and an empty address, every line
      // of this computer and service tag is removed.
      if (IsSameActivitySession(e, text(computerName), text(serviceTag), socket, text(clientAddress))) continue;
      kept.push_back(std::move(line));
    }
    // The registry isn't left behind empty: when the last line goes, both it and the rewrite file
    // are deleted.
    if (!kept.empty()) {
      if (writeWhole(rewrite, joinLines(kept))) ReplaceActivityFile(rewrite.c_str(), registry.c_str());
    } else {
      ::unlink(registry.c_str());
      ::unlink(rewrite.c_str());
    }
  }
  if (block.release() == 0)
    FrameworkDebugLog(
        "ZV-EXXXX: Serious Error: Activity notification handler was able to obtain a lock to the file (%s) but was "
        "unable to gracefully unlock it.\n",
        blockPath.c_str());
  return 1;
}

// Returns 0 also when there is no account or the block can't be had, so 0 alone doesn't prove that
// no session is connected. Lines are counted as they stand, without the stale check that the two
// writers make.
int GetConnectionCount(const ActivitySession* session, const char* mailboxFolder) {
  if (!session || text(session->Postoffice).empty()) {
    ConsolePrint("[%ld] GetConnectionCount was called with no AccountName specified\n",
                 static_cast<long>(session ? session->Socket : -1));
    return 0;
  }
  const ActivityFiles files = ActivityFilePaths(mailboxFolder);
  HeldBlock block(files.Block);
  if (!block.taken()) return 0;
  int count = 0;
  const std::string folder = text(session->SelectedFolder);
  if (auto lines = ReadActivityLines(files.Registry)) {
    for (const std::string& line : *lines) {
      // Without a selected folder every line counts; otherwise only those whose folder has the
      // same name, without regard to case.
      if (folder.empty() || sameText(ParseActivityLine(line).Folder, folder)) ++count;
    }
  }
  if (block.release() == 0) ConsolePrint("Unable to remove blocking file");
  return count;
}

}  // namespace zv::runtime
