// FNV-1a over bytes (64 bits): the same value for the same bytes in every
// process and build, for names and marks kept on disk.
#pragma once

#include <cstdint>
#include <string_view>

namespace zv {

constexpr uint64_t Fnv1a64(std::string_view bytes) {
  uint64_t hash = 14695981039346656037ull;
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

}  // namespace zv
