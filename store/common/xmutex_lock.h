// A scoped lock on an xMutex with a time-out: constructing it waits, and
// every outcome but success raises an Exception; destroying it releases.
#pragma once

#include <cstdint>

#include "store/frame/mutex_wrappers.h"

namespace zv::store {

class xMutexLock {
 public:
  // -1 waits without limit.
  xMutexLock(const xMutex& mutex, int32_t timeoutMs);
  // A failed release raises, unless an exception is already on its way.
  ~xMutexLock() noexcept(false);
  xMutexLock(const xMutexLock&) = delete;
  xMutexLock& operator=(const xMutexLock&) = delete;

 private:
  MutexHandle handle_;
  int32_t timeoutMs_;
  int uncaughtAtStart_;
};

// The wait of the lock objects: raises the messages of a failed, timed-out
// or abandoned wait (naming sourceFile). An abandoned mutex is given back
// before the raise, so nothing stays owned by a lock that never completed.
void LockMutexOrRaise(MutexHandle handle, int32_t timeoutMs, const char* sourceFile);
void UnlockMutexOrRaise(MutexHandle handle, const char* sourceFile);

}  // namespace zv::store
