// Mutex handles: a table of open handles, each a mutex object with an owner
// thread and a recursion depth. A thread that ends while it owns mutexes
// marks them abandoned (its thread-local list of owned mutexes does that).
#include "store/frame/mutex_wrappers.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/named_mutex.h"
#include "platform/paths.h"

namespace zv::store {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kErrorInvalidHandle = 6;
constexpr uint32_t kErrorNotOwner = 288;

class MutexObject;

// The mutexes the calling thread owns; they are abandoned when it ends.
struct OwnedMutexes {
  std::vector<std::shared_ptr<MutexObject>> held;
  ~OwnedMutexes();
};
thread_local OwnedMutexes ownedMutexes;
// Set once the list above is gone: later acquisitions of an exiting thread
// are not tracked.
thread_local bool ownedListGone = false;

class MutexObject : public std::enable_shared_from_this<MutexObject> {
 public:
  explicit MutexObject(const char* name) {
    if (name) named_ = std::make_unique<zv::NamedMutex>(name);
  }

  int Wait(int timeoutMs) {
    auto me = std::this_thread::get_id();
    std::unique_lock<std::mutex> guard(lock_);
    if (depth_ > 0 && owner_ == me) {
      ++depth_;
      return WAIT_ACQUIRED;
    }
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    auto isFree = [&] { return depth_ == 0; };
    if (timeoutMs < 0)
      released_.wait(guard, isFree);
    else if (!released_.wait_until(guard, deadline, isFree))
      return WAIT_TIMED_OUT;
    owner_ = me;
    depth_ = 1;
    bool wasAbandoned = abandoned_;
    abandoned_ = false;
    if (named_) {
      guard.unlock();
      int remaining = -1;
      if (timeoutMs >= 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        remaining = left > 0 ? static_cast<int>(left) : 0;
      }
      bool locked = named_->lock(remaining);
      guard.lock();
      if (!locked) {
        owner_ = {};
        depth_ = 0;
        abandoned_ = wasAbandoned;
        guard.unlock();
        released_.notify_one();
        return WAIT_TIMED_OUT;
      }
    }
    if (!ownedListGone) ownedMutexes.held.push_back(shared_from_this());
    return wasAbandoned ? WAIT_ABANDONED_RESULT : WAIT_ACQUIRED;
  }

  bool Release() {
    std::shared_ptr<MutexObject> keepAlive;  // the owned list may hold the last reference
    std::unique_lock<std::mutex> guard(lock_);
    if (depth_ == 0 || owner_ != std::this_thread::get_id()) {
      zv::path::setLastError(kErrorNotOwner);
      return false;
    }
    if (--depth_ > 0) return true;
    owner_ = {};
    if (named_) named_->unlock();
    keepAlive = takeOwned();
    guard.unlock();
    released_.notify_one();
    return true;
  }

  // The owner thread is ending without having released the mutex.
  void Abandon() {
    std::unique_lock<std::mutex> guard(lock_);
    if (depth_ == 0 || owner_ != std::this_thread::get_id()) return;
    depth_ = 0;
    owner_ = {};
    abandoned_ = true;
    if (named_) named_->unlock();
    guard.unlock();
    released_.notify_one();
  }

 private:
  std::shared_ptr<MutexObject> takeOwned() {
    if (ownedListGone) return nullptr;
    auto& held = ownedMutexes.held;
    for (auto it = held.begin(); it != held.end(); ++it) {
      if (it->get() == this) {
        std::shared_ptr<MutexObject> taken = std::move(*it);
        held.erase(it);
        return taken;
      }
    }
    return nullptr;
  }

  std::mutex lock_;
  std::condition_variable released_;
  std::thread::id owner_;
  uint32_t depth_ = 0;
  bool abandoned_ = false;
  std::unique_ptr<zv::NamedMutex> named_;
};

OwnedMutexes::~OwnedMutexes() {
  ownedListGone = true;
  std::vector<std::shared_ptr<MutexObject>> abandoned;
  abandoned.swap(held);
  for (auto& mutex : abandoned) mutex->Abandon();
}

// Open handles. Used until the process ends, also by exiting threads.
struct HandleTable {
  std::mutex lock;
  std::map<MutexHandle, std::shared_ptr<MutexObject>> open;
};

HandleTable& handles() {
  static HandleTable* table = new HandleTable;
  return *table;
}

std::shared_ptr<MutexObject> lookUp(MutexHandle handle) {
  if (!handle) return nullptr;
  HandleTable& table = handles();
  std::lock_guard<std::mutex> guard(table.lock);
  auto found = table.open.find(handle);
  return found == table.open.end() ? nullptr : found->second;
}

}  // namespace

MutexHandle OpenOrCreateMutex(const char* name) {
  std::shared_ptr<MutexObject> mutex;
  try {
    mutex = std::make_shared<MutexObject>(name);
  } catch (...) {
    return nullptr;
  }
  MutexHandle handle = mutex.get();
  HandleTable& table = handles();
  std::lock_guard<std::mutex> guard(table.lock);
  table.open[handle] = std::move(mutex);
  return handle;
}

int WaitForMutex(MutexHandle handle, int timeoutMs) {
  std::shared_ptr<MutexObject> mutex = lookUp(handle);
  if (!mutex) {
    zv::path::setLastError(kErrorInvalidHandle);
    return WAIT_FAILED_RESULT;
  }
  return mutex->Wait(timeoutMs);
}

int ReleaseMutexHandle(MutexHandle handle) {
  std::shared_ptr<MutexObject> mutex = lookUp(handle);
  if (!mutex) {
    zv::path::setLastError(kErrorInvalidHandle);
    return 0;
  }
  return mutex->Release() ? 1 : 0;
}

int CloseMutexHandle(MutexHandle handle) {
  if (!handle) return 1;
  std::shared_ptr<MutexObject> mutex;
  {
    HandleTable& table = handles();
    std::lock_guard<std::mutex> guard(table.lock);
    auto found = table.open.find(handle);
    if (found == table.open.end()) {
      zv::path::setLastError(kErrorInvalidHandle);
      return 0;
    }
    mutex = std::move(found->second);
    table.open.erase(found);
  }
  return 1;  // an owner still holding it keeps the object until it lets go
}

const char* FormatHandle(MutexHandle handle, std::span<char> out) {
  if (out.empty()) return "";
  int length = snprintf(out.data(), out.size(), "%0*llX", static_cast<int>(sizeof(void*) * 2),
                        static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(handle)));
  // A cut number would name another handle.
  if (length < 0 || static_cast<size_t>(length) >= out.size()) out[0] = '\0';
  return out.data();
}

xMutex::xMutex(const char* /*label*/, const char* name) : handle_(OpenOrCreateMutex(name)) {}

xMutex::~xMutex() { CloseMutexHandle(handle_); }

}  // namespace zv::store
