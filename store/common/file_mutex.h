// The lock object that FileManagement keeps per file path: a process-local
// mutex and the number of threads that hold or wait for it.
#pragma once

#include <atomic>
#include <cstdint>

#include "store/common/ref_counted.h"
#include "store/frame/mutex_wrappers.h"

namespace zv::store {

class FileMutex : public RefCounted {
 public:
  FileMutex() : mutex("FileMutex::mutex", nullptr) {}
  bool Query(const void*, const void*) const override { return false; }

  xMutex mutex;
  std::atomic<int32_t> users{0};
};

}  // namespace zv::store
