// A growable byte buffer on the heap. Capacity grows by `factor` bytes
// (mode 0) or by the multiple `factor` (mode 1), and always to at least what
// is needed; a failed reallocation leaves the buffer as it was and raises
// "Out of memory".
#pragma once

#include <cstdint>

namespace zv::store {

template <typename T>
class Array {
 public:
  static constexpr int32_t kAdditive = 0;
  static constexpr int32_t kMultiplicative = 1;

  Array() = default;
  Array(const T* source, uint32_t sourceLength, uint32_t initialCapacity, int32_t factor, int32_t mode);
  ~Array();
  Array(const Array&) = delete;
  Array& operator=(const Array&) = delete;

  void Append(const T* items, uint32_t count);
  void Reserve(uint32_t size);
  void Grow(uint32_t needed);

  T* Data() const { return data_; }
  uint32_t Length() const { return length_; }
  uint32_t Capacity() const { return capacity_; }
  int32_t Factor() const { return factor_; }
  int32_t Mode() const { return mode_; }

 private:
  T* data_ = nullptr;
  uint32_t capacity_ = 0;
  uint32_t length_ = 0;
  int32_t factor_ = 10;
  int32_t mode_ = kAdditive;
};

extern template class Array<char>;

}  // namespace zv::store
