// The scoped mutex lock and the wait and release that the lock objects share.
#include "store/common/xmutex_lock.h"

#include <exception>
#include <string>

#include "platform/paths.h"
#include "store/common/exception.h"

namespace zv::store {
namespace {

// Turns the outcome of a mutex wait or release into a plain return or a raised exception naming
// the handle. xMutexLock waits through LockMutexOrRaise but releases by itself, because an
// exception leaving its destructor during unwinding would end the program.
constexpr const char* kSource = "common\\xMutexLock";

std::string handleText(MutexHandle handle) {
  char text[24];
  return FormatHandle(handle, text);
}

}  // namespace

void LockMutexOrRaise(MutexHandle handle, int32_t timeoutMs, const char* sourceFile) {
  switch (WaitForMutex(handle, timeoutMs)) {
    case WAIT_ACQUIRED: return;
    case WAIT_TIMED_OUT:
      ZV_STORE_RAISE("Failed to lock mutex " + handleText(handle) + ": request timed out", sourceFile);
    case WAIT_ABANDONED_RESULT:
      ReleaseMutexHandle(handle);
      ZV_STORE_RAISE("Mutex " + handleText(handle) + " was abandoned by another thread", sourceFile);
    default: {
      // Read before the message is built, since calls made while formatting could replace the last
      // error.
      uint32_t code = zv::path::lastError();
      ZV_STORE_RAISE("Failed to lock mutex " + handleText(handle) + " with error " + std::to_string(code), sourceFile);
    }
  }
}

void UnlockMutexOrRaise(MutexHandle handle, const char* sourceFile) {
  if (ReleaseMutexHandle(handle)) return;
  uint32_t code = zv::path::lastError();
  ZV_STORE_RAISE("Failed to unlock mutex " + handleText(handle) + " with error " + std::to_string(code), sourceFile);
}

// A raise here leaves the object unconstructed, so the destructor does not run and releases
// nothing.
xMutexLock::xMutexLock(const xMutex& mutex, int32_t timeoutMs)
    : handle_(mutex.Handle()), timeoutMs_(timeoutMs), uncaughtAtStart_(std::uncaught_exceptions()) {
  LockMutexOrRaise(handle_, timeoutMs_, kSource);
}

xMutexLock::~xMutexLock() noexcept(false) {
  if (ReleaseMutexHandle(handle_)) return;
  // Compared with the count at construction, not with zero: a lock made during unwinding starts at
  // 1 and may still raise at 1, but stays silent at 2.
  if (std::uncaught_exceptions() > uncaughtAtStart_) return;  // already unwinding
  uint32_t code = zv::path::lastError();
  ZV_STORE_RAISE("Failed to unlock mutex " + handleText(handle_) + " with error " + std::to_string(code), kSource);
}

}  // namespace zv::store
