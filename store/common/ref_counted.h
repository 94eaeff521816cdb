// Intrusive reference counting: RefCounted objects count their holders and
// are deleted by the release that takes the count to 0; RefPtr holds one
// reference.
#pragma once

#include <atomic>
#include <cstdint>

namespace zv::store {

class RefCounted {
 public:
  RefCounted() = default;
  virtual ~RefCounted() = default;
  RefCounted(const RefCounted&) = delete;
  RefCounted& operator=(const RefCounted&) = delete;

  // Every class of the library answers false.
  virtual bool Query(const void* first, const void* second) const = 0;
  virtual void OnLastRelease() {}

  void AddReference() { references_.fetch_add(1, std::memory_order_relaxed); }
  void ReleaseReference() {
    if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      OnLastRelease();
      delete this;
    }
  }
  int32_t References() const { return references_.load(std::memory_order_relaxed); }

 private:
  std::atomic<int32_t> references_{0};
};

template <typename T>
class RefPtr {
 public:
  RefPtr() = default;
  RefPtr(T* pointer) : pointer_(pointer) {  // NOLINT: implicit, as a pointer
    if (pointer_) pointer_->AddReference();
  }
  RefPtr(const RefPtr& other) : RefPtr(other.pointer_) {}
  ~RefPtr() {
    if (pointer_) pointer_->ReleaseReference();
  }
  RefPtr& operator=(T* pointer) {
    if (pointer == pointer_) return *this;
    if (pointer) pointer->AddReference();
    T* old = pointer_;
    pointer_ = pointer;
    if (old) old->ReleaseReference();
    return *this;
  }
  RefPtr& operator=(const RefPtr& other) { return *this = other.pointer_; }

  T* Get() const { return pointer_; }
  T* operator->() const { return pointer_; }
  T& operator*() const { return *pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }
  bool operator==(const RefPtr& other) const { return pointer_ == other.pointer_; }
  bool operator==(const T* other) const { return pointer_ == other; }

 private:
  T* pointer_ = nullptr;
};

}  // namespace zv::store
