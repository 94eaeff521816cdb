// Errors of the console host. A ConsoleError is what a handler sees, with the
// number the handlers test (9511: a key already taken among the siblings or
// rows); a RequestError is a front end's request the host cannot carry out
// (unknown node, row, control, sheet), which becomes a reply with ok false.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace zv::console {

inline constexpr int32_t kErrorDuplicateKey = 9511;
inline constexpr int32_t kErrorNotFound = 35601;
inline constexpr int32_t kErrorInvalidCall = 5;

class ConsoleError : public std::runtime_error {
 public:
  ConsoleError(int32_t number, const std::string& description)
      : std::runtime_error(description), number_(number) {}
  int32_t number() const { return number_; }
  std::string description() const { return what(); }

 private:
  int32_t number_;
};

class RequestError : public std::runtime_error {
 public:
  explicit RequestError(const std::string& why) : std::runtime_error(why) {}
};

// Thrown into a handler that waits for an answer when its session ends;
// not a std::exception, so handlers that catch those let it pass.
struct SessionEnded {};

[[noreturn]] inline void raiseDuplicateKey(const std::string& key) {
  throw ConsoleError(kErrorDuplicateKey, "The key \"" + key + "\" is already used in this collection");
}

}  // namespace zv::console
