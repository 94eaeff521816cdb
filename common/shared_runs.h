// A list kept in runs of a fixed length, each run shared by the copies of
// the list while none of them changed it: a copy costs a pointer a run, and
// a change copies only the run it is in. Lists of messages that sessions
// share (a folder's snapshots, a client's view of them) are made from one
// another this way.
#pragma once

#include <algorithm>
#include <compare>
#include <cstddef>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <vector>

namespace zv {

template <typename T>
class SharedRuns {
 public:
  static constexpr size_t kRunShift = 8;
  static constexpr size_t kRun = size_t{1} << kRunShift;

  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;
    const_iterator() = default;
    const_iterator(const SharedRuns* of, size_t at) : of_(of), at_(at) {}
    reference operator*() const { return (*of_)[at_]; }
    pointer operator->() const { return &(*of_)[at_]; }
    reference operator[](difference_type n) const { return (*of_)[at_ + static_cast<size_t>(n)]; }
    const_iterator& operator++() { return ++at_, *this; }
    const_iterator operator++(int) { return {of_, at_++}; }
    const_iterator& operator--() { return --at_, *this; }
    const_iterator operator--(int) { return {of_, at_--}; }
    const_iterator& operator+=(difference_type n) { return at_ += static_cast<size_t>(n), *this; }
    const_iterator& operator-=(difference_type n) { return at_ -= static_cast<size_t>(n), *this; }
    friend const_iterator operator+(const_iterator i, difference_type n) { return i += n; }
    friend const_iterator operator+(difference_type n, const_iterator i) { return i += n; }
    friend const_iterator operator-(const_iterator i, difference_type n) { return i -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return static_cast<difference_type>(a.at_) - static_cast<difference_type>(b.at_);
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.at_ == b.at_; }
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.at_ <=> b.at_; }

   private:
    const SharedRuns* of_ = nullptr;
    size_t at_ = 0;
  };
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const T& operator[](size_t i) const { return (*runs_[i >> kRunShift])[i & (kRun - 1)]; }
  const T& at(size_t i) const {
    if (i >= size_) throw std::out_of_range("SharedRuns::at");
    return (*this)[i];
  }
  const T& front() const { return (*this)[0]; }
  const T& back() const { return (*this)[size_ - 1]; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size_}; }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

  // Whether run r (of kRun items from r * kRun) is the very one other has
  // there: then their items there are the same.
  bool sharesRun(const SharedRuns& other, size_t r) const {
    return r < runs_.size() && r < other.runs_.size() && runs_[r] == other.runs_[r];
  }

  void reserve(size_t n) { runs_.reserve((n + kRun - 1) / kRun); }
  // n items, each made by default.
  void resize(size_t n) {
    runs_.clear();
    reserve(n);
    for (size_t at = 0; at < n; at += kRun) runs_.push_back(std::make_shared<Run>(std::min(kRun, n - at)));
    size_ = n;
  }
  // The item at i, its run copied first when another list has it.
  T& change(size_t i) {
    std::shared_ptr<Run>& run = runs_[i >> kRunShift];
    if (run.use_count() > 1) run = std::make_shared<Run>(*run);
    return (*run)[i & (kRun - 1)];
  }
  void push_back(T item) {
    if (size_ % kRun == 0) {
      runs_.push_back(std::make_shared<Run>());
      runs_.back()->reserve(kRun);
    } else if (runs_.back().use_count() > 1) {
      runs_.back() = copyOf(*runs_.back(), runs_.back()->size());
    }
    runs_.back()->push_back(std::move(item));
    ++size_;
  }
  // The first n items of other, runs shared.
  void assignPrefix(const SharedRuns& other, size_t n) {
    n = std::min(n, other.size_);
    runs_.assign(other.runs_.begin(), other.runs_.begin() + static_cast<std::ptrdiff_t>((n + kRun - 1) / kRun));
    size_ = n;
    // A run cut short is a copy of its own, so that pushes go there.
    if (n % kRun) runs_.back() = copyOf(*runs_.back(), n % kRun);
  }

 private:
  using Run = std::vector<T>;
  static std::shared_ptr<Run> copyOf(const Run& run, size_t n) {
    auto copy = std::make_shared<Run>();
    copy->reserve(kRun);
    copy->assign(run.begin(), run.begin() + static_cast<std::ptrdiff_t>(n));
    return copy;
  }
  std::vector<std::shared_ptr<Run>> runs_;
  size_t size_ = 0;
};

}  // namespace zv
