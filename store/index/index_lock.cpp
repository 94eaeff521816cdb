// Index lock files: exclusive creation, the holder's advisory lock, the
// release of one's own lock and the take-over of a dead holder's.
#include "store/index/index_lock.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/lock_file.h"
#include "platform/paths.h"

namespace zv::store {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultAcquireWaitMs = 60000;  // 60 retries a second apart
constexpr int kDefaultReleaseWaitMs = 80000;  // 80 retries a second apart
// A lock file younger than this may belong to a holder that has created it
// and not yet locked it, so it is never taken for a dead holder's.
constexpr std::chrono::seconds kFreshLock{1};

std::atomic<int> acquireWaitMs{kDefaultAcquireWaitMs};
std::atomic<int> releaseWaitMs{kDefaultReleaseWaitMs};

// Every release by this process counts one up and wakes the waiters, so a
// lock freed by another thread here is taken at once; a lock held by
// another process is still polled for.
struct Releases {
  std::mutex lock;
  std::condition_variable freed;
  unsigned long count = 0;
};

Releases& releases() {
  static Releases* instance = new Releases;
  return *instance;
}

unsigned long releaseCount() {
  Releases& r = releases();
  std::lock_guard<std::mutex> guard(r.lock);
  return r.count;
}

void noteRelease() {
  Releases& r = releases();
  {
    std::lock_guard<std::mutex> guard(r.lock);
    ++r.count;
  }
  r.freed.notify_all();
}

// Waits in short steps that grow to 25 ms, so a lock that is freed is taken
// soon, while the total wait keeps its time-out. A step ends early when this
// process has released a lock since `seen`.
class PollWait {
 public:
  explicit PollWait(int milliseconds) : deadline_(Clock::now() + std::chrono::milliseconds(milliseconds)) {}
  bool Expired() const { return Clock::now() >= deadline_; }
  void Step(unsigned long seen) {
    auto left = deadline_ - Clock::now();
    const auto until = Clock::now() + std::min<Clock::duration>(step_, left > Clock::duration::zero() ? left : step_);
    Releases& r = releases();
    std::unique_lock<std::mutex> guard(r.lock);
    const bool woken = r.freed.wait_until(guard, until, [&] { return r.count != seen; });
    if (!woken && step_ < std::chrono::milliseconds(25)) step_ *= 2;
  }

