// The mutex handles the store's locks are built from, with the Windows
// semantics their callers rely on: a handle names a mutex that one thread
// owns at a time, the owner may take it again (and releases it as often), a
// mutex whose owner thread ends without releasing it is "abandoned" and goes
// to the next waiter with result 3. A null name makes a new process-local
// mutex; a name makes a machine-wide one (platform named mutex).
#pragma once

#include <span>

namespace zv::store {

using MutexHandle = void*;

enum WaitResult { WAIT_FAILED_RESULT = 0, WAIT_ACQUIRED = 1, WAIT_TIMED_OUT = 2, WAIT_ABANDONED_RESULT = 3 };

// Null when the mutex cannot be made.
MutexHandle OpenOrCreateMutex(const char* name);
// Time-out in milliseconds, -1 without limit. 1 acquired, 2 timed out, 3
// abandoned (and now owned), 0 failed (a handle that is not open).
int WaitForMutex(MutexHandle handle, int timeoutMs);
// Non-zero when the calling thread owned the mutex.
int ReleaseMutexHandle(MutexHandle handle);
// 1 for a null handle, else non-zero when the handle was open.
int CloseMutexHandle(MutexHandle handle);
// The handle value as Windows prints a pointer: upper-case hexadecimal,
// two digits per byte of a pointer.
const char* FormatHandle(MutexHandle handle, std::span<char> out);

// Owns one handle; the label is for readers of the code only.
class xMutex {
 public:
  xMutex(const char* label, const char* name);
  virtual ~xMutex();
  xMutex(const xMutex&) = delete;
  xMutex& operator=(const xMutex&) = delete;
  MutexHandle Handle() const { return handle_; }

 private:
  MutexHandle handle_;
};

}  // namespace zv::store
