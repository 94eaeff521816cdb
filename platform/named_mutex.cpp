// Named mutexes between processes: flock on <run>/mutex/<name>.lock. Within a
// process every name has one shared state: the lock file's descriptor, kept
// open between locks, and an owner count, so the threads of one process
// exclude each other as well. As with the Windows objects, the thread that
// holds a name may take it again; it is released when every lock() has been
// matched by an unlock(). Any thread may call unlock().
#include "platform/named_mutex.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/fnv_hash.h"
#include "platform/home.h"
#include "platform/paths.h"

namespace zv {
namespace {

using Clock = std::chrono::steady_clock;

struct NameState {
  std::mutex lock;
  std::condition_variable released;
  int count = 0;  // lock() calls not yet undone within this process
  std::thread::id owner;
  int fd = -1;       // kept open between locks; flock(LOCK_UN) releases
  std::string file;  // the lock file fd was opened as
};

// Descriptors kept open between locks, process-wide. Past the limit a
// release closes its descriptor, so many distinct names cannot use up the
// process's descriptors.
constexpr int kMaxKeptOpen = 256;
std::atomic<int> keptOpen{0};

void closeLockFile(NameState& state) {
  if (state.fd < 0) return;
  ::close(state.fd);  // closing the only descriptor drops the file lock
  state.fd = -1;
  keptOpen.fetch_sub(1, std::memory_order_relaxed);
}

// Names keep letters, digits and "-_." ("Global\AUTH" -> "Global%5CAUTH"), so
// distinct names never share a file. Very long names are cut and get a hash.
std::string fileNameFor(std::string_view name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    auto c = static_cast<unsigned char>(name[i]);
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                 c == '_' || (c == '.' && i > 0);
    if (plain) {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  if (out.empty()) out = "%00";
  if (out.size() > 180) {
    const uint64_t hash = Fnv1a64(name);  // over the whole name
    char tail[24];
    snprintf(tail, sizeof tail, "~%016llx", static_cast<unsigned long long>(hash));
    out = out.substr(0, 160) + tail;
  }
  return out + ".lock";
}

// The states of this process. A child made by fork starts afresh and closes
// the descriptors it inherited: they share their locks with the parent's, so
// keeping them would hold the parent's locks after the parent releases them.
class StateTable {
 public:
  StateTable() {
    pthread_atfork([] { table().lock_.lock(); }, [] { table().lock_.unlock(); }, [] { table().forgetInChild(); });
  }

  static StateTable& table() {
    static StateTable* instance = new StateTable;  // used until exit, also by atfork handlers
    return *instance;
  }

  std::shared_ptr<NameState> get(const std::string& name) {
    std::lock_guard<std::mutex> guard(lock_);
    auto& slot = states_[name];
    if (!slot) slot = std::make_shared<NameState>();
    return slot;
  }

 private:
  // Runs in the child with lock_ held by the prepare handler; the child has
  // only this thread, so the states' own mutexes are not touched.
  void forgetInChild() {
    for (auto& [name, state] : states_) {
      if (state->fd >= 0) ::close(state->fd);
      state->fd = -1;
      // Left allocated: another thread of the parent may have held its mutex.
      new std::shared_ptr<NameState>(std::move(state));
    }
    states_.clear();
    keptOpen.store(0, std::memory_order_relaxed);
    lock_.unlock();
  }

  std::mutex lock_;
  std::map<std::string, std::shared_ptr<NameState>> states_;
};

std::shared_ptr<NameState> stateFor(const std::string& name) { return StateTable::table().get(name); }

// The folder is made only when the lock file cannot be opened without it.
int openLockFile(const std::string& folder, const std::string& file) {
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0 || errno != ENOENT) return fd;
  path::createDirectories(folder);
  return ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

// Takes the file lock, polling until the deadline (none: wait for ever).
bool lockFile(int fd, const Clock::time_point* deadline) {
  if (deadline == nullptr) {
    while (flock(fd, LOCK_EX) != 0)
      if (errno != EINTR) return false;
    return true;
  }
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    auto now = Clock::now();
    if (now >= *deadline) return false;
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, *deadline - now));
    if (pause < std::chrono::milliseconds(10)) pause *= 2;
  }
}

// Takes the file lock of the name on the state's descriptor, opening it when
// there is none or the run directory changed. Called by the thread that has
// claimed the state, so the descriptor is its own meanwhile.
bool lockNameFile(NameState& state, const std::string& name, const Clock::time_point* deadline) {
  std::string folder = path::join(home::runDirectory(), "mutex");
  std::string file = path::join(folder, fileNameFor(name));
  if (state.fd >= 0 && state.file != file) closeLockFile(state);
  for (;;) {
    if (state.fd < 0) {
      state.fd = openLockFile(folder, file);
      if (state.fd < 0) return false;
      state.file = file;
      keptOpen.fetch_add(1, std::memory_order_relaxed);
    }
    if (!lockFile(state.fd, deadline)) return false;
    // A file removed (or replaced) since it was opened is no longer the one
    // other processes open by the name: lock the file the name gives now.
    struct stat held, named;
    if (fstat(state.fd, &held) == 0 && ::stat(file.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino)
      return true;
    closeLockFile(state);
  }
}

}  // namespace

NamedMutex::NamedMutex(std::string_view name) : name_(name) {}

NamedMutex::~NamedMutex() {
  while (depth_ > 0) unlock();
}

bool NamedMutex::lock(int timeoutMs) {
  std::shared_ptr<NameState> state = stateFor(name_);
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  const Clock::time_point* limit = timeoutMs < 0 ? nullptr : &deadline;
  std::unique_lock<std::mutex> guard(state->lock);
  auto me = std::this_thread::get_id();
  if (state->count > 0 && state->owner == me) {
    ++state->count;
    ++depth_;
    held_ = true;
    return true;
  }
  auto free = [&] { return state->count == 0; };
  if (limit == nullptr)
    state->released.wait(guard, free);
  else if (!state->released.wait_until(guard, deadline, free))
    return false;
  // Claimed for this thread while the file lock is taken outside the mutex.
  state->count = 1;
  state->owner = me;
  guard.unlock();

  bool locked = lockNameFile(*state, name_, limit);

  guard.lock();
  if (!locked) {
    state->count = 0;
    state->owner = {};
    guard.unlock();
    state->released.notify_one();
    return false;
  }
  ++depth_;
  held_ = true;
  return true;
}

void NamedMutex::unlock() {
  std::shared_ptr<NameState> state = stateFor(name_);
  std::unique_lock<std::mutex> guard(state->lock);
  if (!held_) return;
  if (--depth_ == 0) held_ = false;
  if (state->count == 0) return;
  if (--state->count > 0) return;
  state->owner = {};
  if (state->fd >= 0 &&
      (keptOpen.load(std::memory_order_relaxed) > kMaxKeptOpen || flock(state->fd, LOCK_UN) != 0))
    closeLockFile(*state);
  guard.unlock();
  state->released.notify_one();
}

}  // namespace zv