 private:
  Clock::time_point deadline_;
  Clock::duration step_ = std::chrono::milliseconds(1);
};

// One thread of this process at a time waits for, and holds, each lock
// file: the others wait here instead of retrying the file in the folder,
// where every try creates, links and removes a file. A gate goes with the
// descriptor of the lock it was taken for.
struct Gate {
  bool held = false;
  std::thread::id owner;
  unsigned waiting = 0;
};

struct Gates {
  std::mutex lock;
  std::condition_variable freed;
  std::map<std::string, Gate> byPath;
  std::map<int, std::string> byDescriptor;  // lock descriptor -> its gate's path
};

Gates& gates() {
  static Gates* instance = [] {
    auto* made = new Gates;  // used until the process ends
    // A child made by fork has none of its parent's threads: it starts
    // with no gate held.
    ::pthread_atfork([] { gates().lock.lock(); }, [] { gates().lock.unlock(); },
                     [] {
                       Gates& g = gates();
                       g.byPath.clear();
                       g.byDescriptor.clear();
                       g.lock.unlock();
                     });
    return made;
  }();
  return *instance;
}

// Enters the gate of path; false when this thread holds it already (a
// nested take waits for the file as before) or when the time-out passed.
bool enterGate(const std::string& path, Clock::time_point deadline) {
  Gates& g = gates();
  std::unique_lock<std::mutex> guard(g.lock);
  Gate& gate = g.byPath[path];
  if (gate.held && gate.owner == std::this_thread::get_id()) return false;
  ++gate.waiting;
  const bool entered = g.freed.wait_until(guard, deadline, [&gate] { return !gate.held; });
  --gate.waiting;
  if (!entered) return false;
  gate.held = true;
  gate.owner = std::this_thread::get_id();
  return true;
}

void leaveGateLocked(Gates& g, const std::string& path) {
  auto found = g.byPath.find(path);
  if (found == g.byPath.end()) return;
  found->second.held = false;
  if (found->second.waiting == 0)
    g.byPath.erase(found);
  else
    g.freed.notify_all();
}

void leaveGate(const std::string& path) {
  Gates& g = gates();
  std::lock_guard<std::mutex> guard(g.lock);
  leaveGateLocked(g, path);
}

// The gate entered for the lock now held through fd goes with it.
void bindGate(const std::string& path, int fd) {
  Gates& g = gates();
  std::lock_guard<std::mutex> guard(g.lock);
  g.byDescriptor[fd] = path;
}

// Before fd is closed: the gate taken with it, if any, is left.
void leaveGateOf(int fd) {
  Gates& g = gates();
  std::lock_guard<std::mutex> guard(g.lock);
  auto found = g.byDescriptor.find(fd);
  if (found == g.byDescriptor.end()) return;
  const std::string path = std::move(found->second);
  g.byDescriptor.erase(found);
  leaveGateLocked(g, path);
}

// Locks kept for callers without a handle, by lock file and thread.
using KeptKey = std::pair<std::string, std::thread::id>;

struct KeptLocks {
  std::mutex lock;
  std::map<KeptKey, int> open;
};

KeptLocks& kept() {
  static KeptLocks* instance = new KeptLocks;
  return *instance;
}

// A thread that ends still keeping locks closes them: its locks then look
// like a dead holder's and are taken over after the time-out.
struct ThreadKeptLocks {
  std::vector<std::string> paths;
  ~ThreadKeptLocks() {
    KeptLocks& k = kept();
    std::lock_guard<std::mutex> guard(k.lock);
    for (const std::string& path : paths) {
      auto found = k.open.find(KeptKey{path, std::this_thread::get_id()});
      if (found == k.open.end()) continue;
      leaveGateOf(found->second);
      ::close(found->second);
      k.open.erase(found);
    }
    if (!paths.empty()) noteRelease();
  }
};
thread_local ThreadKeptLocks threadKept;

void keepForThread(const std::string& path, int fd) {
  KeptLocks& k = kept();
  std::lock_guard<std::mutex> guard(k.lock);
  auto [slot, inserted] = k.open.try_emplace(KeptKey{path, std::this_thread::get_id()}, fd);
  if (!inserted) {
    leaveGateOf(slot->second);
    ::close(slot->second);  // an earlier lock of this thread that was never released
    slot->second = fd;
    return;
  }
  threadKept.paths.push_back(path);
}

int takeKept(const std::string& path) {
  KeptLocks& k = kept();
  std::lock_guard<std::mutex> guard(k.lock);
  auto found = k.open.find(KeptKey{path, std::this_thread::get_id()});
  if (found == k.open.end()) return -1;
  int fd = found->second;
  k.open.erase(found);
  auto& paths = threadKept.paths;
  for (auto it = paths.begin(); it != paths.end(); ++it)
    if (*it == path) {
      paths.erase(it);
      break;
    }
  return fd;
}

// The folder resolved without regard to case, the lock's own name as every
// writer spells it: a missing lock file then costs no scan of a folder of
// thousands of messages for another spelling of it.
std::string lockFilePath(const std::string& lockPath) {
  const size_t slash = lockPath.find_last_of("/\\");
  if (slash == std::string::npos) return zv::path::resolve(lockPath);
  const std::string folder = zv::path::resolve(std::string_view(lockPath).substr(0, slash));
  if (folder.empty()) return {};
  return folder + "/" + lockPath.substr(slash + 1);
}

// Takes the lock file, a dead holder's at once; -1 with errno (EBUSY while
// a live holder has it).
int takeLockFile(const std::string& path) {
  int fd = -1;
  const zv::lockfile::Take taken = zv::lockfile::take(path, zv::path::kOwnerFileMode, fd);
  if (taken == zv::lockfile::Take::TookOver)
    std::printf("Took over the index lock of a holder that ended: %s\n", path.c_str());
  return fd;
}

using zv::lockfile::Removal;

bool failsAtOnce(int err, const std::string& path) {
  if (err == EEXIST || err == EBUSY) return false;
  zv::path::setLastError(zv::path::win32ErrorForPath(err, path));
  return true;  // a missing folder, a bad name or a permission problem stays
}

void hold(const std::string& path, int fd, int keepOpen, IndexLockHandle* handle) {
  if (keepOpen && handle) {
    handle->fd = fd;
    handle->path = path;
  } else
    keepForThread(path, fd);
}

}  // namespace

