// Large structures freed on a thread of their own: a thread that lets one
// go on its way to an answer (a map of a hundred thousand names, say) does
// not wait for the frees.
//
//   zv::FreeLater(std::move(lookups.byId));   // lookups.byId is empty now
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace zv {

namespace detail {
struct Held {
  virtual ~Held() = default;
};
template <typename T>
struct HeldValue final : Held {
  explicit HeldValue(T&& held) : value(std::move(held)) {}
  T value;
};
// Freed on the freeing thread; at once when there is none to be had or it
// is far behind.
void FreeHeldLater(std::unique_ptr<Held> held);
}  // namespace detail

template <typename T>
void FreeLater(T&& value) {
  static_assert(!std::is_lvalue_reference_v<T>, "FreeLater takes what it frees: pass std::move(value)");
  detail::FreeHeldLater(std::make_unique<detail::HeldValue<T>>(std::move(value)));
}

// Waits until everything given to FreeLater before the call is freed (tests).
void WaitForFreesBefore();

}  // namespace zv
