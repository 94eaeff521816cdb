// The growable buffer, instantiated for bytes.
#include "store/common/array.h"

#include <cstdlib>
#include <cstring>

#include "store/common/exception.h"

namespace zv::store {
namespace {

// Implements the growable buffer: Append works out the length it needs, Grow picks a new capacity
// and Reserve reallocates. Either of the last two may move the block, so pointers taken from
// Data() do not outlive a growing call. The template bodies stay here, so the explicit
// instantiation at the end supplies the code for char.
constexpr const char* kSource = "common\\Array";

}  // namespace

template <typename T>
Array<T>::Array(const T* source, uint32_t sourceLength, uint32_t initialCapacity, int32_t factor, int32_t mode)
    : factor_(factor), mode_(mode) {
  Reserve(initialCapacity > sourceLength ? initialCapacity : sourceLength);
  Append(source, sourceLength);
}

template <typename T>
Array<T>::~Array() {
  free(data_);
  data_ = nullptr;
  capacity_ = 0;
  length_ = 0;
}

template <typename T>
void Array<T>::Append(const T* items, uint32_t count) {
  if (count == 0) return;
  // The sum is taken in 64 bits: 4294967290 + 10 would wrap to 4 in 32 bits and pass the capacity
  // test.
  uint64_t needed = uint64_t{length_} + count;
  if (needed > UINT32_MAX) ZV_STORE_RAISE("Out of memory", kSource);
  if (capacity_ < needed) Grow(static_cast<uint32_t>(needed));
  memcpy(data_ + length_, items, count * sizeof(T));
  length_ += count;
}

template <typename T>
void Array<T>::Reserve(uint32_t size) {
  if (capacity_ >= size) return;
  void* block = realloc(data_, uint64_t{size} * sizeof(T));
  if (!block) ZV_STORE_RAISE("Out of memory", kSource);
  data_ = static_cast<T*>(block);
  capacity_ = size;
}

template <typename T>
void Array<T>::Grow(uint32_t needed) {
  // 32-bit unsigned arithmetic, as the capacity is kept.
  uint32_t candidate = 0;
  if (mode_ == kAdditive)
    candidate = capacity_ + static_cast<uint32_t>(factor_);
  else if (mode_ == kMultiplicative)
    candidate = capacity_ * static_cast<uint32_t>(factor_);
  // With capacity 10 and additive factor 10, a need of 11 gives 20 and a need of 50 gives 50. A
  // multiple of capacity 0 is 0, so the first growth also ends here.
  if (candidate < needed) candidate = needed;
  if (candidate > capacity_) {
    Reserve(candidate);
    return;
  }
  ZV_STORE_RAISE("Reallocation attempt resulted in smaller capacity; reallocation mode and factor invalid", kSource);
}

template class Array<char>;

}  // namespace zv::store