void SetIndexLockTimeouts(int acquireMs, int releaseMs) {
  acquireWaitMs.store(acquireMs);
  releaseWaitMs.store(releaseMs);
}

void ResetIndexLockTimeouts() { SetIndexLockTimeouts(kDefaultAcquireWaitMs, kDefaultReleaseWaitMs); }

int AcquireIndexLock(const std::string& lockPath, int keepOpen, IndexLockHandle* handle) {
  const bool toHandle = handle && keepOpen;
  if (toHandle) handle->fd = -1;
  std::string path =
      toHandle && !handle->path.empty() && handle->named == lockPath ? handle->path : lockFilePath(lockPath);
  if (toHandle) {
    handle->path.clear();
    handle->named = lockPath;
  }
  if (path.empty()) return 0;
  const int waitMs = acquireWaitMs.load();
  const bool gated = enterGate(path, Clock::now() + std::chrono::milliseconds(waitMs));
  PollWait wait(waitMs);
  auto taken = [&](int fd) {
    if (gated) bindGate(path, fd);
    hold(path, fd, keepOpen, handle);
    return 1;
  };
  auto failed = [&] {
    if (gated) leaveGate(path);
    return 0;
  };
  for (;;) {
    const unsigned long seen = releaseCount();
    int fd = takeLockFile(path);
    if (fd >= 0) {
      return taken(fd);
    }
    if (failsAtOnce(errno, path)) return failed();
    if (wait.Expired()) break;
    wait.Step(seen);
  }
  // Waited the full time: the lock may be a dead holder's.
  if (!ForceRemoveLock(path)) {
    // Gone by itself meanwhile is as good as removed.
    if (zv::path::exists(path)) return failed();
  }
  int fd = takeLockFile(path);
  if (fd < 0) return failed();
  return taken(fd);
}

int ReleaseIndexLock(const std::string& lockPath, int closeHandle, IndexLockHandle* handle) {
  int own = -1;
  std::string path;
  if (closeHandle == 1 && handle && handle->fd >= 0) {
    own = handle->fd;
    handle->fd = -1;
    if (handle->named == lockPath) path = handle->path;
  }
  if (path.empty()) path = lockFilePath(lockPath);
  if (own < 0) own = takeKept(path);
  PollWait wait(releaseWaitMs.load());
  Removal result;
  for (;;) {
    const unsigned long seen = releaseCount();
    // Somebody else's lock goes only when its holder is gone.
    result = own >= 0 ? zv::lockfile::removeHeld(own, path) : zv::lockfile::removeStale(path, kFreshLock);
    if (result == Removal::Removed || result == Removal::Gone || wait.Expired()) break;
    wait.Step(seen);
  }
  // The file is deleted before its descriptor goes, so nobody sees an
  // unlocked lock file of a live holder.
  if (own >= 0) {
    leaveGateOf(own);
    ::close(own);
    noteRelease();
  }
  return result == Removal::Removed ? 1 : 0;
}

int TryIndexLock(const std::string& lockPath) { return AcquireIndexLock(lockPath, 0, nullptr); }

int ForceRemoveLock(const std::string& lockPath) { return ReleaseIndexLock(lockPath, 0, nullptr); }

}  // namespace zv::store
